#include "pos/recalcula.h"

#include "stock/formula.h"
#include "frame/tablas.h"

namespace qv {

int recalcula(Datos& db, QStringView formula, QDate hoy) {
  // The rate tables stay open for the whole walk, so each product's look-ups reuse them
  // instead of opening and closing them once per product. Declared first, closed last.
  Prestamo monedas(db, "moneda");
  Prestamo ivas(db, "xivas");
  Prestamo productos(db, "almacen");
  if (!productos) return 0;
  int actualizados = 0;
  for (Recorrido r(productos, Recorrido::Desde::Fisico); r.valid(); r.next()) {
    if (!productos.logico("recalc")) continue;
    DatosPrecio p{productos.numero("costo_act"), productos.texto("moneda"), productos.texto("cambio"),
                  productos.numero("f_gprecio"), productos.texto("iva")};
    Evaluacion e = calcula_precio(db, formula, p, hoy);
    if (!e.ok()) continue;  // skipped silently: only the count tells
    if (productos.pon("precio", dbf::Value::of_number(e.valor->machine_text(2))).is_ok()) ++actualizados;
  }
  // The prices written stay written when the flush fails; the next write or close reports it.
  if (Status s = productos->flush(true); !s) productos.anota(s);
  return actualizados;
}

}  // namespace qv
