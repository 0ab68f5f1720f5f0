/*
 * Turns the sale just stored into slip text: lee_comanda gathers it from the tables, and
 * lineas_comanda lays it out from its two arguments alone.
 */
#include "pos/comanda.h"

#include "frame/fechas.h"
#include "frame/session.h"
#include "pos/anula.h"
#include "frame/tablas.h"
#include "pos/venta.h"

namespace qv::pos {

FormatoComanda FormatoComanda::de(const Session& s) {
  // Filled by position into fields that are all int, so a changed order would swap widths and
  // decimals without a compile error.
  return {s.c_ancho, s.c_an_01, s.c_an_02, s.c_an_03, s.c_an_04, s.c_an_05, s.c_avance};
}

std::optional<Comanda> lee_comanda(Datos& db) {
  const QString nro = contador_documentos(db);
  if (nro.isEmpty()) return std::nullopt;
  Prestamo f(db, "facturas", {}, Prestamo::Fin::Deja);
  if (!f || !f->seek_tag("numero", nro.toStdString())) return std::nullopt;
  Comanda c{f.texto("numero").trimmed(), f.fecha("fecha"), f.texto("nombre").trimmed(), {}};
  for (const Renglon& r : renglones(db)) c.renglones.push_back({r.nombre, r.cantidad, r.venta});
  return c;
}

std::vector<QString> lineas_comanda(const FormatoComanda& f, const Comanda& c) {
  const QString raya(std::max(f.ancho, 0), u'-');
  std::vector<QString> l;
  l.push_back(QStringLiteral("COMANDA: ") + c.numero);
  l.push_back(QStringLiteral("FECHA: ") + date_text(c.fecha));
  l.push_back(raya);
  // left() returns the whole text for a negative count; the clamp leaves an empty line instead.
  l.push_back(c.nombre.trimmed().left(std::max(f.ancho, 0)));
  l.push_back(raya);
  Decimal total;
  for (const RenglonComanda& r : c.renglones) {
    // The default measures give 20 + 2 + 8 + 12 = 42 characters, two over the default ticket
    // width.
    l.push_back(r.nombre.trimmed().left(f.producto).leftJustified(f.producto) + QStringLiteral("  ") +
                r.cantidad.machine_qtext(f.dec_cantidad).rightJustified(f.cantidad) +
                r.venta.machine_qtext(f.dec_monto).rightJustified(f.monto));
    total += r.venta;
  }
  l.push_back(raya);
  // At width 40, 15.50 gets 7 blanks to fill 12 characters, then 28 more.
  l.push_back(total.machine_qtext(2).rightJustified(12).rightJustified(f.ancho));
  for (int i = 0; i < f.avance; ++i) l.push_back(QStringLiteral("."));
  return l;
}

double pausa_eco(const QString& linea) { return linea.isEmpty() ? 0.05 : 0.2; }

}  // namespace qv::pos
