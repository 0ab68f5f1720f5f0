// The rate grids' rules without their screens: what a typed cell becomes, and its write.
#include <gtest/gtest.h>

#include "case_name.h"
#include "frame/tablas.h"
#include "frame_testing.h"
#include "tax/rejilla.h"

namespace qv::test {
namespace {

using T = ColumnaTasa::Tipo;
// The mask leaves two digits before the point, which is why 100 is refused below. The closing 2 is
// the number of decimals in the stored text, so 16,5 becomes 16.50.
const ColumnaTasa kIva{"iva_a", "IVA 1", T::Numero, u"99.99", 2};
const ColumnaTasa kFactor{"factor", "Multiplicar por", T::Numero, u"999,999,999.9999", 4};
const ColumnaTasa kFecha{"fecha", "Fecha", T::Fecha};
const ColumnaTasa kMoneda{"moneda", "Moneda Origen", T::Codigo};

struct CeldaCase {
  const char* name;
  const ColumnaTasa* columna;
  const char* texto;
  std::optional<const char*> valor;  // the stored text, or refused
};
struct CeldaTest : ::testing::TestWithParam<CeldaCase> {};

TEST_P(CeldaTest, TypedTextBecomesTheFieldsValueOrIsRefused) {
  const CeldaCase& c = GetParam();
  const std::optional<dbf::Value> v = valor_celda(*c.columna, QString::fromUtf8(c.texto), Marcas{});
  // The assert ends the case when only one side has a value, so c.valor is dereferenced below only
  // when it holds a text.
  ASSERT_EQ(v.has_value(), c.valor.has_value());
  if (v) { EXPECT_EQ(v->text, *c.valor); }
}

// Typed numbers use the comma for decimals and the point for grouping: 1.234,5 is stored as
// 1234.5000. Dates are typed day first and stored as YYYYMMDD.
INSTANTIATE_TEST_SUITE_P(Cases, CeldaTest, ::testing::Values(
    CeldaCase{"rate_with_display_comma", &kIva, "16,5", "16.50"},
    CeldaCase{"blank_rate_is_zero", &kIva, "", "0.00"},
    CeldaCase{"rate_past_its_mask", &kIva, "100", std::nullopt},
    CeldaCase{"negative_rate", &kIva, "-1", std::nullopt},
    CeldaCase{"factor_with_grouping", &kFactor, "1.234,5", "1234.5000"},
    CeldaCase{"date", &kFecha, "05.03.2024", "20240305"},
    CeldaCase{"two_digit_year", &kFecha, "05.03.24", "20240305"},
    CeldaCase{"no_date", &kFecha, "31.02.2024", std::nullopt},
    CeldaCase{"code_upper_trimmed_cut", &kMoneda, " usdx ", "USD"}),
  CaseName());

struct RejillaTest : DatosTest {};

TEST_F(RejillaTest, ACellIsWrittenIntoItsRowOrLeftAsItWas) {
  pon_fila(*db_, "xivas", {{"iva_a", "12.00"}});
  pon_fila(*db_, "xivas", {{"iva_a", "8.00"}});
  dbf::Table& t = tabla("xivas");
  // Row 2 is the target, so a write that ignored the row number would show up in row 1 at the end.
  EXPECT_EQ(escribe_celda(t, "xivas", 2, kIva, "16", Marcas{}).estado, Celda::Estado::Escrita);
  const Celda mala = escribe_celda(t, "xivas", 1, kIva, "abc", Marcas{});
  EXPECT_EQ(mala.estado, Celda::Estado::Invalida);
  EXPECT_EQ(mala.mensaje, QStringLiteral("Valor no válido en IVA 1: abc"));
  // The text "1" fits the mask, so this attempt passes validation and fails only because the table
  // has no such field: Fallo, not Invalida.
  const ColumnaTasa sin_campo{"no_hay", "X", T::Numero, u"99.99", 2};
  const Celda falla = escribe_celda(t, "xivas", 1, sin_campo, "1", Marcas{});
  EXPECT_EQ(falla.estado, Celda::Estado::Fallo);
  EXPECT_TRUE(falla.mensaje.contains(QStringLiteral("xivas"))) << falla.mensaje.toStdString();
  // Row 1 must still hold 12 after two failed attempts on it, while row 2 went from 8 to 16.
  Fila f(t, "xivas");
  ASSERT_TRUE(f.en_fila(1));
  EXPECT_EQ(f.numero("iva_a"), Decimal(12));
  ASSERT_TRUE(f.en_fila(2));
  EXPECT_EQ(f.numero("iva_a"), Decimal(16));
}

}  // namespace
}  // namespace qv::test
