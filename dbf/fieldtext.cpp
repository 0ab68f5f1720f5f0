/*
 * Turns decimal text and dates into their stored form and into integers, and back. Numbers go
 * three ways: text to padded text (format_number over format_number_to), text to a scaled int64
 * (scaled_integer on digit strings, units_of_text with a 128-bit fallback), and scaled int64 to
 * text (format_units_to over rescale and scaled_digits). Arithmetic is on digits or integers, and
 * a half rounds away from zero on each way. Dates are first rearranged to eight digits and then
 * checked against the calendar by valid_date. The functions share no mutable state; they report
 * failure through nullopt or false.
 */
#include "fieldtext.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qv::dbf {

using u128 = unsigned __int128;

// Drops NUL bytes as well as blanks at the end. The result is a view into the caller's bytes, so
// it lives no longer than they do.
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  // Only blanks are dropped at the front; a leading NUL stays and makes the number and date
  // parsers refuse the text.
  s = trim_right(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

namespace {

// Sign and digits of a number with the point taken out. Zero has an empty digits_int, and
// digits_frac keeps every decimal given until round_to cuts or fills it.
struct Parsed {
  bool negative = false;
  std::string digits_int;   // without leading zeros
  std::string digits_frac;
};

std::optional<Parsed> parse_decimal(std::string_view text) {
  text = trim(text);
  Parsed p;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) p.negative = text[i++] == '-';
  bool any = false, dot = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // A second point is not caught here and falls through to the digit test, which refuses it.
    if (c == '.' && !dot) { dot = true; continue; }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    (dot ? p.digits_frac : p.digits_int).push_back(c);
  }
  // Refuses empty text, a lone sign and a lone point, while "5." and ".5" pass.
  if (!any) return std::nullopt;
  size_t z = p.digits_int.find_first_not_of('0');
  p.digits_int.erase(0, z == std::string::npos ? p.digits_int.size() : z);
  return p;
}

// Rounds to `decimals` decimals, half away from zero, on the digit strings.
void round_to(Parsed* p, int decimals) {
  auto d = size_t(decimals);
  if (p->digits_frac.size() <= d) {
    p->digits_frac.append(d - p->digits_frac.size(), '0');
    return;
  }
  // The first dropped digit alone decides: in decimal digits, whatever follows it cannot change
  // which side of the half the value lies on.
  bool up = p->digits_frac[d] >= '5';
  p->digits_frac.resize(d);
  if (!up) return;
  // Joined so that a carry can run from the decimals into the integer part. "9.996" to 2 decimals:
  // "999" becomes "000", then "1000", split again into "10" and "00".
  std::string all = p->digits_int + p->digits_frac;
  int k = int(all.size()) - 1;
  for (; k >= 0; --k) {
    if (all[k] == '9') { all[k] = '0'; continue; }
    ++all[k];
    break;
  }
  if (k < 0) all.insert(all.begin(), '1');
  p->digits_int = all.substr(0, all.size() - d);
  p->digits_frac = all.substr(all.size() - d);
}


}  // namespace

namespace {
// True when text is already the stored form of its value with exactly
// `decimals` decimals ("-12.50", "0.004", "7"): no sign but a minus on a
// value that is not zero, no leading zero but the one before the point.
bool canonical(std::string_view t, int decimals) {
  size_t i = 0;
  const bool minus = !t.empty() && t[0] == '-';
  i += minus;
  // Index of the point, or the full length without decimals. "-12.50" with 2 decimals gives 6 - 3
  // = 3; text too short for its decimals gives 0 and is refused next.
  const size_t n_int = decimals > 0 ? t.size() - std::min(t.size(), size_t(decimals) + 1) : t.size();
  // Also refuses empty text, a lone minus and ".50", which lacks the zero before the point.
  if (n_int <= i || (decimals > 0 && t[n_int] != '.')) return false;
  if (t[i] == '0' && n_int - i > 1) return false;
  bool nonzero = false;
  for (size_t k = i; k < t.size(); ++k) {
    if (k == n_int) continue;
    const unsigned d = unsigned(t[k]) - '0';
    if (d > 9) return false;
    nonzero |= d != 0;
  }
  // "-0.00" is refused, so that the general path writes it without its sign.
  return nonzero || !minus;
}
}  // namespace

bool format_number_to(std::string_view text, int width, int decimals, char* out, bool* too_wide) {
  if (too_wide) *too_wide = false;
  // Text already in stored form only needs padding. Canonical text longer than the width goes on
  // to the general path, which sets too_wide.
  if (decimals >= 0 && text.size() <= size_t(width) && canonical(text, decimals)) {  // the usual machine text
    std::memset(out, ' ', size_t(width) - text.size());
    std::memcpy(out + (size_t(width) - text.size()), text.data(), text.size());
    return true;
  }
  // One pass over the text into a digit buffer, no allocation but the result:
  // this runs for every N field of every appended row.
  text = trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Integer digits followed directly by the decimals, without the point; n_int marks where the
  // point belongs.
  char digits[320];
  int n_int = 0, n_frac = 0;
  bool any = false, dot = false, round_up = false, nonzero = false;
  // The two spare places leave room for the digit that a carry may put in front.
  const int cap = int(sizeof digits) - 2;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !dot) { dot = true; continue; }
    if (c < '0' || c > '9') return false;
    any = true;
    if (!dot) {
      // With leading zeros skipped, a value below one has n_int 0; the single zero before the
      // point is added when writing.
      if (n_int == 0 && c == '0') continue;  // leading zeros
      if (n_int >= cap - decimals) { if (too_wide) *too_wide = true; return false; }
      digits[n_int++] = c;
    } else if (n_frac < decimals) {
      digits[n_int + n_frac++] = c;
    } else if (n_frac == decimals) {
      round_up = c >= '5';  // the first dropped digit decides, halves away from zero
      // Moves n_frac past decimals, so later digits match neither branch and cannot alter the
      // rounding. They are still checked to be digits.
      ++n_frac;
    }
  }
  if (!any) return false;
  n_frac = std::min(n_frac, decimals);
  for (; n_frac < decimals; ++n_frac) digits[n_int + n_frac] = '0';
  int total = n_int + decimals;
  // "0.996" with 2 decimals holds "99" here; the carry empties it to "00", and the shift makes
  // "100" with n_int 1, written as "1.00".
  if (round_up) {
    int k = total - 1;
    for (; k >= 0 && digits[k] == '9'; --k) digits[k] = '0';
    if (k >= 0) {
      ++digits[k];
    } else {
      std::memmove(digits + 1, digits, size_t(total));
      digits[0] = '1';
      ++n_int;
      ++total;
    }
  }
  // Tested after rounding, so "-0.004" with 2 decimals comes out as "0.00" with no minus.
  for (int k = 0; k < total; ++k) nonzero |= digits[k] != '0';
  const bool minus = negative && nonzero;
  const int int_len = n_int ? n_int : 1;
  const int len = int(minus) + int_len + (decimals > 0 ? 1 + decimals : 0);
  // Nothing has been written to out before this test, which is what leaves it untouched on
  // failure.
  if (len > width) {
    if (too_wide) *too_wide = true;
    return false;
  }
  std::memset(out, ' ', size_t(width - len));
  char* p = out + (width - len);
  if (minus) *p++ = '-';
  if (n_int) { std::memcpy(p, digits, size_t(n_int)); p += n_int; }
  else *p++ = '0';
  if (decimals > 0) {
    *p++ = '.';
    std::memcpy(p, digits + n_int, size_t(decimals));
  }
  return true;
}

std::optional<std::string> format_number(std::string_view text, int width, int decimals,
                                         bool* too_wide) {
  if (width < 0) width = 0;
  std::string out(size_t(width), ' ');
  if (!format_number_to(text, width, decimals, out.data(), too_wide)) return std::nullopt;
  return out;
}

std::optional<int64_t> scaled_integer(std::string_view text, int decimals) {
  // Blank text has no digits and gives nullopt here, whereas units_of_text reads it as 0.
  auto p = parse_decimal(text);
  if (!p) return std::nullopt;
  round_to(&*p, decimals);
  std::string all = p->digits_int + p->digits_frac;
  size_t z = all.find_first_not_of('0');
  all.erase(0, z == std::string::npos ? all.size() : z);
  // int64 has at most 19 digits, and any 19 digits fit uint64, so the loop below cannot wrap.
  if (all.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : all) v = v * 10 + uint64_t(c - '0');
  // The negative side reaches one further, to -9223372036854775808. Negating in unsigned
  // arithmetic makes that value without signed overflow.
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (p->negative ? 1 : 0);
  if (v > limit) return std::nullopt;
  return p->negative ? int64_t(0 - v) : int64_t(v);
}

namespace {
std::optional<int64_t> units_of_long_text(std::string_view text, int decimals);
}  // namespace

std::optional<int64_t> units_of_text(std::string_view text, int decimals) {
  // Up to 18 significant digits fit uint64 with room: the stored fields of
  // up to 20 characters almost always do; longer ones take the wide path.
  const char* p = text.data();
  const char* e = p + text.size();
  for (uint64_t w; e - p >= 8; p += 8) {  // right-aligned numbers start with runs of blanks
    std::memcpy(&w, p, 8);
    if (w != 0x2020202020202020ull) break;
  }
  while (p < e && *p == ' ') ++p;
  while (e > p && (e[-1] == ' ' || e[-1] == '\0')) --e;
  // A field left blank counts as zero, not as an error.
  if (p == e) return int64_t(0);
  // Kept before the sign, because the wide path parses the sign again for itself.
  const char* start = p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  {
    // The stored form: digits with at most one '.' and no more decimals than
    // asked for, up to 18 digits in all, read in one pass.
    static constexpr uint64_t kTen[19] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                          1000000000, 10000000000, 100000000000, 1000000000000,
                                          10000000000000, 100000000000000, 1000000000000000,
                                          10000000000000000, 100000000000000000, 1000000000000000000};
    uint64_t v = 0;
    const char* dot = nullptr;
    const char* q = p;
    // v may wrap on a long run of digits; the limit of 18 digits below then throws it away.
    for (; q < e; ++q) {
      const unsigned d = unsigned(*q) - '0';
      if (d <= 9u) v = v * 10 + d;
      else if (*q == '.' && !dot) dot = q;
      else break;
    }
    const long digits = (q - p) - (dot ? 1 : 0);
    const long frac = dot ? e - dot - 1 : 0;
    // Integer digits plus decimals within 18 keep the scaled value under 10^18 and the index into
    // kTen within 0..18. "12.5" with 2 decimals: v = 125, frac = 1, times 10 gives 1250.
    if (q == e && digits > 0 && digits <= 18 && frac <= decimals && digits - frac + decimals <= 18) {
      v *= kTen[decimals - frac];
      return negative ? -int64_t(v) : int64_t(v);
    }
  }
  // Reached by text with surplus decimals, many digits or a stray character. The end check lets
  // the loops below run up to e without reading beyond it.
  auto digit = [&](const char* q) { return q < e && unsigned(*q) - '0' <= 9u; };
  const char* zeros = p;
  while (p < e && *p == '0') ++p;  // leading zeros carry no digits
  // Remembers that zeros were seen, so that "000" still counts as a number.
  bool any = p != zeros;
  const char* int_start = p;
  uint64_t v = 0;
  while (digit(p)) v = v * 10 + unsigned(*p++ - '0');
  const long n_int = p - int_start;
  // Counted without leading zeros, so a long zero-filled number may stay on this path. A v that
  // wrapped above is discarded here.
  if (n_int + decimals > 18) return units_of_long_text(std::string_view(start, size_t(e - start)), decimals);
  any |= n_int > 0;
  int frac = 0;
  bool round_up = false;
  if (p < e && *p == '.') {
    ++p;
    for (; frac < decimals && digit(p); ++frac, any = true) v = v * 10 + unsigned(*p++ - '0');
    // "2.675" with 2 decimals has v = 267 here; the 5 rounds it up to 268. Setting any matters for
    // ".7" with 0 decimals, whose only digit is a dropped one.
    if (digit(p)) {
      round_up = *p >= '5';  // the first dropped digit decides, halves away from zero
      any = true;
      while (digit(p)) ++p;
    }
  }
  // A blank inside the number, a letter or a second point stops p short of e.
  if (p != e || !any) return std::nullopt;
  for (; frac < decimals; ++frac) v *= 10;
  if (round_up) ++v;
  return negative ? int64_t(0 - v) : int64_t(v);
}

namespace {
// Same rules as units_of_text for numbers that may pass 18 digits, and able to reach both ends of
// int64.
std::optional<int64_t> units_of_long_text(std::string_view text, int decimals) {
  text = trim(text);
  if (text.empty()) return int64_t(0);
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') negative = text[i++] == '-';
  // Magnitude in unsigned 128 bits so that overflow is caught once, at the end.
  u128 v = 0;
  // With v at most 2^100 before each step, v * 10 + 9 still fits 128 bits. A larger v can be given
  // up at once, as later digits never make it smaller.
  const u128 cap = u128(1) << 100;
  bool any = false, dot = false, round_up = false;
  int frac = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !dot) { dot = true; continue; }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    if (dot && frac >= decimals) {
      if (frac == decimals) round_up = c >= '5';  // halves away from zero
      // Counts on past decimals so that only the first dropped digit sets round_up; the std::min
      // below undoes the excess.
      ++frac;
      continue;
    }
    if (dot) ++frac;
    v = v * 10 + unsigned(c - '0');
    if (v > cap) return std::nullopt;
  }
  if (!any) return std::nullopt;
  for (frac = std::min(frac, decimals); frac < decimals; ++frac) {
    v *= 10;
    if (v > cap) return std::nullopt;
  }
  if (round_up) ++v;
  // Checked after rounding, since the added unit can itself push the value over the limit.
  const u128 limit = u128(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (v > limit) return std::nullopt;
  return negative ? int64_t(0 - uint64_t(v)) : int64_t(uint64_t(v));
}

}  // namespace

std::optional<int64_t> rescale(int64_t value, int from, int to) {
  __int128 v = value;
  // A gap of up to 18 places has its power of ten in the table.
  if (to >= from && to - from <= 18) {
    // One multiplication by the power of ten, checked (a row read asks this of every number).
    static constexpr int64_t kPotencias[19] = {1,
                                               10,
                                               100,
                                               1000,
                                               10000,
                                               100000,
                                               1000000,
                                               10000000,
                                               100000000,
                                               1000000000,
                                               10000000000,
                                               100000000000,
                                               1000000000000,
                                               10000000000000,
                                               100000000000000,
                                               1000000000000000,
                                               10000000000000000,
                                               100000000000000000,
                                               1000000000000000000};
    int64_t r;
    if (__builtin_mul_overflow(value, kPotencias[to - from], &r)) return std::nullopt;
    return r;
  }
  // At 19 places or more, any value but 0 overflows; 0 stays 0.
  if (to >= from) {
    for (int k = from; k < to; ++k) {
      v *= 10;
      if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) return std::nullopt;
    }
    return int64_t(v);
  }
  __int128 div = 1;
  for (int k = to; k < from; ++k) div *= 10;
  // Division cuts toward zero and rem takes the sign of v, hence a test for each sign. From 4 to 2
  // decimals, 12345 gives 123 with rem 45 and stays; -12350 gives -123 with rem -50 and becomes
  // -124.
  __int128 q = v / div, rem = v % div;
  if (rem * 2 >= div) ++q;
  else if (rem * 2 <= -div) --q;
  return int64_t(q);
}

namespace {
// Machine text of value / 10^decimals written backwards so that it ends at
// `end` (room for 21 + decimals characters); gives where it starts.
char* scaled_digits(int64_t value, int decimals, char* end) {
  const bool negative = value < 0;
  // Unsigned negation, because the smallest int64 has no positive counterpart.
  uint64_t mag = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  char* q = end;
  // Running to i = decimals even when mag is used up supplies the zeros in front: 5 with 2
  // decimals writes 5, 0, the point, 0, which reads "0.05".
  for (int i = 0; mag != 0 || i <= decimals; ++i) {  // the point after `decimals` digits
    if (decimals > 0 && i == decimals) *--q = '.';
    *--q = char('0' + mag % 10);
    mag /= 10;
  }
  if (negative) *--q = '-';
  return q;
}
}  // namespace

bool format_units_to(int64_t value, int from, int width, int decimals, char* out) {
  if (from < 0 || from > 18 || decimals < 0 || decimals > 18 || width < 1) return false;
  if (from != decimals) {
    auto v = rescale(value, from, decimals);
    if (!v) return false;
    // The sign is taken from the rounded value, so a small negative that rounds to 0 gets no
    // minus.
    value = *v;
  }
  // Its length first, then the digits straight into place: a wide row of
  // numbers costs no buffer and no copy per field.
  const bool negative = value < 0;
  int digits = 1;
  for (uint64_t m = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value); m >= 10; m /= 10) ++digits;
  // At least decimals + 1 digits, for the zero before the point. 5 with 2 decimals: max(1, 3) + 1
  // = 4, the length of "0.05". This must agree with what scaled_digits writes, or the padding
  // would cover digits or leave a gap.
  const int len = std::max(digits, decimals + 1) + (decimals > 0 ? 1 : 0) + (negative ? 1 : 0);
  if (len > width) return false;
  if (value == 0) {  // the commonest number of all: "0.00"
    char* q = out + (width - len);
    *q++ = '0';
    if (decimals > 0) *q++ = '.';
    for (int i = 0; i < decimals; ++i) *q++ = '0';
  } else {
    scaled_digits(value, decimals, out + width);
  }
  for (int i = 0; i < width - len; ++i) out[i] = ' ';
  return true;
}

std::string scaled_text(int64_t value, int decimals) {
  // 24 places beyond the decimals cover the 19 digits of an int64, the sign and the point.
  std::string buf(size_t(std::max(decimals, 0)) + 24, ' ');
  char* const end = buf.data() + buf.size();
  const char* q = scaled_digits(value, decimals, end);
  return std::string(q, size_t(end - q));
}

namespace {
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Needs m in 1..12, as it indexes the table directly.
int days_in(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}
// Checks neither characters nor overflow; the callers here pass two to four characters already
// known to be digits.
int num(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}
// Expects a year of at most four digits and two-digit month and day. It does not check the
// calendar: month 13 is written as "13" for valid_date to refuse.
std::string ymd(int y, int m, int d) {
  std::string s = std::to_string(y);
  s.insert(0, 4 - s.size(), '0');
  s += char('0' + m / 10);
  s += char('0' + m % 10);
  s += char('0' + d / 10);
  s += char('0' + d % 10);
  return s;
}
}  // namespace

bool valid_date(std::string_view s) {
  if (s.size() != 8 || !all_digits(s)) return false;
  int y = num(s.substr(0, 4)), m = num(s.substr(4, 2)), d = num(s.substr(6, 2));
  // The order matters: the month is checked before days_in uses it as an index.
  return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= days_in(y, m);
}

std::optional<std::string> parse_date_text(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::string();
  if (text.size() == 8 && all_digits(text)) {
    // Eight zeros are taken as an empty date, like blank text.
    if (text == "00000000") return std::string();
    if (valid_date(text)) return std::string(text);
    return std::nullopt;
  }
  if (text.size() != 10) return std::nullopt;
  std::string out;
  // The length of 10 makes these indexes valid. A separator at 4 and 7 means year first, at 2 and
  // 5 day first; as the other places must be digits, no text fits both.
  char s1 = text[4], s2 = text[7], t1 = text[2], t2 = text[5];
  if ((s1 == '-' || s1 == '/') && s2 == s1 && all_digits(text.substr(0, 4)) &&
      all_digits(text.substr(5, 2)) && all_digits(text.substr(8, 2))) {
    out = ymd(num(text.substr(0, 4)), num(text.substr(5, 2)), num(text.substr(8, 2)));
  } else if ((t1 == '.' || t1 == '/' || t1 == '-') && t2 == t1 && all_digits(text.substr(0, 2)) &&
             all_digits(text.substr(3, 2)) && all_digits(text.substr(6, 4))) {
    // Day before month, also with slashes: "03/04/2024" becomes "20240403".
    out = ymd(num(text.substr(6, 4)), num(text.substr(3, 2)), num(text.substr(0, 2)));
  } else {
    return std::nullopt;
  }
  // Refuses well-formed text for a day that does not exist, such as "31.02.2024".
  if (!valid_date(out)) return std::nullopt;
  return out;
}

// Days from the civil calendar (proleptic Gregorian), shifted to Julian days.
int64_t julian_of(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the end.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, keeping yoe in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March; (153 * month + 2) / 5 yields the run of 31- and 30-day months.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01: era 4, yoe 369, doy 306, doe 135080, so
  // 584388 + 135080 - 719468 = 0, and the result is 2440588.
  return era * 146097 + doe - 719468 + 2440588;
}

// Undoes julian_of step by step with the same shift and eras, so the constants of the two must
// change together.
void civil_of(int64_t julian, int* y, int* m, int* d) {
  int64_t z = julian - 2440588 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. The last one matters on the final
  // day of an era: doe 146096 gives 145999 / 365 = 399, where without it the year would come out
  // as 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0, so 10 and 11 are January and February. The year is set last
  // because it needs the finished *m to add back the year julian_of took off.
  const int64_t mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yoe + era * 400 + (*m <= 2));
}

}  // namespace qv::dbf
