/*
 * Checks when a backup counts as due and when a reminder is given. The tests write the stamp files
 * respaldo.ult and aviso.rsp into a temporary directory and pass today's date in. checa_respaldo
 * goes by the first file alone; recordar_respaldo says yes if a backup is due and the second file
 * doesn't carry today's date.
 */
#include "frame/recordatorio.h"

#include <filesystem>

#include "frame_testing.h"

namespace qv::test {
namespace {

struct RespaldoCase {
  const char* name;
  const char* ultimo;  // nullptr: no respaldo.ult
  QDate hoy;
  bool vence;
};

class ChecaRespaldoTest : public ::testing::TestWithParam<RespaldoCase> {
 protected:
  void SetUp() override { dir_ = make_temp_dir("qvresp"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_P(ChecaRespaldoTest, DueByTheDifferenceOfTheNumbers) {
  const auto& c = GetParam();
  if (c.ultimo) write_file(dir_ / "respaldo.ult", c.ultimo);
  EXPECT_EQ(checa_respaldo(dir_, c.hoy), c.vence);
}

// Dates are subtracted as plain yyyymmdd numbers, and a backup is due above 8. 20260109 - 20260101
// = 8 is not due, 20260110 gives 9 and is. Over a month end the number jumps: 20260201 - 20260131
// = 70, due after one day. A future stamp gives a negative number, and an unreadable one counts as
// no backup.
INSTANTIATE_TEST_SUITE_P(
    Respaldo, ChecaRespaldoTest,
    ::testing::Values(RespaldoCase{"NoFile", nullptr, QDate(2026, 12, 21), true},
                      RespaldoCase{"SameDay", "20261221", QDate(2026, 12, 21), false},
                      RespaldoCase{"EightDays", "20260101", QDate(2026, 1, 9), false},
                      RespaldoCase{"NineDays", "20260101", QDate(2026, 1, 10), true},
                      RespaldoCase{"SevenWithinMonth", "20260101", QDate(2026, 1, 8), false},
                      RespaldoCase{"AcrossMonthEndJumps", "20260131", QDate(2026, 2, 1), true},
                      RespaldoCase{"LineEndAccepted", "20261220\r\n", QDate(2026, 12, 21), false},
                      RespaldoCase{"FutureStamp", "20271221", QDate(2026, 12, 21), false},
                      RespaldoCase{"Damaged", "2026-12-2", QDate(2026, 12, 21), true},
                      RespaldoCase{"Empty", "", QDate(2026, 12, 21), true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RecordarRespaldo, OncePerDayMarkedByAvisoRsp) {
  const auto dir = make_temp_dir("qvresp");
  const QDate hoy(2026, 12, 21);
  // Without respaldo.ult a backup is due through all the calls up to the last, so until then
  // aviso.rsp alone decides.
  EXPECT_TRUE(recordar_respaldo(dir, hoy));
  write_file(dir / "aviso.rsp", "20261220");
  EXPECT_TRUE(recordar_respaldo(dir, hoy));
  write_file(dir / "aviso.rsp", "20261221");
  EXPECT_FALSE(recordar_respaldo(dir, hoy));
  write_file(dir / "aviso.rsp", "basura");
  EXPECT_TRUE(recordar_respaldo(dir, hoy));
  write_file(dir / "respaldo.ult", "20261219");
  EXPECT_FALSE(recordar_respaldo(dir, hoy)) << "no backup due, no reminder";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::test
