#include "reports/rango.h"

namespace qv::reports {

const std::array<QString, static_cast<size_t>(Rango::kRangos)>& rotulos_rango() {
  static const std::array<QString, static_cast<size_t>(Rango::kRangos)> k = {
      QStringLiteral("Hoy"),        QStringLiteral("Ayer"),         QStringLiteral("Ultimos 7 días"),
      QStringLiteral("Ultimos 15 días"), QStringLiteral("Mes Actual"), QStringLiteral("Mes Anterior"),
      QStringLiteral("Todo")};
  return k;
}

Fechas fechas_de(Rango r, QDate hoy) {
  switch (r) {
    case Rango::Hoy: return {hoy, hoy};
    case Rango::Ayer: return {hoy.addDays(-1), hoy.addDays(-1)};
    case Rango::Ultimos7: return {hoy.addDays(-7), hoy};
    case Rango::Ultimos15: return {hoy.addDays(-15), hoy};
    case Rango::MesActual: return {QDate(hoy.year(), hoy.month(), 1), hoy};
    case Rango::MesAnterior: {
      const QDate primero = QDate(hoy.year(), hoy.month(), 1).addMonths(-1);
      return {primero, primero.addDays(primero.daysInMonth() - 1)};
    }
    case Rango::Todo:
    case Rango::kRangos: break;
  }
  return {};
}

}  // namespace qv::reports
