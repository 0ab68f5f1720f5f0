#include "tax/iva.h"

#include "frame/fechas.h"
#include "frame/fechas.h"
#include "frame/tablas.h"

namespace qv {

namespace {

const char* columna(QStringView codigo) {
  if (codigo.size() != 1) return nullptr;
  switch (codigo[0].toUpper().unicode()) {
    case u'A': return "iva_a";
    case u'B': return "iva_b";
    case u'C': return "iva_c";
    case u'D': return "iva_d";
    default: return nullptr;
  }
}

}  // namespace

Decimal eliva(Datos& db, QDate fecha, QStringView codigo) {
  const char* campo = columna(codigo);
  Prestamo t(db, "xivas");
  Decimal resultado;
  bool provisional = false;
  // From the last live row backwards: the last row is the provisional result, and every row
  // dated on or after the requested date replaces it until one dated before it stops the walk.
  for (uint32_t r = t.filas(); r >= 1; --r) {
    if (!t.en_fila(r)) continue;
    bool cubre = en_o_antes(fecha, t.fecha("fecha"));
    if (cubre || !provisional) resultado = campo ? t.numero(campo) : Decimal();
    provisional = true;
    if (!cubre) break;
  }
  return resultado;
}

Decimal eliva(Datos& db, QStringView fecha, QStringView codigo) {
  return eliva(db, parse_date_text(fecha).value_or(QDate()), codigo);
}

Decimal multiplicador_iva(Decimal r) {
  if (r <= Decimal(1)) return Decimal(1);
  return Decimal(1) + r.checked_div(Decimal(100)).value_or(Decimal());
}

}  // namespace qv
