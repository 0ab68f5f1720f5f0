/*
 * Reads, checks, stores and deletes the rows of `almacen`, works out a price from a product's
 * values and records stock counts. Saving makes its checks on codes and numbers before it touches
 * a row, then writes the fields and flushes. A count changes two tables, so its operations are
 * first gathered and then carried out through a mark file, from which repara_inventario can finish
 * them after a stop. Failures come back as messages for the operator.
 */
#include "stock/producto.h"

#include <filesystem>

#include "frame/fechas.h"
#include "frame/rehacer.h"
#include "frame/rutinas.h"
#include "frame/tablas.h"

namespace qv {

namespace {

QString limpio(QStringView t) { return t.trimmed().toString().toUpper(); }

bool usado_por_otro(Datos& db, const char* campo, const QString& valor, uint32_t fila) {
  Prestamo p(db, "almacen", campo);
  return p && busca_exacto(p, campo, valor, fila);
}

// The numbers a product stores, with the caption the operator knows them by.
struct Cifra {
  const char* campo;
  const char* rotulo;
  Decimal Producto::*valor;
};
// guarda_producto walks this table twice, first to check that each number fits and then to write
// it, so a number added here gets both.
constexpr Cifra kCifras[] = {{"precio", "Precio", &Producto::precio},
                             {"f_gprecio", "Factor de Ganancia", &Producto::f_gprecio},
                             {"costo_act", "COSTO", &Producto::costo_act}};

// One path serves all counts: carga_inventario leaves its mark where repara_inventario looks for
// it, so the two must keep sharing it.
std::filesystem::path marca_inventario(const Datos& db) { return db.zudat() / "inventario.rehacer"; }

}  // namespace

bool busca_exacto(Prestamo& p, std::string_view campo, const QString& valor, uint32_t excepto) {
  // A blank value is turned away at once, since as a prefix it would match every row.
  if (valor.isEmpty() || !p.seek(valor)) return false;
  // Seeks are by prefix: the walk goes on over the rows that begin with the value.
  for (Recorrido r(p, Recorrido::Desde::Aqui); r.valid(); r.next()) {
    // Looking for "A1", the walk may pass "A10" and stops at "A2", the first value without the
    // prefix. The `excepto` row is passed over without ending the walk, so a duplicate behind it
    // is still found.
    const QString v = p.texto(campo);
    if (!v.startsWith(valor)) break;
    if (iguales(v, valor) && p->recno() != excepto) return true;
  }
  return false;
}

QString proximo_codigo(Datos& db, std::string_view tabla) {
  Prestamo p(db, tabla, "codigo");
  // The bottom row in code order is the highest as text, not as a number: "9" sorts after "10".
  if (!p || !p->go_bottom().is_ok() || p->eof()) return {};
  return proximo(p.texto("codigo"));
}

QString codigo_propuesto(Datos& db) { return proximo_codigo(db, "almacen"); }

Producto producto_nuevo(Datos& db, QDate hoy) {
  Producto n;
  n.codigo = codigo_propuesto(db);
  n.fecha_crea = hoy;
  Prestamo m(db, "moneda");
  // With no currency row both currencies stay blank, and the product is still offered.
  if (m && m.primera_fila()) {
    n.moneda = m.texto("moneda");
    n.cambio = m.texto("cambio");
  }
  return n;
}

std::optional<Producto> lee_producto(Datos& db, uint32_t fila) {
  Prestamo p(db, "almacen");
  if (!p || !p.en_fila(fila)) return std::nullopt;
  Producto r;
  r.codigo = p.texto("codigo");
  r.nombre = p.texto("nombre");
  r.alterno = p.texto("alterno");
  r.iva = p.texto("iva");
  r.moneda = p.texto("moneda");
  r.cambio = p.texto("cambio");
  r.precio = p.numero("precio");
  r.f_gprecio = p.numero("f_gprecio");
  r.costo_act = p.numero("costo_act");
  r.recalc = p.logico("recalc");
  r.ult_prove = p.texto("ult_prove");
  r.existe_act = p.numero("existe_act");
  r.acu_ent = p.numero("acu_ent");
  r.acu_sal = p.numero("acu_sal");
  r.acu_cos = p.numero("acu_cos");
  r.acu_ven = p.numero("acu_ven");
  r.fecha_uc = p.fecha("fecha_uc");
  r.fecha_sal = p.fecha("fecha_sal");
  r.fecha_crea = p.fecha("fecha_crea");
  return r;
}

std::optional<QString> revisa_codigo(Datos& db, QStringView codigo, uint32_t fila) {
  // Cleaned the same way as guarda_producto stores it, so " ab1 " is looked up as "AB1". With
  // `fila` 0 no row is excepted, since physical rows count from 1.
  const QString c = limpio(codigo);
  if (c.isEmpty()) return QString(kCampoEnBlanco);
  if (usado_por_otro(db, "codigo", c, fila)) return QString(kValorExiste);
  return std::nullopt;
}

std::optional<QString> revisa_alterno(Datos& db, QStringView alterno, uint32_t fila) {
  const QString a = limpio(alterno);
  if (!a.isEmpty() && usado_por_otro(db, "alterno", a, fila)) return QString(kValorExiste);
  return std::nullopt;
}

Guardado guarda_producto(Datos& db, const Producto& p, uint32_t fila) {
  if (limpio(p.codigo).isEmpty()) return {0, kCodigoVacio};
  if (auto e = revisa_codigo(db, p.codigo, fila)) return {0, *e};
  if (auto e = revisa_alterno(db, p.alterno, fila)) return {0, *e};
  Prestamo t(db, "almacen");
  if (!t) return {0, t.error()};
  // Done before append_blank, so a number that does not fit leaves no blank row behind.
  for (const Cifra& c : kCifras)
    if (!t.cabe(c.campo, p.*c.valor))
      return {0, QStringLiteral("El valor de %1 no cabe en su campo: %2")
                     .arg(QString::fromLatin1(c.rotulo), QString::fromStdString((p.*c.valor).machine_text(2)))};
  if (fila == 0) {
    // The creation date is written only on this branch; saving over an existing row keeps the
    // stored one.
    if (Status s = t->append_blank(); !s) return {0, motivo(s)};
    (void)t.pon_fecha("fecha_crea", p.fecha_crea);
  } else if (!t.en_fila(fila)) {
    return {0, QStringLiteral("El producto ya no está en la tabla almacen")};
  }
  // Given back to the caller, so that a product just appended can next be saved over its own row.
  // The results dropped below are not lost: t.status() is read once after the flush.
  const uint32_t guardada = t->recno();
  (void)t.pon_texto("codigo", limpio(p.codigo));
  (void)t.pon_texto("nombre", limpio(p.nombre));
  (void)t.pon_texto("alterno", limpio(p.alterno));
  (void)t.pon_texto("iva", p.iva.trimmed());
  (void)t.pon_texto("moneda", p.moneda.trimmed());
  (void)t.pon_texto("cambio", p.cambio.trimmed());
  for (const Cifra& c : kCifras) (void)t.pon_numero(c.campo, p.*c.valor);
  (void)t.pon_logico("recalc", p.recalc);
  if (Status s = t->flush(true); !s) t.anota(s);
  if (!t.status()) return {0, t.error()};
  return {guardada, {}};
}

Evaluacion precio_recalculado(Datos& db, QStringView formula, const Producto& p, QDate hoy) {
  // Cost, currencies, margin and VAT letter come from `p`, not from the table, so values not saved
  // yet count. `p.precio` takes no part and is not changed.
  return calcula_precio(db, formula, DatosPrecio{p.costo_act, p.moneda, p.cambio, p.f_gprecio, p.iva}, hoy);
}

ListasMoneda listas_moneda(Datos& db) {
  ListasMoneda l;
  Prestamo m(db, "moneda");
  if (!m) return l;
  for (Recorrido r(m); r.valid(); r.next()) {
    // Each column keeps its first appearance: rows A to B and A to C give A as origin, B and C as
    // targets.
    const QString de = m.texto("moneda").trimmed(), a = m.texto("cambio").trimmed();
    if (!de.isEmpty() && !l.monedas.contains(de)) l.monedas << de;
    if (!a.isEmpty() && !l.cambios.contains(a)) l.cambios << a;
  }
  return l;
}

std::vector<FilaAlmacen> productos_por_nombre(Datos& db, QStringView filtro) {
  std::vector<FilaAlmacen> v;
  Prestamo p(db, "almacen", "nombre");
  if (!p) return v;
  for (Recorrido r(p); r.valid(); r.next()) v.push_back({p->recno(), p.texto("codigo"), p.texto("nombre"), p.numero("precio")});
  return filtro.trimmed().isEmpty() ? v : filtra_por_nombre(v, filtro);
}

std::vector<FilaAlmacen> filtra_por_nombre(const std::vector<FilaAlmacen>& todos, QStringView filtro) {
  // Only the name is raised to upper case, so the filter must arrive that way: "TOR" finds
  // "Tornillo", "tor" does not.
  const QStringView f = filtro.trimmed();
  if (f.isEmpty()) return todos;
  std::vector<FilaAlmacen> v;
  for (const FilaAlmacen& a : todos)
    if (a.nombre.toUpper().contains(f)) v.push_back(a);
  return v;
}

std::optional<QString> borra_producto(Datos& db, uint32_t fila) {
  Prestamo p(db, "almacen");
  if (!p) return p.error();
  if (!p.en_fila(fila)) return QStringLiteral("El producto ya no está en la tabla almacen");
  if (Status s = p->remove(); !s) return motivo(s);
  if (Status s = p->flush(true); !s) return motivo(s);
  return std::nullopt;
}

std::optional<QString> carga_inventario(Datos& db, uint32_t fila, Decimal cantidad, QDate hoy,
                                       const GanchoRehacer& gancho) {
  // A mark that could not be read also returns here. It has been dropped by then, so this count is
  // not stored but a second try can go on.
  if (auto e = repara_inventario(db)) return e;  // an earlier count first
  Rehacer m;
  {
    // Both borrows end with this block, before lleva_a_cabo starts; `m` carries the operations out
    // of it.
    Prestamo movi(db, "movi");
    if (!movi) return movi.error();
    Prestamo p(db, "almacen");
    if (!p) return p.error();
    if (!p.en_fila(fila)) return QStringLiteral("El producto ya no está en la tabla almacen");
    if (!p.cabe("existe_act", cantidad) || !movi.cabe("cantidad", cantidad))
      return QStringLiteral("La existencia física no cabe en su campo: %1")
          .arg(QString::fromStdString(cantidad.machine_text(3)));
    // The movement number is built from the day alone, so counts made on the same day share it.
    const std::string fecha = dbf_date(hoy);
    const QString aviso = QStringLiteral("No se pudo grabar la carga de inventario (%1)");
    m.agrega(movi,
             {{"numero", dbf::Value::of_text("IN" + fecha)},
              {"codigo", dbf::Value::of_text(p.texto("codigo").toStdString())},
              {"nombre", dbf::Value::of_text(p.texto("nombre").toStdString())},
              {"fecha", dbf::Value::of_date(fecha)},
              {"cantidad", dbf::Value::of_number(cantidad.machine_text(3))},
              {"origen", dbf::Value::of_text("I")},
              {"tipo", dbf::Value::of_text("A")}},
             aviso.arg(u"movi"));
    // The stock is set, not adjusted: with 7 stored and 5 counted, existe_act becomes 5 and the
    // movement also says 5, not -2. Writing it again gives the same stock.
    m.pon(p, {"codigo"}, {{"existe_act", cifra(cantidad)}}, aviso.arg(u"almacen"));
  }
  return lleva_a_cabo(db, marca_inventario(db), m, QStringLiteral("No se pudo grabar la carga de inventario: "),
                      gancho);
}

std::optional<QString> repara_inventario(Datos& db) {
  return repara(db, marca_inventario(db),
                QStringLiteral("Se descartó la marca de una carga de inventario pendiente que no se pudo leer: "
                               "revise la existencia del producto contado."));
}

}  // namespace qv
