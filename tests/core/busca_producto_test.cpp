// The product lookup: narrowing by description, the code box, selecting by main code only and
// the memory of the last search across openings.
#include <gtest/gtest.h>

#include "case_name.h"
#include "frame_testing.h"
#include "pos/busca_producto.h"

namespace qv::test {
namespace {

using dbf::Value;
using namespace qv::pos;

// Fills the product table with three live rows and one deleted one, then closes it, so each lookup
// starts with no table open.
struct BuscaTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("almacen"));
    producto("P3", "ALT3", "ARROZ BLANCO");
    producto("P1", "", "OZONO LIMPIADOR");
    producto("P2", "", "CAFE");
    producto("P9", "", "ARROZ INTEGRAL");
    // The removal falls on the row added last, P9, so a product added after it here would be the
    // one deleted instead.
    ASSERT_TRUE(tabla("almacen").remove().is_ok());  // deleted rows never show
    db_->cerrar_todo();
  }
  void producto(const char* codigo, const char* alterno, const char* nombre) {
    pon_fila(*db_, "almacen", {{"codigo", codigo}, {"alterno", alterno}, {"nombre", nombre}, {"precio", "12.50"}});
  }
};

// The expected codes are compared in order, so a case checks the sorting as well as the matches.
struct ListaCase { const char* name; const char* texto; bool desde_inicio; std::vector<QString> codigos; };
struct ListaTest : BuscaTest, ::testing::WithParamInterface<ListaCase> {};

TEST_P(ListaTest, NarrowsAndSortsByName) {
  std::vector<QString> codigos;
  for (const Producto& p : busca_productos(*db_, GetParam().texto, GetParam().desde_inicio)) codigos.push_back(p.codigo);
  EXPECT_EQ(codigos, GetParam().codigos);
}

// Blanks alone count as no text and list ARROZ BLANCO, CAFE, OZONO LIMPIADOR by name. Lower-case
// "oz" matches inside ARROZ and at the head of OZONO; with the start required, only OZONO is left.
INSTANTIATE_TEST_SUITE_P(Cases, ListaTest, ::testing::Values(
    ListaCase{"empty_text_lists_all_live", "  ", false, {"P3", "P2", "P1"}},
    ListaCase{"anywhere_finds_inside_a_word", "oz", false, {"P3", "P1"}},
    ListaCase{"from_the_start_only_at_the_beginning", "OZ", true, {"P1"}},
    ListaCase{"nothing_matches", "LECHE", false, {}}),
  CaseName());

// The search box types upper case; a name imported in another case is found all the same.
TEST_F(BuscaTest, NamesInAnyCaseAreFound) {
  producto("P5", "", "Arroz Parboil");
  db_->cerrar_todo();
  // Both modes must agree because the two live names begin with the word. P9 also begins with it
  // but stays out, being deleted.
  for (bool desde_inicio : {false, true}) {
    std::vector<QString> codigos;
    for (const Producto& p : busca_productos(*db_, "ARROZ", desde_inicio)) codigos.push_back(p.codigo);
    EXPECT_EQ(codigos, (std::vector<QString>{"P3", "P5"})) << desde_inicio;
  }
}

TEST_F(BuscaTest, CodeBoxFindsMainThenAlternativeButSelectionTakesMainOnly) {
  ASSERT_TRUE(consulta_codigo(*db_, "ALT3"));
  EXPECT_EQ(consulta_codigo(*db_, "ALT3")->nombre, "ARROZ BLANCO");
  // The row was stored as "12.50", so the prices must compare by value, not by their written
  // digits.
  EXPECT_EQ(consulta_codigo(*db_, "P2")->precio, *Decimal::parse(std::string_view("12.5")));
  EXPECT_FALSE(consulta_codigo(*db_, "NADA"));

  Seleccion s = selecciona_producto(*db_, "P3");
  EXPECT_EQ(s.codigo, "P3");
  EXPECT_FALSE(s.aviso);
  // ALT3 was found by the code box above, yet selecting it gives an empty code and a notice. A
  // blank code gets a different notice.
  s = selecciona_producto(*db_, "ALT3");
  EXPECT_EQ(s.codigo, "");
  EXPECT_EQ(s.aviso, "Codigo no encontrado...");
  s = selecciona_producto(*db_, " ");
  EXPECT_EQ(s.codigo, "");
  EXPECT_EQ(s.aviso, kCodigoEnBlanco);
}

TEST_F(BuscaTest, MemoryOutlivesTheLookup) {
  EXPECT_FALSE(lee_memoria(dir_, "pdv1_buscar"));
  // The line break must not survive the round trip, or "X=1" could pass for a setting of its own;
  // the text comes back joined as ARROZX=1.
  ASSERT_TRUE(guarda_memoria(dir_, "pdv1_buscar", {"ARROZ\nX=1", true}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "mem_pdv1_buscar"));
  auto m = lee_memoria(dir_, "pdv1_buscar");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->wwbuscar, "ARROZX=1");
  EXPECT_TRUE(m->wwinicio);
  // A second save replaces the first, switching the flag back off, and the accented letter comes
  // back intact.
  ASSERT_TRUE(guarda_memoria(dir_, "pdv1_buscar", {"CAFÉ", false}));
  m = lee_memoria(dir_, "pdv1_buscar");
  EXPECT_EQ(m->wwbuscar, "CAFÉ");
  EXPECT_FALSE(m->wwinicio);
}

TEST_F(BuscaTest, DamagedMemoryGivesDefaults) {
  // The length of 22 stops just before the final newline, so the last line is unterminated. An
  // existing file still gives a result, unlike a missing one, and "yes" does not count as true.
  write_file(dir_ / "mem_pdv1_buscar", std::string("\x01\x02garbage\nwwinicio=yes\n", 22));
  auto m = lee_memoria(dir_, "pdv1_buscar");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->wwbuscar, "");
  EXPECT_FALSE(m->wwinicio);
}

TEST_F(BuscaTest, UnwritableFolderReportsFailure) {
  EXPECT_FALSE(guarda_memoria(dir_ / "no_such_dir", "pdv1_buscar", {"X", false}));
}

}  // namespace
}  // namespace qv::test
