/*
 * Adds up one day's documents by form of payment and requests the X or Z report. The sums are read
 * from `facturas` on each call and nothing is kept between calls. The report request only writes a
 * job through `fiscal`.
 */
#include "pos/caja.h"

#include "frame/fechas.h"
#include "frame/tablas.h"

namespace qv::pos {

const std::array<QString, kFilasCaja>& rotulos_caja() {
  static const std::array<QString, kFilasCaja> r{QStringLiteral("Efectivo:"), QStringLiteral("P. de Venta:"),
                                                 QStringLiteral("P. Movil:"), QStringLiteral("Divisas:"),
                                                 QStringLiteral("Crédito:"),  QStringLiteral("Totales:")};
  return r;
}

const std::array<QString, 4>& columnas_caja() {
  static const std::array<QString, 4> c{QStringLiteral("Base"), QStringLiteral("I.V.A."), QStringLiteral("Exento"),
                                        QStringLiteral("Venta")};
  return c;
}

ResumenCaja resumen_caja(Datos& db, QDate fecha) {
  ResumenCaja r{};
  if (!fecha.isValid()) return r;
  Prestamo f(db, "facturas", "fecha", Prestamo::Fin::Deja);
  const std::string dia = dbf_date(fecha);
  // The `fecha` tag keeps a day's rows together, so the seek lands on the first and the scan stops
  // at the first other date.
  if (f && f->seek(dia)) {
    // A row that cannot be stepped past (a damaged file) ends the day rather than looping on it.
    for (Recorrido paso(f, Recorrido::Desde::Aqui); paso.valid() && f->text("fecha") == dia; paso.next()) {
      const ImportesCaja doc{f.numero("base"), f.numero("iva"), f.numero("exento"), f.numero("venta")};
      auto suma = [&doc](ImportesCaja& a) {
        a.base += doc.base;
        a.iva += doc.iva;
        a.exento += doc.exento;
        a.venta += doc.venta;
      };
      const Decimal forma = f.numero("formapago");
      // `formapago` 1 to 5 goes to the index one lower: 3 adds to index 2, labelled "P. Movil:". A
      // value matching none, such as 7, counts only in the totals.
      for (int k = 0; k <= 5; ++k)
        if (forma == Decimal(k)) suma(r[size_t(k == 0 ? FilaEfectivo : k - 1)]);
      suma(r[FilaTotales]);
    }
  }
  return r;
}

fiscal::Escritura pide_reporte(Datos& db, Reporte r) {
  return fiscal::escribe_trabajo(db, {r == Reporte::X ? fiscal::kReporteX : fiscal::kReporteZ});
}

}  // namespace qv::pos
