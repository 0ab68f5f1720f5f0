// The invoices' totals recomputed from their lines: a sale takes its lines' sums, a return keeps
// its negative sign, a document without live lines keeps what it held.
#include <gtest/gtest.h>

#include <array>

#include "admin/recalculo.h"
#include "frame/tablas.h"
#include "frame_testing.h"

namespace qv::test {
namespace {

Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

struct RecalculoTest : DatosTest {
  void documento(const char* numero, const char* venta) {
    pon_fila(*db_, "facturas", {{"numero", numero}, {"venta", venta}, {"base", "9"}, {"iva", "8"}, {"exento", "7"}});
  }
  void linea(const char* numero, const char* cantidad, const char* base, const char* iva, const char* exento) {
    pon_fila(*db_, "movi", {{"numero", numero}, {"cantidad", cantidad}, {"base", base}, {"iva", iva}, {"exento", exento}});
  }
  std::array<Decimal, 3> totales(const char* numero) {
    Prestamo f(*db_, "facturas");
    for (Recorrido r(f); r.valid(); r.next())
      if (f.texto("numero").trimmed() == QLatin1String(numero))
        return {f.numero("base"), f.numero("iva"), f.numero("exento")};
    ADD_FAILURE() << numero;
    return {};
  }
};

TEST_F(RecalculoTest, SalesTakeTheirLinesReturnsKeepTheirSignEmptyDocumentsKeepTheirs) {
  documento("0000000001", "174");
  linea("0000000001", "2", "50", "8", "0");
  linea("0000000001", "1", "0", "0", "58");
  documento("0000000002", "-58");  // a return: negative amounts, negative quantities
  linea("0000000002", "-1", "-50", "-8", "0");
  documento("0000000003", "10");  // no lines
  ASSERT_EQ(recalcula_totales(*db_), QString());
  struct Caso {
    const char* numero;
    std::array<const char*, 3> esperado;
  } casos[] = {{"0000000001", {"100", "16", "58"}}, {"0000000002", {"-50", "-8", "0"}}, {"0000000003", {"9", "8", "7"}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.numero);
    const auto t = totales(c.numero);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t[i], dec(c.esperado[i])) << i;
  }
}

}  // namespace
}  // namespace qv::test
