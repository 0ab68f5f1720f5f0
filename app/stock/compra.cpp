/*
 * Keeps a purchase in progress in the work table compra_d and turns it into stored data in one
 * save. abre_compra fills that table from the stored lines, agrega_linea and elimina_linea change
 * it, and totales_compra and graba_compra read it back through lineas_compra. The work rows are
 * read without comparing their key, so the caller has to pass the key given to abre_compra until
 * the save. graba_compra only notes its writes in a Rehacer; lleva_a_cabo carries them out, and
 * repara_compra finishes what an interrupted save left.
 */
#include "stock/compra.h"

#include <filesystem>
#include <map>

#include "frame/fechas.h"
#include "frame/rehacer.h"
#include "frame/rutinas.h"
#include "frame/tablas.h"
#include "stock/producto.h"
#include "tax/iva.h"

namespace qv {

namespace {

// A row belongs to the purchase only when all three parts agree; the same invoice number with
// another date is another purchase.
bool es_clave(Fila& f, const ClaveCompra& k) {
  return iguales(f.texto("provee"), k.provee.trimmed()) && iguales(f.texto("numcom"), k.numcom.trimmed()) &&
         f.fecha("emision") == k.emision;
}

// The values follow the member order of LineaCompra, so a member moved there has to be moved here
// too.
LineaCompra lee_linea(Fila& f) {
  return {f.texto("item"),        f.texto("descrip"),  f.texto("iva"),    f.numero("cantidad"),
          f.numero("costo"),      f.numero("costo_tot"), f.fecha("emision")};
}

dbf::Value texto(const QString& s) { return dbf::Value::of_text(s.trimmed().toStdString()); }

// A line as the work lines and the stored lines hold it.
Valores valores_linea(const ClaveCompra& k, const LineaCompra& l) {
  // Supplier, number and date come from the key and not from the line, so every row written
  // carries the key it will be looked up by. The line's own emision is not used here.
  return {{"item", texto(l.item)},
          {"descrip", texto(l.descrip)},
          {"cantidad", dbf::Value::of_number(l.cantidad.machine_text(3))},
          {"costo", dbf::Value::of_number(l.costo.machine_text(3))},
          {"costo_tot", dbf::Value::of_number(l.costo_tot.machine_text(2))},
          {"numcom", texto(k.numcom)},
          {"emision", dbf::Value::of_date(dbf_date(k.emision))},
          {"iva", texto(l.iva)},
          {"provee", texto(k.provee)}};
}

Status agrega(Fila& t, const ClaveCompra& k, const LineaCompra& l) { return t.agrega(valores_linea(k, l)); }

// The save and the repair both take the path from here; with two different paths a mark left by
// one would not be found by the other.
std::filesystem::path archivo_marca(const Datos& db) { return db.zudat() / "compra.rehacer"; }

QString fallo(const char* tabla) { return QStringLiteral("No se pudo grabar la compra (%1)").arg(QLatin1String(tabla)); }

QString no_cabe(const QString& que, Decimal v) {
  return QStringLiteral("El valor de %1 no cabe en su campo: %2").arg(que, QString::fromStdString(v.machine_text(3)));
}

}  // namespace

// A table that cannot be opened and a code that does not exist give the same empty answer.
std::optional<QString> nombre_proveedor(Datos& db, const QString& codigo) {
  const QString c = codigo.trimmed();
  if (c.isEmpty()) return std::nullopt;
  Prestamo p(db, "provee", "codigo");
  if (!p || !busca_exacto(p, "codigo", c)) return std::nullopt;
  return p.texto("nombre");
}

// The code is put in upper case before the search, which nombre_proveedor does not do with
// supplier codes.
std::optional<QString> nombre_articulo(Datos& db, const QString& codigo) {
  const QString c = codigo.trimmed().toUpper();
  if (c.isEmpty()) return std::nullopt;
  Prestamo p(db, "almacen", "codigo");
  if (!p || !busca_exacto(p, "codigo", c)) return std::nullopt;
  return p.texto("nombre");
}

ParametrosBusca busca_compras(const QString& provee) {
  ParametrosBusca p;
  p.ventana = QStringLiteral("Busqueda Compra");
  p.alias = QStringLiteral("compra");
  p.campo1 = QStringLiteral("numcom");
  p.campo2 = QStringLiteral("emision");
  p.titulo1 = QStringLiteral("NRO FACTURA");
  p.titulo2 = QStringLiteral("FECHA DE LA COMPRA");
  p.retorno = QStringLiteral("numcom");
  p.buscando = QStringLiteral("numcom");
  p.ordenado = QStringLiteral("emision");
  p.titulo_buscar = QStringLiteral(" Número de la Factura");
  p.filtro_campo = QStringLiteral("provee");
  p.filtro_valor = provee.trimmed();
  // The date travels with the number because the number alone does not identify a purchase: one
  // supplier can have the same number stored under two dates.
  p.otro_variable = QStringLiteral("emision");
  p.otro_campo = QStringLiteral("emision");
  return p;
}

std::optional<QString> revisa_clave(const ClaveCompra& k) {
  if (k.provee.trimmed().isEmpty()) return QStringLiteral("El código del proveedor no puede estar vacio");
  if (k.numcom.trimmed().isEmpty()) return QStringLiteral("El número de la factura no puede estar vacio");
  if (!k.emision.isValid()) return QStringLiteral("La fecha indicada no puede estar vacia");
  return std::nullopt;
}

std::optional<QString> abre_compra(Datos& db, const ClaveCompra& k) {
  // Both tables are opened before the zap, so a table that fails to open leaves the earlier work
  // lines as they were.
  Prestamo d(db, "compra_d");
  if (!d) return d.error();
  Prestamo r(db, "compra_r");
  if (!r) return r.error();
  if (Status s = d->zap(); !s) return motivo(s);
  for (Recorrido w(r); w.valid(); w.next())
    if (es_clave(r, k)) (void)agrega(d, k, lee_linea(r));
  // Stands for the statuses dropped inside the loop, where each append ignores its own.
  if (!d.status()) return d.error();
  return std::nullopt;
}

std::vector<LineaCompra> lineas_compra(Datos& db) {
  std::vector<LineaCompra> v;
  Prestamo d(db, "compra_d");
  for (Recorrido w(d); w.valid(); w.next()) v.push_back(lee_linea(d));
  return v;
}

TotalesCompra totales_compra(Datos& db) {
  TotalesCompra t;
  const std::vector<LineaCompra> lineas = lineas_compra(db);
  Prestamo ivas(db, "xivas");  // open once for every line's look-up
  for (const LineaCompra& l : lineas) {
    // Work lines were checked as they were added; a figure out of range adds nothing.
    const Decimal tasa = eliva(db, l.emision, l.iva);
    t.base = t.base.checked_add(l.costo_tot).value_or(t.base);
    // VAT is summed unrounded and rounded once at the end. Two lines of 10.03 at a rate of 16 give
    // 1.6048 each, 3.2096 together and 3.21 stored; rounding each line first would give 3.20.
    if (auto i = l.costo_tot.checked_mul(tasa)) t.iva = t.iva.checked_add(*i / Decimal(100)).value_or(t.iva);
  }
  t.base = t.base.round(2);
  t.iva = t.iva.round(2);
  t.total = t.base.checked_add(t.iva).value_or(t.base);
  return t;
}

std::optional<QString> agrega_linea(Datos& db, const ClaveCompra& k, const QString& codigo, Decimal cantidad,
                                    Decimal costo) {
  const QString c = codigo.trimmed().toUpper();
  if (c.isEmpty() || cantidad.is_zero() || costo.is_zero()) return QString(kInformacionIncompleta);
  if (cantidad.is_negative()) return QStringLiteral("La cantidad no puede ser negativa");
  if (costo.is_negative()) return QStringLiteral("El costo no puede ser negativo");
  Prestamo p(db, "almacen", "codigo");
  if (!p) return p.error();
  if (!busca_exacto(p, "codigo", c)) return QString(kCodigoNoEncontrado);
  Prestamo d(db, "compra_d");
  if (!d) return d.error();
  // Code, name and VAT code are copied from the product's row, not from what was typed, so the
  // line keeps them as they were at entry.
  LineaCompra l{p.texto("codigo"), p.texto("nombre"), p.texto("iva"), cantidad, costo, {}, k.emision};
  const std::optional<Decimal> tot = cantidad.checked_mul(costo);
  if (!d.cabe("cantidad", cantidad)) return no_cabe(QStringLiteral("CANTIDAD"), cantidad);
  if (!d.cabe("costo", costo)) return no_cabe(QStringLiteral("COSTO"), costo);
  // A product that overflowed has no value to show, so the message carries the largest Decimal
  // instead.
  if (!tot || !d.cabe("costo_tot", *tot)) return no_cabe(QStringLiteral("TOTAL"), tot.value_or(Decimal::max()));
  // The line total is held to two decimals: 1.5 at 2.333 is 3.4995 and becomes 3.50.
  l.costo_tot = tot->round(2);
  if (Status s = agrega(d, k, l); !s) return motivo(s);
  return std::nullopt;
}

void elimina_linea(Datos& db, int indice) {
  Prestamo d(db, "compra_d");
  int i = 0;
  // The position is counted along the same walk lineas_compra makes, so it matches the order of
  // its vector. With indice 1 of three lines, the second goes and the third takes its position. An
  // index outside the lines removes nothing.
  for (Recorrido w(d); w.valid(); w.next(), ++i) {
    if (i != indice) continue;
    (void)d.anota(d->remove());
    break;
  }
  (void)d.anota(d->pack());
}

void anula_compra(Datos& db) {
  Prestamo d(db, "compra_d");
  if (d) (void)d.anota(d->zap());
}

std::optional<QString> graba_compra(Datos& db, const ClaveCompra& k, Decimal cambio) {
  return graba_compra(db, k, cambio, {});
}

// Every write is worked out first and written down in the purchase's redo mark; only then are
// the tables touched, so a stop at any point leaves, after the next start, the whole purchase
// stored or (stopped before the mark) nothing of it.
std::optional<QString> graba_compra(Datos& db, const ClaveCompra& k, Decimal cambio, const GanchoCompra& gancho) {
  // Has to come before any stock is read, since the pending purchase may still change existe_act.
  if (auto e = repara_compra(db)) return e;  // an earlier purchase first
  const std::vector<LineaCompra> lineas = lineas_compra(db);
  // Also reached when the repair above has just finished this same purchase: its mark includes the
  // emptying of compra_d, so nothing is left to store.
  if (lineas.empty()) return std::nullopt;
  const TotalesCompra tot = totales_compra(db);
  Rehacer m;
  {
    Prestamo p(db, "almacen", "codigo");
    Prestamo cab(db, "compra");
    Prestamo r(db, "compra_r");
    Prestamo d(db, "compra_d");
    for (Prestamo* t : {&p, &cab, &r, &d})
      if (!*t) return t->error();

    // The stock each product ends with: the stored version taken back, the work lines added.
    std::map<QString, Decimal> cambios;
    // Deltas are netted per product. If the stored version had 10 and the work lines have 4 and 3,
    // the delta is -10 + 4 + 3 = -3, and a stock of 50 ends at 47.
    for (Recorrido w(r); w.valid(); w.next())
      if (es_clave(r, k)) cambios[r.texto("item")] -= r.numero("cantidad");
    for (const LineaCompra& l : lineas) cambios[l.item] += l.cantidad;
    std::map<uint32_t, Valores> productos;  // by row, what each product ends with
    // Replaces a field already noted instead of adding it twice, so with two lines of one product
    // the later line's cost stays.
    auto pon = [](Valores& v, const char* campo, dbf::Value valor) {
      for (auto& [c, x] : v)
        if (c == campo) {
          x = std::move(valor);
          return;
        }
      v.emplace_back(campo, std::move(valor));
    };
    for (const auto& [item, delta] : cambios) {
      if (!busca_exacto(p, "codigo", item)) continue;  // a product gone changes nothing
      // The early returns here and below leave the tables untouched, because m has only collected
      // writes so far.
      const std::optional<Decimal> e = p.numero("existe_act").checked_add(delta);
      if (!e || !p.cabe("existe_act", *e))
        return QStringLiteral("La existencia del producto %1 no cabe en su campo").arg(item);
      pon(productos[p->recno()], "existe_act", cifra(*e));
    }
    for (auto [campo, v] : {std::pair{"base_a", tot.base}, std::pair{"imp_iva", tot.iva}, std::pair{"tot_com", tot.total}})
      if (!cab.cabe(campo, v)) return no_cabe(QStringLiteral("Total Compra"), v);
    // A second pass over the work lines only: a product found just in the stored version gets its
    // stock corrected but keeps its cost, date and supplier.
    for (const LineaCompra& l : lineas) {
      if (!busca_exacto(p, "codigo", l.item)) continue;
      Valores& v = productos[p->recno()];
      pon(v, "costo_act", cifra(l.costo));
      pon(v, "fecha_uc", dbf::Value::of_date(dbf_date(k.emision)));
      pon(v, "ult_prove", texto(k.provee));
    }

    // The header: new with the day's rate, or only its totals.
    const Valores totales{{"base_a", cifra(tot.base)}, {"imp_iva", cifra(tot.iva)}, {"tot_com", cifra(tot.total)}};
    bool hay = false;
    // The break leaves cab standing on the header found, the row handed to m.pon.
    for (Recorrido w(cab); w.valid(); w.next())
      if ((hay = es_clave(cab, k))) break;
    if (hay) {
      m.pon(cab, {"provee", "numcom", "emision"}, totales, fallo("compra"));
    } else {
      Valores v{{"numcom", texto(k.numcom)},
                {"emision", dbf::Value::of_date(dbf_date(k.emision))},
                {"provee", texto(k.provee)},
                {"cambio", dbf::Value::of_number(cambio.machine_text(6))}};
      v.insert(v.end(), totales.begin(), totales.end());
      m.agrega(cab, std::move(v), fallo("compra"));
    }
    // The stored lines replaced by the work lines.
    for (Recorrido w(r, Recorrido::Desde::Fisico); w.valid(); w.next())
      if (es_clave(r, k)) m.quita(r, {"provee", "numcom", "emision"}, fallo("compra_r"));
    // The walk above saw the table before any write, so these new rows are not among those removed
    // although they bear the same key.
    for (const LineaCompra& l : lineas) m.agrega(r, valores_linea(k, l), fallo("compra_r"));
    // The products, then the work lines emptied.
    for (auto& [fila, v] : productos)
      if (p.en_fila(fila)) m.pon(p, {"codigo"}, std::move(v), fallo("almacen"));
    // Emptying belongs to the same mark, so a repaired save also clears its work lines.
    m.vacia(d, fallo("compra_d"));
  }

  return lleva_a_cabo(db, archivo_marca(db), m, QStringLiteral("No se pudo grabar la compra: "), gancho);
}

std::optional<QString> repara_compra(Datos& db) {
  return repara(db, archivo_marca(db),
                QStringLiteral("Se descartó la marca de una compra pendiente que no se pudo leer: revise las "
                               "existencias de sus productos."));
}

}  // namespace qv
