/*
 * Runs the report queries against small tables filled by each test and compares the rows, column
 * names, titles and messages they give. A test writes its rows with pon_fila or the fixture's
 * helpers, calls a rep_ function and passes the resulting Salida through datos(), which yields the
 * rows or records the report's message as a failure. The free functions then turn cells into text,
 * so that whole columns or rows compare as vectors of strings. Those comparisons keep the order of
 * the rows, so the sorting of a report is checked along with its contents. The last two tests go
 * further: one runs two queries beside their plain SQL forms, the other damages the files on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frame_testing.h"
#include "reports/consultas.h"
#include "reports/corrida.h"
#include "sql/consulta.h"

namespace qv::test {
namespace {

using namespace qv::reports;

// A cell as short text for comparisons: numbers in machine text with their column's decimals,
// dates YYYYMMDD, empty cells "".
std::string celda(const Resultado& r, size_t fila, const char* columna) {
  // A negative index means the result has no such column. The text returned then cannot equal an
  // expected value, so the comparison fails and names the column instead of indexing out of range.
  const int i = r.columna(columna);
  if (i < 0) return "<no column " + std::string(columna) + ">";
  // The row is bounds-checked by at() and throws when it does not exist; the column index was
  // checked above.
  const Celda& c = r.filas.at(fila)[size_t(i)];
  if (const auto* s = std::get_if<QString>(&c)) return s->toStdString();
  // The decimals come from the column and not from the value, so a quantity of 5 in a column with
  // three decimals reads 5.000.
  if (const auto* d = std::get_if<Decimal>(&c)) return d->machine_text(r.columnas[size_t(i)].decimales);
  if (const auto* f = std::get_if<QDate>(&c)) return f->toString("yyyyMMdd").toStdString();
  if (const auto* b = std::get_if<bool>(&c)) return *b ? "T" : "F";
  return "";
}

// One column of every row, in order.
std::vector<std::string> columna(const Resultado& r, const char* nombre) {
  std::vector<std::string> v;
  for (size_t i = 0; i < r.filas.size(); ++i) v.push_back(celda(r, i, nombre));
  return v;
}

// The column names in the order of the result, so a comparison fails on a moved column as well as
// on a missing one.
std::vector<std::string> nombres(const Resultado& r) {
  std::vector<std::string> v;
  for (const Columna& c : r.columnas) v.push_back(c.nombre.toStdString());
  return v;
}

using Fila = std::vector<std::string>;
// The named columns of every row.
std::vector<Fila> filas(const Resultado& r, std::initializer_list<const char*> cols) {
  std::vector<Fila> v;
  for (size_t i = 0; i < r.filas.size(); ++i) {
    Fila f;
    for (const char* c : cols) f.push_back(celda(r, i, c));
    v.push_back(f);
  }
  return v;
}

// Fixture whose helpers each add one row to one table. Values are passed as text, numbers and
// dates included, and fields that do not matter to the tests get fixed contents.
struct ReportesTest : DatosTest {
  // The report's rows, failing the test with its message when it has none.
  Resultado datos(const Salida& s) {
    // GoogleTest's ASSERT macros need a function returning void, so the failure is recorded with
    // EXPECT and an empty result is returned, which lets the caller's comparisons run without
    // reading an absent report.
    EXPECT_TRUE(s.hay_reporte()) << s.aviso.toStdString();
    return s.reporte ? s.reporte->datos : Resultado{};
  }
  // The base repeats venta and the tax is 0, so only the amount, the payment form and the rate
  // vary. The rate divides the amount in the divisas column: 30 at a rate of 4 shows as 7.50.
  void factura(const char* numero, const char* fecha, const char* rif, const char* venta, const char* forma,
               const char* cambio = "1") {
    pon_fila(*db_, "facturas",
             {{"numero", numero}, {"fecha", fecha}, {"rif", rif}, {"nombre", "CLIENTE"}, {"venta", venta},
              {"base", venta}, {"iva", "0"}, {"formapago", forma}, {"cambio", cambio}});
  }
  // The origin decides how the reports treat a line: "F" is an invoice line and "D" a return,
  // whose quantity the tests usually write as negative.
  void linea(const char* numero, const char* fecha, const char* codigo, const char* cantidad, const char* precio,
             const char* origen = "F") {
    // The amount is derived so that it agrees with quantity and price: -1 at 3 gives -3.00. Both
    // texts must parse as numbers, because value() is taken without a check. The string is a named
    // local so that the pointer from c_str() stays valid during the call below.
    const std::string venta = (Decimal::parse(cantidad).value() * Decimal::parse(precio).value()).machine_text(2);
    pon_fila(*db_, "movi",
             {{"numero", numero}, {"fecha", fecha}, {"codigo", codigo}, {"nombre", "ARTICULO"}, {"cantidad", cantidad},
              {"precio", precio}, {"venta", venta.c_str()}, {"origen", origen}});
  }
  // Cost, stock and price default to zero, so a test gives only the figures its report depends on.
  void producto(const char* codigo, const char* nombre, const char* costo = "0", const char* existe = "0",
                const char* precio = "0") {
    pon_fila(*db_, "almacen",
             {{"codigo", codigo}, {"nombre", nombre}, {"costo_act", costo}, {"existe_act", existe}, {"precio", precio}});
  }
};

TEST_F(ReportesTest, CustomersFilterByNameAndDebtIncludingNegativeBalances) {
  pon_fila(*db_, "clientes", {{"rif", "V1"}, {"nombre", "María Pérez"}, {"contacto", "ZOILA"}, {"saldo", "10"}});
  pon_fila(*db_, "clientes", {{"rif", "V2"}, {"nombre", "JOSE PEREZ"}, {"contacto", "ANA"}, {"saldo", "0"}});
  pon_fila(*db_, "clientes", {{"rif", "V3"}, {"nombre", "PEDRO PÉREZ"}, {"contacto", "LUIS"}, {"saldo", "-5.5"}});
  pon_fila(*db_, "clientes", {{"rif", "V4"}, {"nombre", "LUISA GOMEZ"}, {"contacto", "BETO"}, {"saldo", "1"}});

  // The filter ignores case and the spaces around the typed text, so it finds both "María Pérez"
  // and "PEDRO PÉREZ". Sorting by contact puts V3 (LUIS) before V1 (ZOILA), the reverse of the
  // order in which they were added.
  const Salida todos = rep_clientes(*db_, {.nombre = " pérez ", .orden = OrdenNombre::Contacto});
  ASSERT_TRUE(todos.hay_reporte()) << todos.aviso.toStdString();
  EXPECT_EQ(todos.reporte->titulo, "Reporte de Clientes");
  EXPECT_EQ(todos.reporte->formato, "rep_clientes");
  EXPECT_TRUE(todos.reporte->elige_impresora);
  EXPECT_EQ(todos.reporte->datos.nombre, "repcli_01");
  EXPECT_EQ(nombres(todos.reporte->datos),
            (std::vector<std::string>{"rif", "nombre", "contacto", "telefonos", "saldo", "divisas"}));
  // Upper case takes the accents along: "PEREZ" is not "PÉREZ".
  EXPECT_EQ(columna(todos.reporte->datos, "rif"), (std::vector<std::string>{"V3", "V1"}));

  // Debt here means a balance other than zero: V2 with 0 drops out, V3 with -5.5 stays. With no
  // order given the rows come by name: LUISA, María, PEDRO.
  const Resultado deuda = datos(rep_clientes(*db_, {.con_deuda = true}));
  EXPECT_EQ(filas(deuda, {"rif", "saldo"}), (std::vector<Fila>{{"V4", "1.00"}, {"V1", "10.00"}, {"V3", "-5.50"}}));

  // A filter that matches nothing gives this message instead of a report with no rows.
  EXPECT_EQ(rep_clientes(*db_, {.nombre = "NADIE"}).aviso, "No existe información...");
}

TEST_F(ReportesTest, InvoicesByPaymentFormLeaveCodeZeroToAll) {
  // The invoices are added out of number order, and number 2 has a later date than number 3, so
  // sorting by number can be told apart from sorting by insertion or by date.
  factura("0000000003", "20240301", "V123", "10", "1");
  factura("0000000001", "20240301", "V1234", "-4", "0");
  factura("0000000002", "20240302", "J9", "20", "5", "0");
  factura("0000000004", "20240303", "V123", "30", "2", "4");

  const Rango marzo{QDate(2024, 3, 1), QDate(2024, 3, 31)};
  // Asking for form 1 must not bring in invoice 1, whose code is 0. That invoice appears only when
  // no form is chosen.
  const Resultado solo_1 = datos(rep_facturas(*db_, {.rango = marzo, .forma_pago = 1}));
  EXPECT_EQ(columna(solo_1, "numero"), (std::vector<std::string>{"0000000003"}));

  const Resultado todas = datos(rep_facturas(*db_, {.rango = marzo}));
  EXPECT_EQ(nombres(todas), (std::vector<std::string>{"numero", "fecha", "rif", "nombre", "venta", "iva", "formapago",
                                                      "divisas"}));
  EXPECT_EQ(filas(todas, {"numero", "formapago", "divisas"}),
            (std::vector<Fila>{{"0000000001", "0", "-4.00"},
                               {"0000000002", "5", "20.00"},   // a rate of 0 counts as 1
                               {"0000000003", "1", "10.00"},
                               {"0000000004", "2", "7.50"}}));
  // A short RIF selects every RIF beginning with it; a longer one than stored selects nothing.
  EXPECT_EQ(columna(datos(rep_facturas(*db_, {.rango = marzo, .cliente = "V12"})), "numero"),
            (std::vector<std::string>{"0000000001", "0000000003", "0000000004"}));
  // The stored V123 is shorter than the typed V1234, so its invoices fall out and only the exact
  // V1234 remains.
  EXPECT_EQ(columna(datos(rep_facturas(*db_, {.rango = marzo, .cliente = "V1234"})), "numero"),
            (std::vector<std::string>{"0000000001"}));
  // An invalid QDate as the end leaves the range open: from 2 March on, invoices 2 and 4 remain.
  EXPECT_EQ(columna(datos(rep_facturas(*db_, {.rango = {QDate(2024, 3, 2), QDate()}})), "numero"),
            (std::vector<std::string>{"0000000002", "0000000004"}));
}

TEST_F(ReportesTest, SummaryAddsOnlyGroupsWithInvoicesCountingCodeZeroAsCash) {
  // Codes 1 and 0 land in the same cash group: 10 - 4 = 6.00 in sales, and at a rate of 2 that is
  // 5 - 2 = 3.00 in divisas. The credit invoice has a rate of 0, which counts as 1, so its 30.00
  // is unchanged.
  factura("0000000001", "20240301", "V1", "10", "1", "2");
  factura("0000000002", "20240301", "V1", "-4", "0", "2");
  factura("0000000003", "20240302", "V2", "30", "5", "0");
  // Dated in May, outside the range asked for below, so payment form 2 must not appear, not even
  // as a group with zeros.
  factura("0000000004", "20240501", "V2", "99", "2");
  const Salida s = rep_resu_ven(*db_, {{QDate(2024, 3, 1), QDate(2024, 3, 31)}});
  const Resultado r = datos(s);
  EXPECT_EQ(s.reporte->titulo, "Reporte de Facturas");
  EXPECT_EQ(s.reporte->formato, "rep_resu_ven");
  EXPECT_EQ(r.nombre, "rep_resumen");
  EXPECT_EQ(nombres(r), (std::vector<std::string>{"formapago", "venta", "base", "iva", "divisas"}));
  EXPECT_EQ(filas(r, {"formapago", "venta", "divisas"}),
            (std::vector<Fila>{{"EFECTIVO", "6.00", "3.00"}, {"CREDITO", "30.00", "30.00"}}));
  // April has no invoices, so there are no groups and the message takes the place of the report.
  EXPECT_EQ(rep_resu_ven(*db_, {{QDate(2024, 4, 1), QDate(2024, 4, 30)}}).aviso, "No existe información...");
}

TEST_F(ReportesTest, BestSellersCountInvoiceLinesOfKnownProductsAtTodaysCost) {
  producto("P1", "UNO", "1");
  producto("P2", "DOS", "9");   // sold below cost
  producto("P3", "TRES", "1");
  // Five lines of one unit at 3 with a cost of 1 add up to 5 units, 15.00 sold and 10.00 earned.
  // Subtracting the return that follows would make it 3 units and 9.00.
  for (int i = 0; i < 5; ++i) linea("0000000001", "20240301", "P1", "1", "3");
  linea("0000000002", "20240301", "P1", "-2", "3", "D");  // returns are not subtracted
  linea("0000000001", "20240301", "P2", "2", "5");
  linea("0000000001", "20240301", "P3", "1", "2");
  linea("0000000003", "20240301", "P3", "7", "2", "X");   // not an invoice line
  linea("0000000001", "20240301", "GONE", "50", "1");     // the product no longer exists
  const Rango todo = rango_de(Preset::Todo, QDate(2024, 3, 1));

  // Sorted by profit, highest first. P2 sold 2 units at 5 that cost 9 each, 10 - 18 = -8.00, so it
  // comes last although its sales exceed those of P3.
  const Salida g = rep_masvendido(*db_, {todo, OrdenVendido::Ganancia});
  const Resultado r = datos(g);
  EXPECT_EQ(g.reporte->titulo, "Reporte de lo MAS VENDIDO");
  EXPECT_EQ(r.nombre, "repmas_01");
  EXPECT_EQ(nombres(r), (std::vector<std::string>{"codigo", "nombre", "sumado", "vendido", "ganado"}));
  EXPECT_EQ(filas(r, {"codigo", "nombre", "sumado", "vendido", "ganado"}),
            (std::vector<Fila>{{"P1", "UNO", "5.000", "15.00", "10.00"},
                               {"P3", "TRES", "1.000", "2.00", "1.00"},
                               {"P2", "DOS", "2.000", "10.00", "-8.00"}}));
  // By amount the same rows change places: 15.00, 10.00, 2.00 puts P2 ahead of P3.
  EXPECT_EQ(columna(datos(rep_masvendido(*db_, {todo, OrdenVendido::Monto})), "codigo"),
            (std::vector<std::string>{"P1", "P2", "P3"}));
  // All the lines are dated 1 March, so a range starting on the 2nd finds none.
  EXPECT_EQ(rep_masvendido(*db_, {{QDate(2024, 3, 2), QDate()}, OrdenVendido::Cantidad}).aviso,
            "No existe información...");
}

TEST_F(ReportesTest, BonesListProductsWithoutInvoiceLinesInTheRange) {
  // The names run in a different order from the codes, so the two sort orders used below give
  // different lists.
  producto("P2", "BETA");
  producto("P1", "ZETA");
  producto("P3", "ALFA");
  producto("P4", "GAMA");
  linea("0000000001", "20240301", "P1", "1", "1");
  linea("0000000002", "20240310", "P2", "1", "1");
  linea("0000000003", "20240301", "P3", "1", "1", "D");  // only returned, never sold

  // P1 and P2 were sold at some time and drop out. P3 stays because a return is not a sale, and P4
  // because it has no lines at all.
  const Salida s = rep_loshuesos(*db_, {rango_de(Preset::Todo, QDate(2024, 3, 1)), OrdenCodigo::Codigo});
  const Resultado todo = datos(s);
  EXPECT_EQ(s.reporte->titulo, "Reporte Productos sin movimiento");
  EXPECT_EQ(nombres(todo), (std::vector<std::string>{"codigo", "nombre", "existe_act", "fecha_sal", "fecha_uc"}));
  EXPECT_EQ(columna(todo, "codigo"), (std::vector<std::string>{"P3", "P4"}));
  // From 5 March on, the sale of P1 lies before the range, so ZETA now counts as unsold, while the
  // sale of P2 on the 10th keeps BETA out.
  const Resultado desde = datos(rep_loshuesos(*db_, {{QDate(2024, 3, 5), QDate()}, OrdenCodigo::Nombre}));
  EXPECT_EQ(columna(desde, "nombre"), (std::vector<std::string>{"ALFA", "GAMA", "ZETA"}));
}

TEST_F(ReportesTest, SaleMovementsTakeAShortCodeAsAPrefix) {
  linea("0000000002", "20240302", "A1B", "1", "1");
  linea("0000000001", "20240301", "A10", "1", "1");
  linea("0000000001", "20240301", "A1", "1", "1", "D");
  linea("0000000001", "20240301", "B1", "1", "1");
  linea("0000000001", "20240301", "XA1", "1", "1");
  const Rango todo = rango_de(Preset::Todo, QDate(2024, 3, 1));
  // The code must begin the stored one: A1, A10 and A1B match, XA1 does not although it contains
  // A1. Unlike the best sellers, this report lists the return too.
  const Resultado r = datos(rep_movimientos(*db_, {todo, "A1"}));
  EXPECT_EQ(r.nombre, "repmov_01");
  EXPECT_EQ(nombres(r), (std::vector<std::string>{"fecha", "codigo", "nombre", "numero", "cantidad", "precio", "venta",
                                                  "iva", "origen"}));
  EXPECT_EQ(filas(r, {"fecha", "codigo", "origen"}),
            (std::vector<Fila>{{"20240301", "A1", "D"}, {"20240301", "A10", "F"}, {"20240302", "A1B", "F"}}));
  EXPECT_EQ(columna(datos(rep_movimientos(*db_, {todo, "A10"})), "codigo"), (std::vector<std::string>{"A10"}));
  // An empty code puts no limit on the product, so the five lines come back.
  EXPECT_EQ(datos(rep_movimientos(*db_, {todo, ""})).filas.size(), 5u);
}

TEST_F(ReportesTest, SuppliersFilterAndSortByContact) {
  pon_fila(*db_, "provee", {{"codigo", "P1"}, {"nombre", "DISTRIBUIDORA SOL"}, {"contacto", "ZENAIDA"}});
  pon_fila(*db_, "provee", {{"codigo", "P2"}, {"nombre", "DISTRIBUIDORA MAR"}, {"contacto", "ALBERTO"}});
  pon_fila(*db_, "provee", {{"codigo", "P3"}, {"nombre", "ABASTOS"}, {"contacto", "ALICIA"}});
  // The lower case text finds the upper case names, and ABASTOS is left out. By contact, ALBERTO
  // (P2) comes before ZENAIDA (P1).
  const Salida s = rep_proveedores(*db_, {.nombre = "distri", .orden = OrdenNombre::Contacto});
  const Resultado r = datos(s);
  EXPECT_EQ(s.reporte->formato, "rep_proveedores");
  EXPECT_EQ(r.nombre, "reppro_01");
  EXPECT_EQ(nombres(r), (std::vector<std::string>{"codigo", "rif", "nombre", "contacto", "telefonos"}));
  EXPECT_EQ(columna(r, "codigo"), (std::vector<std::string>{"P2", "P1"}));
  // The contact can be filtered on its own: "ali" finds ALICIA but not ALBERTO.
  EXPECT_EQ(columna(datos(rep_proveedores(*db_, {.contacto = "ali"})), "codigo"), (std::vector<std::string>{"P3"}));
}

TEST_F(ReportesTest, PurchasesMatchTheSupplierPaddedToTenCharacters) {
  // The rows are added out of date order, and the three supplier codes begin alike, so a prefix
  // match would return more than one purchase for PRV1.
  pon_fila(*db_, "compra", {{"numcom", "C2"}, {"emision", "20240305"}, {"provee", "PRV1234567"}, {"tot_com", "10"}});
  pon_fila(*db_, "compra", {{"numcom", "C1"}, {"emision", "20240301"}, {"provee", "PRV1"}, {"tot_com", "20"}});
  pon_fila(*db_, "compra", {{"numcom", "C3"}, {"emision", "20240302"}, {"provee", "PRV12"}, {"tot_com", "30"}});
  const Rango todo = rango_de(Preset::Todo, QDate(2024, 3, 1));
  const Resultado todas = datos(rep_compras(*db_, {todo, ""}));
  EXPECT_EQ(todas.nombre, "repcpa_01");
  EXPECT_EQ(nombres(todas), (std::vector<std::string>{"numcom", "emision", "provee", "tot_com", "imp_iva"}));
  // The purchases come by date of issue: the 1st, the 2nd and the 5th of March.
  EXPECT_EQ(columna(todas, "numcom"), (std::vector<std::string>{"C1", "C3", "C2"}));
  // Padded with spaces to ten characters, PRV1 equals neither PRV12 nor PRV1234567. A short
  // supplier code therefore selects only itself, unlike the product codes of the sale movements.
  EXPECT_EQ(columna(datos(rep_compras(*db_, {todo, "PRV1"})), "numcom"), (std::vector<std::string>{"C1"}));
  // Typed longer than ten, the code is cut to its first ten characters.
  EXPECT_EQ(columna(datos(rep_compras(*db_, {todo, "PRV1234567XYZ"})), "numcom"), (std::vector<std::string>{"C2"}));
}

TEST_F(ReportesTest, PurchaseLinesTakeTheVatRateOfTheirDate) {
  // The first rate row holds until its date, the second after it: 16 % on 15.06.2024, 12 % today.
  pon_fila(*db_, "xivas", {{"fecha", "20240630"}, {"iva_a", "16"}});
  // This row covers the dates after 30.06.2024. If the report took today's rate instead of the one
  // for the line's date, 100.00 would show 12.00 of tax and not 16.00.
  pon_fila(*db_, "xivas", {{"fecha", "20991231"}, {"iva_a", "12"}});
  // The three items share their first nine characters and differ at the tenth or beyond it, which
  // is what the code filter below depends on.
  pon_fila(*db_, "compra_r", {{"item", "ABCDEFGHIJ123"}, {"descrip", "UNO"}, {"numcom", "C1"}, {"emision", "20240615"},
                              {"iva", "A"}, {"provee", "PRV1"}, {"cantidad", "2"}, {"costo", "50"}, {"costo_tot", "100"}});
  pon_fila(*db_, "compra_r", {{"item", "ABCDEFGHIJ"}, {"descrip", "DOS"}, {"numcom", "C1"}, {"emision", "20240615"},
                              {"iva", " "}, {"provee", "PRV1"}, {"cantidad", "1"}, {"costo", "5"}, {"costo_tot", "5"}});
  pon_fila(*db_, "compra_r", {{"item", "ABCDEFGHI"}, {"descrip", "TRES"}, {"numcom", "C2"}, {"emision", "20240601"},
                              {"iva", "A"}, {"provee", "PRV2"}, {"cantidad", "1"}, {"costo", "5"}, {"costo_tot", "5"}});
  const Rango todo = rango_de(Preset::Todo, QDate(2024, 3, 1));
  const Salida s = rep_movcompras(*db_, {todo, "", ""});
  const Resultado r = datos(s);
  EXPECT_EQ(s.reporte->titulo, "Reporte de Movimientos de Compras");
  EXPECT_EQ(r.nombre, "repmcpa_01");
  EXPECT_EQ(nombres(r), (std::vector<std::string>{"fecha", "codigo", "nombre", "numero", "cantidad", "precio", "venta",
                                                  "iva"}));
  // The letter A takes the iva_a rate, 16 % of 5.00 = 0.80 and of 100.00 = 16.00, while a blank
  // letter gives no tax. The rows come by date and, within 15 June, by code.
  EXPECT_EQ(filas(r, {"fecha", "codigo", "venta", "iva"}),
            (std::vector<Fila>{{"20240601", "ABCDEFGHI", "5.00", "0.80"},
                               {"20240615", "ABCDEFGHIJ", "5.00", "0.00"},
                               {"20240615", "ABCDEFGHIJ123", "100.00", "16.00"}}));
  // Both codes are padded to ten: the first ten characters of the product code must match.
  EXPECT_EQ(columna(datos(rep_movcompras(*db_, {todo, "ABCDEFGHIJ", "PRV1"})), "codigo"),
            (std::vector<std::string>{"ABCDEFGHIJ", "ABCDEFGHIJ123"}));
  // Nine characters are padded with one space, and the longer codes have a J in that place, so
  // they do not match.
  EXPECT_EQ(columna(datos(rep_movcompras(*db_, {todo, "ABCDEFGHI", ""})), "codigo"),
            (std::vector<std::string>{"ABCDEFGHI"}));
  // The supplier has to match as a whole: PRV is not taken as the beginning of PRV1 or PRV2.
  EXPECT_EQ(rep_movcompras(*db_, {todo, "", "PRV"}).aviso, "No existe información...");
}

TEST_F(ReportesTest, ProductsStockAndPrices) {
  // After the name come cost, stock and price. The three stocks are negative, zero and positive,
  // to show what the stock filter keeps.
  producto("B2", "AZÚCAR MORENA", "2.5", "-3", "4");
  producto("A1", "ARROZ", "1", "0", "2");
  producto("C3", "azúcar blanca", "1.25", "2", "3");
  const Salida p = rep_productos(*db_, {"azúcar", OrdenCodigo::Nombre});
  const Resultado prod = datos(p);
  EXPECT_EQ(p.reporte->titulo, "Reporte de Productos");
  EXPECT_EQ(prod.nombre, "repalma_01");
  EXPECT_EQ(nombres(prod), (std::vector<std::string>{"codigo", "nombre", "ult_prove", "fecha_uc"}));
  // The filter ignores case but the sort does not: capitals come before small letters, so AZÚCAR
  // MORENA precedes azúcar blanca.
  EXPECT_EQ(columna(prod, "codigo"), (std::vector<std::string>{"B2", "C3"}));

  // Having stock means a stock other than zero, so the negative B2 stays and A1 drops out. The
  // total is stock times cost: -3 x 2.5 = -7.50 and 2 x 1.25 = 2.50.
  const Salida e = rep_existencias(*db_, {.con_existencia = true});
  const Resultado exi = datos(e);
  EXPECT_EQ(e.reporte->formato, "rep_existencias");
  EXPECT_EQ(exi.nombre, "repexi1_01");
  EXPECT_EQ(nombres(exi), (std::vector<std::string>{"codigo", "nombre", "existe_act", "costo_act", "t_costo"}));
  EXPECT_EQ(filas(exi, {"codigo", "existe_act", "t_costo"}),
            (std::vector<Fila>{{"B2", "-3.000", "-7.50"}, {"C3", "2.000", "2.50"}}));
  // Without the filter the product with zero stock is listed as well.
  EXPECT_EQ(datos(rep_existencias(*db_, {})).filas.size(), 3u);

  // The price list applies the same stock rule, so A1 is missing here too.
  const Salida pr = rep_precios(*db_, {.orden = OrdenCodigo::Codigo, .con_existencia = true});
  const Resultado pre = datos(pr);
  EXPECT_EQ(pr.reporte->titulo, "Reporte de Precios");
  EXPECT_EQ(pre.nombre, "reppre1_01");
  EXPECT_EQ(nombres(pre), (std::vector<std::string>{"codigo", "nombre", "precio"}));
  EXPECT_EQ(filas(pre, {"codigo", "precio"}), (std::vector<Fila>{{"B2", "4.00"}, {"C3", "3.00"}}));
}

TEST_F(ReportesTest, StockMovementsUnitePurchasesAndSalesOnce) {
  pon_fila(*db_, "compra_r", {{"item", "A1"}, {"descrip", "UNO"}, {"numcom", "C1"}, {"emision", "20240305"},
                              {"cantidad", "10"}, {"costo", "2"}, {"costo_tot", "20"}});
  pon_fila(*db_, "compra_r", {{"item", "B1"}, {"descrip", "OTRO"}, {"numcom", "C1"}, {"emision", "20240305"},
                              {"cantidad", "1"}, {"costo", "2"}, {"costo_tot", "2"}});
  // A10 is found through its prefix A1. It has the earliest date of all, which makes it show
  // whether code or date sorts first.
  linea("0000000007", "20240301", "A10", "1", "4");
  linea("0000000007", "20240302", "A1", "2", "3");
  linea("0000000007", "20240302", "A1", "2", "3");  // the same line twice shows once
  linea("0000000008", "20240303", "A1", "-1", "3", "D");
  const Salida s = rep_movalma(*db_, {rango_de(Preset::Todo, QDate(2024, 3, 1)), "A1"});
  const Resultado r = datos(s);
  EXPECT_EQ(s.reporte->titulo, "Reporte de Movimientos Almacen");
  EXPECT_EQ(r.nombre, "repmalm_02");
  EXPECT_EQ(nombres(r), (std::vector<std::string>{"fecha", "codigo", "nombre", "numero", "cantidad", "precio",
                                                  "compra", "venta"}));
  // The rows are sorted by code and then by date, so A10 comes last despite its date of 1 March. A
  // purchase fills compra and leaves venta at 0.00, a sale does the opposite, and a return is a
  // negative sale.
  EXPECT_EQ(filas(r, {"fecha", "codigo", "numero", "cantidad", "compra", "venta"}),
            (std::vector<Fila>{{"20240302", "A1", "0000000007", "2.000", "0.00", "6.00"},
                               {"20240303", "A1", "0000000008", "-1.000", "0.00", "-3.00"},
                               {"20240305", "A1", "C1", "10.000", "20.00", "0.00"},
                               {"20240301", "A10", "0000000007", "1.000", "0.00", "4.00"}}));
}

// The two reports whose sums and union the query module computes itself (grupos) give the rows
// the same queries in plain SQL give over native SQLite tables holding the same rows: ties in
// the order, returns, deleted lines, blank dates, codes that differ in case or begin others.
TEST_F(ReportesTest, ModuleQueriesGiveThePlainSqlRowsOverNativeTables) {
  producto("P1", "UNO", "1");
  producto("p1", "UNO MINUSCULA", "2");
  producto("A1", "A UNO", "0.5");
  producto("A10", "A DIEZ", "3");
  linea("0000000001", "20240301", "P1", "2", "3");
  linea("0000000001", "20240301", "p1", "2", "1.5");   // the same quantity as P1: a tie
  linea("0000000002", "20240302", "A1", "1.5", "2.25");
  linea("0000000002", "20240302", "A1", "1.5", "2.25");  // the same line twice
  linea("0000000003", "20240303", "A10", "-1", "3", "D");
  linea("0000000004", "", "A10", "4", "1");              // a blank date
  linea("0000000005", "20240305", "GONE", "9", "1");     // no such product
  linea("0000000006", "20240306", "A1", "7", "1");
  // Rows are added at the end, so the last record is the A1 line with quantity 7 just written.
  // Adding another sale line before this point would delete that one instead.
  ASSERT_TRUE(tabla("movi").go_to(tabla("movi").record_count()).is_ok());
  ASSERT_TRUE(tabla("movi").remove().is_ok());  // that last line deleted
  pon_fila(*db_, "compra_r", {{"item", "A1"}, {"descrip", "A UNO"}, {"numcom", "C1"}, {"emision", "20240302"},
                              {"cantidad", "1.5"}, {"costo", "2"}, {"costo_tot", "3"}});
  pon_fila(*db_, "compra_r", {{"item", "A100"}, {"descrip", "OTRO"}, {"numcom", "C2"}, {"emision", ""},
                              {"cantidad", "-2"}, {"costo", "1"}, {"costo_tot", "-2"}});
  // This repeats the first purchase in each field, so the union has to drop a duplicate on the
  // purchase side as well as on the sale side.
  pon_fila(*db_, "compra_r", {{"item", "A1"}, {"descrip", "A UNO"}, {"numcom", "C1"}, {"emision", "20240302"},
                              {"cantidad", "1.5"}, {"costo", "2"}, {"costo_tot", "3"}});

  // The first connection reads the tables through expone(), the second only the SQLite file copied
  // from them, so each query form runs over its own kind of table.
  auto dbf = sql::Conexion::abre(), nativa = sql::Conexion::abre();
  ASSERT_TRUE(dbf && nativa);
  const std::string archivo = (dir_ / "nativa.sqlite").string();
  // Both connections need the functions, since SQLite registers them per connection and not per
  // file.
  registra_funciones((*dbf)->handle(), *db_);
  registra_funciones((*nativa)->handle(), *db_);
  // The file has to be attached as n before the loop, which creates the copies in it.
  ASSERT_TRUE((*dbf)->ejecuta("ATTACH DATABASE ?1 AS n", {archivo}).is_ok());
  for (const char* t : {"movi", "almacen", "compra_r"}) {
    ASSERT_TRUE((*dbf)->expone(t, tabla(t)).is_ok());
    // The copy is made from the exposed table, so both sides start from the same rows. Table names
    // cannot be bound as parameters, so they are joined into the text from the fixed list above.
    ASSERT_TRUE((*dbf)->ejecuta(std::string("CREATE TABLE n.") + t + " AS SELECT * FROM temp." + t).is_ok());
  }
  ASSERT_TRUE((*nativa)->ejecuta("ATTACH DATABASE ?1 AS n", {archivo}).is_ok());
  // A failed query is reported here and gives no rows. Without this check, two queries that both
  // failed would compare as equal.
  auto filas_de = [](sql::Conexion& con, const std::string& sql, const std::vector<sql::Dato>& p) {
    auto f = con.consulta(sql, p);
    EXPECT_TRUE(f) << f.status().message();
    return f ? f->filas : std::vector<std::vector<sql::Dato>>{};
  };
  // The native query takes the widths of the two code fields as extra parameters. They are read
  // from the table definitions, so a change of width there needs no change here.
  const int64_t ancho_item = tabla("compra_r").fields()[size_t(tabla("compra_r").field_index("item"))].length;
  const int64_t ancho_codigo = tabla("movi").fields()[size_t(tabla("movi").field_index("codigo"))].length;
  // The first range starts at the empty text and so takes in the lines with a blank date. The last
  // one, April, contains no lines, and both forms must then agree on an empty result.
  const std::vector<std::pair<std::string, std::string>> rangos = {
      {"", "99999999"}, {"20240302", "20240305"}, {"20240401", "20240430"}};
  for (const auto& [desde, hasta] : rangos) {
    for (int64_t orden : {0, 1, 2}) {
      const std::vector<sql::Dato> p = {desde, hasta, orden};
      // Rows are compared in order, so it also fails when the two forms break a tie differently,
      // as between P1 and p1 with 2 units each.
      EXPECT_EQ(filas_de(**dbf, sql_masvendido(), p), filas_de(**nativa, sql_masvendido_nativa(), p))
          << desde << ".." << hasta << " order " << orden;
    }
    // The codes cover no filter, a code that begins others (A1 begins A10 and A100), one that
    // differs only in case (a1), one found only among the purchases (A100), and plain prefixes.
    for (const char* codigo : {"", "A1", "A", "a1", "A100", "P"}) {
      EXPECT_EQ(filas_de(**dbf, sql_movalma(), {desde, hasta, std::string(codigo)}),
                filas_de(**nativa, sql_movalma_nativa(), {desde, hasta, std::string(codigo), ancho_item, ancho_codigo}))
          << desde << ".." << hasta << " code " << codigo;
    }
  }
  // A fixed count, so that the comparisons above cannot pass on two results that are wrong in the
  // same way. Of 8 sale lines one is deleted and one repeated, leaving 6; of 3 purchases one is
  // repeated, leaving 2.
  EXPECT_EQ(filas_de(**dbf, sql_movalma(), {std::string(""), std::string("99999999"), std::string("")}).size(), 8u);  // 6 sale lines, 2 purchases
}

// A table that cannot be opened gives the report's own message; one damaged past its header
// ends the query with a message naming it. Neither looks like a complete, empty report.
TEST_F(ReportesTest, DamagedOrMissingTablesEndWithAMessageNamingThem) {
  producto("P1", "UNO", "1");
  linea("0000000001", "20240301", "P1", "1", "3");
  linea("0000000001", "20240301", "P1", "2", "3");
  // The tables are closed before their files are changed on disk, so that the reports open them
  // again and read the damaged contents.
  db_->cerrar_todo();
  // The second line's quantity becomes text that is no number.
  estropea_campo(zudat() / "movi.dbf", "cantidad", 1, "   12x.345  ");
  const Rango todo = rango_de(Preset::Todo, QDate(2024, 3, 1));
  // Each of the three reports reads movi, by different queries. The first line is still readable,
  // so a report built from the rows before the damage would be noticed here.
  for (const Salida& s : {rep_masvendido(*db_, {todo, OrdenVendido::Cantidad}), rep_movimientos(*db_, {todo, ""}),
                          rep_movalma(*db_, {todo, ""})}) {
    EXPECT_FALSE(s.hay_reporte());
    EXPECT_TRUE(s.aviso.startsWith("Error al leer el archivo movi...")) << s.aviso.toStdString();
  }

  // Closed again for the same reason, before whole files are overwritten. This time the contents
  // are no table at all, so the failure comes on opening and not while reading rows.
  db_->cerrar_todo();
  write_file(zudat() / "clientes.dbf", "no es una tabla");
  const Salida c = rep_clientes(*db_, {});
  EXPECT_FALSE(c.hay_reporte());
  EXPECT_EQ(c.aviso, "Error al abrir el archivo de Clientes...");
  // An empty file has no header either and must fail on opening, not pass for a table without
  // products.
  write_file(zudat() / "almacen.dbf", "");
  EXPECT_EQ(rep_loshuesos(*db_, {todo, OrdenCodigo::Codigo}).aviso, QString::fromUtf8("Error al abrir el archivo de Almacén..."));
  // The same file gives a different text here: this report writes Almacen without the accent, the
  // one above with it. The messages belong to the reports and are compared exactly.
  EXPECT_EQ(rep_precios(*db_, {}).aviso, "Error al abrir el archivo de Almacen...");
}

}  // namespace
}  // namespace qv::test
