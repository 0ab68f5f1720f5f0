// Dates and times as the program shows, reads and stores them: dd.mm.yyyy on screen and in
// printer texts, YYYYMMDD inside DBF date fields, the 12-hour clock, and the Spanish date
// line of the clock strip. None of it depends on the process locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

namespace qv {

// "21.12.2026"; the empty (null) date, or one outside the years 1 to 9999, is "".
QString date_text(QDate date);

// A date as a user typed it: day, month and year separated by "." (or "/", as dates written
// by hand come), each part optionally padded with blanks; day and month of one or two digits,
// the year of two or four. A two-digit year means 2000-2039 for 00-39 and 1940-1999 for 40-99.
//   "21.12.2026", "1.3.24", " 5. 3.1999", "21/12/26"
// A text that is empty or holds only blanks and separators ("  .  .    ", an untouched masked
// box) is the empty date: a value holding a null QDate. Anything else that is not a real
// calendar day ("31.02.2026", "29.02.2023", "1.13.24", "1.1.202", "abc") gives no value.
std::optional<QDate> parse_date_text(QStringView typed);

// The text of a DBF date field: "20261221", eight blanks for the empty date.
// A valid date outside the years 1 to 9999 cannot be stored and throws std::out_of_range.
std::string dbf_date(QDate date);

// A DBF date field read back: eight digits of a real day; all blanks, empty or "00000000"
// (as some DBF writers leave an unset date) is the empty date (a null QDate). Anything else is a
// damaged field and gives no value.
std::optional<QDate> parse_dbf_date(std::string_view field);

// Date order with the empty (null) date before every date.
inline bool en_o_antes(QDate a, QDate b) {
  if (a.isNull()) return true;
  if (b.isNull()) return false;
  return a <= b;
}

// The 12-hour clock: "03:07:09 p.m."; midnight is "12:00:00 a.m.", noon "12:00:00 p.m.".
// An invalid time is "".
QString time_12h(QTime time);

// The clock strip shows the six digits of the 12-hour time ("030709") as pictures, followed by
// " am " or " pm "; noon and every second after it are " pm ". An invalid time gives "" for both.
QString clock_digits(QTime time);
QString clock_suffix(QTime time);

// The Spanish date line: weekday, ", ", day number, " de ", month, " de ", year, all in lower
// case: "lunes, 21 de diciembre de 2026", "miercoles, 1 de enero de 2025". A null date is "".
QString date_line(QDate date);

}  // namespace qv
