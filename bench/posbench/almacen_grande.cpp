/*
 * Fills a shop's tables with made-up rows and reduces measured times to order statistics.
 * construye makes the templates first, then opens the tables through one qv::Datos and fills them
 * with agrega, which writes in batches, and closes them at the end. Values come from the row
 * number by plain arithmetic, so the same Tienda gives the same rows on each build. The code and
 * rif functions are shared by the tables that refer to each other, which keeps sales pointing at
 * catalogue products. A failed step prints its reason through fallo and stops the build.
 */
#include "almacen_grande.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "frame/datos.h"
#include "frame/esquema.h"

namespace posbench {
namespace {

using qv::dbf::Value;
using Reloj = std::chrono::steady_clock;

// Rows held in memory before a write: larger batches mean fewer append_rows calls but more memory.
constexpr uint32_t kLote = 20000;
const char* const kPalabras[] = {"ARROZ", "CAFE", "HARINA", "ACEITE", "AZUCAR", "LECHE", "PASTA",
                                 "JABON", "SARDINA", "GALLETA", "QUESO", "MANTEQUILLA", "REFRESCO"};
// Repeats set the mix: of seven consecutive products, three get A and one gets a blank.
const char* const kLetras[] = {"A", "A", "A", "", "B", "D", "C"};

// A number wider than ancho is kept whole: 7 at width 2 gives 07, and 123 stays 123. The max stops
// a negative count from becoming a huge size_t.
std::string con_ceros(uint32_t n, int ancho) {
  std::string s = std::to_string(n);
  return std::string(size_t(std::max(0, ancho - int(s.size()))), '0') + s;
}

// Money as machine text with two decimals, from cents.
std::string centimos(uint64_t c) { return std::to_string(c / 100) + "." + con_ceros(uint32_t(c % 100), 2); }

// Returns false so that a caller can report and give up in a single return statement.
bool fallo(const char* que, const qv::Status& s) {
  std::fprintf(stderr, "posbench: %s: %s\n", que, s.message().c_str());
  return false;
}

double segundos(Reloj::time_point desde) { return std::chrono::duration<double>(Reloj::now() - desde).count(); }

// Appends `filas` rows to `t`, row i (0-based) made by `fila`, in batches.
template <typename F>
bool agrega(qv::dbf::Table* t, const char* nombre, uint32_t filas, F&& fila) {
  std::vector<std::vector<Value>> lote;
  for (uint32_t i = 0; i < filas; ++i) {
    lote.push_back(fila(i));
    // The second condition writes the last, partly filled batch: 45000 rows go out as 20000, 20000
    // and 5000. With zero rows nothing is written and the result is true.
    if (lote.size() == kLote || i + 1 == filas) {
      if (qv::Status s = t->append_rows(lote); !s.is_ok()) return fallo(nombre, s);
      lote.clear();
    }
  }
  return true;
}

// A row of `t` with every field blank but `campos`.
std::vector<Value> fila_con(const qv::dbf::Table* t, std::initializer_list<std::pair<const char*, Value>> campos) {
  // Sized from the table, so callers name just the fields they need and don't depend on field
  // order. Each name must be a field of t, since its index goes straight into v.
  std::vector<Value> v(t->fields().size());
  for (const auto& [c, val] : campos) v[size_t(t->field_index(c))] = val;
  return v;
}

const char* const kNombres[] = {"MARIA", "JOSE", "LUIS", "ANA", "CARMEN", "PEDRO", "ROSA", "JUAN"};
const char* const kApellidos[] = {"PEREZ", "ROJAS", "GARCIA", "LOPEZ", "PAEZ", "MENDOZA", "SILVA"};

// The customers, their sales and their payments; customer 0 gets `t.del_cliente` credit sales
// spread evenly through `facturas` and `t.pagos_del_cliente` payments through `pagos`.
bool construye_clientes(qv::Datos& db, const Tienda& t) {
  auto t0 = Reloj::now();
  qv::dbf::Table* c = db.abrir("clientes") ? db.tabla("clientes") : nullptr;
  qv::dbf::Table* f = db.abrir("facturas") ? db.tabla("facturas") : nullptr;
  qv::dbf::Table* p = db.abrir("pagos") ? db.tabla("pagos") : nullptr;
  if (!c || !f || !p) return fallo("clientes", db.ultimo_error());
  // How many customers share what customer 0 does not take, kept at 1 or more because it is a
  // divisor below.
  const uint32_t otros = std::max<uint32_t>(t.clientes, 2) - 1;
  if (!agrega(c, "clientes", t.clientes, [&](uint32_t i) {
        // The two lists repeat after 56 customers, and the number at the end keeps names distinct:
        // customer 9 is JOSE ROJAS 9.
        const std::string nombre = std::string(kNombres[i % 8]) + " " + kApellidos[(i / 8) % 7] + " " + std::to_string(i);
        return fila_con(c, {{"rif", Value::of_text(rif_cliente(i))}, {"nombre", Value::of_text(nombre)}});
      }))
    return false;
  // Gap between the sales of customer 0. With 1000 sales and 30 for this customer the gap is 33,
  // so rows 0, 33 and on to 957 are theirs; row 990 also falls on the gap, but the i / cada test
  // rejects it as a 31st.
  const uint32_t cada = std::max<uint32_t>(1, t.facturas / std::max<uint32_t>(t.del_cliente, 1));
  if (!agrega(f, "facturas", t.facturas, [&](uint32_t i) {
        const bool suyo = t.del_cliente > 0 && i % cada == 0 && i / cada < t.del_cliente;
        const uint32_t quien = suyo ? 0 : 1 + i % otros;
        const std::string dia = "2025" + con_ceros(1 + i % 12, 2) + "15";
        return fila_con(f, {{"numero", Value::of_text(std::to_string(1000000000u + i))},
                            {"fecha", Value::of_date(dia)},
                            {"rif", Value::of_text(rif_cliente(quien))},
                            {"venta", Value::of_number(std::to_string(100 + i % 900) + ".50")},
                            {"cambio", Value::of_number("37.5")},
                            {"formapago", Value::of_number(suyo || i % 3 == 0 ? "5" : "1")}});
      }))
    return false;
  // Same spacing as for the sales. When more payments are asked for than exist, the gap is 1 and
  // customer 0 gets them all.
  const uint32_t cada_pago = std::max<uint32_t>(1, t.pagos / std::max<uint32_t>(t.pagos_del_cliente, 1));
  if (!agrega(p, "pagos", t.pagos, [&](uint32_t i) {
        const bool suyo = t.pagos_del_cliente > 0 && i % cada_pago == 0 && i / cada_pago < t.pagos_del_cliente;
        return fila_con(p, {{"cliente", Value::of_text(rif_cliente(suyo ? 0 : 1 + i % otros))},
                            {"fecha", Value::of_date("20250620")},
                            {"concepto", Value::of_text("ABONO")},
                            {"monto", Value::of_number("50.00")},
                            {"divisas", Value::of_number("1.33")}});
      }))
    return false;
  std::printf("clientes: %u clientes, %u facturas (%u a credito del cliente %s), %u pagos en %.2f s\n", t.clientes,
              t.facturas, t.del_cliente, rif_cliente(0).c_str(), t.pagos, segundos(t0));
  return true;
}

}  // namespace

std::string rif_cliente(uint32_t i) { return "V" + con_ceros(i, 9); }

std::string codigo_producto(uint32_t i) { return "P" + con_ceros(i, 9); }
// While i * 7919 fits in 32 bits, up to i = 542362, different products get different codes,
// because the modulus is a prime larger than i. Product 1 gives 7700000007919.
std::string codigo_alterno(uint32_t i) { return "77" + con_ceros(i * 7919u % 1000000007u, 11); }

// Order matters: the templates exist before the tables are opened, and the tables are closed at
// the end. Rows given as plain vectors are matched by position, so they must follow the field
// order of their table.
bool construye(const std::filesystem::path& dir, const Tienda& t) {
  if (qv::Status s = qv::make_origen(dir / "origen"); !s.is_ok()) return fallo("origen", s);
  qv::Datos db(dir);
  // Prints the reason itself, so callers just test for null and return false.
  auto abre = [&](const char* nombre) -> qv::dbf::Table* {
    if (!db.abrir(nombre)) {
      fallo(nombre, db.ultimo_error());
      return nullptr;
    }
    return db.tabla(nombre);
  };

  auto t0 = Reloj::now();
  qv::dbf::Table* a = abre("almacen");
  if (!a) return false;
  if (!agrega(a, "almacen", t.productos, [](uint32_t n) {
        const uint32_t i = n + 1;
        const std::string palabra = kPalabras[i % std::size(kPalabras)];
        return std::vector<Value>{Value::of_text(codigo_producto(i)), Value::of_text(palabra + " PRODUCTO " + con_ceros(i, 7)),
                                  Value::of_text(""), Value::of_text("G" + std::to_string(i % 40)), Value::of_text(""),
                                  Value::of_text(codigo_alterno(i)), Value::of_text(kLetras[i % std::size(kLetras)]),
                                  Value::of_number(centimos(100 + uint64_t(i) * 37 % 2000000))};
      }))
    return false;
  std::printf("almacen: %u productos en %.2f s\n", t.productos, segundos(t0));

  t0 = Reloj::now();
  qv::dbf::Table* m = abre("movi");
  if (!m) return false;
  if (!agrega(m, "movi", t.movimientos, [&](uint32_t n) {
        const uint32_t i = n + 1;
        // The product wraps in 32 bits, which scatters consecutive rows over the catalogue before
        // the modulo brings them into 1..productos. With 100000 products, row i = 1 gets 35761 + 1
        // = 35762.
        const uint32_t p = 1 + i * 2654435761u % std::max<uint32_t>(t.productos, 1);
        // The same formula as in almacen, so a sale carries its product's catalogue price; change
        // both together. Product 35762 gives 1323294 cents, or 13232.94.
        const uint64_t precio = 100 + uint64_t(p) * 37 % 2000000;
        const std::string pr = centimos(precio);
        // Days stop at 28 so that the date is valid in February too. Rows are not in date order.
        const std::string fecha = "2025" + con_ceros(1 + i % 12, 2) + con_ceros(1 + i % 28, 2);
        return std::vector<Value>{Value::of_text(con_ceros(i / 4 + 1, 10)), Value::of_text(codigo_producto(p)),
                                  Value::of_number("1.000"), Value::of_number(pr), Value::of_number("0.00"), Value::of_number(pr),
                                  Value::of_number("0.00"), Value::of_number(pr), Value::of_text("PRODUCTO " + con_ceros(p, 7)),
                                  Value::of_date(fecha), Value::of_text("V"), Value::of_text("1"), Value::of_text("A")};
      }))
    return false;
  std::printf("movi: %u filas en %.2f s\n", t.movimientos, segundos(t0));

  if (t.ticket_borradas > 0) {
    t0 = Reloj::now();
    qv::dbf::Table* k = abre("ticket");
    if (!k) return false;
    if (!agrega(k, "ticket", t.ticket_borradas, [&](uint32_t n) {
          return std::vector<Value>{Value::of_text(codigo_producto((n + 1) % std::max<uint32_t>(t.productos, 1) + 1)),
                                    Value::of_text("LINEA VIEJA"), Value::of_number("1.000"), Value::of_number("1.00")};
        }))
      return false;
    // Records count from 1, and remove acts on the record go_to has just selected. The lines are
    // written first and then marked, which leaves them in the file as deleted records.
    for (uint32_t r = 1; r <= k->record_count(); ++r) {
      if (qv::Status s = k->go_to(r); !s.is_ok()) return fallo("ticket", s);
      if (qv::Status s = k->remove(); !s.is_ok()) return fallo("ticket", s);
    }
    std::printf("ticket: %u lineas borradas de ventas anteriores en %.2f s\n", t.ticket_borradas, segundos(t0));
  }

  // With no customers, facturas and pagos stay unfilled whatever their counts say.
  if (t.clientes > 0 && !construye_clientes(db, t)) return false;

  qv::dbf::Table* iva = abre("xivas");
  qv::dbf::Table* mon = abre("moneda");
  qv::dbf::Table* x = abre("xcontrol");
  if (!iva || !mon || !x) return false;
  for (auto [tabla, fila] : {std::pair{iva, std::vector<Value>{Value::of_date("20200101"), Value::of_number("16.00"),
                                                                 Value::of_number("8.00"), Value::of_number("31.00"),
                                                                 Value::of_number("0.00")}},
                             std::pair{mon, std::vector<Value>{Value::of_text("USD"), Value::of_text("BS"),
                                                               Value::of_number("36.5000"), Value::of_date("20250101")}}}) {
    if (qv::Status s = tabla->append(fila); !s.is_ok()) return fallo("tasas", s);
  }
  // The replace below needs a record to write to, so an empty table gets a blank one first.
  if (x->record_count() == 0) {
    if (qv::Status s = x->append_blank(); !s.is_ok()) return fallo("xcontrol", s);
  }
  if (qv::Status s = x->replace("factura", Value::of_text("0000000123")); !s.is_ok()) return fallo("xcontrol", s);
  t0 = Reloj::now();
  db.cerrar_todo();  // writes the index files' stamps, so the run opens them without a rebuild
  std::printf("cierre de tablas: %.2f s\n", segundos(t0));
  return true;
}

std::filesystem::path directorio_de_trabajo(const std::filesystem::path& pedido, const char* programa) {
  std::error_code e;
  if (!pedido.empty()) {
    // The error_code form reports failure without throwing, and a folder that already exists is
    // not an error.
    std::filesystem::create_directories(pedido, e);
    if (e) std::fprintf(stderr, "%s: %s: %s\n", programa, pedido.c_str(), e.message().c_str());
    return e ? std::filesystem::path() : pedido;
  }
  // mkdtemp needs the six X at the end and overwrites them in place, so the string must be
  // writable and holds the real folder name afterwards.
  std::string plantilla = (std::filesystem::temp_directory_path() / (std::string(programa) + "XXXXXX")).string();
  if (!mkdtemp(plantilla.data())) {
    std::fprintf(stderr, "%s: mkdtemp: %s\n", programa, std::strerror(errno));
    return {};
  }
  return plantilla;
}

// Takes its own copy of the times because it sorts them; the caller's order is untouched.
Cifras cifras(std::vector<double> ms) {
  Cifras c;
  c.n = ms.size();
  // Returns zeros for an empty set, and keeps the size() - 1 below from wrapping around.
  if (ms.empty()) return c;
  std::sort(ms.begin(), ms.end());
  // Nearest rank: the smallest measured time that at least a share q of the times do not exceed.
  // For 1000 times, p95 is the 950th, at index 949; for 50 times, p99 is rank 50, the same as
  // peor.
  auto rango = [&](double q) { return ms[std::min(ms.size() - 1, size_t(std::ceil(q * double(ms.size()))) - 1)]; };
  // An even count averages the two middle times: for four, those at indexes 1 and 2.
  c.mediana = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
  c.p95 = rango(0.95);
  c.p99 = rango(0.99);
  c.peor = ms.back();
  c.media = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
  return c;
}

void imprime(const char* que, const Cifras& c) {
  std::printf("%-44s n=%zu  mediana %.3f ms  p95 %.3f ms  p99 %.3f ms  peor %.3f ms  media %.3f ms\n", que, c.n,
              c.mediana, c.p95, c.p99, c.peor, c.media);
}

}  // namespace posbench
