#include "reports/consultas.h"

#include <limits>
#include <string>

#include "reports/corrida.h"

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



namespace {

using sql::Dato;

// What every report does after its query: no row is "No existe información...", otherwise the
// request for the output.
Salida salida(Corrida& c, const char* nombre, std::vector<Columna> columnas, const char* titulo,
              const char* formato) {
  auto r = c.lee(nombre, std::move(columnas));
  if (!r) return {std::nullopt, *c.fallo()};
  if (r->filas.empty()) return {std::nullopt, aviso_sin_datos()};
  return {Reporte{QString::fromUtf8(titulo), QString::fromUtf8(formato), std::move(*r)}, {}};
}

Salida no_abre(const Corrida& c) { return {std::nullopt, *c.fallo()}; }

// The code-filter rule of the queries: an empty code keeps every row; otherwise the stored
// code, as wide as its field, equals the typed one over the shorter of the two. With `corte`
// the typed code is first padded or cut to that many characters, which makes the match exact
// up to that width. `n` is the parameter number of the typed code, `w` that of the field width
// (`n + 1` when 0).
std::string filtro_codigo(const char* columna, int n, int corte = 0, int w = 0) {
  const std::string p = "?" + std::to_string(n), ancho = "?" + std::to_string(w ? w : n + 1);
  const std::string tecleado = corte ? "rellena(" + p + ", " + std::to_string(corte) + ")" : p;
  return "(" + p + " = '' OR iguales_corto(rellena(" + columna + ", " + ancho + "), " + tecleado + "))";
}

const char* const kEntreFechas = " BETWEEN ?1 AND ?2";

std::string entre(const char* columna) { return std::string(columna) + kEntreFechas; }

}  // namespace

std::string sql_masvendido() {
  // The lines are summed per code by the module as it reads them (grupos, see sql/modulo.h),
  // in code order as a GROUP BY gives them, and joined with the products after, one look-up
  // per code. The profit takes the product's cost as it is now, not as it was at each sale:
  // sum(cantidad × (precio − costo_act)) = sum(cantidad × precio) − sumado × costo_act, with
  // that one product rounded to millionths once instead of per line. The sums go first in the
  // join (CROSS JOIN keeps that order), so equal totals keep the order of their codes.
  return "WITH v AS (SELECT k1 AS codigo, s1 AS sumado, s2 AS vendido, s3 AS bruto"
         " FROM grupos('movi', 'codigo', 'cantidad, venta, cantidad*precio', 'fecha', ?1, ?2, 'origen', 'F'))"
         " SELECT v.codigo AS codigo, a.nombre AS nombre, v.sumado AS sumado, v.vendido AS vendido,"
         " v.bruto - dmul(v.sumado, a.costo_act) AS ganado"
         " FROM v CROSS JOIN almacen a ON a.codigo = v.codigo"
         " ORDER BY CASE ?3 WHEN 0 THEN sumado WHEN 1 THEN vendido ELSE ganado END DESC";
}

std::string sql_masvendido_nativa() {
  return "WITH v AS (SELECT codigo, sum(cantidad) AS sumado, sum(venta) AS vendido,"
         " sum(dmul(cantidad, precio)) AS bruto FROM movi"
         " WHERE fecha BETWEEN ?1 AND ?2 AND origen = 'F' GROUP BY codigo)"
         " SELECT v.codigo AS codigo, a.nombre AS nombre, v.sumado AS sumado, v.vendido AS vendido,"
         " v.bruto - dmul(v.sumado, a.costo_act) AS ganado"
         " FROM v JOIN almacen a ON a.codigo = v.codigo"
         " ORDER BY CASE ?3 WHEN 0 THEN sumado WHEN 1 THEN vendido ELSE ganado END DESC";
}

std::string sql_movalma() {
  // A set union (rows equal in every column appear once) in the report's order: by code, then
  // date, then the other columns in turn. The module reads both tables into groups keyed on
  // every column in that order (grupos, see sql/modulo.h), which is the union and its order at
  // once: the result is the one a union sorted afterwards on code and date alone gives. Each
  // code is padded to its own field's width for the code filter.
  return "SELECT k2 AS fecha, k1 AS codigo, k3 AS nombre, k4 AS numero, k5 AS cantidad, k6 AS precio,"
         " k7 AS compra, k8 AS venta FROM grupos"
         " WHERE tablas = 'compra_r; movi'"
         " AND claves = 'item, emision, descrip, numcom, cantidad, costo, costo_tot, 0;"
         " codigo, fecha, nombre, numero, cantidad, precio, 0, venta'"
         " AND rango = 'emision; fecha' AND desde = ?1 AND hasta = ?2 AND codigos = 'item; codigo' AND codigo = ?3"
         " ORDER BY k1, k2, k3, k4, k5, k6, k7, k8";
}

std::string sql_movalma_nativa() {
  return "SELECT emision AS fecha, item AS codigo, descrip AS nombre, numcom AS numero, cantidad, costo AS precio,"
         " costo_tot AS compra, 0 AS venta FROM compra_r WHERE " + entre("emision") + " AND " +
         filtro_codigo("item", 3) +
         " UNION SELECT fecha, codigo, nombre, numero, cantidad, precio, 0, venta FROM movi WHERE " + entre("fecha") +
         " AND " + filtro_codigo("codigo", 3, 0, 5) +
         " ORDER BY codigo, fecha, nombre, numero, cantidad, precio, compra, venta";
}


// ---- Sales ----------------------------------------------------------------------------------

Salida rep_clientes(Datos& db, const ParamClientes& p) {
  Corrida c(db, {{"clientes", "Error al abrir el archivo de Clientes..."}});
  if (c.fallo()) return no_abre(c);
  c.crea("repcli_01",
         "SELECT rif, nombre, contacto, telefonos, saldo, divisas FROM clientes"
         " WHERE contiene(nombre, ?1) AND contiene(contacto, ?2) AND (?3 = 0 OR saldo <> 0)"
         " ORDER BY CASE ?4 WHEN 0 THEN nombre ELSE contacto END",
         {filtro_de(p.nombre), filtro_de(p.contacto), int64_t(p.con_deuda), int64_t(p.orden == OrdenNombre::Contacto)});
  Salida s = salida(c, "repcli_01",
                    {texto("rif"), texto("nombre"), texto("contacto"), texto("telefonos"), numero("saldo", 2),
                     numero("divisas", 2)},
                    "Reporte de Clientes", "rep_clientes");
  if (s.reporte) s.reporte->elige_impresora = true;
  return s;
}

Salida rep_facturas(Datos& db, const ParamFacturas& p) {
  Corrida c(db, {{"facturas", "Error al abrir el archivo de Facturas..."}});
  if (c.fallo()) return no_abre(c);
  c.crea("repfac_01",
         "SELECT numero, fecha, rif, nombre, venta, iva, formapago, dround(divisas(venta, cambio), 2) AS divisas"
         " FROM facturas WHERE " + entre("fecha") + " AND (?3 = 0 OR formapago = ?3) AND " +
             filtro_codigo("rif", 4) + " ORDER BY numero",
         {desde_de(p.rango.desde), hasta_de(p.rango.hasta), p.forma_pago > 0 ? numero_de(p.forma_pago) : Dato(int64_t(0)),
          codigo_de(p.cliente), c.ancho("facturas", "rif")});
  return salida(c, "repfac_01",
                {texto("numero"), fecha("fecha"), texto("rif"), texto("nombre"), numero("venta", 2), numero("iva", 2),
                 numero("formapago", 0), numero("divisas", 2)},
                "Reporte de Facturas", "rep_facturas");
}

Salida rep_movimientos(Datos& db, const ParamMovimientos& p) {
  Corrida c(db, {{"movi", "Error al abrir el archivo de Movimientos..."}});
  if (c.fallo()) return no_abre(c);
  c.crea("repmov_01",
         "SELECT fecha, codigo, nombre, numero, cantidad, precio, venta, iva, origen FROM movi WHERE " +
             entre("fecha") + " AND " + filtro_codigo("codigo", 3) + " ORDER BY fecha, codigo",
         {desde_de(p.rango.desde), hasta_de(p.rango.hasta), codigo_de(p.codigo), c.ancho("movi", "codigo")});
  return salida(c, "repmov_01",
                {fecha("fecha"), texto("codigo"), texto("nombre"), texto("numero"), numero("cantidad", 3),
                 numero("precio", 2), numero("venta", 2), numero("iva", 2), texto("origen")},
                "Reporte de Movimientos de Ventas", "rep_movimientos");
}

Salida rep_resu_ven(Datos& db, const ParamResumen& p) {
  Corrida c(db, {{"facturas", "Error al abrir el archivo de Facturas..."}});
  if (c.fallo()) return no_abre(c);
  c.ejecuta("DROP TABLE IF EXISTS temp.rep_resumen");
  c.ejecuta("CREATE TEMP TABLE rep_resumen (formapago TEXT, venta INTEGER, base INTEGER, iva INTEGER, divisas INTEGER)");
  // One row per payment group in this order; a group without invoices adds none.
  struct Grupo {
    const char* etiqueta;
    int64_t desde, hasta;  // formapago, in millionths
  };
  const int64_t u = 1000000;
  const Grupo grupos[] = {{"EFECTIVO", std::numeric_limits<int64_t>::min(), 1 * u},
                          {"PUNTO DE VENTA", 2 * u, 2 * u},
                          {"PAGO MOVIL", 3 * u, 3 * u},
                          {"DIVISAS", 4 * u, 4 * u},
                          {"CREDITO", 5 * u, 5 * u}};
  for (const Grupo& g : grupos)
    c.ejecuta("INSERT INTO rep_resumen SELECT ?3, dround(sum(venta), 2), dround(sum(base), 2), dround(sum(iva), 2),"
              " dround(sum(divisas(venta, cambio)), 2) FROM facturas"
              " WHERE " + entre("fecha") + " AND formapago BETWEEN ?4 AND ?5 HAVING count(*) > 0",
              {desde_de(p.rango.desde), hasta_de(p.rango.hasta), std::string(g.etiqueta), g.desde, g.hasta});
  return salida(c, "rep_resumen",
                {texto("formapago"), numero("venta", 2), numero("base", 2), numero("iva", 2), numero("divisas", 2)},
                "Reporte de Facturas", "rep_resu_ven");
}

Salida rep_masvendido(Datos& db, const ParamMasVendido& p) {
  Corrida c(db, {{"almacen", "Error al abrir el archivo de Almacén..."},
                 {"movi", "Error al abrir el archivo de Movimientos..."}});
  if (c.fallo()) return no_abre(c);
  // The profit takes the product's cost as it is now, not as it was at each sale.
  c.crea("repmas_01", sql_masvendido(),
         {desde_de(p.rango.desde), hasta_de(p.rango.hasta), int64_t(p.orden)});
  return salida(c, "repmas_01",
                {texto("codigo"), texto("nombre"), numero("sumado", 3), numero("vendido", 2), numero("ganado", 2)},
                "Reporte de lo MAS VENDIDO", "rep_masvendido");
}

Salida rep_loshuesos(Datos& db, const ParamLosHuesos& p) {
  Corrida c(db, {{"almacen", "Error al abrir el archivo de Almacén..."},
                 {"movi", "Error al abrir el archivo de Movimientos..."}});
  if (c.fallo()) return no_abre(c);
  c.crea("replhs_01",
         "SELECT codigo, nombre, existe_act, fecha_sal, fecha_uc FROM almacen"
         " WHERE codigo NOT IN (SELECT codigo FROM movi WHERE origen = 'F' AND " + entre("fecha") + ")"
         " ORDER BY CASE ?3 WHEN 0 THEN codigo ELSE nombre END",
         {desde_de(p.rango.desde), hasta_de(p.rango.hasta), int64_t(p.orden)});
  return salida(c, "replhs_01",
                {texto("codigo"), texto("nombre"), numero("existe_act", 3), fecha("fecha_sal"), fecha("fecha_uc")},
                "Reporte Productos sin movimiento", "rep_loshuesos");
}

// ---- Purchases and stock --------------------------------------------------------------------

Salida rep_proveedores(Datos& db, const ParamProveedores& p) {
  Corrida c(db, {{"provee", "Error al abrir el archivo de Proveedores..."}});
  if (c.fallo()) return no_abre(c);
  c.crea("reppro_01",
         "SELECT codigo, rif, nombre, contacto, telefonos FROM provee"
         " WHERE contiene(nombre, ?1) AND contiene(contacto, ?2)"
         " ORDER BY CASE ?3 WHEN 0 THEN nombre ELSE contacto END",
         {filtro_de(p.nombre), filtro_de(p.contacto), int64_t(p.orden == OrdenNombre::Contacto)});
  return salida(c, "reppro_01",
                {texto("codigo"), texto("rif"), texto("nombre"), texto("contacto"), texto("telefonos")},
                "Reporte de Proveedores", "rep_proveedores");
}

Salida rep_compras(Datos& db, const ParamCompras& p) {
  Corrida c(db, {{"compra", "Error al abrir el archivo de Compras..."}});
  if (c.fallo()) return no_abre(c);
  c.crea("repcpa_01",
         "SELECT numcom, emision, provee, tot_com, imp_iva FROM compra WHERE " + entre("emision") + " AND " +
             filtro_codigo("provee", 3, 10) + " ORDER BY emision",
         {desde_de(p.rango.desde), hasta_de(p.rango.hasta), codigo_de(p.proveedor), c.ancho("compra", "provee")});
  return salida(c, "repcpa_01",
                {texto("numcom"), fecha("emision"), texto("provee"), numero("tot_com", 2), numero("imp_iva", 2)},
                "Reporte de Compras", "rep_compras");
}

Salida rep_movcompras(Datos& db, const ParamMovCompras& p) {
  Corrida c(db, {{"compra_r", "Error al abrir el archivo de Movimientos..."}});
  if (c.fallo()) return no_abre(c);
  // The VAT of each line is the rate of its letter on the purchase date, not today's.
  const Prestamo tasas(db, "xivas", {}, Prestamo::Fin::Deja);
  c.crea("repmcpa_01",
         "SELECT emision AS fecha, item AS codigo, descrip AS nombre, numcom AS numero, cantidad, costo AS precio,"
         " costo_tot AS venta, dround(porcentaje(costo_tot, eliva(emision, iva)), 2) AS iva"
         " FROM compra_r WHERE " + entre("emision") + " AND " + filtro_codigo("item", 3, 10) + " AND " +
             filtro_codigo("provee", 5, 10) + " ORDER BY emision, item",
         {desde_de(p.rango.desde), hasta_de(p.rango.hasta), codigo_de(p.producto), c.ancho("compra_r", "item"),
          codigo_de(p.proveedor), c.ancho("compra_r", "provee")});
  return salida(c, "repmcpa_01",
                {fecha("fecha"), texto("codigo"), texto("nombre"), texto("numero"), numero("cantidad", 3),
                 numero("precio", 2), numero("venta", 2), numero("iva", 2)},
                "Reporte de Movimientos de Compras", "rep_movcompras");
}

Salida rep_productos(Datos& db, const ParamProductos& p) {
  Corrida c(db, {{"almacen", "Error al abrir el archivo de Almacen..."}});
  if (c.fallo()) return no_abre(c);
  c.crea("repalma_01",
         "SELECT codigo, nombre, ult_prove, fecha_uc FROM almacen WHERE contiene(nombre, ?1)"
         " ORDER BY CASE ?2 WHEN 0 THEN codigo ELSE nombre END",
         {filtro_de(p.nombre), int64_t(p.orden == OrdenCodigo::Nombre)});
  return salida(c, "repalma_01", {texto("codigo"), texto("nombre"), texto("ult_prove"), fecha("fecha_uc")},
                "Reporte de Productos", "rep_productos");
}

namespace {

// Stock and prices share their parameters and selection; only the columns differ.
Salida existencias(Datos& db, const ParamExistencias& p, const char* nombre, const char* columnas,
                   std::vector<Columna> tipos, const char* titulo, const char* formato) {
  Corrida c(db, {{"almacen", "Error al abrir el archivo de Almacen..."}});
  if (c.fallo()) return no_abre(c);
  c.crea(nombre,
         std::string("SELECT ") + columnas + " FROM almacen WHERE contiene(nombre, ?1) AND (?2 = 0 OR existe_act <> 0)"
         " ORDER BY CASE ?3 WHEN 0 THEN codigo ELSE nombre END",
         {filtro_de(p.nombre), int64_t(p.con_existencia), int64_t(p.orden == OrdenCodigo::Nombre)});
  return salida(c, nombre, std::move(tipos), titulo, formato);
}

}  // namespace

Salida rep_existencias(Datos& db, const ParamExistencias& p) {
  return existencias(db, p, "repexi1_01", "codigo, nombre, existe_act, costo_act, dmul(existe_act, costo_act) AS t_costo",
                     {texto("codigo"), texto("nombre"), numero("existe_act", 3), numero("costo_act", 2),
                      numero("t_costo", 2)},
                     "Reporte de Existencias", "rep_existencias");
}

Salida rep_precios(Datos& db, const ParamPrecios& p) {
  return existencias(db, p, "reppre1_01", "codigo, nombre, precio",
                     {texto("codigo"), texto("nombre"), numero("precio", 2)}, "Reporte de Precios", "rep_precios");
}

Salida rep_movalma(Datos& db, const ParamMovAlma& p) {
  Corrida c(db, {{"compra_r", "Error al abrir los archivos de Movimientos..."},
                 {"movi", "Error al abrir los archivos de Movimientos..."}});
  if (c.fallo()) return no_abre(c);
  c.crea("repmalm_01", sql_movalma(), {desde_de(p.rango.desde), hasta_de(p.rango.hasta), codigo_de(p.codigo)});
  c.copia("repmalm_01", "repmalm_02");  // repmalm_01 is in order already
  return salida(c, "repmalm_02",
                {fecha("fecha"), texto("codigo"), texto("nombre"), texto("numero"), numero("cantidad", 3),
                 numero("precio", 2), numero("compra", 2), numero("venta", 2)},
                "Reporte de Movimientos Almacen", "rep_movalma");
}

}  // namespace qv::reports
