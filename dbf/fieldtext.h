// Machine text of numbers and dates as DBF fields store them. Numbers are
// decimal strings end to end (never double), "." as the decimal mark, no
// grouping, whatever the process locale.
#pragma once

#include <cstdint>
#include <cstring>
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
// The stored form of an N field as format_number_to writes it (blanks, an
// optional '-', digits, and when decimals > 0 a point and exactly that many
// digits, filling the width), at most 18 digits, scaled by 10^decimals into
// *out; false for anything else (units_of_text then decides). The scan's
// common case, read in one pass with no trimming.
inline bool units_of_stored(const char* p, size_t len, int decimals, int64_t* out) {
  const char* const e = p + len;
  const char* q = e;  // the end of the integer digits
  if (decimals > 0) {
    if (len < size_t(decimals) + 2 || e[-decimals - 1] != '.') return false;
    q = e - decimals - 1;
  }
  const char* s = q;
  while (s > p && unsigned(s[-1] - '0') <= 9u) --s;
  if (s == q || (q - s) + decimals > 18) return false;
  const char* lead = s;
  const bool negative = lead > p && lead[-1] == '-';
  if (negative) --lead;
  for (; lead - p >= 8; p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w != 0x2020202020202020ull) return false;
  }
  for (; p < lead; ++p)
    if (*p != ' ') return false;
  uint64_t v = 0;
  for (; s < q; ++s) v = v * 10 + unsigned(*s - '0');
  for (s = q + (decimals > 0); s < e; ++s) {
    const unsigned d = unsigned(*s - '0');
    if (d > 9u) return false;
    v = v * 10 + d;
  }
  *out = negative ? -int64_t(v) : int64_t(v);
  return true;
}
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
