#include "frame/mascaras.h"

#include <stdexcept>
#include <string>

namespace qv {
namespace {

// A mask split at its decimal position: the whole positions ("999,999") and the decimals.
struct MaskShape {
  QStringView whole;
  int decimals = 0;
  qsizetype digit_slots = 0;  // the "9"s of the whole part
};

MaskShape shape_of(QStringView mascara) {
  MaskShape shape;
  const qsizetype point = mascara.indexOf(u'.');
  shape.whole = point < 0 ? mascara : mascara.left(point);
  const QStringView decimals = point < 0 ? QStringView() : mascara.mid(point + 1);
  bool valid = true;
  for (QChar c : shape.whole) {
    if (c == u'9') ++shape.digit_slots;
    else if (c != u',') valid = false;
  }
  for (QChar c : decimals) {
    if (c != u'9') valid = false;
  }
  shape.decimals = int(decimals.size());
  if (!valid || shape.digit_slots + shape.decimals == 0 || shape.decimals > Decimal::kDecimals) {
    throw std::invalid_argument("invalid number mask: " + mascara.toString().toStdString());
  }
  return shape;
}

QString overflow_text(QStringView mascara, Marcas marcas) {
  QString s;
  s.reserve(mascara.size());
  for (QChar c : mascara) s += c == u'9' ? QChar(u'*') : c == u',' ? marcas.lacoma : marcas.elpunto;
  return s;
}

}  // namespace

QString masked_text(Decimal value, QStringView mascara, Marcas marcas) {
  const MaskShape shape = shape_of(mascara);
  const Decimal::Digits d = value.digits(shape.decimals);
  // A mask without whole positions shows a zero whole part as nothing: ".99" gives ",50".
  std::string_view digits = d.whole;
  if (shape.digit_slots == 0 && digits == "0") digits = {};
  if (qsizetype(digits.size()) > shape.digit_slots) return overflow_text(mascara, marcas);

  QString whole(shape.whole.size(), u' ');
  qsizetype left = qsizetype(digits.size());  // digits still to place, right to left
  qsizetype pos = whole.size() - 1;
  for (; pos >= 0 && left > 0; --pos) {
    // A grouping position is reached only while digits remain to its left.
    whole[pos] = shape.whole[pos] == u'9' ? QLatin1Char(digits[std::size_t(--left)]) : marcas.lacoma;
  }
  if (d.negative) {
    if (pos < 0) return overflow_text(mascara, marcas);
    whole[pos] = u'-';
  }
  if (shape.decimals > 0) {
    whole += marcas.elpunto;
    whole += QLatin1StringView(d.fraction.data(), qsizetype(d.fraction.size()));
  }
  return whole;
}

std::optional<Decimal> parse_display_text(QStringView typed, Blank blank, Marcas marcas) {
  const QStringView t = typed.trimmed();
  if (t.isEmpty()) return Decimal::parse(std::string_view(), blank);

  // Rewritten as machine text, which Decimal::parse then checks and converts.
  std::string machine;
  qsizetype i = 0;
  if (t[0] == u'-' || t[0] == u'+') machine += char(t[i++].unicode());
  qsizetype group = 0;      // digits in the current group of the whole part
  bool grouped = false;     // a grouping mark was seen
  for (; i < t.size() && t[i] != marcas.elpunto; ++i) {
    const QChar c = t[i];
    if (c.unicode() >= u'0' && c.unicode() <= u'9') {
      machine += char(c.unicode());
      ++group;
    } else if (c == marcas.lacoma) {
      if (group == 0 || group > 3 || (grouped && group != 3)) return std::nullopt;
      grouped = true;
      group = 0;
    } else {
      return std::nullopt;
    }
  }
  if (grouped && group != 3) return std::nullopt;
  if (i < t.size()) {  // the decimal mark; only digits may follow
    machine += '.';
    for (++i; i < t.size(); ++i) {
      const char16_t c = t[i].unicode();
      if (c < u'0' || c > u'9') return std::nullopt;
      machine += char(c);
    }
  }
  return Decimal::parse(machine);
}

QString con_punto_decimal(QString tecleado, Marcas marcas) {
  for (QChar& c : tecleado)
    if (c == u'.' || c == u',') c = marcas.elpunto;
  return tecleado;
}

std::optional<Decimal> parse_typed_number(QStringView typed, Blank blank, Marcas marcas) {
  if (auto v = parse_display_text(typed, blank, marcas)) return v;
  return parse_display_text(con_punto_decimal(typed.toString(), marcas), blank, marcas);
}

}  // namespace qv
