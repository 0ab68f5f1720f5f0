// qv_demo_impresora: prepares a demo program directory for printing to the simulated printer,
// and shows what the demo stored.
//
//   qv_demo_impresora PROGRAM_DIR PORT SERIAL [OPERATOR_KEY]
//   qv_demo_impresora venta PROGRAM_DIR
//
// The first form makes the data directory from the templates where tables are missing, points
// the printer settings row at PORT (a Vantor-family printer on a serial port: model "2",
// connection "2") with the fiscal machine serial SERIAL, so sales print fiscally, and a footer
// line when it has none. Whatever the shop has not set yet it fills in, so the first sale looks
// like a real one: a company name, an operator "CAJERO" with OPERATOR_KEY (only when there are no
// users; without a key the login lets anyone in, as a fresh data directory does), today's rate
// for the dollar, today's VAT rates, three products with stock and a quick-button menu for them,
// and a Z report on record when the last one is a day old or missing (no overdue reminder).
// The second form prints the last stored document and its lines. Exit 0 when done; a message
// and 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>

#include "fiscal/parametros.h"
#include "frame/clave.h"
#include "frame/datos.h"
#include "frame/tablas.h"
#include "pos/venta.h"

namespace {

using qv::dbf::Value;

int falla(const std::string& m) {
  std::fprintf(stderr, "qv_demo_impresora: %s\n", m.c_str());
  return 1;
}

std::string motivo(qv::Datos& db, const char* nombre) { return std::string(nombre) + ": " + db.ultimo_error().message(); }

// True when the table has no live row.
bool vacia(qv::dbf::Table& t) { return t.go_top().is_ok() && t.eof(); }

// Appends `filas` to the table `nombre` when it has no live row. Empty when done.
std::string siembra(qv::Datos& db, const char* nombre, const std::vector<std::vector<Value>>& filas) {
  if (!db.abrir(nombre)) return motivo(db, nombre);
  qv::dbf::Table* t = db.tabla(nombre);
  if (!vacia(*t)) return {};
  if (qv::Status st = t->append_rows(filas); !st.is_ok()) return std::string(nombre) + ": " + st.message();
  if (qv::Status st = t->flush(true); !st.is_ok()) return std::string(nombre) + ": " + st.message();
  return {};
}

// The company row: a name (and RIF) when the shop has none.
std::string empresa(qv::Datos& db) {
  if (!db.abrir("xcontrol")) return motivo(db, "xcontrol");
  qv::dbf::Table* t = db.tabla("xcontrol");
  qv::Status st;
  if (t->record_count() == 0) st = t->append_blank();
  if (st.is_ok()) st = t->go_to(1);
  if (st.is_ok() && t->text("nombre").empty()) {
    st = t->replace("nombre", Value::of_text("BODEGA LA ESQUINA, C.A."));
    if (st.is_ok() && t->text("rif").empty()) st = t->replace("rif", Value::of_text("J-12345678-9"));
    if (st.is_ok()) st = t->flush(true);
  }
  return st.is_ok() ? std::string() : "xcontrol: " + st.message();
}

// The operator, when the user table is empty and a key was given.
std::string operador(qv::Datos& db, const std::string& clave) {
  if (clave.empty()) return {};
  if (!db.abrir("usuario")) return motivo(db, "usuario");
  qv::dbf::Table* t = db.tabla("usuario");
  if (!vacia(*t)) return {};
  if (qv::Status st = t->append({Value::of_text("CAJERO")}); !st.is_ok()) return "usuario: " + st.message();
  if (!qv::guarda_clave(db, "usuario", QString::fromStdString(clave))) return "usuario: the key could not be stored";
  if (qv::Status st = t->flush(true); !st.is_ok()) return "usuario: " + st.message();
  return {};
}

// A Z report on record unless the last one is less than a day old.
std::string reporte_z(qv::Datos& db) {
  qv::Session s;
  const QDateTime ahora = QDateTime::currentDateTime();
  if (!qv::pos::revisa_z(db, s, ahora)) return {};
  if (!db.abrir("impresora")) return motivo(db, "impresora");
  qv::dbf::Table* t = db.tabla("impresora");
  qv::Status st = t->go_to(1);
  if (st.is_ok())
    st = t->replace("fecha", Value::of_datetime(ahora.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString()));
  if (st.is_ok()) st = t->flush(true);
  return st.is_ok() ? std::string() : "impresora: " + st.message();
}

int prepara(const std::filesystem::path& programa, const std::string& puerto, const std::string& maquina,
            const std::string& clave) {
  if (puerto.empty() || puerto.size() > 10) return falla("the port name must have 1 to 10 characters: " + puerto);
  if (maquina.empty() || maquina.size() > 10) return falla("the serial must have 1 to 10 characters: " + maquina);
  qv::Datos db{programa};
  for (auto [campo, valor] : {std::pair{"modelo", std::string("2")}, std::pair{"tipo", std::string("2")},
                              std::pair{"puerto", puerto}, std::pair{"maquina", maquina}}) {
    if (auto m = qv::fiscal::graba_parametro(db, "impresora", campo, Value::of_text(valor)))
      return falla(m->toStdString());
  }
  // A footer line, unless the shop already wrote its own.
  if (db.tabla("impresora")->text("pie1").empty()) {
    if (auto m = qv::fiscal::graba_parametro(db, "impresora", "pie1", Value::of_text("GRACIAS POR SU COMPRA")))
      return falla(m->toStdString());
  }
  if (qv::Status st = db.tabla("impresora")->flush(true); !st.is_ok()) return falla(st.message());
  const std::string hoy = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
  auto producto = [](const char* codigo, const char* nombre, const char* iva, const char* precio) {
    return std::vector<Value>{Value::of_text(codigo), Value::of_text(nombre), Value::of_text(""),
                              Value::of_text(""),     Value::of_text(""),     Value::of_text(""),
                              Value::of_text(iva),    Value::of_number(precio)};
  };
  auto boton = [](const char* digito, const char* codigo, const char* nombre) {
    return std::vector<Value>{Value::of_text("A"), Value::of_text(digito), Value::of_text(codigo), Value::of_text(nombre)};
  };
  const bool sin_productos = db.abrir("almacen") && vacia(*db.tabla("almacen"));
  for (const std::string& m :
       {empresa(db), operador(db, clave), reporte_z(db),
        siembra(db, "xivas", {{Value::of_date(hoy), Value::of_number("16.00"), Value::of_number("8.00"),
                               Value::of_number("31.00"), Value::of_number("0.00")}}),
        siembra(db, "moneda", {{Value::of_text("USD"), Value::of_text("BS"), Value::of_number("36.50"), Value::of_date(hoy)}}),
        siembra(db, "almacen", {producto("1001", "PAN CAMPESINO", "A", "3.50"),
                                producto("1002", "LECHE ENTERA PASTEURIZADA 1 LT", "B", "2.80"),
                                producto("1003", "HARINA DE MAIZ PRECOCIDA 1KG", "", "1.90")}),
        siembra(db, "mimenu", {{Value::of_text("A"), Value::of_text("VIVERES")}}),
        siembra(db, "botones", {boton("1", "1001", "PAN CAMPESINO"), boton("2", "1002", "LECHE ENTERA PASTEURIZADA 1 LT"),
                                boton("3", "1003", "HARINA DE MAIZ PRECOCIDA 1KG")})}) {
    if (!m.empty()) return falla(m);
  }
  // Stock for the products just made, so the sale moves real figures.
  if (sin_productos) {
    qv::Fila t(*db.tabla("almacen"), "almacen");
    qv::Recorrido r(t);
    qv::Status st;
    for (; r.valid() && st.is_ok(); r.next()) st = t.pon_numero("existe_act", qv::Decimal(100));
    if (st.is_ok()) st = r.status();
    if (st.is_ok()) st = t->flush(true);
    if (!st.is_ok()) return falla("almacen: " + st.message());
  }
  db.cerrar_todo();
  std::printf("printer: %s, fiscal machine %s\n", puerto.c_str(), maquina.c_str());
  return 0;
}

// The last stored document and its lines, as the tables hold them.
int muestra_venta(const std::filesystem::path& programa) {
  qv::Datos db{programa};
  if (!db.abrir("facturas", "", 1)) return falla(motivo(db, "facturas"));
  qv::dbf::Table* f = db.tabla("facturas");
  qv::Status st = f->go_bottom();
  if (!st.is_ok()) return falla("facturas: " + st.message());
  if (f->eof() || f->bof()) {
    std::printf("No sale was stored in this run's data directory.\n");
    return 0;
  }
  auto texto = [](qv::dbf::Table* t, const char* campo) {
    std::string v = t->text(campo);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    return v;
  };
  const std::string numero = texto(f, "numero");
  std::printf("Last document stored (datos/facturas.dbf): %s of %s, customer \"%s\" %s, total %s, base %s, VAT %s\n",
              numero.c_str(), texto(f, "fecha").c_str(), texto(f, "nombre").c_str(), texto(f, "rif").c_str(),
              texto(f, "venta").c_str(), texto(f, "base").c_str(), texto(f, "iva").c_str());
  if (!db.abrir("movi", "", 1)) return falla(motivo(db, "movi"));
  qv::dbf::Table* m = db.tabla("movi");
  std::printf("Its lines (datos/movi.dbf):\n");
  qv::Recorrido r(*m);
  for (; r.valid(); r.next()) {
    if (texto(m, "numero") != numero) continue;
    std::printf("  %-15s %-30s %10s x %10s = %12s\n", texto(m, "codigo").c_str(), texto(m, "nombre").c_str(),
                texto(m, "cantidad").c_str(), texto(m, "precio").c_str(), texto(m, "venta").c_str());
  }
  if (!r.status().is_ok()) return falla("movi: " + r.status().message());
  db.cerrar_todo();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "venta") return muestra_venta(argv[2]);
  if (argc != 4 && argc != 5)
    return falla("usage: qv_demo_impresora PROGRAM_DIR PORT SERIAL [OPERATOR_KEY] | qv_demo_impresora venta PROGRAM_DIR");
  return prepara(argv[1], argv[2], argv[3], argc == 5 ? argv[4] : std::string());
}
