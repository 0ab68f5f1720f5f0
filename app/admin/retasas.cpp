/*
 * Walks `facturas` in physical order: once to write a rate into one day's rows, once to find the
 * earliest day whose `cambio` is 0. Each walk answers with a struct holding the outcome and the
 * text for the operator.
 */
#include "admin/retasas.h"

#include "frame/tablas.h"

namespace qv {

Reasignacion asigna_tasa(Datos& db, QDate dia, Decimal tasa) {
  Reasignacion r;
  if (!dia.isValid() || tasa <= Decimal()) {
    r.mensaje = "Los parámetros del proceso no pueden estar vacios";
    return r;
  }
  {
    Prestamo p(db, "facturas");
    if (!p) {
      r.mensaje = "Error al abrir el archivo de Facturas...";
      return r;
    }
    for (Recorrido w(p, Recorrido::Desde::Fisico); w.valid(); w.next()) {
      if (p.fecha("fecha") != dia) continue;
      // Both fields take the same rate; a failed write leaves the loop, and `p.status()` below
      // tells that from a normal end.
      if (!p.pon_numero("cambio", tasa) || !p.pon_numero("tasa", tasa)) break;
      ++r.registros;
    }
    if (!p.status()) {
      r.mensaje = p.error();
      db.cerrar_todo();
      return r;
    }
  }
  db.cerrar_todo();
  r.ok = true;
  r.mensaje = r.registros ? QString("Se actualizaron %1 Registros...").arg(r.registros)
                          : QString("No hay registros en la fecha indicada...");
  return r;
}

SinTasa primera_sin_tasa(Datos& db) {
  SinTasa r;
  Prestamo p(db, "facturas");
  if (!p) {
    r.mensaje = "Error al acceder al archivo FACTURAS";
    return r;
  }
  for (Recorrido w(p, Recorrido::Desde::Fisico); w.valid(); w.next()) {
    const QDate f = p.fecha("fecha");
    // The walk does not follow the dates, so it runs to the end and keeps the smallest.
    if (f.isValid() && p.numero("cambio") == Decimal() && (!r.dia || f < *r.dia)) r.dia = f;
  }
  if (!r.dia)
    r.mensaje = "No hay registros sin Tasa para actualizar, puede sin embargo, corregir la tasa de las "
                "facturas de una fecha específica";
  return r;
}

}  // namespace qv
