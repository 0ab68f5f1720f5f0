/*
 * Does fixed-point arithmetic on a 64-bit count of millionths by widening to 128 bits, computing
 * there and narrowing again. Results of arithmetic, rounding and parsing come back through
 * checked(), which turns an out-of-range value into nullopt; the throwing operators wrap the
 * checked_* members with or_throw, so both families give the same numbers. Text output starts from
 * digits(), which rounds once and splits the value, and the text forms only join its parts.
 */
#include "frame/decimal.h"

#include <algorithm>

namespace qv {
namespace {

using i128 = __int128;

// Indexed by a number of decimals, 0 to 6, so callers clamp first; any other index would read
// outside the table.
constexpr std::int64_t kPow10[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000};

// The lower bound is -kMaxRaw, not INT64_MIN, so every value in range can be negated.
constexpr i128 kMaxRaw = INT64_MAX;

bool in_range(i128 v) { return v >= -kMaxRaw && v <= kMaxRaw; }

int clamp_decimals(int decimals) { return std::clamp(decimals, 0, Decimal::kDecimals); }

// n / d rounded half away from zero; d != 0. |r| < |d| <= 2^63, so |r| * 2 cannot overflow.
i128 divide_rounded(i128 n, i128 d) {
  // Division truncates toward zero and the remainder takes the sign of n, so the correction is one
  // step away from zero. The direction comes from the operands because q may be 0: -1 / 2 gives q
  // = 0, r = -1, and 1 * 2 >= 2 moves it to -1.
  i128 q = n / d;
  i128 r = n % d;
  const i128 abs_r = r < 0 ? -r : r;
  const i128 abs_d = d < 0 ? -d : d;
  if (abs_r * 2 >= abs_d) q += ((n < 0) != (d < 0)) ? -1 : 1;
  return q;
}

std::string unsigned_text(i128 v) {  // v >= 0
  std::string s;
  // Digits come out lowest first and are reversed afterwards; testing at the end makes 0 give "0"
  // rather than an empty string.
  do {
    s.push_back(char('0' + int(v % 10)));
    v /= 10;
  } while (v > 0);
  std::reverse(s.begin(), s.end());
  return s;
}

std::optional<Decimal> checked(i128 raw) {
  if (!in_range(raw)) return std::nullopt;
  return Decimal::from_raw(std::int64_t(raw));
}

Decimal or_throw(std::optional<Decimal> v, const char* what) {
  if (!v) throw DecimalError(what);
  return *v;
}

constexpr const char* kOverflow = "Desbordamiento numerico: el valor excede el rango permitido";
constexpr const char* kDivZero = "Division entre cero";

template <class Ch>
bool is_blank(Ch c) { return c == Ch(' ') || c == Ch('\t'); }
template <class Ch>
bool is_digit(Ch c) { return c >= Ch('0') && c <= Ch('9'); }

// One template serves char and UTF-16 text, so both parse overloads accept the same grammar. It
// works on the magnitude and applies the sign last, which makes the rounding symmetric around
// zero.
template <class Ch>
std::optional<Decimal> parse_chars(const Ch* p, std::size_t n, Blank blank) {
  std::size_t b = 0, e = n;
  while (b < e && is_blank(p[b])) ++b;
  while (e > b && is_blank(p[e - 1])) --e;
  if (b == e) {
    if (blank == Blank::Zero) return Decimal();
    return std::nullopt;
  }
  bool negative = false;
  if (p[b] == Ch('+') || p[b] == Ch('-')) {
    negative = p[b] == Ch('-');
    ++b;
  }
  bool any_digit = false;
  i128 whole = 0;
  for (; b < e && is_digit(p[b]); ++b) {
    any_digit = true;
    whole = whole * 10 + int(p[b] - Ch('0'));
    // This only bounds the loop: the limit is 9223372036855, so a few values just out of range
    // pass here and are refused by checked(). Leading zeros never trigger it.
    if (whole > kMaxRaw / Decimal::kScale + 1) return std::nullopt;  // stop before it can grow
  }
  i128 fraction = 0;
  int fraction_digits = 0;
  bool round_up = false;
  if (b < e && p[b] == Ch('.')) {
    for (++b; b < e && is_digit(p[b]); ++b) {
      any_digit = true;
      const int digit = int(p[b] - Ch('0'));
      if (fraction_digits < Decimal::kDecimals) {
        fraction = fraction * 10 + digit;
        ++fraction_digits;
      } else if (fraction_digits == Decimal::kDecimals) {
        // Half away from zero: the seventh digit alone decides.
        round_up = digit >= 5;
        // Moves the count to 7, so later digits are still validated but change nothing:
        // "0.12345649" keeps 123456.
        ++fraction_digits;
      }
    }
  }
  // Leftover characters, or a sign or point without a digit, make the whole text invalid.
  if (b != e || !any_digit) return std::nullopt;
  // Scales a short fraction to millionths: ".5" has one digit, so 5 * 10^5 = 500000.
  if (fraction_digits < Decimal::kDecimals) fraction *= kPow10[Decimal::kDecimals - fraction_digits];
  i128 raw = whole * Decimal::kScale + fraction + (round_up ? 1 : 0);
  return checked(negative ? -raw : raw);
}

}  // namespace

Decimal Decimal::from_raw(std::int64_t millionths) {
  if (millionths == INT64_MIN) throw DecimalError(kOverflow);
  return Decimal(Raw{}, millionths);
}

std::optional<Decimal> Decimal::parse(std::string_view text, Blank blank) {
  return parse_chars(text.data(), text.size(), blank);
}

std::optional<Decimal> Decimal::parse(QStringView text, Blank blank) {
  return parse_chars(text.utf16(), std::size_t(text.size()), blank);
}

Decimal Decimal::round(int decimals) const { return or_throw(checked_round(decimals), kOverflow); }

std::optional<Decimal> Decimal::checked_round(int decimals) const {
  // The rounding step in millionths: 2 decimals give 10^4, so 1.235 is 1235000 / 10000 = 123.5,
  // rounded to 124, and 124 * 10000 is 1.24.
  const std::int64_t unit = kPow10[kDecimals - clamp_decimals(decimals)];
  return checked(divide_rounded(raw_, unit) * unit);
}

Decimal::Digits Decimal::digits(int decimals) const {
  const int d = clamp_decimals(decimals);
  const i128 magnitude = raw_ < 0 ? -i128(raw_) : i128(raw_);
  const i128 units = divide_rounded(magnitude, kPow10[kDecimals - d]);  // in steps of 10^-d
  Digits out;
  // The sign is decided after rounding: -0.004 with 2 decimals has 0 units and so loses its minus.
  out.negative = raw_ < 0 && units != 0;
  out.whole = unsigned_text(units / kPow10[d]);
  if (d > 0) {
    out.fraction = unsigned_text(units % kPow10[d]);
    // Restores the leading zeros that a number drops: 5.07 has 507 units, the remainder 7 gives
    // "7", padded to "07".
    out.fraction.insert(0, std::size_t(d) - out.fraction.size(), '0');
  }
  return out;
}

std::string Decimal::machine_text(int decimals) const {
  const Digits d = digits(decimals);
  std::string s = d.negative ? "-" : "";
  s += d.whole;
  if (!d.fraction.empty()) s += '.' + d.fraction;
  return s;
}

std::optional<std::string> Decimal::machine_text_within(int width, int decimals) const {
  // Each try formats raw_ afresh, so roundings don't accumulate. Fewer decimals need not shorten
  // the text at once: 9.96 in width 3 tries "9.96", then "10.0", and fits as "10".
  for (int d = clamp_decimals(decimals); d >= 0; --d) {
    std::string s = machine_text(d);
    if (s.size() <= std::size_t(std::max(width, 0))) return s;
  }
  return std::nullopt;
}

QString Decimal::machine_qtext(int decimals) const {
  return QString::fromLatin1(machine_text(decimals));
}

QString Decimal::display_text(int decimals, Marcas marcas) const {
  const Digits d = digits(decimals);
  QString s;
  if (d.negative) s += u'-';
  const std::size_t n = d.whole.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A mark goes before each digit that has a multiple of three digits left, itself included:
    // "1234567" gets marks at i = 1 and i = 4.
    if (i > 0 && (n - i) % 3 == 0) s += marcas.lacoma;
    s += QLatin1Char(d.whole[i]);
  }
  if (!d.fraction.empty()) {
    s += marcas.elpunto;
    s += QLatin1StringView(d.fraction.data(), qsizetype(d.fraction.size()));
  }
  return s;
}

std::optional<Decimal> Decimal::checked_add(Decimal other) const {
  return checked(i128(raw_) + other.raw_);
}

std::optional<Decimal> Decimal::checked_sub(Decimal other) const {
  return checked(i128(raw_) - other.raw_);
}

std::optional<Decimal> Decimal::checked_mul(Decimal other) const {
  // |a * b| <= (2^63)^2 = 2^126 fits; the quotient by 10^6 is then checked.
  return checked(divide_rounded(i128(raw_) * other.raw_, kScale));
}

std::optional<Decimal> Decimal::checked_div(Decimal divisor) const {
  if (divisor.raw_ == 0) return std::nullopt;
  // Scaling the dividend first keeps six decimals in the quotient: 1 / 3 is 10^12 / 3000000,
  // rounded to 333333. The product stays below 2^83, well within 128 bits.
  return checked(divide_rounded(i128(raw_) * kScale, divisor.raw_));
}

Decimal Decimal::operator+(Decimal other) const { return or_throw(checked_add(other), kOverflow); }
Decimal Decimal::operator-(Decimal other) const { return or_throw(checked_sub(other), kOverflow); }
Decimal Decimal::operator*(Decimal other) const { return or_throw(checked_mul(other), kOverflow); }

Decimal Decimal::operator/(Decimal divisor) const {
  // checked_div gives nullopt for a zero divisor and for overflow alike, so zero is tested here to
  // throw its own message.
  if (divisor.raw_ == 0) throw DecimalError(kDivZero);
  return or_throw(checked_div(divisor), kOverflow);
}

Decimal divide_by_rate(Decimal amount, Decimal rate) {
  return or_throw(checked_divide_by_rate(amount, rate), kOverflow);
}

std::optional<Decimal> checked_divide_by_rate(Decimal amount, Decimal rate) {
  // The substituted 1 means the divisor is never zero, so nullopt from here can only mean
  // overflow.
  return amount.checked_div(rate > Decimal(0) ? rate : Decimal(1));
}

}  // namespace qv
