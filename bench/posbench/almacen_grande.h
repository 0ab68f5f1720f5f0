// The benchmarks' large shop: a data directory made from the templates with a large product
// catalogue (`almacen`), a long sales history (`movi`), customers with their sales (`facturas`)
// and payments (`pagos`), the VAT rates and the rate of the day, written in batches with
// append_rows so a million rows take seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace posbench {

struct Tienda {
  uint32_t productos = 100000;
  uint32_t movimientos = 1000000;
  // Lines of earlier sales still in `ticket`, marked deleted (a ticket file not packed for a while).
  uint32_t ticket_borradas = 0;
  // Customers, documents and payments; customer 0 holds `del_cliente` credit sales among the
  // documents and `pagos_del_cliente` of the payments, the others share the rest.
  uint32_t clientes = 0, facturas = 0, pagos = 0;
  uint32_t del_cliente = 0, pagos_del_cliente = 0;
};

// The main code of product i (1-based) and its alternative code.
std::string codigo_producto(uint32_t i);
std::string codigo_alterno(uint32_t i);
// The id of customer i (0-based): V and nine digits.
std::string rif_cliente(uint32_t i);

// Makes `origen` and `datos` under `dir` (which must exist) and fills them. Prints what it
// built and how long it took; false (with the reason on stderr) on any failure.
bool construye(const std::filesystem::path& dir, const Tienda& t);

// The folder a run works in: `pedido`, created when missing, or when it is empty a new temporary
// folder named after `programa`, which the caller removes. Empty (the reason on stderr) when it
// could not be made.
std::filesystem::path directorio_de_trabajo(const std::filesystem::path& pedido, const char* programa);

// Order statistics of a set of times in milliseconds.
struct Cifras { double mediana = 0, p95 = 0, p99 = 0, peor = 0, media = 0; size_t n = 0; };
Cifras cifras(std::vector<double> ms);
void imprime(const char* que, const Cifras& c);

}  // namespace posbench
