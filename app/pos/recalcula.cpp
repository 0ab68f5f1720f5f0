#include "pos/recalcula.h"

#include "stock/formula.h"
#include "tax/tabla_prestada.h"

namespace qv {

int recalcula(Datos& db, QStringView formula, QDate hoy) {
  // The rate tables stay open for the whole walk, so each product's look-ups reuse them
  // instead of opening and closing them once per product. Declared first, closed last.
  TablaPrestada monedas(db, "moneda");
  TablaPrestada ivas(db, "xivas");
  TablaPrestada productos(db, "almacen");
  dbf::Table* almacen = productos.tabla();
  if (!almacen) return 0;
  int actualizados = 0;
  for (uint32_t r = 1; r <= productos.filas(); ++r) {
    if (!productos.lee(r)) continue;
    dbf::Value marca = almacen->get("recalc");
    if (marca.kind != dbf::Value::Kind::Logical || marca.integer == 0) continue;
    DatosPrecio p{productos.numero("costo_act"), productos.texto("moneda"), productos.texto("cambio"),
                  productos.numero("f_gprecio"), productos.texto("iva")};
    Evaluacion e = calcula_precio(db, formula, p, hoy);
    if (!e.ok()) continue;  // skipped silently: only the count tells
    if (almacen->replace("precio", dbf::Value::of_number(e.valor->machine_text(2))).is_ok()) ++actualizados;
  }
  (void)almacen->flush(true);
  return actualizados;
}

}  // namespace qv
