/*
 * Looks up factors in `moneda` by walking its rows as stored, so the result depends on where rows
 * lie, not on a sort by date. A typed date is parsed first and then follows the same path as a
 * QDate.
 */
#include "tax/cambio.h"

#include "frame/fechas.h"
#include "frame/rutinas.h"
#include "frame/tablas.h"

namespace qv {

Decimal f_cambio(Datos& db, QDate fecha, QStringView desde, QStringView hacia) {
  Prestamo t(db, "moneda");
  Decimal resultado(1);
  bool en_racha = false;
  // A deleted row neither matches nor ends the run.
  for (Recorrido r(t, Recorrido::Desde::Fisico); r.valid(); r.next()) {
    bool aplica = en_o_antes(t.fecha("fecha"), fecha) && iguales(t.texto("moneda"), desde) &&
                  iguales(t.texto("cambio"), hacia);
    if (aplica) {
      // Each further row of the run replaces the factor: for the 15th, rows dated 20, 14 and 10
      // give that of the 10.
      resultado = t.numero("factor");
      en_racha = true;
    } else if (en_racha) {
      break;
    }
  }
  return resultado;
}

Decimal f_cambio(Datos& db, QStringView fecha, QStringView desde, QStringView hacia) {
  return f_cambio(db, parse_date_text(fecha).value_or(QDate()), desde, hacia);
}

Decimal cambio_del_dia(Datos& db) {
  Prestamo t(db, "moneda");
  return t.primera_fila() ? t.numero("factor") : Decimal();
}

std::vector<Equivalente> equivalentes(Datos& db, QStringView monedalocal, Decimal monto) {
  std::vector<Equivalente> lista;
  Prestamo t(db, "moneda");
  for (Recorrido r(t, Recorrido::Desde::Fisico); r.valid(); r.next()) {
    Decimal factor = t.numero("factor");
    // Dropping factors of 0 or less also keeps zero out of the division below.
    if (factor <= Decimal() || !iguales_corto(t.texto("cambio"), monedalocal)) continue;
    lista.push_back({t.texto("moneda"), factor, monto.checked_div(factor)});
  }
  return lista;
}

}  // namespace qv
