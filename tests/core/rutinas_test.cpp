/*
 * Checks three text helpers: the next code in a series, the value behind a tag, and two ways to
 * compare texts. Each helper exists for QString and for byte strings, and the tests run the same
 * case through both so that the two can't drift apart. The cases sit in tables, and CaseName names
 * each test after its row.
 */
#include "frame/rutinas.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "print.h"

#include <string>

namespace qv::test {

struct ProximoCase {
  const char* name;
  const char16_t* code;
  const char16_t* next;
};
class ProximoTest : public ::testing::TestWithParam<ProximoCase> {};

// Counting goes from the right: a digit or capital letter steps up, and 9 turning to 0 or Z to A
// carries to the next counting position on the left. Other characters stay and the carry passes
// over them.
TEST_P(ProximoTest, NextCode) {
  const ProximoCase& c = GetParam();
  const QString code = QString::fromUtf16(c.code);
  const QString next = proximo(code);
  EXPECT_EQ(next, QString::fromUtf16(c.next));
  // The length never grows, even when the carry runs off the left end: "999" becomes "000", not
  // "1000".
  EXPECT_EQ(next.size(), code.size());
  // As bytes (UTF-8) the answer is the same: no byte of a multi-byte character counts.
  EXPECT_EQ(proximo(code.toStdString()), next.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProximoTest,
    ::testing::Values(ProximoCase{"sale_number", u"0000000009", u"0000000010"},
                      ProximoCase{"plain_step", u"0000000041", u"0000000042"},
                      ProximoCase{"letters_carry", u"00000000AZ", u"00000000BA"},
                      ProximoCase{"hyphen_skipped", u"A-99", u"B-00"},
                      ProximoCase{"letters_roll_over", u"ZZ", u"AA"},
                      ProximoCase{"lower_case_skipped", u"ab9", u"ab0"},
                      ProximoCase{"digits_roll_over", u"999", u"000"},
                      ProximoCase{"mixed_carry", u"AZ9", u"BA0"},
                      ProximoCase{"counter_roll_over", u"9999999999", u"0000000000"},
                      ProximoCase{"blank_skipped", u"12 9", u"13 0"},
                      ProximoCase{"trailing_blanks_kept", u"P0009   ", u"P0010   "},
                      ProximoCase{"single_letter", u"A", u"B"},
                      ProximoCase{"single_z", u"Z", u"A"},
                      ProximoCase{"accented_skipped", u"\u00D19", u"\u00D10"},
                      ProximoCase{"empty", u"", u""},
                      ProximoCase{"no_counting_position", u"ab-", u"ab-"}),
    CaseName{});

struct SacaCase {
  const char* name;
  const char16_t* tag;
  const char16_t* text;
  const char16_t* terminator;
  const char16_t* value;
};
class FSacaTest : public ::testing::TestWithParam<SacaCase> {};

// The value starts right after the first occurrence of the tag and ends before the next
// terminator. No tag gives an empty text; no terminator gives the rest of the text.
TEST_P(FSacaTest, ValueOfTag) {
  const SacaCase& c = GetParam();
  const auto q = [](const char16_t* s) { return QString::fromUtf16(s); };
  EXPECT_EQ(f_saca(q(c.tag), q(c.text), q(c.terminator)), q(c.value));
  const std::string text = q(c.text).toStdString();  // UTF-8, as a printer line may come
  EXPECT_EQ(f_saca(q(c.tag).toStdString(), text, q(c.terminator).toStdString()), q(c.value).toStdString());
}

// In second_tag the ">" that closes <FACTURA> stands before the tag and must not end the search.
// The blank in "<RIF " belongs to the tag, so it isn't part of the value, while blanks after the
// value are kept. An empty terminator ends nothing, so "J1>" comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, FSacaTest,
    ::testing::Values(SacaCase{"rif", u"<RIF ", u"<RIF J123><RAZON X>", u">", u"J123"},
                      SacaCase{"second_tag", u"<RIF ", u"<FACTURA><RIF J1><RAZON Y>", u">", u"J1"},
                      SacaCase{"missing_tag", u"<NIT ", u"<FACTURA><RIF J1><RAZON Y>", u">", u""},
                      SacaCase{"no_terminator", u"<RIF ", u"<FACTURA><RIF J1", u">", u"J1"},
                      SacaCase{"blanks_kept", u"<COMPROBANTE ", u"<COMPROBANTE 0001  ><MAQUINA Z1>", u">",
                               u"0001  "},
                      SacaCase{"first_occurrence", u"<A ", u"<A 1><A 2>", u">", u"1"},
                      SacaCase{"tag_at_end", u"<RIF ", u"<RAZON X><RIF ", u">", u""},
                      SacaCase{"empty_value", u"<RIF ", u"<RIF ><RAZON X>", u">", u""},
                      SacaCase{"accented_value", u"<RAZON ", u"<RAZON JOS\u00C9 PE\u00D1A>", u">",
                               u"JOS\u00C9 PE\u00D1A"},
                      SacaCase{"search_parameters", u"<OTRO VALOR ", u"<ALIAS compra><OTRO VALOR x=emision>",
                               u">", u"x=emision"},
                      SacaCase{"longer_terminator", u"a=", u"a=1;;b=2", u";;", u"1"},
                      SacaCase{"empty_terminator", u"<RIF ", u"<RIF J1>", u"", u"J1>"},
                      SacaCase{"empty_text", u"<RIF ", u"", u">", u""}),
    CaseName{});

struct EqualCase {
  const char* name;
  const char* a;
  const char* b;
  bool exact;
  bool shorter;
};
class EqualTest : public ::testing::TestWithParam<EqualCase> {};

// Both comparisons must give the same answer with the operands swapped, so the QString forms are
// called in either order.
TEST_P(EqualTest, ExactAndShorterOperand) {
  const EqualCase& c = GetParam();
  const QString a = QString::fromLatin1(c.a), b = QString::fromLatin1(c.b);
  EXPECT_EQ(iguales(a, b), c.exact);
  EXPECT_EQ(iguales(b, a), c.exact);
  EXPECT_EQ(iguales(std::string_view(c.a), std::string_view(c.b)), c.exact);
  EXPECT_EQ(iguales_corto(a, b), c.shorter);
  EXPECT_EQ(iguales_corto(b, a), c.shorter);
  EXPECT_EQ(iguales_corto(std::string_view(c.a), std::string_view(c.b)), c.shorter);
}

// The exact form ignores only blanks at the end. The other one compares no further than the
// shorter text reaches: "BS" matches "BSF", and an empty text matches anything. A blank inside
// that length counts, so "BS " against "BSF" fails at the third character.
INSTANTIATE_TEST_SUITE_P(Cases, EqualTest,
                         ::testing::Values(EqualCase{"same", "AB", "AB", true, true},
                                           EqualCase{"trailing_blanks", "AB", "AB  ", true, true},
                                           EqualCase{"prefix", "BS", "BSF", false, true},
                                           EqualCase{"leading_blank", " AB", "AB", false, false},
                                           EqualCase{"case_counts", "ab", "AB", false, false},
                                           EqualCase{"empty_vs_blanks", "", "   ", true, true},
                                           EqualCase{"empty_matches_all_in_queries", "", "USD", false, true},
                                           EqualCase{"blank_inside_shorter", "BS ", "BSF", false, false},
                                           EqualCase{"different", "BS", "EU", false, false}),
                         CaseName{});

}  // namespace qv::test
