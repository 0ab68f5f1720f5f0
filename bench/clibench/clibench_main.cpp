// Builds a data directory with 20,000 customers, 1,000,000 documents (2,000 of them one
// customer's credit sales) and 20,000 payments (500 of that customer's), then prints the time the
// customer list's filter takes per keystroke (goal under 50 ms) and the time that customer's
// statement takes to build (goal under 200 ms).
// Usage: clibench [folder]   (a temporary folder, removed afterwards, when none is given)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "customers/estado_cuenta.h"
#include "frame/datos.h"
#include "frame/esquema.h"

namespace {

using qv::dbf::Value;
using Reloj = std::chrono::steady_clock;

constexpr uint32_t kClientes = 20000, kDocumentos = 1000000, kPagos = 20000;
constexpr uint32_t kDelCliente = 2000, kPagosDelCliente = 500;
const char* const kNombres[] = {"MARIA", "JOSE", "LUIS", "ANA", "CARMEN", "PEDRO", "ROSA", "JUAN"};
const char* const kApellidos[] = {"PEREZ", "ROJAS", "GARCIA", "LOPEZ", "PAEZ", "MENDOZA", "SILVA"};

std::string rif(uint32_t i) {
  std::string n = std::to_string(i);
  return "V" + std::string(9 - n.size(), '0') + n;
}

double ms(Reloj::time_point desde) { return std::chrono::duration<double, std::milli>(Reloj::now() - desde).count(); }

bool agrega(qv::Datos& db, const char* tabla, uint32_t filas, const std::function<std::vector<Value>(uint32_t)>& fila) {
  if (!db.abrir(tabla)) {
    std::fprintf(stderr, "clibench: %s: %s\n", tabla, db.ultimo_error().message().c_str());
    return false;
  }
  std::vector<std::vector<Value>> lote;
  for (uint32_t i = 0; i < filas; ++i) {
    lote.push_back(fila(i));
    if (lote.size() == 20000 || i + 1 == filas) {
      if (qv::Status s = db.tabla(tabla)->append_rows(lote); !s.is_ok()) {
        std::fprintf(stderr, "clibench: %s: %s\n", tabla, s.message().c_str());
        return false;
      }
      lote.clear();
    }
  }
  db.cerrar(tabla);
  return true;
}

bool construye(const std::filesystem::path& dir) {
  if (qv::Status s = qv::make_origen(dir / "origen"); !s.is_ok()) return false;
  qv::Datos db(dir);
  const auto t0 = Reloj::now();
  auto blanco = [&](const char* tabla, std::initializer_list<std::pair<const char*, Value>> campos) {
    qv::dbf::Table* t = db.tabla(tabla);
    std::vector<Value> v(t->fields().size());
    for (const auto& [c, val] : campos) v[size_t(t->field_index(c))] = val;
    return v;
  };
  bool ok = agrega(db, "clientes", kClientes, [&](uint32_t i) {
    const std::string nombre = std::string(kNombres[i % 8]) + " " + kApellidos[(i / 8) % 7] + " " + std::to_string(i);
    return blanco("clientes", {{"rif", Value::of_text(rif(i))}, {"nombre", Value::of_text(nombre)}});
  });
  // Customer 0 has every 500th document, on credit; the others spread over the rest.
  ok = ok && agrega(db, "facturas", kDocumentos, [&](uint32_t i) {
    const bool suyo = i % (kDocumentos / kDelCliente) == 0;
    const uint32_t c = suyo ? 0 : 1 + i % (kClientes - 1);
    const std::string dia = "2025" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "15";
    return blanco("facturas", {{"numero", Value::of_text(std::to_string(1000000000u + i))},
                               {"fecha", Value::of_date(dia)},
                               {"rif", Value::of_text(rif(c))},
                               {"venta", Value::of_number(std::to_string(100 + i % 900) + ".50")},
                               {"cambio", Value::of_number("37.5")},
                               {"formapago", Value::of_number(suyo || i % 3 == 0 ? "5" : "1")}});
  });
  ok = ok && agrega(db, "pagos", kPagos, [&](uint32_t i) {
    const uint32_t c = i % (kPagos / kPagosDelCliente) == 0 ? 0 : 1 + i % (kClientes - 1);
    return blanco("pagos", {{"cliente", Value::of_text(rif(c))},
                            {"fecha", Value::of_date("20250620")},
                            {"concepto", Value::of_text("ABONO")},
                            {"monto", Value::of_number("50.00")},
                            {"divisas", Value::of_number("1.33")}});
  });
  std::printf("data directory built in %.1f s\n", ms(t0) / 1000);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir;
  const bool propio = argc < 2;
  if (propio) {
    std::string t = (std::filesystem::temp_directory_path() / "clibenchXXXXXX").string();
    if (!mkdtemp(t.data())) return 1;
    dir = t;
  } else {
    dir = argv[1];
    std::filesystem::create_directories(dir);
  }
  if (!construye(dir)) return 1;
  {
    qv::Datos db(dir);
    // What the list does after each pause in typing: the whole list read again under the text.
    const char* textos[] = {"M", "MA", "MAR", "MARI", "MARIA", "MARIA P", "ROJ", "9999", ""};
    std::vector<double> tiempos;
    size_t visto = 0;
    for (int vuelta = 0; vuelta < 3; ++vuelta)
      for (const char* t : textos) {
        const auto t0 = Reloj::now();
        visto += qv::clientes::lista_clientes(db, QString::fromLatin1(t)).size();
        tiempos.push_back(ms(t0));
      }
    std::sort(tiempos.begin(), tiempos.end());
    std::printf("filter keystroke over %u customers: median %.1f ms, worst %.1f ms (goal < 50 ms; %zu rows seen)\n",
                kClientes, tiempos[tiempos.size() / 2], tiempos.back(), visto);

    std::vector<double> estado;
    size_t movimientos = 0, largo = 0;
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
      const auto t0 = Reloj::now();
      const qv::clientes::EstadoCuenta e = qv::clientes::estado_cuenta(db, QString::fromStdString(rif(0)));
      largo = size_t(qv::clientes::texto_estado(e).size());
      estado.push_back(ms(t0));
      movimientos = e.movimientos.size();
    }
    std::sort(estado.begin(), estado.end());
    std::printf("statement of %zu movements among %u documents and %u payments: median %.1f ms, worst %.1f ms "
                "(goal < 200 ms; %zu characters)\n",
                movimientos, kDocumentos, kPagos, estado[estado.size() / 2], estado.back(), largo);
  }
  if (propio) std::filesystem::remove_all(dir);
  return 0;
}
