// Purchases: the key check, line entry and its refusals, totals with each line's VAT date,
// saving, re-opening and re-saving with the stock of the stored version taken back, and a save
// killed at any point finished at the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "frame/tablas.h"
#include "frame_testing.h"
#include "stock/compra.h"
#include "stock/producto.h"

namespace qv::test {
namespace {

// Runs purchases against a real data directory holding one VAT date, a taxed product P0100 with
// stock 3 and an untaxed P01 with stock 0. A purchase goes through work lines: abre_compra loads
// them into compra_d, agrega_linea and elimina_linea change them, and graba_compra stores the
// header in compra and the lines in compra_r, moves the stock and empties the work table.
// repara_compra completes a save that was cut off. The tables are closed after each setup so that
// the functions under test open what they need, and producto(1) is P0100 because it was added
// first.
struct CompraTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    pon_fila(*db_, "xivas", {{"fecha", "20200101"}, {"iva_a", "16"}});
    pon_fila(*db_, "almacen", {{"codigo", "P0100"}, {"nombre", "HARINA"}, {"iva", "A"}, {"existe_act", "3"}});
    pon_fila(*db_, "almacen", {{"codigo", "P01"}, {"nombre", "ARROZ"}, {"existe_act", "0"}});
    db_->cerrar_todo();
  }
  Producto producto(uint32_t fila) { return lee_producto(*db_, fila).value(); }
  int filas(const char* tabla) {
    Prestamo p(*db_, tabla);
    int n = 0;
    for (Recorrido r(p); r.valid(); r.next()) ++n;
    return n;
  }
  ClaveCompra k_{"PR1", "F-001", QDate(2024, 3, 5)};
};

// Blanks around a typed code are ignored, and so is the case of an article code, but the whole
// code has to match. PR1 is only the start of PR10, and P010 lies between the stored P01 and P0100
// without being either. Such a miss, like an empty box, gives no name.
TEST_F(CompraTest, NamesBesideTheSupplierAndCodeBoxesAreExactLookups) {
  pon_fila(*db_, "provee", {{"codigo", "PR10"}, {"nombre", "DISTRIBUIDORA LARA"}});
  db_->cerrar_todo();
  EXPECT_EQ(nombre_proveedor(*db_, " PR10 "), "DISTRIBUIDORA LARA");
  EXPECT_EQ(nombre_proveedor(*db_, "PR1"), std::nullopt);  // a prefix is not the code
  EXPECT_EQ(nombre_proveedor(*db_, ""), std::nullopt);
  EXPECT_EQ(nombre_articulo(*db_, "p01"), "ARROZ");
  EXPECT_EQ(nombre_articulo(*db_, "P010"), std::nullopt);
}

// The rows are added with the later date first, so the expected order F-1, F-2 can only come from
// sorting. The supplier "PR1>" checks both directions: a search for PR1 must not list its
// purchase, and a search for it must find F-7 alone.
TEST_F(CompraTest, InvoiceSearchListsOneSuppliersPurchasesByDate) {
  for (auto [num, fecha, prov] : {std::tuple{"F-2", "20240310", "PR1"}, std::tuple{"F-1", "20240301", "PR1"},
                                  std::tuple{"F-9", "20240302", "PR2"}, std::tuple{"F-7", "20240303", "PR1>"}})
    pon_fila(*db_, "compra", {{"numcom", num}, {"emision", fecha}, {"provee", prov}});
  ASSERT_TRUE(db_->abrir("compra"));
  std::vector<FilaBusca> f = filas_busca(*db_, busca_compras(" PR1 "), "");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].retorno, "F-1");
  EXPECT_EQ(f[0].columna2, "01.03.2024");
  // otro keeps the date as year, month and day without separators, while columna2 holds the form
  // shown to the user.
  EXPECT_EQ(f[0].otro, "20240301");
  EXPECT_EQ(f[1].retorno, "F-2");
  // A typed code is a value of the condition, not part of the parameters' text.
  f = filas_busca(*db_, busca_compras("PR1>"), "");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].retorno, "F-7");
}

// Only the first missing part is reported, so each case fills in one more field. A number made of
// a blank counts as empty.
TEST_F(CompraTest, KeyNeedsSupplierNumberAndDateInThatOrder) {
  EXPECT_EQ(revisa_clave({"", "", {}}), "El código del proveedor no puede estar vacio");
  EXPECT_EQ(revisa_clave({"PR1", " ", {}}), "El número de la factura no puede estar vacio");
  EXPECT_EQ(revisa_clave({"PR1", "1", {}}), "La fecha indicada no puede estar vacia");
  EXPECT_EQ(revisa_clave(k_), std::nullopt);
}

TEST_F(CompraTest, LinesAreRefusedWithTheirMessages) {
  ASSERT_EQ(abre_compra(*db_, k_), std::nullopt);
  struct Caso {
    const char* codigo;
    const char* cantidad;
    const char* costo;
    const char* mensaje;
  } casos[] = {{"", "1", "1", kInformacionIncompleta},     {"P0100", "0", "5", kInformacionIncompleta},
               {"P0100", "1", "0", kInformacionIncompleta}, {"P0100", "-1", "5", "negativa"},
               {"P0100", "1", "-5", "negativo"},           {"P010", "1", "5", kCodigoNoEncontrado},
               {"P0100", "9999999", "9999999", "TOTAL"}};
  for (const Caso& c : casos) {
    auto e = agrega_linea(*db_, k_, c.codigo, *Decimal::parse(c.cantidad), *Decimal::parse(c.costo));
    ASSERT_TRUE(e) << c.codigo << " " << c.cantidad << " " << c.costo;
    EXPECT_TRUE(e->contains(QString::fromUtf8(c.mensaje))) << e->toStdString();
  }
  // A refused line must leave no row behind, since the next save would store it with the rest.
  EXPECT_EQ(filas("compra_d"), 0);
  EXPECT_EQ(agrega_linea(*db_, k_, "p01", Decimal(1), Decimal(2)), std::nullopt);  // exact code, typed lower case
  ASSERT_EQ(lineas_compra(*db_).size(), 1u);
  EXPECT_EQ(lineas_compra(*db_)[0].descrip, "ARROZ");
}

// Follows one purchase through two saves. The first takes the stock from 3 to 13 and sets the
// product's last cost, date and supplier. The second must replace the stored version, not add to
// it, so both compra and compra_r still hold one row at the end.
TEST_F(CompraTest, SaveReopenAndResaveMovesTheStockOnce) {
  ASSERT_EQ(abre_compra(*db_, k_), std::nullopt);
  ASSERT_EQ(agrega_linea(*db_, k_, "P0100", Decimal(10), Decimal(5)), std::nullopt);
  TotalesCompra t = totales_compra(*db_);
  // 10 units at 5 make 50, and the 16 % rate in force since 2020 adds 8.
  EXPECT_EQ(t.base, Decimal(50));
  EXPECT_EQ(t.iva, Decimal(8));
  EXPECT_EQ(t.total, Decimal(58));
  ASSERT_EQ(graba_compra(*db_, k_, Decimal(36)), std::nullopt);
  Producto p = producto(1);
  EXPECT_EQ(p.existe_act, Decimal(13));
  EXPECT_EQ(p.costo_act, Decimal(5));
  EXPECT_EQ(p.fecha_uc, k_.emision);
  EXPECT_EQ(p.ult_prove, "PR1");
  EXPECT_EQ(filas("compra_d"), 0);
  EXPECT_EQ(filas("compra"), 1);

  // Opened again: its line comes back; saved with 4 the stock is 13 - 10 + 4.
  ASSERT_EQ(abre_compra(*db_, k_), std::nullopt);
  std::vector<LineaCompra> l = lineas_compra(*db_);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].cantidad, Decimal(10));
  elimina_linea(*db_, 0);
  EXPECT_TRUE(lineas_compra(*db_).empty());
  ASSERT_EQ(agrega_linea(*db_, k_, "P0100", Decimal(4), Decimal(6)), std::nullopt);
  ASSERT_EQ(graba_compra(*db_, k_, Decimal(40)), std::nullopt);
  EXPECT_EQ(producto(1).existe_act, Decimal(7));
  EXPECT_EQ(producto(1).costo_act, Decimal(6));
  EXPECT_EQ(filas("compra"), 1);
  EXPECT_EQ(filas("compra_r"), 1);
  Prestamo c(*db_, "compra");
  ASSERT_TRUE(c.primera_fila());
  // 4 units at 6 make 24, and 16 % of that is 3.84.
  EXPECT_EQ(c.numero("tot_com"), *Decimal::parse("27.84"));
  EXPECT_EQ(c.numero("cambio"), Decimal(36));  // the rate of the first save stays
}

// The supplier is part of the key. If number and date were enough, opening PR2's purchase would
// bring back PR1's line, and saving it would take 10 units off the stock. Instead both purchases
// count: 3 + 10 + 2 = 15.
TEST_F(CompraTest, SameNumberAndDateOfAnotherSupplierIsAnotherPurchase) {
  ASSERT_EQ(abre_compra(*db_, k_), std::nullopt);
  ASSERT_EQ(agrega_linea(*db_, k_, "P0100", Decimal(10), Decimal(5)), std::nullopt);
  ASSERT_EQ(graba_compra(*db_, k_, Decimal(36)), std::nullopt);
  ClaveCompra otro = k_;
  otro.provee = "PR2";
  ASSERT_EQ(abre_compra(*db_, otro), std::nullopt);
  EXPECT_TRUE(lineas_compra(*db_).empty());
  ASSERT_EQ(agrega_linea(*db_, otro, "P0100", Decimal(2), Decimal(5)), std::nullopt);
  ASSERT_EQ(graba_compra(*db_, otro, Decimal(36)), std::nullopt);
  EXPECT_EQ(producto(1).existe_act, Decimal(15));
  EXPECT_EQ(filas("compra"), 2);
  EXPECT_EQ(filas("compra_r"), 2);
}

// The first date lies before both VAT rows and still gets 16 %. The second falls after the new row
// of March 2024 and gets 12 % of 50, which is 6. Opening the second purchase also drops the
// unsaved line of the first; otherwise the total would include its 8 as well.
TEST_F(CompraTest, VatByEachLinesOwnDate) {
  pon_fila(*db_, "xivas", {{"fecha", "20240301"}, {"iva_a", "12"}});
  db_->cerrar_todo();
  ClaveCompra antes = k_;
  antes.emision = QDate(2019, 12, 1);
  ASSERT_EQ(abre_compra(*db_, antes), std::nullopt);
  ASSERT_EQ(agrega_linea(*db_, antes, "P0100", Decimal(10), Decimal(5)), std::nullopt);
  EXPECT_EQ(totales_compra(*db_).iva, Decimal(8));  // eliva gives 16 % for that date
  ASSERT_EQ(abre_compra(*db_, k_), std::nullopt);
  ASSERT_EQ(agrega_linea(*db_, k_, "P0100", Decimal(10), Decimal(5)), std::nullopt);
  EXPECT_EQ(totales_compra(*db_).iva, Decimal(6));  // and 12 % for the later one
}

// Saving without lines is not an error, but it writes no header. After a cancel the work table is
// empty, so a save that follows it behaves the same way and the stock stays at 3.
TEST_F(CompraTest, EmptySaveOrCancelStoresNothing) {
  ASSERT_EQ(abre_compra(*db_, k_), std::nullopt);
  EXPECT_EQ(graba_compra(*db_, k_, Decimal(36)), std::nullopt);
  EXPECT_EQ(filas("compra"), 0);
  ASSERT_EQ(agrega_linea(*db_, k_, "P0100", Decimal(10), Decimal(5)), std::nullopt);
  anula_compra(*db_);
  EXPECT_EQ(filas("compra_d"), 0);
  EXPECT_EQ(graba_compra(*db_, k_, Decimal(36)), std::nullopt);
  EXPECT_EQ(filas("compra"), 0);
  EXPECT_EQ(producto(1).existe_act, Decimal(3));
}

TEST_F(CompraTest, StockThatWouldNotFitStoresNothing) {
  pon_fila(*db_, "almacen", {{"codigo", "P9"}, {"nombre", "X"}, {"existe_act", "9223372036000"}});
  db_->cerrar_todo();
  ASSERT_EQ(abre_compra(*db_, k_), std::nullopt);
  // P0100 goes in first and would fit by itself. Its stock is still 3 afterwards, which shows that
  // the sums of all lines are checked before a product is written.
  ASSERT_EQ(agrega_linea(*db_, k_, "P0100", Decimal(1), Decimal(5)), std::nullopt);
  ASSERT_EQ(agrega_linea(*db_, k_, "P9", Decimal(999999), Decimal(1)), std::nullopt);
  auto e = graba_compra(*db_, k_, Decimal(36));
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->contains("P9")) << e->toStdString();
  EXPECT_EQ(producto(1).existe_act, Decimal(3));
  EXPECT_EQ(filas("compra"), 0);
  EXPECT_EQ(filas("compra_r"), 0);
  EXPECT_EQ(filas("compra_d"), 2);  // the lines stay for another try
}

// The program killed at each point of a save (after its mark, at every write, after the flush),
// then started again: the stock is that of the whole save, never part of it, the purchase's
// lines are stored once and the work lines are gone. First a new purchase of 10 (stock 3 -> 13),
// then its re-save with 4 (13 -> 7).
TEST_F(CompraTest, SaveKilledAtAnyPointIsFinishedAtTheNextStart) {
  namespace fs = std::filesystem;
  struct Caso {
    int cantidad;
    // Stock of P0100 before and after the save. The second case starts from what the first one
    // left, so its antes equals the earlier despues.
    int antes, despues;
  };
  for (const Caso c : {Caso{10, 3, 13}, Caso{4, 13, 7}}) {
    ASSERT_EQ(abre_compra(*db_, k_), std::nullopt);
    // On the first pass there is no line yet and this must do nothing. On the second it removes
    // the line of 10 that opening brought back.
    elimina_linea(*db_, 0);
    ASSERT_EQ(agrega_linea(*db_, k_, "P0100", Decimal(c.cantidad), Decimal(5)), std::nullopt);
    ASSERT_EQ(producto(1).existe_act, Decimal(c.antes));
    db_->cerrar_todo();
    // A copy of the directory just before the save. Each attempt starts from it, so the effects of
    // one kill do not reach the next.
    const fs::path limpio = make_temp_dir("qvcompra");
    fs::copy(dir_, limpio, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    bool termino = false;
    int corte = 1;
    // corte is the number of the progress call at which the child dies. It grows until a child
    // gets through the save without reaching it; the bound of 50 stops the loop if that never
    // happens.
    for (; !termino && corte < 50; ++corte) {
      // The tables have to be let go before their directory is replaced, and the child should not
      // start with the parent's open tables.
      db_.reset();
      fs::remove_all(dir_);
      fs::copy(limpio, dir_, fs::copy_options::recursive);
      const pid_t hijo = ::fork();
      ASSERT_GE(hijo, 0);
      if (hijo == 0) {
        Datos db(dir_);
        int llamadas = 0;
        (void)graba_compra(db, k_, Decimal(36), [&](PasoCompra, size_t) {
          // SIGKILL cannot be caught, so no destructor runs and no buffer is written on the way
          // out, as in a real crash.
          if (++llamadas == corte) ::raise(SIGKILL);
        });
        ::_exit(3);
      }
      int st = 0;
      ASSERT_EQ(::waitpid(hijo, &st, 0), hijo);
      // Exit code 3 is used only after graba_compra has returned. An ending other than that or the
      // planned kill fails the test.
      termino = WIFEXITED(st) && WEXITSTATUS(st) == 3;
      ASSERT_TRUE(termino || (WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL));

      db_.emplace(dir_);
      // The second repair must find nothing left to do; if it applied the save again, the stock
      // would move twice.
      for (int vez = 0; vez < 2; ++vez) ASSERT_EQ(repara_compra(*db_), std::nullopt) << "kill " << corte;
      EXPECT_FALSE(fs::exists(zudat() / "compra.rehacer"));
      EXPECT_EQ(producto(1).existe_act, Decimal(c.despues)) << "kill " << corte;
      EXPECT_EQ(producto(1).fecha_uc, k_.emision) << "kill " << corte;
      EXPECT_EQ(filas("compra"), 1) << "kill " << corte;
      EXPECT_EQ(filas("compra_d"), 0) << "kill " << corte;
      ASSERT_EQ(filas("compra_r"), 1) << "kill " << corte;
      Prestamo r(*db_, "compra_r");
      ASSERT_TRUE(r.primera_fila());
      for (Recorrido w(r); w.valid(); w.next()) EXPECT_EQ(r.numero("cantidad"), Decimal(c.cantidad)) << "kill " << corte;
    }
    EXPECT_TRUE(termino) << "the save never ended";
    // corte ends one above the attempt that finished, so a value over 5 means that at least four
    // children were killed.
    EXPECT_GT(corte, 5) << "the kills did land between the writes";
    fs::remove_all(limpio);
  }
}

}  // namespace
}  // namespace qv::test
