// Machine text of numbers and dates as DBF fields store them. Numbers are
// decimal strings end to end (never double), "." as the decimal mark, no
// grouping, whatever the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::dbf {

// Parses decimal text ("-12.5", "+3", " 7.25 ") and writes it with exactly
// `decimals` decimals, rounded half away from zero in decimal arithmetic,
// right-aligned in `width`. nullopt when the text is no number; `*too_wide`
// tells a number that does not fit apart from one that is no number.
std::optional<std::string> format_number(std::string_view text, int width, int decimals,
                                         bool* too_wide);
// format_number into out[0..width), no allocation; false, with out untouched,
// when format_number would give nullopt.
bool format_number_to(std::string_view text, int width, int decimals, char* out, bool* too_wide);
// The same value scaled to an integer of `decimals` decimals (rounded);
// nullopt when it is no number or overflows int64.
std::optional<int64_t> scaled_integer(std::string_view text, int decimals);
// Stored N text (blank-padded, "-12.50") scaled like scaled_integer, without
// allocating; blank text is 0. nullopt when it is no number or overflows.
std::optional<int64_t> units_of_text(std::string_view text, int decimals);
// value / 10^from right-aligned in out[0..width) with exactly `decimals`
// decimals (rounded half away from zero), as format_number_to would store
// its text; false, out untouched, when it does not fit.
bool format_units_to(int64_t value, int from, int width, int decimals, char* out);
// value / 10^from as an integer of `to` decimals, rounded half away from zero;
// nullopt on overflow.
std::optional<int64_t> rescale(int64_t value, int from, int to);
// Integer of ten-thousandths (or any scale) as machine text: 123400, 4 -> "12.3400".
std::string scaled_text(int64_t value, int decimals);

// True for a real calendar date "YYYYMMDD" (years 0001..9999).
bool valid_date(std::string_view yyyymmdd);
// Date text in the forms other tables and users give: "YYYYMMDD",
// "YYYY-MM-DD", "YYYY/MM/DD", "dd.mm.yyyy", "dd/mm/yyyy", "dd-mm-yyyy".
// "" for blank text; nullopt when it is no valid date.
std::optional<std::string> parse_date_text(std::string_view text);

// Julian day numbers as Visual FoxPro T fields store them.
int64_t julian_of(int y, int m, int d);
void civil_of(int64_t julian, int* y, int* m, int* d);

std::string_view trim(std::string_view s);
std::string_view trim_right(std::string_view s);

}  // namespace qv::dbf
