// Fixed-point decimal for amounts (2 decimals), exchange factors (4) and quantities (3):
// a signed count of millionths in 64 bits, with 128-bit intermediates for * and /.
// Nothing here wraps or is undefined: overflow and division by zero are reported, and no
// conversion to or from text depends on the process locale.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

namespace qv {

// Thrown by the operators (+ - * / round, unary minus never throws) on overflow or division by
// zero. These are bugs or absurd values that no caller can handle; code that takes outside
// values and wants a value instead uses the checked_* members.
class DecimalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a parser makes of a text that is empty or all blanks.
enum class Blank {
  Rejected,  // no value (the default: blank input is never silently 0)
  Zero,      // 0, for callers whose fields mean 0 when left blank
};

// The display convention: the decimal mark `c_elpunto` and the grouping mark `c_lacoma`.
struct Marcas {
  QChar elpunto = u',';
  QChar lacoma = u'.';
};

class Decimal {
 public:
  static constexpr int kDecimals = 6;
  static constexpr std::int64_t kScale = 1'000'000;

  // The value range is symmetric, +-9,223,372,036,854.775807, so negation and abs never overflow.
  static constexpr Decimal max() { return Decimal(Raw{}, INT64_MAX); }
  static constexpr Decimal min() { return Decimal(Raw{}, -INT64_MAX); }

  constexpr Decimal() = default;
  // Whole units; every int fits.
  constexpr explicit Decimal(int units) : raw_(std::int64_t{units} * kScale) {}

  // A value given in millionths; INT64_MIN lies outside the range and throws DecimalError.
  static Decimal from_raw(std::int64_t millionths);
  constexpr std::int64_t raw() const { return raw_; }

  // Machine text: optional blanks around, an optional "+" or "-", digits with at most one ".",
  // at least one digit ("12.50", "-0.13", "  3.000", "+5", ".5", "5."). Anything else
  // ("1e3", "1,5", "1 2", "-", "*****") gives no value, as does a value outside the range.
  // Decimals beyond the sixth are rounded half away from zero.
  static std::optional<Decimal> parse(std::string_view text, Blank blank = Blank::Rejected);
  static std::optional<Decimal> parse(QStringView text, Blank blank = Blank::Rejected);

  // Rounded half away from zero to `decimals` (0 to 6; outside that range clamped).
  // Throws DecimalError only when the rounded value leaves the range (within 0.5 of max()).
  Decimal round(int decimals) const;
  std::optional<Decimal> checked_round(int decimals) const;

  // "." decimal mark, no grouping, "-" for negatives, exactly `decimals` decimals after
  // rounding half away from zero: "12.50", "-0.13", "0.00" (never "-0.00"). Never throws.
  std::string machine_text(int decimals) const;
  QString machine_qtext(int decimals) const;
  // Machine text in at most `width` characters, as printer lines want their numbers:
  // `decimals` decimals, or fewer when the whole part needs the room (down to none, without the
  // point), each time rounded from the exact value. No value when even the whole number does
  // not fit: 12345678.91 in 10 with 2 gives "12345678.9"; 12345678901 gives none.
  std::optional<std::string> machine_text_within(int width, int decimals) const;
  // As machine_text but in the display convention with grouping: "1.234.567,50", "-0,13".
  QString display_text(int decimals, Marcas marcas = {}) const;

  // The parts every text form is built from, after rounding to `decimals` (clamped to 0..6):
  // the sign (false for a value that rounds to zero), the whole digits without leading zeros
  // ("0" when the whole part is zero) and exactly `decimals` fraction digits. Never throws.
  struct Digits {
    bool negative = false;
    std::string whole;
    std::string fraction;
  };
  Digits digits(int decimals) const;

  // Arithmetic that reports instead of throwing: no value on overflow or division by zero.
  // Products and quotients keep six decimals, the seventh rounded half away from zero.
  std::optional<Decimal> checked_add(Decimal other) const;
  std::optional<Decimal> checked_sub(Decimal other) const;
  std::optional<Decimal> checked_mul(Decimal other) const;
  std::optional<Decimal> checked_div(Decimal divisor) const;

  Decimal operator+(Decimal other) const;
  Decimal operator-(Decimal other) const;
  Decimal operator*(Decimal other) const;
  Decimal operator/(Decimal divisor) const;
  constexpr Decimal operator-() const { return Decimal(Raw{}, -raw_); }
  Decimal& operator+=(Decimal other) { return *this = *this + other; }
  Decimal& operator-=(Decimal other) { return *this = *this - other; }
  Decimal& operator*=(Decimal other) { return *this = *this * other; }
  Decimal& operator/=(Decimal divisor) { return *this = *this / divisor; }

  constexpr Decimal abs() const { return raw_ < 0 ? -*this : *this; }
  constexpr bool is_zero() const { return raw_ == 0; }
  constexpr bool is_negative() const { return raw_ < 0; }

  friend constexpr auto operator<=>(Decimal, Decimal) = default;
  friend constexpr bool operator==(Decimal, Decimal) = default;

 private:
  struct Raw {};
  constexpr Decimal(Raw, std::int64_t raw) : raw_(raw) {}

  std::int64_t raw_ = 0;
};

// An amount divided by an exchange rate; a rate that is not greater than 0 counts as 1.
// Throws DecimalError only on overflow (a huge amount over a tiny rate).
Decimal divide_by_rate(Decimal amount, Decimal rate);
// The same, with nothing instead of the throw.
std::optional<Decimal> checked_divide_by_rate(Decimal amount, Decimal rate);

}  // namespace qv
