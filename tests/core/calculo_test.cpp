// The calculators' working: values as keys are pressed, "=", the keypad's value, memories and
// the history table.
#include <gtest/gtest.h>

#include "frame_testing.h"
#include "stock/calculo.h"

namespace qv::test {
namespace {

// Feeds the keys one by one, as the keypad does. A key may hold more than one character, such as
// "00".
Calculo teclea(std::initializer_list<const char*> teclas) {
  Calculo c;
  for (const char* t : teclas) c.tecla(QString::fromLatin1(t));
  return c;
}

TEST(CalculoTest, ValueAsTheKeysArePressed) {
  struct Caso {
    std::initializer_list<const char*> teclas;
    const char* valor;
  } casos[] = {
      {{"1", "2", ".", "5", "*", "3"}, "37.50"},
      {{}, "0.00"},
      {{"1", "5", "00", "+", "1"}, "1501.00"},  // "00" appends two zeros
      {{"8", "+", "*"}, "8.00"},                // two operators: the last valid value stays
      {{"9", "/", "0"}, "9.00"},                // division by zero never evaluated
      {{"7", "x", "a"}, "7.00"},                // other keys ignored
  };
  for (const Caso& c : casos) {
    Calculo k = teclea(c.teclas);
    // The value is compared with two decimals, so 12.5 * 3 reads "37.50". The expression is
    // printed on failure because the cases have no names.
    EXPECT_EQ(k.valor().machine_text(2), c.valor) << k.expresion().toStdString();
  }
  Calculo k = teclea({"1", "5", "00"});
  EXPECT_EQ(k.expresion(), "1500");
  // Deleting takes off one character, not one key press: "00" was a single key, yet 1500 becomes
  // 150.
  k.borra_ultimo();
  EXPECT_EQ(k.valor(), Decimal(150));
  k.limpia();
  EXPECT_TRUE(k.expresion().isEmpty());
  EXPECT_EQ(k.valor(), Decimal());
}

TEST(CalculoTest, EqualsReplacesTheExpressionAndAnswersItForTheHistory) {
  Calculo k = teclea({"1", "0", "/", "4"});
  // igual answers the expression as it was typed, which is what the history keeps, while the
  // calculator goes on with the result as its new expression, written with two decimals.
  EXPECT_EQ(k.igual(), "10/4");
  EXPECT_EQ(k.expresion(), "2.50");
  EXPECT_EQ(k.valor(), *Decimal::parse("2.5"));
  Calculo mala = teclea({"1", "+", "-"});
  // An expression that cannot be evaluated answers empty text and stays as typed, so the user can
  // correct it and nothing goes to the history.
  EXPECT_EQ(mala.igual(), "");
  EXPECT_EQ(mala.expresion(), "1+-");
  EXPECT_EQ(Calculo().igual(), "");
}

TEST(CalculoTest, MemoriesAddAndRecall) {
  Calculo k = teclea({"1", "00"});
  EXPECT_FALSE(k.memoria_activa());
  k.m_mas();
  k.limpia();
  k.pon_expresion("30");
  k.m_menos();
  EXPECT_TRUE(k.memoria_activa());
  // The memory holds 100 - 30 = 70. The expression is still "30" at this point, so a value of 70
  // shows that recall replaces it instead of adding digits to it.
  k.mr();
  EXPECT_EQ(k.valor().machine_text(2), "70.00");
  k.mc();
  EXPECT_FALSE(k.memoria_activa());
}

struct HistorialTest : DatosTest {};

TEST_F(HistorialTest, KeepsListsAndDeletes) {
  EXPECT_TRUE(historial(*db_).isEmpty());  // created empty
  ASSERT_EQ(agrega_historial(*db_, "10/4"), std::nullopt);
  // The entry is longer than the table keeps: 250 characters go in and the first 200 remain,
  // without an error.
  ASSERT_EQ(agrega_historial(*db_, QString(250, u'1')), std::nullopt);
  const QStringList h = historial(*db_);
  ASSERT_EQ(h.size(), 2);
  EXPECT_EQ(h[0], "10/4");
  EXPECT_EQ(h[1].size(), 200);
  ASSERT_EQ(borra_historial(*db_), std::nullopt);
  EXPECT_TRUE(historial(*db_).isEmpty());
  // The history functions close the table they open, so none is left open after them.
  EXPECT_TRUE(db_->abiertas().empty());
}

}  // namespace
}  // namespace qv::test
