// Display masks for numbers and the reading back of numbers typed in the display convention.
// A mask is written in the program's notation, "999,999,999,999.99": "9" a digit position,
// "," a grouping position, "." the decimal position; the text shown uses the display marks
// (`c_elpunto` "," for decimals, `c_lacoma` "." for grouping). Nothing here reads the locale.
#pragma once

#include <optional>

#include <QString>
#include <QStringView>

#include "frame/decimal.h"

namespace qv {

// The session's standard amount mask `xpic1`.
inline constexpr QStringView kXpic1 = u"999,999,999,999.99";

// `value` rounded half away from zero to the mask's decimals and laid out right-aligned in
// exactly the mask's width: leading blanks, a grouping mark only between digits, "0" before the
// decimal mark when the whole part is zero, and "-" just before the first digit of a negative.
//   1234567.5 in "999,999,999,999.99" -> "      1.234.567,50"      0 in "999" -> "  0"
// A value that does not fit (more whole digits than the mask has, or no free position left for
// the sign) is shown as the mask with every digit position "*": "***.***,**". Callers that
// want the number without its padding trim the result.
// A mask made of anything but "9", "," and one "." (with at least one "9", and no "," after the
// ".") is a programming error and throws std::invalid_argument.
QString masked_text(Decimal value, QStringView mascara, Marcas marcas = {});

// A number as a user typed it in the display convention: optional blanks around, an optional
// leading "-" or "+", whole digits, optionally grouped with the grouping mark in groups of three
// ("1.234.567", never "12.34"), then optionally the decimal mark and decimals:
//   "1.234,5" -> 1234.5   "1234,50" -> 1234.5   "-0,5" -> -0.5   ",5" -> 0.5
// Anything else ("1,2,3", "12.5", "1.234.56", "abc", "1e3", a masked overflow "***,**") gives
// no value, as does a value outside Decimal's range. A blank text follows `blank`.
std::optional<Decimal> parse_display_text(QStringView typed, Blank blank = Blank::Rejected,
                                          Marcas marcas = {});

// The text of a number box that takes no grouping marks (a quantity, a rate): both "." and ","
// are its decimal mark, as the keypad's decimal key and a cashier used to either convention type
// them, and come back as the display decimal mark. "2.5" and "2,5" -> "2,5" (elpunto ",").
QString con_punto_decimal(QString tecleado, Marcas marcas = {});

// An amount typed in a box that also shows grouping marks: read in the display convention first
// ("1.500" is one thousand five hundred), else with either mark as the decimal one ("2.5" and
// "0.14", as the keypad's decimal key and a user of the other convention type them). A blank
// text follows `blank`.
std::optional<Decimal> parse_typed_number(QStringView typed, Blank blank = Blank::Rejected, Marcas marcas = {});

}  // namespace qv
