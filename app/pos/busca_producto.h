// The product lookup's rules: the list narrowed by words of the description, the code box's
// look-up, the selection (main codes only) and the memory of the last search, kept in the
// program directory as `mem_` followed by the lookup's name.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv::pos {

inline const QString kCodigoEnBlanco = QStringLiteral("El codigo a buscar está en blanco...");
inline const QString kProductoNoEncontrado = QStringLiteral("Producto no encontrado");

struct Producto { QString codigo, nombre; Decimal precio, existe_act; };

// Live products whose `nombre` in upper case contains the trimmed, upper-cased text (begins with
// it when `desde_inicio`); every product for an empty text. Sorted by `nombre`, stored order on ties.
std::vector<Producto> busca_productos(Datos& db, const QString& texto, bool desde_inicio);
// The code box: by main code, then alternative code; nothing when neither matches.
std::optional<Producto> consulta_codigo(Datos& db, const QString& codigo);

// Selecting: the code when it is a main code; else "" and the message to show. The lookup
// closes either way.
struct Seleccion { QString codigo; std::optional<QString> aviso; };
Seleccion selecciona_producto(Datos& db, const QString& codigo);

struct MemoriaBusqueda { QString wwbuscar; bool wwinicio = false; };
// The file `mem_<nombre>` in `zubica`.
std::filesystem::path archivo_memoria(const std::filesystem::path& zubica, const QString& nombre);
// Nothing when the file is missing or not ours to read; a damaged file gives what it can.
std::optional<MemoriaBusqueda> lee_memoria(const std::filesystem::path& zubica, const QString& nombre);
// Written under a temporary name and renamed, so a crash leaves the old memory or the new.
bool guarda_memoria(const std::filesystem::path& zubica, const QString& nombre, const MemoriaBusqueda& m);

}  // namespace qv::pos
