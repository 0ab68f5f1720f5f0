// The product record and the stock count: what the record screen shows and stores, the code it
// proposes and refuses, the price by the formula, and the count that sets a product's stock.
// Rows are named by their physical number in `almacen` (0 for a product not stored yet).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "frame/datos.h"
#include "frame/decimal.h"
#include "frame/rehacer.h"
#include "stock/formula.h"

namespace qv {

class Prestamo;

// On the first row of the borrow, ordered by the tag of field `campo`, whose `campo` is exactly
// `valor` (trailing blanks aside) and whose physical row is not `excepto`; false when none.
bool busca_exacto(Prestamo& p, std::string_view campo, const QString& valor, uint32_t excepto = 0);

// The fields of a product the record screen shows; the first group is typed, the rest read-only.
struct Producto {
  QString codigo, nombre, alterno, iva, moneda, cambio;
  Decimal precio, f_gprecio, costo_act;
  bool recalc = false;

  QString ult_prove;
  Decimal existe_act, acu_ent, acu_sal, acu_cos, acu_ven;
  QDate fecha_uc, fecha_sal, fecha_crea;
};

inline constexpr char kCampoEnBlanco[] = "EL CAMPO NO PUEDE ESTAR EN BLANCO\nVERIFIQUE LA INFORMACION...";
inline constexpr char kValorExiste[] = "EL VALOR INDICADO YA EXISTE\nVERIFIQUE LA INFORMACION...";
inline constexpr char kCodigoVacio[] = "El codigo del producto no puede estar vacio";

// `proximo` of the highest `codigo` of `tabla` in code order; blank for an empty table.
QString proximo_codigo(Datos& db, std::string_view tabla);

// The code a new product is offered: `proximo` of the highest code in code order; blank for an
// empty catalogue (the operator types one).
QString codigo_propuesto(Datos& db);

// A new product: the proposed code, created `hoy`, cost and display currencies from the first
// row of the currency table.
Producto producto_nuevo(Datos& db, QDate hoy);

// The product stored at physical row `fila`; none when the row is not a live product.
std::optional<Producto> lee_producto(Datos& db, uint32_t fila);

// The check of the code box on leaving it: blank, or used by a product other than the one at
// `fila`, gives the two-line message to show; nothing when the code may be kept.
std::optional<QString> revisa_codigo(Datos& db, QStringView codigo, uint32_t fila);
// The alternative code (bar code) may be blank; a non-blank one used by another product is refused.
std::optional<QString> revisa_alterno(Datos& db, QStringView alterno, uint32_t fila);

// Stores the product: appended when `fila` is 0, written over the row otherwise (fields the
// screen does not show keep their stored values). Refused with the message and nothing stored:
// an empty code, a code or alternative code another product has, a number that does not fit its
// field. `almacen` is flushed before it answers. The row stored, or the message.
struct Guardado {
  uint32_t fila = 0;
  QString error;
  bool ok() const { return error.isEmpty(); }
};
Guardado guarda_producto(Datos& db, const Producto& p, uint32_t fila);

// "Recalcular Precio": the price by `formula` for the values on the screen, today.
Evaluacion precio_recalculado(Datos& db, QStringView formula, const Producto& p, QDate hoy);

// The currency lists of the record: distinct non-blank origin codes and target codes of `moneda`,
// in the table's order.
struct ListasMoneda {
  QStringList monedas, cambios;
};
ListasMoneda listas_moneda(Datos& db);

// One row of the product list.
struct FilaAlmacen {
  uint32_t fila = 0;
  QString codigo, nombre;
  Decimal precio;
};
// The products in name order whose name in upper case contains `filtro` (trimmed; every product
// when blank): the box types upper case, and names imported from other systems keep their case.
std::vector<FilaAlmacen> productos_por_nombre(Datos& db, QStringView filtro);
// The same narrowing over rows already read, in their order: the list filters what it read when
// it opened without walking the table again.
std::vector<FilaAlmacen> filtra_por_nombre(const std::vector<FilaAlmacen>& todos, QStringView filtro);

// "BORRAR": marks the product at `fila` deleted at once and flushes `almacen`; the message on failure.
std::optional<QString> borra_producto(Datos& db, uint32_t fila);

// The stock count: appends the movement "IN"+yyyymmdd of `hoy` with the counted quantity and sets
// the product's stock to it. Any quantity is taken, negative included; one that does not fit the
// stock or the movement is refused and nothing is stored. Both writes go through a redo mark
// (frame/rehacer.h), so a count stopped at any point leaves, after repara_inventario, both or
// neither; both tables are flushed. The message on failure, nothing when stored. `gancho` is for
// tests that stop the program at each point.
std::optional<QString> carga_inventario(Datos& db, uint32_t fila, Decimal cantidad, QDate hoy,
                                       const GanchoRehacer& gancho = {});

// Finishes a count a stop left half done; nothing to do without a mark. Run at start and before
// each count. The message when the mark could not be carried out (it stays for the next start)
// or did not read (it is dropped).
std::optional<QString> repara_inventario(Datos& db);

}  // namespace qv
