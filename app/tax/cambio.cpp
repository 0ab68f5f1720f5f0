/*
 * Reads factors from `moneda` row by row through a TablaPrestada opened for each call. f_cambio()
 * looks for a dated currency pair, cambio_del_dia() takes the first live row, and equivalentes()
 * divides an amount by each matching factor. Finding nothing gives 1, 0 or an empty list
 * respectively.
 */
#include "tax/cambio.h"

#include "frame/fechas.h"
#include "frame/rutinas.h"
#include "tax/tabla_prestada.h"

namespace qv {

Decimal f_cambio(Datos& db, QDate fecha, QStringView desde, QStringView hacia) {
  TablaPrestada t(db, "moneda");
  Decimal resultado(1);
  bool en_racha = false;
  for (uint32_t r = 1; r <= t.filas(); ++r) {
    if (!t.lee(r)) continue;  // a deleted row neither matches nor ends the run
    bool aplica = en_o_antes(t.fecha("fecha"), fecha) && iguales(t.texto("moneda"), desde) &&
                  iguales(t.texto("cambio"), hacia);
    if (aplica) {
      resultado = t.numero("factor");
      en_racha = true;
    } else if (en_racha) {
      // With matching rows of 17 and 18 followed by another pair, the result is 18; a later match
      // is not reached.
      break;
    }
  }
  return resultado;
}

Decimal f_cambio(Datos& db, QStringView fecha, QStringView desde, QStringView hacia) {
  return f_cambio(db, parse_date_text(fecha).value_or(QDate()), desde, hacia);
}

Decimal cambio_del_dia(Datos& db) {
  TablaPrestada t(db, "moneda");
  for (uint32_t r = 1; r <= t.filas(); ++r)
    if (t.lee(r)) return t.numero("factor");
  return Decimal();
}

std::vector<Equivalente> equivalentes(Datos& db, QStringView monedalocal, Decimal monto) {
  std::vector<Equivalente> lista;
  TablaPrestada t(db, "moneda");
  for (uint32_t r = 1; r <= t.filas(); ++r) {
    if (!t.lee(r)) continue;
    Decimal factor = t.numero("factor");
    // Dropping factors of 0 or less here keeps a zero divisor away from checked_div().
    if (factor <= Decimal() || !iguales_corto(t.texto("cambio"), monedalocal)) continue;
    lista.push_back({t.texto("moneda"), factor, monto.checked_div(factor)});
  }
  return lista;
}

}  // namespace qv
