/*
 * Checks the date range that each preset of the report screen gives for a fixed day, and the texts
 * of two choice lists. Each range case passes its own hoy to rango_de, so results do not depend on
 * the clock. The cases favour month and year ends and leap years, where date arithmetic goes wrong
 * most easily.
 */
#include <gtest/gtest.h>

#include <vector>

#include "case_name.h"
#include "reports/consultas.h"

namespace qv::test {
namespace {

using reports::Preset;
using reports::Rango;

struct PresetCase {
  const char* name;
  Preset preset;
  QDate hoy;
  Rango esperado;
};

class PresetTest : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetTest, SetsBothBoxes) {
  const PresetCase& c = GetParam();
  EXPECT_EQ(reports::rango_de(c.preset, c.hoy), c.esperado);
}

// Both ends belong to the range. Ultimos7 goes back seven days and includes today: 3 March 2024
// less 7 is 25 February, eight days in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetTest,
    ::testing::Values(
        PresetCase{"hoy", Preset::Hoy, QDate(2024, 3, 1), {QDate(2024, 3, 1), QDate(2024, 3, 1)}},
        PresetCase{"ayer_across_new_year", Preset::Ayer, QDate(2025, 1, 1), {QDate(2024, 12, 31), QDate(2024, 12, 31)}},
        PresetCase{"ultimos_7_is_eight_days", Preset::Ultimos7, QDate(2024, 3, 3), {QDate(2024, 2, 25), QDate(2024, 3, 3)}},
        PresetCase{"ultimos_15", Preset::Ultimos15, QDate(2024, 3, 10), {QDate(2024, 2, 24), QDate(2024, 3, 10)}},
        PresetCase{"mes_actual", Preset::MesActual, QDate(2024, 3, 17), {QDate(2024, 3, 1), QDate(2024, 3, 17)}},
        PresetCase{"mes_anterior_leap_march_1", Preset::MesAnterior, QDate(2024, 3, 1), {QDate(2024, 2, 1), QDate(2024, 2, 29)}},
        PresetCase{"mes_anterior_plain_year", Preset::MesAnterior, QDate(2023, 3, 31), {QDate(2023, 2, 1), QDate(2023, 2, 28)}},
        PresetCase{"mes_anterior_in_january", Preset::MesAnterior, QDate(2024, 1, 15), {QDate(2023, 12, 1), QDate(2023, 12, 31)}},
        PresetCase{"todo_leaves_both_open", Preset::Todo, QDate(2024, 3, 1), {QDate(), QDate()}}),
    CaseName{});

// The lists are read by position, so reordering the enum or the names alone would pair a choice
// with the wrong range.
TEST(PresetNames, FollowTheListOrder) {
  EXPECT_EQ(reports::nombres_preset()[int(Preset::Hoy)], "Hoy");
  EXPECT_EQ(reports::nombres_preset()[int(Preset::MesAnterior)], "Mes Anterior");
  EXPECT_EQ(reports::nombres_preset()[int(Preset::Todo)], "Todo");
  EXPECT_EQ(reports::formas_pago_reporte()[5], QString::fromUtf8("5. Crédito"));
}

}  // namespace
}  // namespace qv::test
