#include "frame/rutinas.h"

#include <algorithm>

namespace qv {
namespace {

// Borrows the characters without copying; the view must not outlive the text behind it.
std::u16string_view view(QStringView s) { return {s.utf16(), std::size_t(s.size())}; }
QString to_qstring(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

template <class Ch>
void next_code(std::basic_string<Ch>& code) {
  // The test comes before the decrement, so the unsigned index stops at 0 and an empty code never
  // enters the loop. "A-99": both nines turn to 0, the hyphen is passed over, A becomes B and the
  // return ends the carry.
  for (std::size_t i = code.size(); i-- > 0;) {
    Ch& c = code[i];
    if (c == Ch('9')) {
      c = Ch('0');
    } else if (c == Ch('Z')) {
      c = Ch('A');
    } else if ((c >= Ch('0') && c < Ch('9')) || (c >= Ch('A') && c < Ch('Z'))) {
      ++c;
      return;
    }
    // Anything else is no counting position: skipped, the carry goes on to its left.
  }
}

template <class Ch>
std::basic_string_view<Ch> tag_value(std::basic_string_view<Ch> tag, std::basic_string_view<Ch> text,
                                     std::basic_string_view<Ch> terminator) {
  const std::size_t at = text.find(tag);
  if (at == std::basic_string_view<Ch>::npos) return {};
  const auto rest = text.substr(at + tag.size());
  // With no terminator after the tag, find gives npos and substr keeps the whole rest.
  return terminator.empty() ? rest : rest.substr(0, rest.find(terminator));
}

template <class Ch>
std::basic_string_view<Ch> without_trailing_blanks(std::basic_string_view<Ch> s) {
  while (!s.empty() && s.back() == Ch(' ')) s.remove_suffix(1);
  return s;
}

template <class Ch>
bool equal_trimmed(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b) {
  return without_trailing_blanks(a) == without_trailing_blanks(b);
}

template <class Ch>
bool equal_over_shorter(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b) {
  // "BS" and "BSF": n is 2, so both sides are compared as "BS". An empty side makes n 0 and leaves
  // two empty views, which are equal.
  const std::size_t n = std::min(a.size(), b.size());
  return a.substr(0, n) == b.substr(0, n);
}

}  // namespace

QString proximo(QStringView code) {
  std::u16string s(view(code));
  next_code(s);
  return to_qstring(s);
}

std::string proximo(std::string_view code) {
  std::string s(code);
  next_code(s);
  return s;
}

QString f_saca(QStringView tag, QStringView text, QStringView terminator) {
  return to_qstring(tag_value(view(tag), view(text), view(terminator)));
}

std::string f_saca(std::string_view tag, std::string_view text, std::string_view terminator) {
  return std::string(tag_value(tag, text, terminator));
}

bool iguales(QStringView a, QStringView b) { return equal_trimmed(view(a), view(b)); }
bool iguales(std::string_view a, std::string_view b) { return equal_trimmed(a, b); }

bool iguales_corto(QStringView a, QStringView b) { return equal_over_shorter(view(a), view(b)); }
bool iguales_corto(std::string_view a, std::string_view b) { return equal_over_shorter(a, b); }

namespace {
bool es_control(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }
}  // namespace

bool tiene_control(const QString& texto) { return std::any_of(texto.begin(), texto.end(), es_control); }

QString sin_control(QString texto) {
  texto.removeIf(es_control);
  return texto;
}

}  // namespace qv
