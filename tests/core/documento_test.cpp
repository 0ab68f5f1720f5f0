// Storing a sale or a return: the document row under the next number, the customer and its
// balances, the stock figures and movements, the print job, and what a program killed at any
// step leaves on disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>

#include "case_name.h"
#include "frame/rutinas.h"
#include "frame/session.h"
#include "frame_testing.h"
#include "pos/anula.h"
#include "pos/documento.h"
#include "pos/venta.h"
#include "fiscal/trabajo.h"

namespace qv::test {
namespace {

using dbf::Value;
using namespace qv::pos;

// Checks the storing of a document end to end: tests put lines in the ticket table, hand
// guarda_documento a Documento, and read the resulting rows back as text. DocumentoTest supplies
// the catalogue, a counter at 99 and the helpers, and its estado_ receives the flag that tells a
// stored sale from one still open. Refusals are checked by unchanged tables, and partial failures
// by the warnings together with the rows that were still written. The last suite repeats the store
// in a forked child that kills itself at a chosen step, then stores again from the parent over
// what was left.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }
using Fila = std::map<std::string, std::string>;

struct DocumentoTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(tabla("xcontrol").append_blank().is_ok());
    // The first document therefore gets 0000000100, which also exercises the carry into a third
    // digit and the zero padding to ten.
    ASSERT_TRUE(tabla("xcontrol").replace("factura", Value::of_text("0000000099")).is_ok());
    // P116 is the taxed product, 100.00 net plus 16.00 tax; PEX has a blank iva code and is sold
    // as exempt. Stocks of 10 and 4 are the starting points of the stock checks below.
    producto("P116", "A", "116.00", "10");
    producto("PEX", "", "50.00", "4");
    db_->cerrar_todo();
  }
  void producto(const char* codigo, const char* iva, const char* precio, const char* existe) {
    const std::string nombre = std::string("PRODUCTO ") + codigo;
    pon_fila(*db_, "almacen",
             {{"codigo", codigo}, {"iva", iva}, {"nombre", nombre.c_str()}, {"precio", precio}, {"existe_act", existe}});
  }
  // A ticket line as the sale screen stores it: unit amounts, venta = cantidad x precio.
  void linea(const char* codigo, const char* cantidad, const char* precio, const char* base, const char* iva,
             const char* exento, const char* eliva) {
    ASSERT_TRUE(db_->abrir("ticket"));
    // Rounded to cents as a stored amount: 0.333 x 116.00 = 38.628 goes in as 38.63.
    const Decimal venta = (dec(cantidad) * dec(precio)).round(2);
    // The values are positional, so their order has to follow the ticket table's fields; venta
    // comes before exento although the helper does not take it as a parameter.
    ASSERT_TRUE(tabla("ticket").append({Value::of_text(codigo), Value::of_text(std::string("PRODUCTO ") + codigo),
                                        Value::of_number(cantidad), Value::of_number(precio), Value::of_number(base),
                                        Value::of_number(iva), Value::of_number(venta.machine_text(2)),
                                        Value::of_number(exento), Value::of_text(eliva)})
                    .is_ok());
  }
  // The ticket most tests share: 2 x 116.00 + 50.00 = 282.00, made of 200.00 taxed net, 32.00 tax
  // and 50.00 exempt.
  void venta_282() {
    linea("P116", "2", "116.00", "100.00", "16.00", "0", "A");
    linea("PEX", "1", "50.00", "50.00", "0", "50.00", "");
  }
  void cliente(const char* rif, const char* nombre, const char* saldo, const char* divisas) {
    ASSERT_TRUE(db_->abrir("clientes"));
    dbf::Table& t = tabla("clientes");
    ASSERT_TRUE(t.append_blank().is_ok());
    ASSERT_TRUE(t.replace("rif", Value::of_text(rif)).is_ok());
    ASSERT_TRUE(t.replace("nombre", Value::of_text(nombre)).is_ok());
    ASSERT_TRUE(t.replace("saldo", Value::of_number(saldo)).is_ok());
    ASSERT_TRUE(t.replace("divisas", Value::of_number(divisas)).is_ok());
  }
  // Forma is the payment form: 1 is cash, 4 foreign currency and 5 credit in the cases below. The
  // rate defaults to 37, so that 370.00 is worth exactly 10.00.
  Documento venta(const char* rif, const char* nombre, int forma, const char* cambio = "37") {
    Documento d;
    d.comprador = {rif, nombre, "REF-1", forma};
    d.hoy = hoy_;
    d.cambio = dec(cambio);
    return d;
  }
  // Passes the fixture's own estado_, so a test can look at swticketnuevo after the store and see
  // whether the sale was closed.
  Guardado guarda(const Documento& d, const Gancho& g = {}) { return guarda_documento(*db_, estado_, d, g); }
  // The live rows of a table, every field as trimmed text.
  std::vector<Fila> filas(const char* nombre) {
    std::vector<Fila> out;
    if (!db_->abrir(nombre)) {
      ADD_FAILURE() << nombre << ": " << db_->ultimo_error().message();
      return out;
    }
    dbf::Table& t = tabla(nombre);
    // No index order: rows come in record order, so f[0] and m[1] below mean the first and second
    // rows appended.
    EXPECT_TRUE(t.set_order("").is_ok());
    for (Status s = t.go_top(); s && !t.eof(); s = t.skip(1)) {
      Fila f;
      for (const auto& c : t.fields()) {
        std::string n = c.name;
        // The keys are lowercased so tests can write them in one way. The cast matters because
        // std::tolower is undefined for a negative char.
        for (char& ch : n) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        f[n] = t.text(c.name);
      }
      out.push_back(f);
    }
    return out;
  }
  Fila producto_fila(const char* codigo) {
    for (const Fila& f : filas("almacen"))
      if (f.at("codigo") == codigo) return f;
    // A missing product is a test failure, not a silent empty row that later lookups would fill
    // with blanks.
    ADD_FAILURE() << "no product " << codigo;
    return {};
  }
  // at() throws when there is no company row, so a lost counter fails the test instead of reading
  // as blank.
  std::string contador() { return filas("xcontrol").at(0).at("factura"); }

  EstadoVenta estado_;
  QDate hoy_{2024, 3, 5};
};

TEST_F(DocumentoTest, CashSaleOf282StoresRowStockMovementsAndTheJob) {
  venta_282();
  const Guardado g = guarda(venta("V-123", "ROD AZARI", 1));
  EXPECT_TRUE(g.guardado);
  EXPECT_TRUE(g.trabajo);
  EXPECT_TRUE(g.avisos.empty());
  EXPECT_EQ(g.numero, "0000000100");
  EXPECT_EQ(contador(), "0000000100");
  EXPECT_TRUE(estado_.swticketnuevo);

  auto f = filas("facturas");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]["numero"], "0000000100");
  EXPECT_EQ(f[0]["rif"], "V-123");
  EXPECT_EQ(f[0]["nombre"], "ROD AZARI");
  EXPECT_EQ(f[0]["fecha"], "20240305");
  EXPECT_EQ(f[0]["venta"], "282.00");
  // The base holds the exempt amount too: 2 x 100.00 + 50.00 = 250.00, and with 32.00 of tax that
  // makes the 282.00 of venta.
  EXPECT_EQ(f[0]["base"], "250.00");
  EXPECT_EQ(f[0]["iva"], "32.00");
  EXPECT_EQ(f[0]["exento"], "50.00");
  EXPECT_EQ(f[0]["formapago"], "1");
  EXPECT_EQ(f[0]["referencia"], "REF-1");
  EXPECT_EQ(f[0]["cambio"], "37.0000");
  EXPECT_EQ(f[0]["tasa"], "37.0000");
  EXPECT_EQ(f[0]["facfiscal"], "");

  Fila p = producto_fila("P116");
  EXPECT_EQ(dec(p["existe_act"].c_str()), Decimal(8));
  EXPECT_EQ(dec(p["acu_sal"].c_str()), Decimal(2));
  EXPECT_EQ(dec(p["acu_ven"].c_str()), Decimal(100));  // the unit net price, as the void takes it back
  EXPECT_EQ(p["fecha_sal"], "20240305");
  EXPECT_EQ(dec(producto_fila("PEX")["existe_act"].c_str()), Decimal(3));

  // One movement per ticket line, in ticket order. Price, base and iva stay unit figures, while
  // venta is the whole line, 2 x 116.00 = 232.00.
  auto m = filas("movi");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]["numero"], "0000000100");
  EXPECT_EQ(m[0]["codigo"], "P116");
  EXPECT_EQ(m[0]["cantidad"], "2.000");
  EXPECT_EQ(m[0]["precio"], "116.00");
  EXPECT_EQ(m[0]["base"], "100.00");
  EXPECT_EQ(m[0]["iva"], "16.00");
  EXPECT_EQ(m[0]["venta"], "232.00");
  EXPECT_EQ(m[0]["origen"], "F");
  EXPECT_EQ(m[0]["tipo"], "S");
  EXPECT_EQ(m[0]["eliva"], "A");
  EXPECT_EQ(m[0]["fecha"], "20240305");
  EXPECT_EQ(m[1]["codigo"], "PEX");
  EXPECT_EQ(m[1]["exento"], "50.00");

  // The job carries the net unit price, 100.00 and not 116.00, and an exempt line has its own tag.
  // The closing FIN is an entry of its own.
  EXPECT_EQ(fiscal::lee_trabajo(*db_),
            (std::vector<QString>{"<FACTURA><RIF V-123><RAZON ROD AZARI>",
                                  "<RENGLON><DESCRIPCION PRODUCTO P116><CANTIDAD 2.000><MONTO 100.00>",
                                  "<RENGLON-EXENTO><DESCRIPCION PRODUCTO PEX><CANTIDAD 1.000><MONTO 50.00>", "<FIN>"}));
}

// The sale screen's total and the stored document's come from two computations (the recompute
// of the lines and the checkout's sum): for the same ticket they agree, fractions of a cent and
// a line whose stored amount is stale included.
TEST_F(DocumentoTest, TheSaleScreensTotalIsTheStoredDocumentsTotal) {
  // Worked through, the three lines give 38.628 + 150.00 + 174.00 = 362.628, so the total is
  // 362.63; a sum that trusted the stale 1.00 would come out near 189.63.
  linea("P116", "0.333", "116.00", "100.00", "16.00", "0", "A");
  linea("PEX", "3", "50.00", "50.00", "0", "50.00", "");
  linea("P116", "1.5", "116.00", "100.00", "16.00", "0", "A");
  ASSERT_TRUE(tabla("ticket").replace("venta", Value::of_number("1.00")).is_ok());  // stale
  const Totales pantalla = recalcula(*db_, estado_, dec("37"));
  const TotalesDocumento cobro = totales_documento(renglones(*db_));
  // The checkout's sum may still hold fractions of a cent, so it is rounded before it is compared
  // with the screen's figure.
  EXPECT_EQ(cobro.venta.round(2), pantalla.totalticket);
  const Guardado g = guarda(venta("", "", 1));
  ASSERT_TRUE(g.guardado);
  const std::vector<Fila> f = filas("facturas");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].at("venta"), pantalla.totalticket.machine_text(2));
}

TEST_F(DocumentoTest, TotalsIncludeExemptLinesInTheBase) {
  venta_282();
  const TotalesDocumento t = totales_documento(renglones(*db_));
  EXPECT_EQ(t.venta, dec("282"));
  // Exento is a part of base, not an addition to it: 250 + 32 already makes 282, and adding the 50
  // again would count it twice.
  EXPECT_EQ(t.base, dec("250"));
  EXPECT_EQ(t.iva, dec("32"));
  EXPECT_EQ(t.exento, dec("50"));
}

// The saldo and divisas texts are what the customer row must show afterwards; an empty text means
// that the balance was left blank, which is not the same as 0.00.
struct CreditoCase {
  const char* name;
  int forma;
  const char* cambio;
  const char* saldo;
  const char* divisas;
};
struct CreditoTest : DocumentoTest, ::testing::WithParamInterface<CreditoCase> {};

TEST_P(CreditoTest, NewCustomerIsCreatedWithTheBalancesOfItsPaymentForm) {
  const CreditoCase& c = GetParam();
  // A single exempt line of 370.00, so the amount owed needs no tax arithmetic: at 37 it is 10.00
  // in foreign currency, and with a rate of 0 the divisor becomes one and both balances read
  // 370.00.
  linea("PEX", "1", "370.00", "370.00", "0", "370.00", "");
  const Guardado g = guarda(venta("V-7", "ANA DIAZ", c.forma, c.cambio));
  ASSERT_TRUE(g.guardado);
  auto cl = filas("clientes");
  ASSERT_EQ(cl.size(), 1u);
  EXPECT_EQ(cl[0]["rif"], "V-7");
  EXPECT_EQ(cl[0]["nombre"], "ANA DIAZ");
  EXPECT_EQ(cl[0]["saldo"], c.saldo);
  EXPECT_EQ(cl[0]["divisas"], c.divisas);
  // The payment form is written to the customer for each form, also for those that leave the
  // balances blank.
  EXPECT_EQ(cl[0]["formapago"], std::to_string(c.forma));
  EXPECT_EQ(filas("facturas").at(0).at("formapago"), std::to_string(c.forma));
}

INSTANTIATE_TEST_SUITE_P(Cases, CreditoTest, ::testing::Values(
    CreditoCase{"credit_at_37", 5, "37", "370.00", "10.00"},
    CreditoCase{"cash", 1, "37", "", ""},
    CreditoCase{"foreign_currency", 4, "37", "", ""},
    CreditoCase{"credit_without_rate_divides_by_one", 5, "0", "370.00", "370.00"}),
  CaseName());

TEST_F(DocumentoTest, CreditSaleAddsToAnExistingCustomerFoundByItsFirst12Characters) {
  cliente("V-123456789A", "NOMBRE GUARDADO", "100.00", "2.50");
  linea("PEX", "1", "370.00", "370.00", "0", "370.00", "");
  // Typed 15 characters: the customer is the one of the first 12; no second one is made.
  const Guardado g = guarda(venta("V-123456789AXYZ", "OTRO NOMBRE", 5));
  ASSERT_TRUE(g.guardado);
  auto cl = filas("clientes");
  ASSERT_EQ(cl.size(), 1u);
  EXPECT_EQ(cl[0]["nombre"], "NOMBRE GUARDADO");
  // Both balances add to what was there: 100.00 + 370.00 = 470.00, and 2.50 + 370.00 / 37 = 12.50.
  // The stored name wins over the one typed.
  EXPECT_EQ(cl[0]["saldo"], "470.00");
  EXPECT_EQ(cl[0]["divisas"], "12.50");
  // The document keeps the id as typed, all 15 characters, although the customer was matched on
  // 12.
  EXPECT_EQ(filas("facturas").at(0).at("rif"), "V-123456789AXYZ");
  // Trailing spaces do not prevent a match, but a shorter id such as V-123 is not accepted as a
  // prefix, and a blank id finds nobody.
  ASSERT_TRUE(busca_cliente(*db_, "V-123456789A   ").has_value());
  EXPECT_EQ(busca_cliente(*db_, "V-123456789A")->formapago, 5);
  EXPECT_FALSE(busca_cliente(*db_, "V-123").has_value());
  EXPECT_FALSE(busca_cliente(*db_, "   ").has_value());
}

TEST_F(DocumentoTest, SaleWithoutIdTouchesNoCustomerAndWritesAnEmptyId) {
  venta_282();
  // Credit without an id: there is no customer to charge, so the sale is stored and no balance is
  // written anywhere.
  const Guardado g = guarda(venta("", "", 5));
  ASSERT_TRUE(g.guardado);
  EXPECT_TRUE(filas("clientes").empty());
  EXPECT_EQ(fiscal::lee_trabajo(*db_).at(0), "<FACTURA><RIF ><RAZON >");
}

TEST_F(DocumentoTest, BlankOrMissingCounterStartsFromTenZeros) {
  ASSERT_TRUE(db_->abrir("xcontrol"));
  // A blank counter counts as ten zeros, so the next number is 0000000001. Zapping the table below
  // covers the other case, where the row itself is gone.
  ASSERT_TRUE(tabla("xcontrol").replace("factura", Value::of_text("")).is_ok());
  venta_282();
  EXPECT_EQ(guarda(venta("", "", 1)).numero, "0000000001");

  ASSERT_TRUE(db_->abrir("xcontrol"));
  ASSERT_TRUE(tabla("xcontrol").zap().is_ok());
  linea("PEX", "1", "50.00", "50.00", "0", "50.00", "");
  estado_ = {};
  // No company row: the counter gets one, so the next sale does not take the number again.
  EXPECT_EQ(guarda(venta("", "", 1)).numero, "0000000001");
  EXPECT_EQ(contador(), "0000000001");
  linea("PEX", "1", "50.00", "50.00", "0", "50.00", "");
  EXPECT_EQ(guarda(venta("", "", 1)).numero, "0000000002");
}

TEST_F(DocumentoTest, ProductMissingFromTheCatalogueStillGetsItsMovement) {
  linea("NOEXISTE", "1", "10.00", "10.00", "0", "10.00", "");
  const Guardado g = guarda(venta("", "", 1));
  EXPECT_TRUE(g.guardado);
  // An unknown code is no reason for a warning: there is no stock row to update, and the movement
  // keeps the record of what was sold.
  EXPECT_TRUE(g.avisos.empty());
  ASSERT_EQ(filas("movi").size(), 1u);
  EXPECT_EQ(filas("movi")[0]["codigo"], "NOEXISTE");
}

TEST_F(DocumentoTest, DamagedCounterStoresNothingAndKeepsTheSaleOpen) {
  venta_282();
  // Closed before the file is overwritten, so the store has to open the damaged file instead of
  // going on with a table opened earlier.
  db_->cerrar_todo();
  write_file(zudat() / "xcontrol.dbf", "not a table");
  const Guardado g = guarda(venta("V-1", "X", 1));
  EXPECT_FALSE(g.guardado);
  ASSERT_EQ(g.avisos.size(), 1u);
  EXPECT_TRUE(g.avisos[0].startsWith("No se pudo abrir el contador de tickets")) << g.avisos[0].toStdString();
  // The flag stays false because nothing was stored; together with the untouched stock it shows
  // that the counter is needed before the other tables are changed.
  EXPECT_FALSE(estado_.swticketnuevo);
  EXPECT_TRUE(filas("facturas").empty());
  EXPECT_TRUE(filas("movi").empty());
  EXPECT_EQ(dec(producto_fila("P116")["existe_act"].c_str()), Decimal(10));
}

// Totals past the range (two absurd lines) show as overflowed on the checkout and are never
// stored: the store refuses before the counter moves, and the sale stays open to correct.
TEST_F(DocumentoTest, TotalsPastTheRangeAreRefusedBeforeAnythingIsStored) {
  // Each amount fits the range by itself; only the sum of 18000000000000.00 does not, so the
  // overflow arises while the totals are added up.
  linea("P116", "1", "9000000000000.00", "9000000000000.00", "0", "0", "A");
  linea("P116", "1", "9000000000000.00", "9000000000000.00", "0", "0", "A");
  TotalesDocumento t;
  ASSERT_NO_THROW(t = totales_documento(renglones(*db_)));
  EXPECT_TRUE(t.desborde);
  // On overflow the total is held at the largest value and desborde is set. The figure can be
  // shown, but the flag is what says that it is not the real sum.
  EXPECT_EQ(t.venta, Decimal::max());
  Guardado g;
  ASSERT_NO_THROW(g = guarda(venta("", "", 1)));
  EXPECT_FALSE(g.guardado);
  ASSERT_EQ(g.avisos.size(), 1u);
  EXPECT_TRUE(g.avisos[0].contains(QStringLiteral("exceden el rango"))) << g.avisos[0].toStdString();
  EXPECT_TRUE(filas("facturas").empty());
  EXPECT_EQ(contador_documentos(*db_), "0000000099");
  EXPECT_EQ(renglones(*db_).size(), 2u);
}

TEST_F(DocumentoTest, DamagedMovementsTableIsReportedAndTheRestIsStillStored) {
  venta_282();
  db_->cerrar_todo();
  write_file(zudat() / "movi.dbf", "not a table");
  const Guardado g = guarda(venta("V-1", "X", 5));
  EXPECT_TRUE(g.guardado);
  // A failed movement does not stop the loop over the lines: P116 and PEX each give a warning, and
  // the document, the credit of 282.00 and the stock change remain.
  ASSERT_EQ(g.avisos.size(), 2u);  // one per line
  EXPECT_TRUE(g.avisos[0].startsWith("No se pudo grabar el movimiento de P116")) << g.avisos[0].toStdString();
  EXPECT_EQ(filas("facturas").size(), 1u);
  EXPECT_EQ(filas("clientes").at(0).at("saldo"), "282.00");
  EXPECT_EQ(dec(producto_fila("P116")["existe_act"].c_str()), Decimal(8));
  EXPECT_TRUE(g.trabajo) << "the stored sale is still printed";
}

// A tiny rate takes the foreign balance out of range and a damaged accumulator has no room for
// the line: both are reported, and the movements and the job are still written.
TEST_F(DocumentoTest, FiguresOutOfRangeAreReportedAndTheStoreGoesOn) {
  ASSERT_TRUE(db_->abrir("almacen"));
  ASSERT_TRUE(tabla("almacen").go_to(1).is_ok());
  // The line adds its unit net price of 9000000000 to this accumulator, which would make
  // 9232000000000, past what a Decimal can hold.
  ASSERT_TRUE(tabla("almacen").replace("acu_ven", Value::of_number("9223000000000")).is_ok());
  linea("P116", "1", "10440000000.00", "9000000000.00", "1440000000.00", "0", "A");
  // At a rate of 0.0001 the sale of 10440000000.00 would be worth 104400000000000 in foreign
  // currency, so the customer's balance overflows as well.
  const Guardado g = guarda(venta("V-8", "GRANDE", 5, "0.0001"));
  ASSERT_TRUE(g.guardado);
  ASSERT_EQ(g.avisos.size(), 2u);
  // The order of the warnings follows the order of the store: the customer is handled before the
  // stock of the lines.
  EXPECT_TRUE(g.avisos[0].startsWith("No se pudo actualizar el cliente V-8")) << g.avisos[0].toStdString();
  EXPECT_TRUE(g.avisos[1].startsWith("No se pudo actualizar la existencia de P116")) << g.avisos[1].toStdString();
  EXPECT_EQ(filas("clientes").at(0).at("divisas"), "") << "no half-added balance";
  EXPECT_EQ(filas("movi").size(), 1u);
  EXPECT_TRUE(g.trabajo);
}

TEST_F(DocumentoTest, TagMarksTypedIntoNamesCannotOpenOrCloseTags) {
  linea("PEX", "1", "50.00", "50.00", "0", "50.00", "");
  ASSERT_TRUE(guarda(venta("V-1", "ACME <FIN> S.A.>", 1)).guardado);
  // In the job the angle brackets of the name become parentheses, the stray closing one included,
  // so the only brackets left are those of the tags themselves.
  EXPECT_EQ(fiscal::lee_trabajo(*db_).at(0), "<FACTURA><RIF V-1><RAZON ACME (FIN) S.A.)>");
  EXPECT_EQ(filas("facturas").at(0).at("nombre"), "ACME <FIN> S.A.>");  // stored as typed
}

// A line the fiscal printer's fields cannot carry (a quantity of six whole digits, an amount
// past eight whole digits) refuses the store before anything is written when a fiscal machine
// is configured; without one, or with the PNP family, the same sale is stored as before.
struct FueraDeImpresora {
  const char* name;
  const char* cantidad;
  const char* base;
  const char* maquina;
  const char* modelo;
  // True when the store must refuse the sale, false when the same line must go through.
  bool rechaza;
};
struct ImpresoraTest : DocumentoTest, ::testing::WithParamInterface<FueraDeImpresora> {};

TEST_P(ImpresoraTest, LineTheFiscalPrinterCannotCarryStoresNothing) {
  const FueraDeImpresora& c = GetParam();
  // This line fits the printer, so a refusal has to name P116 and leave PEX out; that shows the
  // lines are judged one by one.
  linea("PEX", "1", "50.00", "50.00", "0", "50.00", "");
  linea("P116", c.cantidad, c.base, c.base, "0", c.base, "");
  db_->cerrar_todo();
  Session s;
  s.c_maquina = QString::fromLatin1(c.maquina);
  s.c_modelo = QString::fromLatin1(c.modelo);
  Documento d = venta("V-1", "X", 1);
  // The document holds a pointer to the session, which must therefore live until guarda returns.
  d.impresora = &s;
  const Guardado g = guarda(d);
  if (!c.rechaza) {
    EXPECT_TRUE(g.guardado);
    EXPECT_TRUE(g.rechazo.isEmpty()) << g.rechazo.toStdString();
    EXPECT_EQ(contador(), "0000000100");
    EXPECT_EQ(filas("facturas").size(), 1u);
    return;
  }
  EXPECT_FALSE(g.guardado);
  // This refusal arrives in rechazo while avisos stays empty, so a caller that looks at avisos
  // alone would not learn why nothing was stored.
  EXPECT_TRUE(g.avisos.empty());
  EXPECT_TRUE(g.rechazo.contains("PRODUCTO P116")) << g.rechazo.toStdString();
  EXPECT_FALSE(g.rechazo.contains("PRODUCTO PEX")) << g.rechazo.toStdString();
  EXPECT_TRUE(g.rechazo.endsWith("No se imprime el documento.")) << g.rechazo.toStdString();
  EXPECT_FALSE(estado_.swticketnuevo);
  EXPECT_EQ(contador(), "0000000099");
  EXPECT_TRUE(filas("facturas").empty());
  EXPECT_TRUE(filas("movi").empty());
  EXPECT_EQ(dec(producto_fila("P116")["existe_act"].c_str()), Decimal(10));
  EXPECT_EQ(filas("ticket").size(), 2u);
  EXPECT_TRUE(fiscal::lee_trabajo(*db_).empty());
}

// The limits are seen from both sides: 99999.999 has five whole digits and passes, 100000 has six
// and does not; 123456789.00 has nine where eight fit. The last two cases repeat the refused
// quantity with a blank machine and with model 1, and both are stored.
INSTANTIATE_TEST_SUITE_P(Cases, ImpresoraTest, ::testing::Values(
    FueraDeImpresora{"quantity_of_100000", "100000", "1.00", "Z1B1234567", "2", true},
    FueraDeImpresora{"amount_past_8_digits", "1", "123456789.00", "Z1B1234567", "2", true},
    FueraDeImpresora{"largest_that_fits", "99999.999", "1.00", "Z1B1234567", "2", false},
    FueraDeImpresora{"no_fiscal_machine", "100000", "1.00", "", "2", false},
    FueraDeImpresora{"pnp_family", "100000", "1.00", "Z1B1234567", "1", false}),
  CaseName());

Documento devolucion(const char* rif, const char* nombre) {
  Documento d;
  d.clase = Documento::Clase::Devolucion;
  d.comprador = {rif, nombre, "", 3};  // a payment form given by mistake is not stored
  // The ticket being returned: its machine, number, date and time. Its date is a day before hoy,
  // so swapping the two dates would show in fecha and fecfiscal.
  d.afectada = {"Z1B1234567", "00001234", QDate(2024, 3, 5), "14:30"};
  d.hoy = QDate(2024, 3, 6);
  d.cambio = dec("37");
  return d;
}

TEST_F(DocumentoTest, ReturnOf232StoresNegativeAmountsPutsStockBackAndWritesItsHeader) {
  linea("P116", "2", "116.00", "100.00", "16.00", "0", "A");
  const Guardado g = guarda(devolucion("V-9", "PEDRO PEREZ"));
  ASSERT_TRUE(g.guardado);
  EXPECT_TRUE(g.avisos.empty());
  EXPECT_EQ(g.numero, "0000000100");  // the sales' counter
  EXPECT_EQ(contador(), "0000000100");
  EXPECT_TRUE(estado_.swticketnuevo);

  Fila f = filas("facturas").at(0);
  // The document's totals are the line's figures negated: 2 x 116.00 gives -232.00, and 2 x 100.00
  // gives a base of -200.00.
  EXPECT_EQ(f["venta"], "-232.00");
  EXPECT_EQ(f["base"], "-200.00");
  EXPECT_EQ(f["iva"], "-32.00");
  EXPECT_EQ(f["exento"], "0.00");
  EXPECT_EQ(f["formapago"], "");
  EXPECT_EQ(f["facfiscal"], "00001234");
  EXPECT_EQ(f["maqfiscal"], "Z1B1234567");
  EXPECT_EQ(f["fecfiscal"], "20240305");
  EXPECT_EQ(f["hora"], "14:30");
  EXPECT_EQ(f["fecha"], "20240306");
  EXPECT_EQ(f["cambio"], "37.0000");

  Fila p = producto_fila("P116");
  // Stock goes up by the two units returned, 10 to 12, while acu_sal and acu_ven go below zero
  // because they start blank here. The date of the last sale is not touched by a return.
  EXPECT_EQ(dec(p["existe_act"].c_str()), Decimal(12));
  EXPECT_EQ(dec(p["acu_sal"].c_str()), Decimal(-2));
  EXPECT_EQ(dec(p["acu_ven"].c_str()), Decimal(-100));
  EXPECT_EQ(p["fecha_sal"], "");

  Fila m = filas("movi").at(0);
  EXPECT_EQ(m["cantidad"], "-2.000");
  // The unit price keeps its sign; the quantity, base, iva and venta are the ones negated.
  EXPECT_EQ(m["precio"], "116.00");
  EXPECT_EQ(m["base"], "-100.00");
  EXPECT_EQ(m["iva"], "-16.00");
  EXPECT_EQ(m["venta"], "-232.00");
  EXPECT_EQ(m["origen"], "D");
  EXPECT_EQ(m["tipo"], "S");
  EXPECT_EQ(m["numero"], "0000000100");

  // The printer's text does not take over the negative signs: the quantity is 2.000 and the
  // leading DEVOLUCION tag marks the return. The header writes the date as 05.03.2024 and the time
  // without its colon.
  EXPECT_EQ(fiscal::lee_trabajo(*db_),
            (std::vector<QString>{"<DEVOLUCION><RIF V-9><RAZON PEDRO PEREZ><COMPROBANTE 00001234>"
                                  "<MAQUINA Z1B1234567><FECHA 05.03.2024><HORA 1430>",
                                  "<RENGLON><DESCRIPCION PRODUCTO P116><CANTIDAD 2.000><MONTO 100.00>", "<FIN>"}));

  // A customer is created, its balances untouched.
  auto cl = filas("clientes");
  ASSERT_EQ(cl.size(), 1u);
  EXPECT_EQ(cl[0]["rif"], "V-9");
  EXPECT_EQ(cl[0]["saldo"], "");
  EXPECT_EQ(cl[0]["formapago"], "");
}

TEST_F(DocumentoTest, ReturnWithoutIdCreatesNoCustomerAndTakesTheNextNumberAfterASale) {
  venta_282();
  ASSERT_TRUE(guarda(venta("V-1", "A", 5)).guardado);
  estado_ = {};
  ASSERT_TRUE(db_->abrir("ticket"));
  // A store leaves the lines on the ticket, so they are cleared by hand; otherwise the return
  // would take in the lines of the sale as well.
  ASSERT_TRUE(tabla("ticket").zap().is_ok());
  linea("PEX", "1", "50.00", "50.00", "0", "50.00", "");
  const Guardado g = guarda(devolucion("", ""));
  EXPECT_EQ(g.numero, "0000000101");
  auto cl = filas("clientes");
  ASSERT_EQ(cl.size(), 1u);
  EXPECT_EQ(cl[0]["saldo"], "282.00");  // the return leaves the credit balance alone
}

TEST_F(DocumentoTest, ForeignCurrencyViewListsEveryCurrencyIntoTheLocalOne) {
  ASSERT_TRUE(db_->abrir("moneda"));
  for (auto [de, a, factor] : {std::tuple{"USD", "BS", "36.5"}, std::tuple{"BS", "USD", "0.03"},
                               std::tuple{"EUR", "BS", "40"}, std::tuple{"COP", "BS", "0"}})
    ASSERT_TRUE(tabla("moneda").append({Value::of_text(de), Value::of_text(a), Value::of_number(factor)}).is_ok());
  // Two of the four rates qualify. BS to USD runs the other way and COP has a factor of 0, which
  // cannot divide; 73 / 36.5 gives 2.00 and 73 / 40 = 1.825 gives 1.83.
  const Divisas d = llena_divisas(*db_, "BS", dec("73"));
  ASSERT_TRUE(d.ok) << d.error.toStdString();
  EXPECT_EQ(d.filas, 2);
  ASSERT_TRUE(db_->abierta("divisas"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "divisas.dbf"));  // the program directory's scratch table
  auto f = filas("divisas");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0], (Fila{{"divisa", "USD"}, {"monto", "2.00"}, {"tasa", "36.5000"}}));
  EXPECT_EQ(f[1], (Fila{{"divisa", "EUR"}, {"monto", "1.83"}, {"tasa", "40.0000"}}));

  // Made anew each time: no rows of the last amount stay behind.
  const Divisas vacia = llena_divisas(*db_, "XX", dec("73"));
  EXPECT_TRUE(vacia.ok);
  EXPECT_EQ(vacia.filas, 0);
  EXPECT_TRUE(filas("divisas").empty());
}

// What the cashier typed goes into printer commands: a control character in it stores nothing.
TEST_F(DocumentoTest, TypedValuesWithControlCharactersStoreNothing) {
  venta_282();
  // The bad character is put in the id, in the name and in the affected machine of a return, since
  // all three reach the print job's header.
  Documento malos[3] = {venta("V-5\x03", "CLIENTE", 1), venta("V-5", "ANA\x02I0Z", 1), devolucion("V-5", "ANA")};
  malos[2].afectada.maquina = QStringLiteral("Z1\x1b");
  for (const Documento& d : malos) {
    const Guardado g = guarda(d);
    EXPECT_FALSE(g.guardado);
    EXPECT_EQ(g.avisos, std::vector<QString>{QString::fromUtf16(kTextoConControl)});
  }
  // Three refusals in a row leave the counter where it was, so a refused document does not use up
  // a number.
  EXPECT_EQ(contador(), "0000000099");
  EXPECT_TRUE(filas("facturas").empty());
  EXPECT_EQ(filas("ticket").size(), 2u);
}

// The program killed (SIGKILL) at each point of a store. Afterwards every table opens, the
// counter is never behind a stored document, and the next sale takes a number of its own.
struct Corte {
  const char* name;
  Paso paso;
  // Ticket lines count from 1; steps that do not belong to a line are matched with 0.
  int renglon;
  bool devolucion = false;
};
struct CorteTest : DocumentoTest, ::testing::WithParamInterface<Corte> {};

TEST_P(CorteTest, KillAtAnyStepLeavesOpenableTablesAndTheCounterAhead) {
  const Corte c = GetParam();
  venta_282();
  db_->cerrar_todo();  // the child takes the tables exclusively
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    // The child opens the directory through its own Datos and does not reuse the handle copied
    // from the parent by the fork.
    Datos db(dir_);
    EstadoVenta e;
    const Documento doc = c.devolucion ? devolucion("V-5", "CLIENTE") : venta("V-5", "CLIENTE", 5);
    (void)guarda_documento(db, e, doc, [&](Paso p, int r) {
      // SIGKILL cannot be caught, so no destructor or buffer flush runs and only what had already
      // been handed to the system remains. If the step is never reached, the child leaves through
      // _exit(0) instead.
      if (p == c.paso && r == c.renglon) ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(hijo, &st, 0), hijo);
  // Without this check a step that never fires would let the child finish a normal store, and the
  // rest would pass without having tested a kill.
  ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "the child was not killed at its step";

  for (const char* t : {"xcontrol", "facturas", "clientes", "almacen", "movi", "fiscal", "ticket"})
    EXPECT_TRUE(db_->abrir(t)) << t << ": " << db_->ultimo_error().message();
  const std::string antes = contador();
  // Comparing the numbers as text works because they are zero-padded to ten digits.
  for (const Fila& f : filas("facturas")) EXPECT_LE(f.at("numero"), antes);
  // Marcado comes before the counter is written, so the old 99 is still there; at the other steps
  // tested the number 100 is already taken.
  EXPECT_EQ(antes, c.paso == Paso::Marcado ? "0000000099" : "0000000100");

  // The sale is still on the ticket (the sale screen never got to empty it): store it again.
  const Guardado g = guarda(venta("V-5", "CLIENTE", 5));
  ASSERT_TRUE(g.guardado);
  // A kill after the counter moved costs its number: the repeated sale takes 101 even if no
  // document 100 was stored. A gap is accepted, a duplicate is not.
  EXPECT_EQ(g.numero.toStdString(), c.paso == Paso::Marcado ? "0000000100" : "0000000101");
  std::map<std::string, int> numeros;
  for (const Fila& f : filas("facturas")) ++numeros[f.at("numero")];
  for (const auto& [n, veces] : numeros) EXPECT_EQ(veces, 1) << n;
}

// The ticket has two lines, so first_line stops with the second still to do and second_line stops
// with both reached. The two return cases run the same steps with negated amounts.
INSTANTIATE_TEST_SUITE_P(Steps, CorteTest, ::testing::Values(
    Corte{"marked", Paso::Marcado, 0},
    Corte{"counter", Paso::Contador, 0},
    Corte{"stored_mark", Paso::Anotado, 0},
    Corte{"document", Paso::Documento, 0},
    Corte{"customer", Paso::Cliente, 0},
    Corte{"first_line", Paso::Renglon, 1},
    Corte{"second_line", Paso::Renglon, 2},
    Corte{"flushed", Paso::Asegurado, 0},
    Corte{"job", Paso::Trabajo, 0},
    Corte{"return_counter", Paso::Contador, 0, true},
    Corte{"return_first_line", Paso::Renglon, 1, true}),
  CaseName());

}  // namespace
}  // namespace qv::test
