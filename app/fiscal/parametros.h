// The rules behind the printer and system settings screen: the standard price formula, the
// ranges of the order-slip layout settings, the slip font as one stored text, writing one
// setting into its settings row, and what closing the screen reloads.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <QString>

#include "dbf/table.h"
#include "frame/session.h"

namespace qv {
class Datos;
}

namespace qv::fiscal {

// The price formula the "recupera" button puts back.
inline const QString kFormulaEstandar =
    QStringLiteral("xcosto*f_cambio(xfecha,xmoneda,xcambio)*(1+(xfactor/100))*xiva");

// One order-slip layout setting of `sistema`: its field, its label and the spinner's range.
struct AjusteComanda {
  const char* campo;
  const char* etiqueta;
  int minimo;
  int maximo;
};

// "Ancho Ticket" .. "Avance Ticket", in screen order.
std::span<const AjusteComanda> ajustes_comanda();

// The slip font as `sistema.fuente` stores it: name, size and style separated by commas, the
// style "N" (normal), "B" (bold), "I" (italic) or "BI". Commas in the name are dropped, so the
// text always reads back as three parts.
QString texto_fuente(const QString& nombre, int tamano, bool negrita, bool cursiva);
// The style letters read back: bold when they hold "B", italic when they hold "I".
bool estilo_negrita(const QString& estilo);
bool estilo_cursiva(const QString& estilo);

// Writes one field of the settings row of `tabla` (opened through `db` when it is not, and
// selected again as it was). A table without a live row gets one first, so a setting typed
// into an empty table is kept. The message for the user when the value could not be stored.
std::optional<QString> graba_parametro(Datos& db, std::string_view tabla, std::string_view campo,
                                       const dbf::Value& valor);

// Closing the settings screen: the general settings and the printer settings are read again.
// When the printer model differs from the one the session started with, `swsalida` is set (the
// library bound at the main menu no longer matches: the program must end) before the new model
// is taken. The failures, for the error report.
std::vector<Fallo> recarga_parametros(Datos& db, Session& s);

}  // namespace qv::fiscal
