// The report queries: one function per report screen. Each opens the tables it reads in the
// shared set (`abrir`), runs its query with the screen's parameters bound (never spliced into
// the SQL text) into its named result set (repfac_01, ...) and hands back what the output needs:
// the request's title and layout with the rows, or the message the screen shows instead.
// Plain data and rules; no widget.
//
// Every code filter follows one rule: an empty code keeps every row; otherwise the stored code,
// padded to its field's width, equals the typed one over the shorter of the two, so a typed
// code longer than the stored one never matches it (the reports that pad the typed code to 10
// characters first match exactly up to that width). A total that must give no row over no
// rows says HAVING count(*) > 0.
#pragma once

#include <array>
#include <optional>

#include <QDate>
#include <QString>
#include <QStringList>

#include "frame/datos.h"
#include "reports/resultado.h"

namespace qv::reports {

// "No existe información...": the result holds no row.
QString aviso_sin_datos();

// ---- Date range -----------------------------------------------------------------------------

// A null date is an open bound on that side (an empty "Desde el:" / "Hasta el:" box).
struct Rango {
  QDate desde{};
  QDate hasta{};
  bool operator==(const Rango&) const = default;
};

// The presets of the range list, in the order the list shows them.
enum class Preset { Hoy, Ayer, Ultimos7, Ultimos15, MesActual, MesAnterior, Todo };
// "Hoy", "Ayer", "Ultimos 7 días", "Ultimos 15 días", "Mes Actual", "Mes Anterior", "Todo".
const std::array<QString, 7>& nombres_preset();
// Both dates of a preset picked on `hoy`: "Ultimos 7 días" is hoy - 7 .. hoy (eight days), "Mes
// Anterior" the first to the last day of the month before, "Todo" two open bounds.
Rango rango_de(Preset p, QDate hoy);

// ---- Option groups --------------------------------------------------------------------------

enum class OrdenNombre { Nombre, Contacto };        // "Nombre" / "Contacto"
enum class OrdenCodigo { Codigo, Nombre };          // "Código" / "Nombre"
enum class OrdenVendido { Cantidad, Monto, Ganancia };  // "Cantidad" / "Monto Vendido" / "Ganancia"

// ---- Parameters of each screen --------------------------------------------------------------
// Text filters ("QUE EL NOMBRE CONTENGA:") keep rows whose column, upper-cased, contains the
// trimmed, upper-cased text; empty keeps all. Code filters compare over the shorter operand
// (a short code selects every code beginning with it) unless the report pads it; empty keeps all.

struct ParamClientes {
  QString nombre{};     // "QUE EL NOMBRE CONTENGA:"
  QString contacto{};   // "QUE EL CONTACTO CONTENGA:"
  OrdenNombre orden = OrdenNombre::Nombre;
  bool con_deuda = false;  // "Seleccionar:" "Todos" (false) / "Con Deuda" (saldo <> 0)
};

// "Forma de Pago:" entries in list order; entry n keeps formapago = n, entry 0 keeps all.
const std::array<QString, 6>& formas_pago_reporte();

struct ParamFacturas {
  Rango rango{};
  QString cliente{};     // "Cliente:" a RIF, compared over the shorter operand
  int forma_pago = 0;  // index in formas_pago_reporte()
};

struct ParamMovimientos {
  Rango rango{};
  QString codigo{};  // "Código Producto:", not padded
};

struct ParamResumen {
  Rango rango{};
};

struct ParamMasVendido {
  Rango rango{};
  OrdenVendido orden = OrdenVendido::Cantidad;
};

struct ParamLosHuesos {
  Rango rango{};
  OrdenCodigo orden = OrdenCodigo::Codigo;
};

struct ParamProveedores {
  QString nombre{};
  QString contacto{};
  OrdenNombre orden = OrdenNombre::Nombre;
};

struct ParamCompras {
  Rango rango{};
  QString proveedor{};  // "Código Proveedor:", padded or cut to 10 characters
};

struct ParamMovCompras {
  Rango rango{};
  QString producto{};   // "Código Producto:", padded or cut to 10 characters
  QString proveedor{};  // "Código Proveedor:", padded or cut to 10 characters
};

struct ParamProductos {
  QString nombre{};
  OrdenCodigo orden = OrdenCodigo::Codigo;
};

struct ParamExistencias {   // also the prices report
  QString nombre{};
  OrdenCodigo orden = OrdenCodigo::Codigo;
  bool con_existencia = false;  // "Seleccionar:" "Todos" / "Con Existencia" (existe_act <> 0)
};
using ParamPrecios = ParamExistencias;

struct ParamMovAlma {
  Rango rango{};
  QString codigo{};  // "Código de Producto:", not padded
};

// ---- Outcome --------------------------------------------------------------------------------

// What a report screen hands to imp_reporte: xtitulo1, xformato1 and the result set (whose
// `nombre` is the result set's name). xcondicion1 is always "all rows".
struct Reporte {
  QString titulo{};
  QString formato{};
  Resultado datos{};
  bool elige_impresora = false;  // the screen switches swseleimpre on before output
};

// Either a report to output or the message to show (information icon, "Aviso del Sistema"):
// the report's open-failure text, a damaged table named, or "No existe información...".
struct Salida {
  std::optional<Reporte> reporte;
  QString aviso{};
  bool hay_reporte() const { return reporte.has_value(); }
};

// ---- The thirteen reports -------------------------------------------------------------------

Salida rep_clientes(Datos& db, const ParamClientes& p);
Salida rep_facturas(Datos& db, const ParamFacturas& p);
Salida rep_movimientos(Datos& db, const ParamMovimientos& p);
Salida rep_resu_ven(Datos& db, const ParamResumen& p);
Salida rep_masvendido(Datos& db, const ParamMasVendido& p);
Salida rep_loshuesos(Datos& db, const ParamLosHuesos& p);

Salida rep_proveedores(Datos& db, const ParamProveedores& p);
Salida rep_compras(Datos& db, const ParamCompras& p);
Salida rep_movcompras(Datos& db, const ParamMovCompras& p);
Salida rep_productos(Datos& db, const ParamProductos& p);
Salida rep_existencias(Datos& db, const ParamExistencias& p);
Salida rep_precios(Datos& db, const ParamPrecios& p);
Salida rep_movalma(Datos& db, const ParamMovAlma& p);

}  // namespace qv::reports
