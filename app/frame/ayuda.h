// The help texts: one row of `ayuda` per screen, keyed by the screen's name in upper case in
// `formato`, its text in the memo `ayuda`. The help dialog ayuda01 shows and stores them.
#pragma once

#include <filesystem>
#include <optional>

#include <QString>

namespace qv {

class Datos;

// The data directory holds the help table (the help buttons show only then).
bool hay_ayuda(const std::filesystem::path& zudat);

// The text may be edited only when `eayuda.txt` is in the program directory.
bool ayuda_editable(const std::filesystem::path& zubica);

// Opens `ayuda` and finds the row whose trimmed `formato` equals `pantalla`, adding one with an
// empty text when there is none; the table stays open. Nothing when the table cannot be opened
// or written. The selected table, and the help table's row when it was open, are the same after
// the call.
std::optional<QString> lee_ayuda(Datos& db, const QString& pantalla);

// Stores `texto` into the help row of `pantalla` (found or added as lee_ayuda does). False when
// it could not be written. The selected table is the same after the call.
bool guarda_ayuda(Datos& db, const QString& pantalla, const QString& texto);

}  // namespace qv
