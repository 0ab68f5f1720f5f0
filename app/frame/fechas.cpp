/*
 * Converts dates and times to and from fixed-width text with plain digit arithmetic. Writers pad
 * through append_digits after storable has limited the year to four digits; parsers check the
 * characters first, then let QDate decide whether the day exists. Both parsers keep two results
 * apart: a null QDate for an empty field and no value for a bad one. The clock functions share
 * hour_12 and turn an invalid time into an empty string.
 */
#include "frame/fechas.h"

#include <array>
#include <stdexcept>

namespace qv {
namespace {

constexpr int kSecondsAtNoon = 12 * 60 * 60;

// The upper limit keeps the year within the four positions that the writers give it.
bool storable(QDate date) { return date.isValid() && date.year() >= 1 && date.year() <= 9999; }

// `value` as exactly `width` digits with leading zeros; value >= 0 and fits.
void append_digits(QString& out, int value, int width) {
  QString digits(width, u'0');
  // Fills from the right and stops when value reaches 0, leaving the zeros already there: 7 in
  // width 2 becomes "07".
  for (qsizetype i = width - 1; i >= 0 && value > 0; --i, value /= 10) digits[i] = QChar(u'0' + value % 10);
  out += digits;
}

bool all_digits(QStringView s) {
  for (QChar c : s) {
    // Compares with ASCII digits only, because to_int subtracts '0' and would misread the digits
    // of other scripts.
    if (c.unicode() < u'0' || c.unicode() > u'9') return false;
  }
  return !s.isEmpty();
}

int to_int(QStringView digits) {  // all_digits(digits), at most 4 of them
  int v = 0;
  for (QChar c : digits) v = v * 10 + (c.unicode() - u'0');
  return v;
}

int hour_12(QTime time) {
  // Hours 0 and 12 both leave 0 and are shown as 12; 15 leaves 3.
  const int h = time.hour() % 12;
  return h == 0 ? 12 : h;
}

}  // namespace

QString date_text(QDate date) {
  if (!storable(date)) return {};
  QString s;
  append_digits(s, date.day(), 2);
  s += u'.';
  append_digits(s, date.month(), 2);
  s += u'.';
  append_digits(s, date.year(), 4);
  return s;
}

std::optional<QDate> parse_date_text(QStringView typed) {
  // One "." anywhere makes it the separator, so "21/12.2026" splits into two parts and is refused.
  const QChar sep = typed.contains(u'.') ? QChar(u'.') : QChar(u'/');
  bool only_blanks = true;
  for (QChar c : typed) {
    if (c != u' ' && c != sep) only_blanks = false;
  }
  // Must come before the split: an untouched mask has blank parts, which all_digits would reject
  // as an error.
  if (only_blanks) return QDate();

  const QList<QStringView> parts = typed.split(sep);
  if (parts.size() != 3) return std::nullopt;
  const QStringView day = parts[0].trimmed(), month = parts[1].trimmed(), year = parts[2].trimmed();
  if (!all_digits(day) || !all_digits(month) || !all_digits(year)) return std::nullopt;
  if (day.size() > 2 || month.size() > 2 || (year.size() != 2 && year.size() != 4)) return std::nullopt;
  int y = to_int(year);
  // The test is on the typed length, not the value: "26" becomes 2026, while "0026" stays year 26.
  if (year.size() == 2) y += y <= 39 ? 2000 : 1900;
  const QDate date(y, to_int(month), to_int(day));
  // QDate turns an impossible day or month into an invalid date, which is caught here.
  if (!storable(date)) return std::nullopt;
  return date;
}

std::string dbf_date(QDate date) {
  // Tested before storable, so that the empty date is written as blanks instead of throwing.
  if (!date.isValid()) return std::string(8, ' ');
  if (!storable(date)) throw std::out_of_range("date outside the years 1 to 9999: cannot be stored");
  QString s;
  append_digits(s, date.year(), 4);
  append_digits(s, date.month(), 2);
  append_digits(s, date.day(), 2);
  return s.toStdString();
}

std::optional<QDate> parse_dbf_date(std::string_view field) {
  // Comes before the length check, so an empty field or a run of blanks of another length also
  // counts as the empty date.
  if (field.find_first_not_of(' ') == std::string_view::npos || field == "00000000") return QDate();
  if (field.size() != 8) return std::nullopt;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Relies on the checks above for eight digits. "20261221" is read as 2026, 12 and 21.
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (field[i] - '0');
    return v;
  };
  const QDate date(number(0, 4), number(4, 2), number(6, 2));
  if (!storable(date)) return std::nullopt;
  return date;
}

QString clock_digits(QTime time) {
  if (!time.isValid()) return {};
  QString s;
  append_digits(s, hour_12(time), 2);
  append_digits(s, time.minute(), 2);
  append_digits(s, time.second(), 2);
  return s;
}

// Works in whole seconds: 11:59:59.999 gives 43199 and is still morning, 12:00:00 gives 43200.
QString clock_suffix(QTime time) {
  if (!time.isValid()) return {};
  // From noon on it is afternoon: 12:00:00 itself is " pm ".
  return time.msecsSinceStartOfDay() / 1000 >= kSecondsAtNoon ? QStringLiteral(" pm ") : QStringLiteral(" am ");
}

QString time_12h(QTime time) {
  if (!time.isValid()) return {};
  const QString d = clock_digits(time);
  const QString suffix = time.hour() >= 12 ? QStringLiteral(" p.m.") : QStringLiteral(" a.m.");
  // Cuts the six digits into pairs: "030709" becomes "03:07:09" before the suffix.
  return d.left(2) + u':' + d.mid(2, 2) + u':' + d.mid(4, 2) + suffix;
}

QString date_line(QDate date) {
  static const std::array<QString, 7> kWeekdays = {
      QStringLiteral("lunes"),   QStringLiteral("martes"), QStringLiteral("miercoles"),
      QStringLiteral("jueves"),  QStringLiteral("viernes"), QStringLiteral("sabado"),
      QStringLiteral("domingo")};  // QDate::dayOfWeek(): 1 = Monday
  static const std::array<QString, 12> kMonths = {
      QStringLiteral("enero"),      QStringLiteral("febrero"), QStringLiteral("marzo"),
      QStringLiteral("abril"),      QStringLiteral("mayo"),    QStringLiteral("junio"),
      QStringLiteral("julio"),      QStringLiteral("agosto"),  QStringLiteral("septiembre"),
      QStringLiteral("octubre"),    QStringLiteral("noviembre"), QStringLiteral("diciembre")};
  // Must precede the lookups: an invalid date has weekday 0, and subtracting 1 would index outside
  // the table.
  if (!storable(date)) return {};
  QString s = kWeekdays[std::size_t(date.dayOfWeek() - 1)] + QStringLiteral(", ");
  s += QString::number(date.day());
  s += QStringLiteral(" de ") + kMonths[std::size_t(date.month() - 1)] + QStringLiteral(" de ");
  // The year is padded to four digits, unlike the day number: year 85 is written "0085".
  append_digits(s, date.year(), 4);
  return s;
}

}  // namespace qv
