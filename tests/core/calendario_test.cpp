#include <gtest/gtest.h>

#include <vector>

#include "case_name.h"
#include "frame/calendario.h"

namespace qv::test {
namespace {

std::vector<int> semanas(const MesCalendario& m) { return {m.semanas.begin(), m.semanas.end()}; }

// Index of the first filled cell, the last filled cell, and how many are filled.
struct Ocupacion {
  int primera = -1, ultima = -1, llenas = 0;
};
Ocupacion ocupacion(const MesCalendario& m) {
  Ocupacion o;
  for (int i = 0; i < 42; ++i) {
    if (!m.celdas[i].isValid()) continue;
    if (o.primera < 0) o.primera = i;
    o.ultima = i;
    ++o.llenas;
  }
  return o;
}

struct MesCase {
  const char* name;
  int anio, mes;
  int primera, dias;
  std::vector<int> semanas;
};

class MesTest : public ::testing::TestWithParam<MesCase> {};

TEST_P(MesTest, FillsItsOwnDaysInOrderAndNumbersEveryRow) {
  const MesCase& c = GetParam();
  const MesCalendario m = llena_mes(c.anio, c.mes);
  const Ocupacion o = ocupacion(m);
  EXPECT_EQ(o.primera, c.primera);
  EXPECT_EQ(o.llenas, c.dias);
  EXPECT_EQ(o.ultima, c.primera + c.dias - 1) << "days follow each other without gaps";
  for (int i = o.primera; i <= o.ultima; ++i) {
    EXPECT_EQ(m.celdas[i], QDate(c.anio, c.mes, i - o.primera + 1)) << "cell " << i;
    EXPECT_EQ(m.celdas[i].dayOfWeek(), i % 7 + 1) << "Monday is the first column";
  }
  EXPECT_EQ(semanas(m), c.semanas);
}

INSTANTIATE_TEST_SUITE_P(
    Meses, MesTest,
    ::testing::Values(
        // Begins on a Friday: its first row belongs to the last ISO week of 2020.
        MesCase{"enero_2021", 2021, 1, 4, 31, {53, 1, 2, 3, 4, 5}},
        // Begins on a Monday: day 1 in the first cell; the sixth row is empty and counts on.
        MesCase{"marzo_2021_lunes", 2021, 3, 0, 31, {9, 10, 11, 12, 13, 14}},
        // Begins on a Sunday: day 1 in the seventh cell, day 31 in the sixth row.
        MesCase{"agosto_2021_domingo", 2021, 8, 6, 31, {30, 31, 32, 33, 34, 35}},
        MesCase{"febrero_2024_bisiesto", 2024, 2, 3, 29, {5, 6, 7, 8, 9, 10}},
        MesCase{"febrero_2023", 2023, 2, 2, 28, {5, 6, 7, 8, 9, 10}},
        // Four full rows: the fifth and sixth rows count on from the fourth.
        MesCase{"febrero_2021_cuatro_filas", 2021, 2, 0, 28, {5, 6, 7, 8, 9, 10}},
        // 29 December 2025 is in ISO week 1 of 2026; the empty row after it counts on to 2.
        MesCase{"diciembre_2025", 2025, 12, 0, 31, {49, 50, 51, 52, 1, 2}},
        // Begins on a Sunday: rows are numbered by Sundays, the empty sixth counts on to 53.
        MesCase{"diciembre_2024_domingo", 2024, 12, 6, 31, {48, 49, 50, 51, 52, 53}},
        MesCase{"enero_2022", 2022, 1, 5, 31, {52, 1, 2, 3, 4, 5}}),
    CaseName{});

TEST(MesTest, SundayStartOfALongMonthReachesTheSixthRow) {
  const Ocupacion o = ocupacion(llena_mes(2021, 8));
  EXPECT_GE(o.ultima / 7, 5);
}

TEST(MesTest, MonthOutOfRangeGivesAnEmptyGrid) {
  for (int mes : {0, 13}) {
    const MesCalendario m = llena_mes(2021, mes);
    EXPECT_EQ(ocupacion(m).llenas, 0) << mes;
    EXPECT_EQ(nombre_mes(mes), "") << mes;
  }
}

TEST(NavegacionTest, MonthsWrapAcrossYears) {
  EXPECT_EQ(mes_anterior({2022, 1}), (AnioMes{2021, 12}));
  EXPECT_EQ(mes_siguiente({2021, 12}), (AnioMes{2022, 1}));
  EXPECT_EQ(mes_anterior({2022, 7}), (AnioMes{2022, 6}));
  EXPECT_EQ(mes_siguiente({2022, 7}), (AnioMes{2022, 8}));
}

TEST(NavegacionTest, SpanishNamesAndHeadings) {
  EXPECT_EQ(nombre_mes(1), "Enero");
  EXPECT_EQ(nombre_mes(9), "Septiembre");
  EXPECT_EQ(nombre_mes(12), "Diciembre");
  EXPECT_EQ(dias_semana()[0], "Lun");
  EXPECT_EQ(dias_semana()[2], "Mie");
  EXPECT_EQ(dias_semana()[6], "Dom");
}

}  // namespace
}  // namespace qv::test
