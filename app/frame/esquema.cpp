#include "frame/esquema.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "frame/session.h"

namespace qv {
namespace {

using dbf::FieldDef;
using dbf::TagDef;
using dbf::Value;

FieldDef c(const char* name, int width) { return {name, 'C', uint8_t(width), 0, 0}; }
FieldDef n(const char* name, int width, int decimals = 0) { return {name, 'N', uint8_t(width), uint8_t(decimals), 0}; }
FieldDef d(const char* name) { return {name, 'D', 8, 0, 0}; }
FieldDef t(const char* name) { return {name, 'T', 8, 0, 0}; }
FieldDef l(const char* name) { return {name, 'L', 1, 0, 0}; }
FieldDef m(const char* name) { return {name, 'M', 4, 0, 0}; }

// Widths the tables leave open. Amounts take 999,999,999,999.99 with a sign: N16,2, as the
// amounts of `movi`. Exchange rates take four decimals in the same room: N16,4. Payment forms
// are one digit (0 to 5): N2 leaves a spare. Slip settings are below 100: N3. Seconds since
// midnight: N5. Percentages of the company: N6,2.
FieldDef monto(const char* name) { return n(name, 16, 2); }
FieldDef tasa(const char* name) { return n(name, 16, 4); }
FieldDef forma(const char* name) { return n(name, 2); }
FieldDef ajuste(const char* name) { return n(name, 3); }

std::string num(int v) { return std::to_string(v); }

TablaDef tabla(std::string nombre, std::vector<FieldDef> campos, std::vector<TagDef> tags = {}) {
  TablaDef t;
  t.nombre = std::move(nombre);
  t.campos = std::move(campos);
  t.tags = std::move(tags);
  return t;
}

// A table the catalogue does not list: with a template (the catalogue itself, help texts) or
// without one (work tables of the program directory).
TablaDef fuera_de_catalogo(TablaDef t, bool plantilla) {
  t.catalogo = false;
  t.plantilla = plantilla;
  return t;
}

// A template that ships with initial rows, which a rebuild empties before it puts the shop's
// rows back (zapi): otherwise the template's row would come first and take their place.
TablaDef con_filas(TablaDef t, std::vector<std::vector<Value>> filas) {
  t.zapi = true;
  t.filas = std::move(filas);
  return t;
}

std::vector<TablaDef> build() {
  std::vector<TablaDef> s;

  s.push_back(tabla("almacen",
               {c("codigo", 15),      c("nombre", 50),      c("nomalt", 50),      c("grupo", 5),
                c("marca", 5),        c("alterno", 15),     c("iva", 1),          n("precio", 19, 2),
                n("precio_a", 19, 5), n("precio_b", 19, 5), n("precio_c", 19, 5), n("precio_d", 19, 5),
                n("des_a", 5, 2),     n("des_b", 5, 2),     n("des_c", 5, 2),     n("des_d", 5, 2),
                c("factor", 2),       n("exmin", 10, 3),    n("exmax", 10, 3),    n("precio_max", 19, 5),
                n("precio_min", 19, 5), c("ubica", 14),     n("peso", 10, 3),     c("unidad", 3),
                n("altura", 10, 3),   n("ancho", 10, 3),    n("profun", 10, 3),   n("can_bul", 10, 3),
                c("compuesto", 1),    c("ult_prove", 10),   c("prov_asig", 10),   n("ult_costo", 19, 5),
                n("ordena", 19, 5),   n("costo_act", 19, 5), n("existe_act", 19, 5), d("fecha_cos"),
                d("fecha_sal"),       n("pedido", 19, 5),   n("cotiza", 19, 5),   l("recalc"),
                n("acu_ent", 19, 5),  n("acu_sal", 19, 5),  n("acu_cos", 19, 5),  n("acu_csa", 19, 5),
                n("acu_ven", 19, 5),  n("acu_cve", 19, 5),  d("fecha_crea"),      c("codcon", 20),
                c("estatus", 1),      d("fecha_mod"),       c("hora_mod", 6),     c("invdiario", 1),
                c("almacen", 2),      n("pg_a", 6, 2),      n("pg_b", 6, 2),      n("pg_c", 6, 2),
                n("pg_d", 6, 2),      n("f_gprecio", 10, 4), c("moneda", 3),      c("cambio", 3),
                c("provee", 12),      d("fecha_uc")},
               {{"codigo", "codigo"}, {"alterno", "alterno"}, {"nombre", "nombre"}}));

  s.push_back(tabla("movi",
               {c("numero", 10), c("codigo", 15), n("cantidad", 12, 3), monto("precio"), monto("exento"),
                monto("base"), monto("iva"), monto("venta"), c("nombre", 30), d("fecha"), c("origen", 1),
                c("tipo", 1), c("eliva", 1)},
               {{"numero", "numero"}}));

  s.push_back(tabla("ticket",
               {c("codigo", 15), c("nombre", 30), n("cantidad", 12, 3), monto("precio"), monto("base"),
                monto("iva"), monto("venta"), monto("exento"), c("eliva", 1)},
               {}));

  // A return stores the affected receipt's number (eight digits), machine serial (ten, as
  // `impresora.maquina`) and time (hh:mm) exactly as wide as they are typed, so the return's
  // header tags carry no trailing blanks. Names take what the checkout box takes (100).
  s.push_back(tabla("facturas",
               {c("numero", 10), d("fecha"), c("rif", 15), c("nombre", 100), monto("venta"), monto("base"),
                monto("iva"), monto("exento"), forma("formapago"), c("referencia", 50), tasa("cambio"),
                tasa("tasa"), c("facfiscal", 8), c("maqfiscal", 10), d("fecfiscal"), c("hora", 5)},
               {{"numero", "numero"}, {"fecha", "fecha"}}));

  s.push_back(tabla("clientes",
               {c("rif", 12), c("nombre", 100), c("contacto", 50), c("telefonos", 50), c("direccion", 200),
                monto("saldo"), monto("divisas"), forma("formapago")},
               {{"rif", "rif"}, {"nombre", "nombre"}}));

  // The payment screen takes a concept of up to 30 characters.
  s.push_back(tabla("pagos",
               {c("cliente", 12), d("fecha"), c("concepto", 30), monto("monto"), monto("divisas"), tasa("tasa"),
                forma("formapago")},
               {}));

  s.push_back(tabla("provee",
               {c("codigo", 10), c("rif", 12), c("nombre", 100), c("contacto", 50), c("telefonos", 50),
                c("direccion", 200)},
               {{"codigo", "codigo"}, {"rif", "rif"}, {"nombre", "nombre"}}));

  s.push_back(tabla("compra",
               {c("numcom", 10), d("emision"), c("provee", 10), monto("base_a"), monto("imp_iva"), monto("tot_com"),
                tasa("cambio")},
               {}));

  s.push_back(tabla("compra_r",
               {c("item", 15), c("unidad", 3), c("descrip", 50), n("bulto", 5), n("cantidad", 14, 3),
                n("costo", 17, 3), n("desc", 6, 2), n("costo_tot", 19, 2), n("peso", 10, 3), c("numcom", 10),
                d("emision"), c("iva", 1), c("numord", 10), c("numreq", 10), c("provee", 10), c("codcon", 20),
                c("coddpto", 10), n("ref_costot", 16, 2), c("codactfijo", 20)},
               {}));

  s.push_back(tabla("compra_d",
               {c("item", 15), c("descrip", 50), n("cantidad", 14, 3), n("costo", 17, 3), n("costo_tot", 19, 2),
                c("numcom", 10), d("emision"), c("iva", 1), c("provee", 10)},
               {}));

  s.push_back(tabla("moneda", {c("moneda", 3), c("cambio", 3), tasa("factor"), d("fecha"), n("hora", 5)}, {}));

  s.push_back(tabla("xivas", {d("fecha"), n("iva_a", 5, 2), n("iva_b", 5, 2), n("iva_c", 5, 2), n("iva_d", 5, 2)}, {}));

  s.push_back(tabla("mimenu", {c("mimenu", 1), c("nombre", 15)}, {{"mimenu", "mimenu"}}));

  s.push_back(tabla("botones", {c("mimenu", 1), c("boton", 1), c("codigo", 15), c("nombre", 30)},
               {{"botones", "mimenu+boton"}}));

  // The company screen takes name and address as free text: 100 and 250 characters. The
  // identifier is typed as U-99999999-9 in a box of 13.
  s.push_back(tabla("xcontrol",
               {c("nombre", 100), c("rif", 15), c("direccion", 250), c("telefonos", 50), c("correo", 100),
                n("alicuota1", 6, 2), n("porcen1", 6, 2), c("factura", 10)},
               {}));

  // One settings row ships with the template: an empty `sistema` would leave every setting
  // blank. Rebuilding it must not put the template's row in front of the shop's (zapi).
  const Session def;
  s.push_back(con_filas(
      tabla("sistema",
               {c("moneda", 3), c("f_precio", 100), c("impresora", 100), c("tiquera", 100), c("fuente", 100),
                ajuste("ancho"), ajuste("an_01"), ajuste("an_02"), ajuste("an_03"), ajuste("an_04"),
                ajuste("an_05"), ajuste("avance"), l("navegador"), l("refresca"), l("prepdf"), l("seleimpre"),
                c("webrif", 100), c("webtxt", 100)},
               {}),
      {{Value::of_text("BS"),
                 Value::of_text("xcosto*f_cambio(xfecha,xmoneda,xcambio)*(1+(xfactor/100))*xiva"),
                 Value::of_text(""), Value::of_text(""), Value::of_text("Courier,8,N"),
                 Value::of_number(num(def.c_ancho)), Value::of_number(num(def.c_an_01)),
                 Value::of_number(num(def.c_an_02)), Value::of_number(num(def.c_an_03)),
                 Value::of_number(num(def.c_an_04)), Value::of_number(num(def.c_an_05)),
                 Value::of_number(num(def.c_avance)), Value::of_logical(false), Value::of_logical(false),
                 Value::of_logical(false), Value::of_logical(false)}}));

  // The printer row ships with the session's defaults and no machine serial: until one is
  // set, sales print as order slips.
  s.push_back(con_filas(
      tabla("impresora",
               {c("tipo", 1), c("modelo", 1), c("puerto", 10), c("pie1", 50), c("pie2", 50), c("pie3", 50),
                c("maquina", 10), t("fecha")},
               {}),
      {{Value::of_text(def.c_tipo.toStdString()), Value::of_text(def.c_modelo.toStdString()),
                 Value::of_text("COM1")}}));

  // Keys are stored as salted one-way hashes in their text form (up to 128 characters); even
  // so only the owner reads them.
  TablaDef usuario = tabla("usuario", {c("nombre", 30), c("clave", 128)}, {});
  usuario.claves = true;
  s.push_back(std::move(usuario));

  s.push_back(tabla("fiscal", {c("linea", 200)}, {}));
  s.push_back(tabla("rreporte", {t("fecha"), c("linea", 200)}, {}));
  s.push_back(tabla("calculadora", {c("calculo", 200)}, {}));

  // The catalogue ships with its rows (made by make_origen) and is not listed in itself: a
  // rebuild that deleted it while walking it would lose the list.
  s.push_back(fuera_de_catalogo(tabla("datos", {c("archivo", 30), l("zapi")}), true));

  // Help texts are optional: a help button shows only where the table exists, so the start-up
  // check must not create it. Screen names are at most 30 characters.
  s.push_back(fuera_de_catalogo(tabla("ayuda", {c("formato", 30), m("ayuda")}), true));

  // Work tables that screens make in the program directory when they need them.
  s.push_back(fuera_de_catalogo(tabla("salida", {c("linea", 200), c("imprime", 200), c("recibe", 200)}), false));
  s.push_back(fuera_de_catalogo(tabla("u_factura", {c("linea", 200)}), false));
  s.push_back(fuera_de_catalogo(tabla("u_devolucion", {c("linea", 200)}), false));
  s.push_back(fuera_de_catalogo(tabla("divisas", {c("divisa", 3), monto("monto"), tasa("tasa")}), false));
  return s;
}

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::span<const TablaDef> esquema() {
  static const std::vector<TablaDef> tablas = build();
  return tablas;
}

const TablaDef* tabla_def(std::string_view nombre) {
  for (const TablaDef& t : esquema())
    if (iequal(t.nombre, nombre)) return &t;
  return nullptr;
}

Result<std::unique_ptr<dbf::Table>> crea_tabla(const std::filesystem::path& path, const TablaDef& def) {
  std::filesystem::path file = path;
  file += ".dbf";
  return dbf::Table::create(file.string(), def.campos, def.tags);
}

Status make_origen(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Status::io(dir.string() + ": " + ec.message());
  std::vector<std::vector<Value>> catalogo;
  for (const TablaDef& def : esquema()) {
    if (!def.plantilla) continue;
    if (def.catalogo) catalogo.push_back({Value::of_text(def.nombre), Value::of_logical(def.zapi)});
    if (def.nombre == "datos") continue;  // written last, with the list
    auto t = crea_tabla(dir / def.nombre, def);
    if (!t) return t.status();
    for (const auto& fila : def.filas) QV_TRY(t.value()->append(fila));
    QV_TRY(t.value()->flush(true));
    QV_TRY(t.value()->close());
  }
  const TablaDef* datos = tabla_def("datos");
  auto t = crea_tabla(dir / datos->nombre, *datos);
  if (!t) return t.status();
  for (const auto& fila : catalogo) QV_TRY(t.value()->append(fila));
  QV_TRY(t.value()->flush(true));
  return t.value()->close();
}

}  // namespace qv
