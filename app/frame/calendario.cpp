#include "frame/calendario.h"

namespace qv {

MesCalendario llena_mes(int anio, int mes) {
  MesCalendario m;
  m.anio = anio;
  m.mes = mes;
  const QDate primero(anio, mes, 1);
  if (!primero.isValid()) return m;
  const int columna = primero.dayOfWeek() - 1;  // 0 for Monday .. 6 for Sunday
  for (int d = 0; d < primero.daysInMonth(); ++d) m.celdas[columna + d] = primero.addDays(d);
  // Each row is numbered by the cell under the first day's column; a row whose cell there is
  // empty (only the sixth, or a fifth after a short February) follows on from the row above.
  for (int r = 0; r < 6; ++r) {
    const QDate& c = m.celdas[r * 7 + columna];
    m.semanas[r] = c.isValid() ? c.weekNumber() : (r > 0 ? m.semanas[r - 1] + 1 : 1);
  }
  return m;
}

QString nombre_mes(int mes) {
  static const char* const kNombres[] = {"Enero", "Febrero", "Marzo",     "Abril",   "Mayo",      "Junio",
                                         "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
  return mes >= 1 && mes <= 12 ? QString::fromLatin1(kNombres[mes - 1]) : QString();
}

const std::array<QString, 7>& dias_semana() {
  static const std::array<QString, 7> kDias = {
      QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mie"), QStringLiteral("Jue"),
      QStringLiteral("Vie"), QStringLiteral("Sab"), QStringLiteral("Dom")};
  return kDias;
}

AnioMes mes_anterior(AnioMes am) { return am.mes <= 1 ? AnioMes{am.anio - 1, 12} : AnioMes{am.anio, am.mes - 1}; }
AnioMes mes_siguiente(AnioMes am) { return am.mes >= 12 ? AnioMes{am.anio + 1, 1} : AnioMes{am.anio, am.mes + 1}; }

}  // namespace qv
