// The supplier record: the code it proposes, the code and id it refuses, and what it stores.
// Rows are named by their physical number in `provee` (0 for a supplier not stored yet).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringView>

#include "frame/datos.h"
#include "stock/producto.h"

namespace qv {

// The supplier search of the purchase screen and the purchase reports: code and name, looked for
// in the name, by name; a pick hands back the code.
inline constexpr char kBuscaProveedores[] =
    "<VENTANA Busqueda Proveedor><ALIAS provee><CAMPOS codigo,nombre><TITULOS CODIGO,NOMBRE PROVEEDOR>"
    "<FILTRO verdad><RETORNO codigo><BUSCANDO nombre><ORDENADO nombre><TITULO BUSCAR  Nombre del Proveedor>";

struct Proveedor {
  QString codigo, rif, nombre, contacto, telefonos, direccion;
};

// A new supplier: every value blank but the proposed code.
Proveedor proveedor_nuevo(Datos& db);
std::optional<Proveedor> lee_proveedor(Datos& db, uint32_t fila);

// The id as it is stored: trimmed, upper case ("j123456789" -> "J123456789").
QString rif_guardado(QStringView rif);

// The checks of the code and id boxes on leaving them: the two-line message, or nothing.
std::optional<QString> revisa_codigo_proveedor(Datos& db, QStringView codigo, uint32_t fila);
std::optional<QString> revisa_rif(Datos& db, QStringView rif, uint32_t fila);

// Stores the supplier (appended when `fila` is 0), every text upper case; refused with its
// message and nothing stored for a blank or duplicate code or id. `provee` is flushed.
Guardado guarda_proveedor(Datos& db, const Proveedor& p, uint32_t fila);

// One row of the supplier list.
struct FilaProveedor {
  uint32_t fila = 0;
  QString rif, nombre;
};
// The suppliers in name order whose name in upper case contains `filtro` (trimmed; every supplier
// when blank).
std::vector<FilaProveedor> proveedores_por_nombre(Datos& db, QStringView filtro);

// An in-place edit of the list: the id or the name of the supplier at `fila`, checked and stored
// as the record stores it. The message when refused, nothing when stored.
enum class CeldaProveedor { Rif, Nombre };
std::optional<QString> cambia_proveedor(Datos& db, uint32_t fila, CeldaProveedor celda, QStringView valor);

// "BORRAR": marks the supplier at `fila` deleted at once, its purchases untouched, and flushes
// `provee`; the message on failure.
std::optional<QString> borra_proveedor(Datos& db, uint32_t fila);

}  // namespace qv
