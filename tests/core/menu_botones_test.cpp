// Quick-button menus: titles and captions per letter, stepping between menus, and the editor's
// storing of names and buttons (one row per key, an empty code removes the button).
#include <gtest/gtest.h>

#include "case_name.h"
#include "frame_testing.h"
#include "pos/menu_botones.h"

namespace qv::test {
namespace {

using dbf::Value;
using namespace qv::pos;

// Every test starts with two products on file, P1 and P2, and with no table open. Closing
// everything at the end of SetUp makes the menu functions open what they need themselves instead
// of leaning on a table left open here.
struct MenuTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("almacen"));
    dbf::Table& t = tabla("almacen");
    ASSERT_TRUE(t.append_blank().is_ok());
    ASSERT_TRUE(t.replace("codigo", Value::of_text("P1")).is_ok());
    ASSERT_TRUE(t.replace("nombre", Value::of_text("ARROZ BLANCO")).is_ok());
    ASSERT_TRUE(t.append_blank().is_ok());
    ASSERT_TRUE(t.replace("codigo", Value::of_text("P2")).is_ok());
    ASSERT_TRUE(t.replace("nombre", Value::of_text("CAFE")).is_ok());
    db_->cerrar_todo();
  }
  // Uses EXPECT because ASSERT can't stand in a function that returns a value. A removed button is
  // no longer counted: after one is stored and removed, the count expected is 0.
  size_t filas_vivas(const char* tabla_nombre) {
    EXPECT_TRUE(db_->abrir(tabla_nombre));
    return tabla(tabla_nombre).count();
  }
};

// Letter and button together are the key, so the second call rewrites the row of A/1, both code
// and name, instead of adding another.
TEST_F(MenuTest, ButtonStoredTwiceKeepsOneRowWithTheSecondCode) {
  ASSERT_TRUE(actualiza_boton(*db_, "A", "1", "P1", descripcion_producto(*db_, "P1")));
  ASSERT_TRUE(actualiza_boton(*db_, "A", "1", "P2", descripcion_producto(*db_, "P2")));
  auto b = botones_del_menu(*db_, "A");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].codigo, "P2");
  EXPECT_EQ(b[0].nombre, "CAFE");
  EXPECT_EQ(filas_vivas("botones"), 1u);
  EXPECT_EQ(nombres_botones(*db_, "A")[0], "CAFE");
}

TEST_F(MenuTest, EmptyCodeRemovesTheButtonAndAddsNoRow) {
  ASSERT_TRUE(actualiza_boton(*db_, "A", "0", "P1", "ARROZ BLANCO"));
  // Captions run in the order 1 to 9 and then 0, so button "0" sits at index 9 and button "1" at
  // index 0.
  EXPECT_EQ(nombres_botones(*db_, "A")[9], "ARROZ BLANCO");
  // A code of blanks alone counts as empty, and the name passed with it is ignored.
  ASSERT_TRUE(actualiza_boton(*db_, "A", "0", "  ", "ARROZ BLANCO"));
  EXPECT_TRUE(botones_del_menu(*db_, "A").empty());
  ASSERT_TRUE(actualiza_boton(*db_, "B", "3", "", ""));  // a button that never existed
  EXPECT_EQ(filas_vivas("botones"), 0u);
}

// Storing doesn't refuse a code that has no product. The lookup hands back kSinDescripcion, and
// that text becomes the button's name.
TEST_F(MenuTest, UnknownCodeIsStoredWithoutDescription) {
  EXPECT_EQ(descripcion_producto(*db_, "P1"), "ARROZ BLANCO");
  EXPECT_EQ(descripcion_producto(*db_, "NADA"), kSinDescripcion);
  EXPECT_EQ(descripcion_producto(*db_, ""), kSinDescripcion);
  ASSERT_TRUE(actualiza_boton(*db_, "C", "5", "NADA", descripcion_producto(*db_, "NADA")));
  EXPECT_EQ(botones_del_menu(*db_, "C")[0].nombre, kSinDescripcion);
}

TEST_F(MenuTest, NameForALetterWithoutButtons) {
  // The two lookups fall back differently for a letter without a name: the bare name gives
  // kSinNombre, the title kSinMenu. Once named, the title is put together as letter, dash and
  // name.
  EXPECT_EQ(nombre_menu(*db_, "Q"), kSinNombre);
  EXPECT_EQ(titulo_menu(*db_, "Q"), kSinMenu);
  ASSERT_TRUE(guarda_nombre_menu(*db_, "Q", "BEBIDAS"));
  ASSERT_TRUE(guarda_nombre_menu(*db_, "Q", "REFRESCOS"));
  EXPECT_EQ(nombre_menu(*db_, "Q"), "REFRESCOS");
  EXPECT_EQ(titulo_menu(*db_, "Q"), "Q - REFRESCOS");
  EXPECT_EQ(filas_vivas("mimenu"), 1u);
  EXPECT_FALSE(guarda_nombre_menu(*db_, "", "X"));
}

// Stored as 3 and then 1, the buttons still come back as 1, 3, and the one of letter B stays out.
// A position without a button holds an empty text, so n[1] (button 2) is "".
TEST_F(MenuTest, ButtonsListedInDigitOrderForTheirLetterOnly) {
  ASSERT_TRUE(actualiza_boton(*db_, "A", "3", "P1", "X3"));
  ASSERT_TRUE(actualiza_boton(*db_, "B", "1", "P1", "B1"));
  ASSERT_TRUE(actualiza_boton(*db_, "A", "1", "P2", "X1"));
  auto b = botones_del_menu(*db_, "A");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].boton, "1");
  EXPECT_EQ(b[1].boton, "3");
  auto n = nombres_botones(*db_, "A");
  EXPECT_EQ(n[0], "X1");
  EXPECT_EQ(n[1], "");
  EXPECT_EQ(n[2], "X3");
}

struct VecinoCase { const char* name; const char* desde; int paso; const char* hacia; };
// MenuTest isn't parameterised, so WithParamInterface is mixed in to keep its SetUp.
struct VecinoTest : MenuTest, ::testing::WithParamInterface<VecinoCase> {};

TEST_P(VecinoTest, StepsInLetterOrderAndWraps) {
  // Saved out of order on purpose: a step that followed the rows instead of the letters would go
  // from M to C, not to T.
  for (const char* l : {"M", "C", "T"}) ASSERT_TRUE(guarda_nombre_menu(*db_, l, l));
  EXPECT_EQ(menu_vecino(*db_, GetParam().desde, GetParam().paso), GetParam().hacia);
}

// The menus are C, M and T. D has none and lies between C and M, so a step forward gives M and a
// step back gives C.
INSTANTIATE_TEST_SUITE_P(Cases, VecinoTest, ::testing::Values(
    VecinoCase{"next", "C", 1, "M"},
    VecinoCase{"previous", "M", -1, "C"},
    VecinoCase{"last_wraps_to_first", "T", 1, "C"},
    VecinoCase{"first_wraps_to_last", "C", -1, "T"},
    VecinoCase{"next_from_letter_without_menu", "D", 1, "M"},
    VecinoCase{"previous_from_letter_without_menu", "D", -1, "C"}),
  CaseName());

TEST_F(MenuTest, NoMenusStepToAAndChooserListsInLetterOrder) {
  // Without a single menu the answer is "A", whatever letter the step starts from.
  EXPECT_EQ(menu_vecino(*db_, "K", 1), "A");
  EXPECT_TRUE(lista_menus(*db_).empty());
  ASSERT_TRUE(guarda_nombre_menu(*db_, "Z", "ULTIMO"));
  ASSERT_TRUE(guarda_nombre_menu(*db_, "B", "SEGUNDO"));
  EXPECT_EQ(lista_menus(*db_), (std::vector<QString>{"B - SEGUNDO", "Z - ULTIMO"}));
}

// A key that isn't a letter gives an empty result, which EXPECT_FALSE checks. Position 10 maps to
// digit "0", in line with index 9 of the captions.
TEST(LetraDeTecla, LettersInEitherCaseOnly) {
  EXPECT_EQ(letra_de_tecla(u'd'), "D");
  EXPECT_EQ(letra_de_tecla(u'Z'), "Z");
  EXPECT_FALSE(letra_de_tecla(u'5'));
  EXPECT_FALSE(letra_de_tecla(u'+'));
  EXPECT_EQ(digito_boton(10), "0");
  EXPECT_EQ(digito_boton(1), "1");
}

}  // namespace
}  // namespace qv::test
