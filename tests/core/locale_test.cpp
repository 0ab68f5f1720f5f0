// Machine texts and the display convention must not follow the process locale, which the GUI
// toolkit sets to the user's. These tests switch both the C locale and Qt's default locale to
// ones whose decimal mark is "," and check every converter against the same expectations.
#include <gtest/gtest.h>

#include "case_name.h"
#include "print.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QLocale>

#include "frame/decimal.h"
#include "frame/errores.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"

namespace qv::test {

struct LocaleCase {
  const char* name;
  const char* c_locale;  // also the glibc source name before the "."
  QLocale::Language language;
  QLocale::Territory territory;
};

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {
 protected:
  static void TearDownTestSuite() {
    if (!compiled_.empty()) std::filesystem::remove_all(compiled_);
  }

  // The locale installed on the system, or else one compiled into a temp folder from the
  // system's locale sources. False when neither is possible here.
  static bool switch_c_locale(const std::string& name) {
    if (std::setlocale(LC_ALL, name.c_str())) return true;
    if (compiled_.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "qv_locale_XXXXXX").string();
      if (!mkdtemp(tmpl.data())) return false;
      compiled_ = tmpl;
      setenv("LOCPATH", compiled_.c_str(), 1);
    }
    const std::string source = name.substr(0, name.find('.'));
    const std::string cmd = "localedef -i " + source + " -f UTF-8 '" + (compiled_ / name).string() +
                            "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    return std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }

  void SetUp() override {
    const LocaleCase& c = GetParam();
    if (!switch_c_locale(c.c_locale)) GTEST_SKIP() << c.c_locale << " is not available here";
    QLocale::setDefault(QLocale(c.language, c.territory));
  }

  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
  }

  static inline std::filesystem::path compiled_;
};

TEST_P(LocaleTest, ConvertersIgnoreTheProcessLocale) {
  // The locale really is in force: anything that followed it would write "1,5".
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  ASSERT_EQ(std::to_string(1.5), "1,500000");
  ASSERT_TRUE(QLocale().toString(1.5).contains(u','));

  const Decimal v = Decimal::parse("1234567.5").value();
  EXPECT_EQ(v.machine_text(2), "1234567.50");
  EXPECT_EQ((-v).machine_text(3), "-1234567.500");
  EXPECT_EQ(v.machine_qtext(2), QStringLiteral("1234567.50"));
  EXPECT_EQ(Decimal::parse("  -12.50"), -Decimal::parse("12.5").value());
  EXPECT_FALSE(Decimal::parse("12,50")) << "the locale's decimal mark is no machine decimal mark";
  EXPECT_EQ(v.display_text(2), QStringLiteral("1.234.567,50"));
  EXPECT_EQ(masked_text(v, kXpic1), QStringLiteral("      1.234.567,50"));
  EXPECT_EQ(parse_display_text(u"1.234,5"), Decimal::parse("1234.5"));
  EXPECT_EQ(date_text(QDate(2026, 12, 21)), QStringLiteral("21.12.2026"));
  EXPECT_EQ(parse_date_text(u"21.12.26"), QDate(2026, 12, 21));
  EXPECT_EQ(dbf_date(QDate(2026, 12, 21)), "20261221");
  EXPECT_EQ(time_12h(QTime(15, 7, 9)), QStringLiteral("03:07:09 p.m."));
  EXPECT_EQ(date_line(QDate(2026, 12, 21)), QStringLiteral("lunes, 21 de diciembre de 2026"));
  const QString report = texto_error(ErrorRuntime{12345, "m", "", 1234567, "r", "a"}, Session{});
  EXPECT_TRUE(report.contains("\nNro. de Error: 12345\n")) << report.toStdString();
  EXPECT_TRUE(report.contains("\nNro de Linea del error: 1234567\n")) << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTest,
    ::testing::Values(LocaleCase{"german", "de_DE.UTF-8", QLocale::German, QLocale::Germany},
                      LocaleCase{"venezuelan", "es_VE.UTF-8", QLocale::Spanish, QLocale::Venezuela}),
    CaseName{});

}  // namespace qv::test
