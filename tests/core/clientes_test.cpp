// Customers: the balance rule in both currencies, recording a payment (and finishing one a stop
// left half done), the account statement as laid out on screen, and the customer record checks.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "customers/estado_cuenta.h"
#include "customers/ficha.h"
#include "customers/pagos.h"
#include "customers/saldo.h"
#include "frame/tablas.h"
#include "frame_testing.h"

namespace qv::test {
namespace {

using namespace qv::clientes;
using dbf::Value;

Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

// Sets up customers, sales and payments through the program's own functions where they exist, so
// the tests start from records like the real ones.
struct ClientesTest : DatosTest {
  // A customer as the record screen stores it; its row.
  uint32_t cliente(const char* rif, const char* nombre) {
    // Row 0 asks for a new record, and graba_ficha answers the row it was given. The tests use
    // that row to name the customer from then on.
    const Grabado g = graba_ficha(*db_, {rif, nombre, "", "", ""}, 0);
    EXPECT_TRUE(g.error.isEmpty()) << g.error.toStdString();
    return g.fila;
  }
  // A sale as the checkout stores it: the document row and, on credit, the balances.
  void venta(const char* numero, const char* rif, int forma, const char* monto, const char* cambio,
             const char* fecha = "20240305") {
    // The text from std::to_string lasts only until the end of this statement, so the list has to
    // stay inside the call.
    pon_fila(*db_, "facturas", {{"numero", numero}, {"rif", rif}, {"formapago", std::to_string(forma).c_str()},
                                {"venta", monto}, {"cambio", cambio}, {"fecha", fecha}});
    // Only a credit sale is owed by the customer. Other payment forms leave the document row and
    // no change to the balances.
    if (forma != kCredito) return;
    // The table is borrowed in the order of its rif index, which the search below uses.
    Prestamo c(*db_, "clientes", "rif");
    ASSERT_TRUE(c && c->seek_tag("rif", rif));
    ASSERT_TRUE(mueve_saldo(c, *cargo_credito(dec(monto), dec(cambio))).is_ok());
  }
  Pago pago(const char* monto, const char* divisas, const char* concepto = "abono") {
    // The first field stays empty: the payment is tied to its customer by the row passed to
    // registra_pago.
    return {{}, QDate(2024, 3, 5), concepto, dec(monto), dec(divisas), dec("37")};
  }
  // Gives both balances at once, in bolivares and in foreign currency. A missing customer fails
  // the test and reads as zero.
  Importe saldo(uint32_t fila) {
    const auto c = cliente_en(*db_, fila);
    EXPECT_TRUE(c);
    return c ? Importe{c->saldo, c->divisas} : Importe{};
  }
  int pagos() {
    Prestamo p(*db_, "pagos");
    int n = 0;
    for (Recorrido r(p); r.valid(); r.next()) ++n;
    return n;
  }
};

TEST(SaldoTest, CreditSaleOwesTheSaleAndTheSaleOverTheRateToCents) {
  struct Caso {
    const char *venta, *cambio, *divisas;
  } casos[] = {{"370", "37", "10"}, {"10", "3", "3.33"}, {"20", "3", "6.67"}, {"-20", "3", "-6.67"},
               {"100", "0", "100"}, {"100", "-2", "100"}};
  // The foreign figure is the sale over the rate, rounded to cents: 20 / 3 gives 6.67, and -20 / 3
  // gives -6.67. A rate of zero or less counts as 1, so 100 stays 100.
  for (const Caso& c : casos) {
    const auto r = cargo_credito(dec(c.venta), dec(c.cambio));
    ASSERT_TRUE(r) << c.venta << "/" << c.cambio;
    EXPECT_EQ(r->bs, dec(c.venta));
    EXPECT_EQ(r->divisas, dec(c.divisas)) << c.venta << "/" << c.cambio;
  }
  // 9000000000 / 0.000001 is too large a figure, so there is no charge at all rather than a cut
  // one.
  EXPECT_FALSE(cargo_credito(dec("9000000000"), dec("0.000001")));
}

TEST_F(ClientesTest, BalanceMovesBothFiguresOrNeither) {
  const uint32_t f = cliente("V1", "UNO");
  Prestamo c(*db_, "clientes");
  ASSERT_TRUE(c.en_fila(f));
  ASSERT_TRUE(c.pon_numero("saldo", dec("5")).is_ok());
  EXPECT_TRUE(mueve_saldo(c, {dec("1"), dec("2")}).is_ok());
  // The first figure alone would fit, 6 + 1 = 7, but the second overflows. Neither may be written,
  // so the balances stay at 6 and 2.
  EXPECT_FALSE(mueve_saldo(c, {dec("1"), Decimal::max()}).is_ok());
  EXPECT_EQ(c.numero("saldo"), dec("6"));
  EXPECT_EQ(c.numero("divisas"), dec("2"));
}

// A credit sale of 370.00 at 37, then a payment of 100.00 and 2.70.
TEST_F(ClientesTest, PaymentLowersBothBalancesAndTheStatementShowsSaleAndPayment) {
  const uint32_t f = cliente("V123456789", "MARIA PEREZ");
  venta("0000000001", "V123456789", kCredito, "370", "37");
  EXPECT_EQ(saldo(f), (Importe{dec("370"), dec("10")}));
  ASSERT_EQ(registra_pago(*db_, f, pago("100", "2.70")), std::nullopt);
  // 370 - 100 = 270 and 10 - 2.70 = 7.30.
  EXPECT_EQ(saldo(f), (Importe{dec("270"), dec("7.30")}));
  // pagos.rehacer marks a payment in progress. Once the payment is complete it must be gone, or
  // the next start would take it for unfinished.
  EXPECT_FALSE(std::filesystem::exists(zudat() / "pagos.rehacer"));

  const EstadoCuenta e = estado_cuenta(*db_, "V123456789");
  EXPECT_TRUE(e.error.isEmpty());
  const std::string b4(4, ' '), b12(12, ' '), raya = std::string(3, ' ') + std::string(101, '-') + "\n";
  // The whole text is compared, tabs and blanks included. A concept takes 20 characters and an
  // amount 12, aligned to the right, and a line fills the columns of the other side with blanks so
  // that the totals stand under their figures.
  const std::string esperado =
      std::string(51, ' ') + "VENTAS" + std::string(29, ' ') + "PAGOS\n" +
      std::string(39, ' ') + std::string(30, '-') + std::string(5, ' ') + std::string(30, '-') + "\n" +
      b4 + "Fecha\t\tConcepto" + std::string(23, ' ') + "Bs." + std::string(9, ' ') + "Divisas" +
      std::string(16, ' ') + "Bs." + std::string(9, ' ') + "Divisas\n" + raya +
      b4 + "05.03.2024\tFactura: 0000000001 \t      370,00  " + "       10,00" + std::string(9, ' ') + b12 + "  \n" +
      b4 + "05.03.2024\tABONO               \t" + b12 + "  " + b12 + std::string(9, ' ') + "      100,00  " +
      "        2,70\n" + raya + std::string(40, ' ') + "      370,00  " + "       10,00" + std::string(9, ' ') +
      "      100,00  " + "        2,70\n";
  EXPECT_EQ(texto_estado(e).toStdString(), esperado);

  // Computed afresh, the balances are the statement's sales less its payments.
  Prestamo c(*db_, "clientes");
  // The balance is spoiled on purpose. Recomputing has to work from the documents, not from the
  // stored figure, to come back to 370 - 100.
  ASSERT_TRUE(c.en_fila(f) && c.pon_numero("saldo", dec("999")).is_ok());
  ASSERT_EQ(recalcula_saldos(*db_), std::nullopt);
  EXPECT_EQ(saldo(f), (Importe{e.ventas.bs - e.pagos.bs, e.ventas.divisas - e.pagos.divisas}));
}

TEST_F(ClientesTest, StatementCountsEveryPaymentAndOnlyCreditSales) {
  const uint32_t f = cliente("V1", "UNO");
  cliente("V2", "DOS");
  venta("0000000001", "V1", 1, "50", "37");  // cash: not on the account
  venta("0000000002", "V2", kCredito, "74", "37");
  // Sections count from 0, so 4 is the line right after the four heading lines. With only a cash
  // sale it says that there are no movements.
  EXPECT_EQ(texto_estado(estado_cuenta(*db_, "V1")).section(u'\n', 4, 4), kSinMovimientos);

  // The same payment is recorded twice on the same day: two equal rows are two payments, and both
  // must count.
  ASSERT_EQ(registra_pago(*db_, f, pago("10", "0.5", "igual")), std::nullopt);
  ASSERT_EQ(registra_pago(*db_, f, pago("10", "0.5", "igual")), std::nullopt);
  // This sale is stored last but dated first, so it shows that the statement sorts by date.
  venta("0000000003", "V1", kCredito, "37", "0", "20240101");  // no rate: counts 1
  const EstadoCuenta e = estado_cuenta(*db_, "V1");
  ASSERT_EQ(e.movimientos.size(), 3u);
  EXPECT_EQ(e.movimientos[0].concepto, "Factura: 0000000003");  // by date
  EXPECT_EQ(e.movimientos[1].concepto, "IGUAL");
  EXPECT_EQ(e.movimientos[2].concepto, "IGUAL");
  EXPECT_EQ(e.ventas, (Importe{dec("37"), dec("37")}));
  EXPECT_EQ(e.pagos, (Importe{dec("20"), dec("1")}));
  // 37 - 20 = 17 and 37 - 1 = 36. The cash sale and the other customer's credit sale have no part
  // in it.
  EXPECT_EQ(saldo(f), (Importe{dec("17"), dec("36")}));
}

TEST_F(ClientesTest, PaymentForACustomerThatIsGoneOrOutOfRangeWritesNothing) {
  const uint32_t f = cliente("V1", "UNO");
  EXPECT_TRUE(registra_pago(*db_, f, pago("1", "1", "x")) == std::nullopt);
  // The lowest Decimal is refused with an error, and the count at the end shows that it left no
  // row.
  EXPECT_TRUE(registra_pago(*db_, f, {{}, {}, "", Decimal::min(), dec("0"), dec("1")}).has_value());
  ASSERT_EQ(borra_cliente(*db_, f), std::nullopt);
  EXPECT_TRUE(registra_pago(*db_, f, pago("1", "1")).has_value());
  // Only the first payment of the test was valid, so there is one row.
  EXPECT_EQ(pagos(), 1);
}

// The program killed at each point of a payment: after the next start both the row and the
// balances are there, exactly once.
class PagoCorteTest : public ClientesTest, public ::testing::WithParamInterface<PasoPago> {};

TEST_P(PagoCorteTest, KillAtAnyStepLeavesRowAndBalancesTogether) {
  const uint32_t f = cliente("V1", "UNO");
  venta("0000000001", "V1", kCredito, "370", "37");
  // The tables are closed before the fork, so that the child opens its own and shares no open
  // files with the parent.
  db_->cerrar_todo();
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    Datos db(dir_);
    (void)registra_pago(db, f, pago("100", "2.70"), [&](PasoPago p) {
      // SIGKILL cannot be caught, so no destructor or closing write runs in the child: the files
      // stay as they were at that step.
      if (p == GetParam()) ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(hijo, &st, 0), hijo);
  // If the chosen step were never reached the child would end normally, and this check would fail
  // instead of letting the test pass without a cut.
  ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
  // A new Datos takes the place of the next program start.
  db_.emplace(dir_);
  // The repair runs twice. The second run must find nothing to do, or the payment would count
  // double.
  for (int vez = 0; vez < 2; ++vez) ASSERT_EQ(repara_pago(*db_), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(zudat() / "pagos.rehacer"));
  EXPECT_EQ(pagos(), 1);
  EXPECT_EQ(saldo(f), (Importe{dec("270"), dec("7.30")}));
  EXPECT_EQ(estado_cuenta(*db_, "V1").pagos, (Importe{dec("100"), dec("2.70")}));
}

// A step added to PasoPago has to be listed here too, or no cut is tried at it.
INSTANTIATE_TEST_SUITE_P(Pasos, PagoCorteTest,
                         ::testing::Values(PasoPago::Marca, PasoPago::Fila, PasoPago::Saldo, PasoPago::Asegurado));

// A payment an earlier version left half done (its row written, its balances not) under its
// own mark: the next start finishes it once, in the same way.
TEST_F(ClientesTest, PaymentMarkOfTheEarlierVersionIsFinishedOnce) {
  const uint32_t f = cliente("V1", "UNO");
  venta("0000000001", "V1", kCredito, "370", "37");
  pon_fila(*db_, "pagos", {{"cliente", "V1"}, {"fecha", "20240305"}, {"concepto", "ABONO"}, {"monto", "100"},
                           {"divisas", "2.70"}, {"tasa", "37"}});
  db_->cerrar_todo();
  // The mark carries the balances to arrive at, 370 - 100 = 270 and 10 - 2.70 = 7.30, and closes
  // with the line "fin".
  write_file(zudat() / "pagos.pendiente",
             "fila=" + std::to_string(f) +
                 "\npagos=0\nrif=V1\nfecha=20240305\nmonto=100.00\ndivisas=2.70\ntasa=37.000000\nsaldo=270.00\n"
                 "saldodiv=7.30\nconcepto=ABONO\nfin\n");
  for (int vez = 0; vez < 2; ++vez) ASSERT_EQ(repara_pago(*db_), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(zudat() / "pagos.pendiente"));
  // The row was already there, so the repair has to recognise it and bring only the balances up to
  // date.
  EXPECT_EQ(pagos(), 1);
  EXPECT_EQ(saldo(f), (Importe{dec("270"), dec("7.30")}));
}

TEST_F(ClientesTest, DamagedPaymentMarkIsReportedAndDropped) {
  std::filesystem::create_directories(zudat());
  write_file(zudat() / "pagos.pendiente", "fila=1\nmonto=abc\n");
  EXPECT_TRUE(repara_pago(*db_).has_value());
  // The damaged mark is removed along with the report, so the following starts do not trip over it
  // again.
  EXPECT_FALSE(std::filesystem::exists(zudat() / "pagos.pendiente"));
  EXPECT_EQ(pagos(), 0);
}

TEST(FichaTest, IdTakesALetterInUpperCaseAndNineDigits) {
  struct Caso {
    const char *tecleado, *queda;
  } casos[] = {{"v123456789", "V123456789"}, {"V1234567890", "V123456789"}, {"1v-12", "V12"},
               {"", ""}, {"ab12", "A12"}};
  // The letter comes first, then up to nine digits, and what does not fit its place is dropped. In
  // "1v-12" the 1 stands before the letter and the hyphen is no digit, which leaves V12.
  for (const Caso& c : casos) EXPECT_EQ(rif_tecleado(c.tecleado).toStdString(), c.queda) << c.tecleado;
}

TEST_F(ClientesTest, RecordChecksEmptyAndTakenIds) {
  const Grabado nuevo = graba_ficha(*db_, {"v123456789", "maria", "ana", "0212-555", "caracas"}, 0);
  ASSERT_TRUE(nuevo.error.isEmpty());
  const Ficha leida = lee_ficha(*db_, nuevo.fila);
  EXPECT_EQ(leida.rif, "V123456789");
  EXPECT_EQ(leida.nombre, "MARIA");
  EXPECT_EQ(leida.direccion, "CARACAS");
  const uint32_t otro = cliente("J000000001", "OTRO");

  // The row given is the record being edited, so a customer's own id does not count as taken. With
  // row 0, a new record, any customer holding the id does.
  EXPECT_EQ(revisa_rif(*db_, "V123456789", nuevo.fila), std::nullopt);  // its own id
  EXPECT_EQ(revisa_rif(*db_, "V123456789", otro), kRifExiste + u'\n' + kVerifique);
  EXPECT_EQ(revisa_rif(*db_, "V123456789", 0), kRifExiste + u'\n' + kVerifique);
  EXPECT_EQ(revisa_rif(*db_, "  ", otro), kRifEnBlanco + u'\n' + kVerifique);
  EXPECT_FALSE(graba_ficha(*db_, {"V123456789", "OTRO", "", "", ""}, otro).error.isEmpty());
  // The refused write must leave the stored id as it was.
  EXPECT_EQ(lee_ficha(*db_, otro).rif, "J000000001");
  EXPECT_TRUE(graba_ficha(*db_, {"V123456789", "MARIA JOSE", "", "", ""}, nuevo.fila).error.isEmpty());
  EXPECT_EQ(lee_ficha(*db_, nuevo.fila).nombre, "MARIA JOSE");
}

TEST_F(ClientesTest, ListFiltersByNameInNameOrder) {
  cliente("V3", "PEDRO ROJAS");
  cliente("V1", "ANA ROJAS");
  cliente("V2", "LUIS PAEZ");
  // Joins the names in list order, so that one comparison checks both which customers are found
  // and their order.
  auto nombres = [&](const char* b) {
    std::string s;
    for (const FilaCliente& c : lista_clientes(*db_, b)) s += c.nombre.toStdString() + ";";
    return s;
  };
  EXPECT_EQ(nombres(""), "ANA ROJAS;LUIS PAEZ;PEDRO ROJAS;");
  // The blanks around the search text are dropped, and the text may stand anywhere in the name:
  // here it is the second word.
  EXPECT_EQ(nombres(" ROJAS "), "ANA ROJAS;PEDRO ROJAS;");
  EXPECT_EQ(nombres("ZZ"), "");
  // Names stored by another program in any case, accented letters included, are found by the
  // upper-case text the box types.
  pon_fila(*db_, "clientes", {{"rif", "V4"}, {"nombre", "Maria Peña"}});
  EXPECT_EQ(nombres("MARIA"), "Maria Peña;");
  EXPECT_EQ(nombres("PEÑA"), "Maria Peña;");
}

// Deleting a customer with a balance takes it off the list; its sales and payments stay and
// count again for a customer made later with the same id once the balances are recomputed.
TEST_F(ClientesTest, DeletedCustomerWithBalanceComesBackOnRecalculation) {
  const uint32_t f = cliente("V1", "UNO");
  venta("0000000001", "V1", kCredito, "370", "37");
  ASSERT_EQ(registra_pago(*db_, f, pago("100", "2.70")), std::nullopt);
  ASSERT_EQ(borra_cliente(*db_, f), std::nullopt);
  EXPECT_TRUE(lista_clientes(*db_, "").empty());
  EXPECT_EQ(pagos(), 1);

  const uint32_t otra = cliente("V1", "UNO OTRA VEZ");
  // The new customer starts at zero even though the old documents carry the same id. They count
  // only after recalcula_saldos has gone through them.
  EXPECT_EQ(saldo(otra), (Importe{}));
  ASSERT_EQ(recalcula_saldos(*db_), std::nullopt);
  EXPECT_EQ(saldo(otra), (Importe{dec("270"), dec("7.30")}));
}

}  // namespace
}  // namespace qv::test
