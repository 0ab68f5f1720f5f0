#include "reports/consultas.h"

namespace qv::reports {

QString aviso_sin_datos() { return QStringLiteral("No existe información..."); }

const std::array<QString, 7>& nombres_preset() {
  static const std::array<QString, 7> kNombres = {
      QStringLiteral("Hoy"),        QStringLiteral("Ayer"),         QStringLiteral("Ultimos 7 días"),
      QStringLiteral("Ultimos 15 días"), QStringLiteral("Mes Actual"), QStringLiteral("Mes Anterior"),
      QStringLiteral("Todo")};
  return kNombres;
}

Rango rango_de(Preset p, QDate hoy) {
  const QDate primero(hoy.year(), hoy.month(), 1);
  switch (p) {
    case Preset::Hoy: return {hoy, hoy};
    case Preset::Ayer: return {hoy.addDays(-1), hoy.addDays(-1)};
    case Preset::Ultimos7: return {hoy.addDays(-7), hoy};
    case Preset::Ultimos15: return {hoy.addDays(-15), hoy};
    case Preset::MesActual: return {primero, hoy};
    case Preset::MesAnterior: return {primero.addMonths(-1), primero.addDays(-1)};
    case Preset::Todo: return {};
  }
  return {};
}

const std::array<QString, 6>& formas_pago_reporte() {
  static const std::array<QString, 6> kFormas = {
      QStringLiteral("0.Todas"),       QStringLiteral("1. Efectivo"), QStringLiteral("2. Punto de Venta"),
      QStringLiteral("3. Pago Movil"), QStringLiteral("4. Divisas"),  QStringLiteral("5. Crédito")};
  return kFormas;
}


// The queries land in the next change; until then a report says so instead of printing.
namespace {
Salida pendiente() { return {std::nullopt, QStringLiteral("Reporte no disponible todavía...")}; }
}  // namespace

Salida rep_clientes(Datos&, const ParamClientes&) { return pendiente(); }
Salida rep_facturas(Datos&, const ParamFacturas&) { return pendiente(); }
Salida rep_movimientos(Datos&, const ParamMovimientos&) { return pendiente(); }
Salida rep_resu_ven(Datos&, const ParamResumen&) { return pendiente(); }
Salida rep_masvendido(Datos&, const ParamMasVendido&) { return pendiente(); }
Salida rep_loshuesos(Datos&, const ParamLosHuesos&) { return pendiente(); }
Salida rep_proveedores(Datos&, const ParamProveedores&) { return pendiente(); }
Salida rep_compras(Datos&, const ParamCompras&) { return pendiente(); }
Salida rep_movcompras(Datos&, const ParamMovCompras&) { return pendiente(); }
Salida rep_productos(Datos&, const ParamProductos&) { return pendiente(); }
Salida rep_existencias(Datos&, const ParamExistencias&) { return pendiente(); }
Salida rep_precios(Datos&, const ParamPrecios&) { return pendiente(); }
Salida rep_movalma(Datos&, const ParamMovAlma&) { return pendiente(); }

}  // namespace qv::reports
