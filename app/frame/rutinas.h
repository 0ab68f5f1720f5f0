// Small routines every subsystem shares: the next code in alphanumeric order, the value of a
// tag in a tagged text, and the two ways texts are compared (exact, and over the shorter operand
// inside queries). Each comes for QString and for the byte texts of tables and printer lines.
#pragma once

#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

namespace qv {

// The next code: from the last character towards the first, a digit or an upper-case A-Z is a
// counting position and every other character (blank, hyphen, lower-case letter) is skipped.
// "9" becomes "0" and "Z" becomes "A" and carry on to the next counting position to the left;
// any other counting character becomes the next one and the work ends. A carry past the first
// character leaves the rolled-over code. The length never changes; an empty code or one without
// a counting position comes back unchanged.
//   "0000000009" -> "0000000010"   "A-99" -> "B-00"   "ZZ" -> "AA"   "ab9" -> "ab0"
QString proximo(QStringView code);
std::string proximo(std::string_view code);

// The value that follows the first occurrence of `tag` in `text`, up to but not including the
// first `terminator` after it, or up to the end of the text; empty when the tag does not occur.
// An empty terminator runs to the end of the text.
//   f_saca("<RIF ", "<RIF J123><RAZON X>", ">") -> "J123"
QString f_saca(QStringView tag, QStringView text, QStringView terminator);
std::string f_saca(std::string_view tag, std::string_view text, std::string_view terminator);

// Exact text equality as everywhere outside queries: equal over the whole length, trailing
// blanks ignored ("AB" and "AB  " are equal; "AB" and "ABC", or " AB" and "AB", are not).
bool iguales(QStringView a, QStringView b);
bool iguales(std::string_view a, std::string_view b);

// Equality inside set queries: only the length of the shorter operand is compared, blanks
// included, so "BS" equals "BSF" and "BS " and the empty text equals every text.
bool iguales_corto(QStringView a, QStringView b);
bool iguales_corto(std::string_view a, std::string_view b);

// Control characters (below U+0020, and U+007F): a printer takes them as frame and command
// bytes, so no text that may reach a printer command holds one.
bool tiene_control(const QString& texto);
// What the cashier is told when such a text is typed or is to be stored.
inline constexpr char16_t kTextoConControl[] =
    u"El texto contiene caracteres de control, que la impresora tomaría como comandos: no se guarda.";
QString sin_control(QString texto);

}  // namespace qv
