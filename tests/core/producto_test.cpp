// The product record and the stock count: proposed codes, refused codes, the price by the
// formula, what a save stores and what a count writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "frame/tablas.h"
#include "frame_testing.h"
#include "stock/producto.h"

namespace qv::test {
namespace {

using dbf::Value;

// Cost times exchange rate, times margin, times VAT multiplier. With cost 10, rate 36, margin 30
// and VAT 16 %: 10 * 36 * 1.30 * 1.16 = 542.88.
const QString kPorDefecto = "xcosto*f_cambio(xfecha,xmoneda,xcambio)*(1+(xfactor/100))*xiva";

// Each writing helper closes the tables it filled, so the code under test opens them itself. Rows
// are numbered from 1 in the order they are added, and the tests rely on that when they pass a row
// number.
struct ProductoTest : DatosTest {
  void producto(const char* codigo, const char* alterno = "", const char* existe = "0") {
    // acu_sal gets a fixed 7 so that the save test can tell whether a field outside the Producto
    // screen survives a rewrite.
    pon_fila(*db_, "almacen",
             {{"codigo", codigo}, {"nombre", "HARINA"}, {"alterno", alterno}, {"existe_act", existe},
              {"acu_sal", "7"}});
    db_->cerrar("almacen");
  }
  // Without con_cambio the moneda table gets no row, which is how the price test reaches the
  // formula with no rate to find.
  void tasas(const char* iva_a, bool con_cambio) {
    pon_fila(*db_, "xivas", {{"fecha", "20200101"}, {"iva_a", iva_a}});
    if (con_cambio) pon_fila(*db_, "moneda", {{"moneda", "USD"}, {"cambio", "BS"}, {"factor", "36"}, {"fecha", "20240301"}});
    db_->cerrar_todo();
  }
  std::string campo(uint32_t fila, const char* tabla_, const char* nombre) {
    Prestamo p(*db_, tabla_);
    EXPECT_TRUE(p.en_fila(fila));
    return p.texto(nombre).toStdString();
  }
  // A fixed day instead of the clock: the count's document number is built from it, as in
  // IN20240305.
  QDate hoy_{2024, 3, 5};
};

TEST_F(ProductoTest, ProposesTheNextOfTheHighestCode) {
  EXPECT_EQ(codigo_propuesto(*db_), "");  // empty catalogue: typed by the operator
  // The higher code goes in first, so taking the last row's code plus one would give P0011. The
  // carry from 0099 to 0100 keeps the four digits.
  producto("P0099");
  producto("P0010");
  EXPECT_EQ(codigo_propuesto(*db_), "P0100");
  pon_fila(*db_, "moneda", {{"moneda", "USD"}, {"cambio", "BS"}});
  pon_fila(*db_, "moneda", {{"moneda", "EUR"}, {"cambio", "BS"}});
  db_->cerrar_todo();
  const Producto n = producto_nuevo(*db_, hoy_);
  EXPECT_EQ(n.codigo, "P0100");
  // The first moneda row supplies the proposed currency pair.
  EXPECT_EQ(n.moneda, "USD");
  EXPECT_EQ(n.cambio, "BS");
  EXPECT_EQ(n.fecha_crea, hoy_);
  const ListasMoneda l = listas_moneda(*db_);
  EXPECT_EQ(l.monedas, (QStringList{"USD", "EUR"}));
  // Both rows hold BS, yet the list shows it once.
  EXPECT_EQ(l.cambios, QStringList{"BS"});
}

TEST_F(ProductoTest, ChecksCodesAgainstOtherProducts) {
  // P0100 becomes row 1 and P01 row 2. The fila of each case is the row being edited, which is
  // left out of the search; 0 means a new product, compared with all rows.
  producto("P0100", "7591");
  producto("P01", "");
  struct Caso {
    const char* codigo;
    uint32_t fila;
    std::optional<QString> esperado;
  } casos[] = {
      {"", 0, QString(kCampoEnBlanco)},     {"   ", 1, QString(kCampoEnBlanco)},
      {"P0100", 0, QString(kValorExiste)},  {"p0100", 2, QString(kValorExiste)},  // typed lower case
      {"P0100", 1, std::nullopt},           // its own code
      {"P01", 1, QString(kValorExiste)},    // a prefix of another code is another code
      {"P010", 0, std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(revisa_codigo(*db_, QString(c.codigo), c.fila), c.esperado) << c.codigo << " " << c.fila;
  // Row 2 has a blank alterno, so 7591 belongs to another product there, while row 1 may keep its
  // own.
  EXPECT_EQ(revisa_alterno(*db_, u"7591", 2), QString(kValorExiste));
  EXPECT_EQ(revisa_alterno(*db_, u"7591", 1), std::nullopt);
  EXPECT_EQ(revisa_alterno(*db_, u"", 1), std::nullopt);  // blank bar codes are many
}

struct CasoPrecio {
  const char* iva_a;
  bool con_cambio;
  const char* letra;
  const char* precio;
};
struct PrecioTest : ProductoTest, ::testing::WithParamInterface<CasoPrecio> {};

// The product is the same in each case; only the VAT rate, the rate row and the product's VAT
// letter change. Exempt gives 10 * 36 * 1.30 = 468.00, and without a rate row the exchange factor
// is 1: 10 * 1.30 * 1.16 = 15.08.
TEST_P(PrecioTest, PriceByTheFormula) {
  const CasoPrecio& c = GetParam();
  tasas(c.iva_a, c.con_cambio);
  Producto p;
  p.costo_act = Decimal(10);
  p.moneda = "USD";
  p.cambio = "BS";
  p.f_gprecio = Decimal(30);
  p.iva = c.letra;
  Evaluacion e = precio_recalculado(*db_, kPorDefecto, p, hoy_);
  ASSERT_TRUE(e.ok()) << e.error.toStdString();
  // Compared as text with two decimals, so digits beyond the cents do not count here.
  EXPECT_EQ(e.valor->machine_text(2), c.precio);
}
// 10 USD at 36 BS, 30 % margin; VAT A at 16 %, exempt, a rate of 1 % counted as 0, no rate row.
INSTANTIATE_TEST_SUITE_P(Casos, PrecioTest,
                         ::testing::Values(CasoPrecio{"16", true, "A", "542.88"}, CasoPrecio{"16", true, "", "468.00"},
                                           CasoPrecio{"1", true, "A", "468.00"},
                                           CasoPrecio{"16", false, "A", "15.08"}));

TEST_F(ProductoTest, SaveAppendsOrRewritesAndKeepsTheRest) {
  producto("P0001", "", "4");
  // The save starts from the record as read, the way an edit does; the last argument of
  // guarda_producto is the row to rewrite, and 0 appends a new one.
  Producto p = *lee_producto(*db_, 1);
  EXPECT_EQ(p.existe_act, Decimal(4));
  p.nombre = "harina pan";
  p.precio = *Decimal::parse("542.88");
  p.recalc = true;
  Guardado g = guarda_producto(*db_, p, 1);
  ASSERT_TRUE(g.ok()) << g.error.toStdString();
  EXPECT_EQ(g.fila, 1u);
  // The name was given in lower case and is stored in upper case.
  EXPECT_EQ(campo(1, "almacen", "nombre"), "HARINA PAN");
  const Producto leido = *lee_producto(*db_, 1);
  EXPECT_EQ(leido.precio, *Decimal::parse("542.88"));
  EXPECT_TRUE(leido.recalc);
  EXPECT_EQ(leido.acu_sal, Decimal(7));  // not on the screen: kept

  // The proposed code follows P0001, which is why the appended row holds P0002.
  Producto n = producto_nuevo(*db_, hoy_);
  n.nombre = "AZUCAR";
  g = guarda_producto(*db_, n, 0);
  ASSERT_TRUE(g.ok()) << g.error.toStdString();
  EXPECT_EQ(g.fila, 2u);
  EXPECT_EQ(campo(2, "almacen", "codigo"), "P0002");
  EXPECT_EQ(lee_producto(*db_, 2)->fecha_crea, hoy_);
}

TEST_F(ProductoTest, RefusedSavesStoreNothing) {
  producto("P0001", "7591");
  Producto p;
  // P0002 is free, so each variant below is refused only for the one field it changes.
  p.codigo = "P0002";
  // The product is tried as a new one (row 0). The single row from the setup must still be the
  // only one, so a refusal may not leave a half-made row behind.
  const auto refusado = [&](Producto q, const QString& mensaje) {
    Guardado g = guarda_producto(*db_, q, 0);
    EXPECT_FALSE(g.ok());
    EXPECT_TRUE(g.error.contains(mensaje)) << g.error.toStdString();
    Prestamo t(*db_, "almacen");
    EXPECT_EQ(t.filas(), 1u);
  };
  Producto vacio = p;
  vacio.codigo = " ";
  refusado(vacio, kCodigoVacio);
  Producto dup = p;
  dup.codigo = "P0001";
  refusado(dup, kValorExiste);
  Producto alt = p;
  alt.alterno = "7591";
  refusado(alt, kValorExiste);
  Producto ancho = p;
  ancho.f_gprecio = Decimal(1000000);  // "1000000.0000" does not fit N10,4
  refusado(ancho, "Factor de Ganancia");
}

TEST_F(ProductoTest, StockCountSetsTheStockAndRecordsTheMovement) {
  producto("P0001", "", "15");
  ASSERT_EQ(carga_inventario(*db_, 1, Decimal(12), hoy_), std::nullopt);
  EXPECT_EQ(lee_producto(*db_, 1)->existe_act, Decimal(12));
  Prestamo m(*db_, "movi");
  ASSERT_EQ(m.filas(), 1u);
  ASSERT_TRUE(m.en_fila(1));
  EXPECT_EQ(m.texto("numero"), "IN20240305");
  EXPECT_EQ(m.texto("codigo"), "P0001");
  EXPECT_EQ(m.texto("nombre"), "HARINA");
  EXPECT_EQ(m.fecha("fecha"), hoy_);
  // The movement holds the figure counted, 12, not the difference of -3 from the former 15.
  EXPECT_EQ(m.numero("cantidad"), Decimal(12));
  EXPECT_EQ(m.texto("origen"), "I");
  EXPECT_EQ(m.texto("tipo"), "A");
}

TEST_F(ProductoTest, StockCountTakesNegativesAndRefusesWhatDoesNotFit) {
  producto("P0001", "", "15");
  EXPECT_EQ(carga_inventario(*db_, 1, Decimal(-3), hoy_), std::nullopt);
  EXPECT_EQ(lee_producto(*db_, 1)->existe_act, Decimal(-3));
  // With three decimals this is 123456789.000, 13 characters for a field of 12. The movement does
  // not fit, so the stock must not change either.
  EXPECT_NE(carga_inventario(*db_, 1, *Decimal::parse("123456789"), hoy_), std::nullopt);  // movi N12,3
  EXPECT_NE(carga_inventario(*db_, 9, Decimal(1), hoy_), std::nullopt);                    // no such row
  EXPECT_EQ(lee_producto(*db_, 1)->existe_act, Decimal(-3));
  Prestamo m(*db_, "movi");
  // The one movement is that of the accepted count of -3; the two refusals added none.
  EXPECT_EQ(m.filas(), 1u);
}

// The program killed at each point of a count (after its mark, at each write, after the flush),
// then started again: the movement and the counted stock are both stored, once. A count made
// before any start repair finishes the stopped one first.
TEST_F(ProductoTest, StockCountKilledAtAnyPointIsFinishedWhole) {
  producto("P0001", "", "15");
  // The first function runs the count and calls punto at each step reported to it; the second
  // checks the tables for each cut. Its own result is discarded because only what is left on disk
  // matters.
  const int fin = corta_en_cada_punto(
      [&](Datos& db, const std::function<void()>& punto) {
        (void)carga_inventario(db, 1, Decimal(12), hoy_, [&](PasoRehacer, size_t) { punto(); });
      },
      [&](int corte) {
        Decimal contado(12);
        uint32_t movimientos = 1;
        // Here a new count of 20 runs with no repair before it. It must finish the stopped count
        // of 12 and then store its own, hence two movements and a stock of 20.
        if (corte == 2) {  // stopped between the movement and the stock
          ASSERT_EQ(carga_inventario(*db_, 1, Decimal(20), hoy_), std::nullopt);
          contado = Decimal(20);
          movimientos = 2;
        } else {
          ASSERT_EQ(repara_inventario(*db_), std::nullopt) << "kill " << corte;
        }
        // A finished count removes its mark; one left behind would be carried out again at the
        // next start.
        EXPECT_FALSE(std::filesystem::exists(zudat() / "inventario.rehacer")) << "kill " << corte;
        EXPECT_EQ(lee_producto(*db_, 1)->existe_act, contado) << "kill " << corte;
        Prestamo m(*db_, "movi");
        ASSERT_EQ(m.filas(), movimientos) << "kill " << corte;
        // The newest movement is the last row, so the number of movements is also its row number.
        ASSERT_TRUE(m.en_fila(movimientos));
        EXPECT_EQ(m.numero("cantidad"), contado);
        EXPECT_EQ(m.texto("numero"), "IN20240305");
      });
  // Guards the test itself: with too few cuts the checks above could pass without having reached
  // each kind of step.
  EXPECT_GT(fin, 4) << "the kills did land at the mark, both writes and the flush";
}

TEST_F(ProductoTest, ListsByNameFiltersAndDeletes) {
  // Added out of name order, so the sorted list differs from the row order: P2 is row 1, P1 row 2
  // and P3 row 3.
  pon_fila(*db_, "almacen", {{"codigo", "P2"}, {"nombre", "PASTA LARGA"}, {"precio", "3"}});
  pon_fila(*db_, "almacen", {{"codigo", "P1"}, {"nombre", "ARROZ"}});
  pon_fila(*db_, "almacen", {{"codigo", "P3"}, {"nombre", "HARINA DE MAIZ"}});
  db_->cerrar_todo();
  const auto codigos = [&](QStringView f) {
    std::vector<std::string> c;
    for (const FilaAlmacen& a : productos_por_nombre(*db_, f)) c.push_back(a.codigo.toStdString());
    return c;
  };
  EXPECT_EQ(codigos(u""), (std::vector<std::string>{"P1", "P3", "P2"}));
  // Only HARINA DE MAIZ contains RI. Untrimmed, the blanks around it would match nothing.
  EXPECT_EQ(codigos(u" RI "), (std::vector<std::string>{"P3"}));  // inside the name, trimmed
  EXPECT_EQ(codigos(u"ARG"), (std::vector<std::string>{"P2"}));
  EXPECT_TRUE(codigos(u"arroz").empty());                          // the box types upper case
  EXPECT_EQ(productos_por_nombre(*db_, u"PASTA").front().precio, Decimal(3));
  // Row 2 is ARROZ by order of adding, although it comes first in the list by name.
  ASSERT_EQ(borra_producto(*db_, 2), std::nullopt);
  EXPECT_EQ(codigos(u""), (std::vector<std::string>{"P3", "P2"}));
  // The second try fails, so deleting has not moved HARINA DE MAIZ up into row 2; row numbers held
  // elsewhere stay valid.
  EXPECT_NE(borra_producto(*db_, 2), std::nullopt);  // already gone
}

}  // namespace
}  // namespace qv::test
