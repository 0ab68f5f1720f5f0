// qv_demo_impresora: prepares a demo program directory for printing to the simulated printer.
//
//   qv_demo_impresora PROGRAM_DIR PORT SERIAL
//
// Makes the data directory from the templates where tables are missing, points the printer
// settings row at PORT (a Vantor-family printer on a serial port: model "2", connection "2")
// with the fiscal machine serial SERIAL, so sales print fiscally, and a footer line when it has
// none; when the product and VAT tables are still empty, gives them three products and today's
// VAT rates so a sale can be rung up at once. Exit 0 when done; a message and 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include <QDate>

#include "fiscal/parametros.h"
#include "frame/datos.h"

namespace {

using qv::dbf::Value;

int falla(const std::string& m) {
  std::fprintf(stderr, "qv_demo_impresora: %s\n", m.c_str());
  return 1;
}

// Appends `filas` to the table `nombre` when it has no live row. Empty when done.
std::string siembra(qv::Datos& db, const char* nombre, const std::vector<std::vector<Value>>& filas) {
  if (!db.abrir(nombre)) return std::string(nombre) + ": " + db.ultimo_error().message();
  qv::dbf::Table* t = db.tabla(nombre);
  if (!t->go_top().is_ok() || !t->eof()) return {};
  if (qv::Status st = t->append_rows(filas); !st.is_ok()) return std::string(nombre) + ": " + st.message();
  if (qv::Status st = t->flush(true); !st.is_ok()) return std::string(nombre) + ": " + st.message();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return falla("usage: qv_demo_impresora PROGRAM_DIR PORT SERIAL");
  const std::string puerto = argv[2], maquina = argv[3];
  if (puerto.empty() || puerto.size() > 10) return falla("the port name must have 1 to 10 characters: " + puerto);
  if (maquina.empty() || maquina.size() > 10) return falla("the serial must have 1 to 10 characters: " + maquina);
  qv::Datos db{std::filesystem::path(argv[1])};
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
  for (const std::string& m :
       {siembra(db, "xivas", {{Value::of_date(hoy), Value::of_number("16.00"), Value::of_number("8.00"),
                               Value::of_number("31.00"), Value::of_number("0.00")}}),
        siembra(db, "almacen", {producto("1001", "PAN CAMPESINO", "A", "3.50"),
                                producto("1002", "LECHE 1L", "B", "2.80"),
                                producto("1003", "HARINA DE MAIZ 1KG", "", "1.90")})}) {
    if (!m.empty()) return falla(m);
  }
  db.cerrar_todo();
  std::printf("printer: %s, fiscal machine %s\n", puerto.c_str(), maquina.c_str());
  return 0;
}
