/*
 * Converts text between UTF-8 and single-byte code pages, and maps DBF header bytes to page
 * numbers and back. Decoding looks up each byte above 0x7F in a 128-entry table and writes the
 * code point as UTF-8; encoding parses UTF-8 and searches a reverse map built from the same table.
 * Pure ASCII skips both steps, so it passes whatever the page. The reverse maps are the only
 * mutable shared state and sit behind a mutex.
 */
#include "codepage.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <vector>

#include "codepage_tables.h"

namespace qv::dbf {
namespace {

struct ByteToPage { uint8_t byte; int page; };

// Language driver bytes of DBF headers and the code page each stands for.
constexpr ByteToPage kDrivers[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865}, {0x09, 437},
    {0x0A, 850},  {0x0B, 437},  {0x0D, 437},  {0x0E, 850},  {0x0F, 437},  {0x10, 850},
    {0x11, 437},  {0x12, 850},  {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},
    {0x18, 437},  {0x19, 437},  {0x1A, 850},  {0x1B, 437},  {0x1C, 863},  {0x1D, 850},
    {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},  {0x25, 850},  {0x26, 866},
    {0x37, 850},  {0x40, 852},  {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252},
    {0x64, 852},  {0x65, 866},  {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},
    {0x6C, 863},  {0x7C, 874},  {0x7D, 1255}, {0x7E, 1256}, {0x86, 737},  {0x87, 852},
    {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250}, {0xC9, 1251},
    {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
};

const uint16_t* table_of(int page) {
  for (size_t i = 0; i < cp::kPageCount; ++i)
    if (cp::kPages[i].page == page) return cp::kPages[i].upper;
  return nullptr;
}

// Three bytes are enough because the code points come from 16-bit table entries: 0x20AC becomes E2
// 82 AC.
void put_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

// Next code point of UTF-8 text; -1 for a malformed sequence (one byte eaten).
int32_t next_utf8(std::string_view s, size_t* i) {
  auto b = uint8_t(s[*i]);
  if (b < 0x80) { ++*i; return b; }
  int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0 || *i + extra >= s.size()) { ++*i; return -1; }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // continuation bytes.
  uint32_t c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto t = uint8_t(s[*i + k]);
    if ((t & 0xC0) != 0x80) { ++*i; return -1; }
    c = (c << 6) | (t & 0x3F);
  }
  // The smallest code point each length may carry: C0 80 would decode to 0, below 0x80, and is
  // refused as overlong.
  static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { ++*i; return -1; }
  *i += extra + 1;
  return int32_t(c);
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (next_utf8(s, &i) < 0) return false;
  return true;
}

// Reverse tables, built once per page on first use.
const std::map<uint32_t, uint8_t>& reverse_of(int page) {
  static std::mutex mu;
  static std::map<int, std::map<uint32_t, uint8_t>> cache;
  std::lock_guard<std::mutex> g(mu);
  auto it = cache.find(page);
  if (it != cache.end()) return it->second;
  // Map nodes do not move and a filled map is not changed again, so the returned reference stays
  // usable after the mutex is released.
  auto& m = cache[page];
  // emplace keeps the first entry, so a code point listed twice encodes to its lowest byte.
  if (const uint16_t* t = table_of(page))
    for (int b = 0; b < 128; ++b) m.emplace(t[b], uint8_t(0x80 + b));
  return m;
}

}  // namespace

int codepage_of(uint8_t header_byte) {
  if (header_byte == 0x00) return 1252;
  for (const auto& d : kDrivers)
    if (d.byte == header_byte) return d.page;
  return 0;
}

uint8_t codepage_byte(int page) {
  if (page == 1252) return 0x03;
  // Several bytes share a page and table order decides: 850 gives 0x02, not 0x0A.
  for (const auto& d : kDrivers)
    if (d.page == page) return d.byte;
  return 0;
}

bool codepage_supported(int page) { return table_of(page) != nullptr; }

bool decode_text(int page, std::string_view bytes, std::string* utf8) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; })) {
    utf8->assign(bytes);
    return true;
  }
  utf8->clear();
  const uint16_t* t = table_of(page);
  if (!t) {
    // The output was cleared above, so a failed decode leaves it empty.
    if (!valid_utf8(bytes)) return false;
    utf8->assign(bytes);
    return true;
  }
  utf8->reserve(bytes.size());
  for (char ch : bytes) {
    auto b = uint8_t(ch);
    if (b < 0x80) utf8->push_back(ch);
    else put_utf8(utf8, t[b - 0x80]);
  }
  return true;
}

std::string encode_text(int page, std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; })) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  const bool known = table_of(page) != nullptr;
  const auto& rev = reverse_of(page);
  for (size_t i = 0; i < utf8.size();) {
    int32_t c = next_utf8(utf8, &i);
    if (c >= 0 && c < 0x80) { out.push_back(char(c)); continue; }
    // A well-formed character gives one '?' however many bytes it has, while a malformed sequence
    // advances a single byte at a time and may give several.
    if (c < 0 || !known) { out.push_back('?'); continue; }
    auto it = rev.find(uint32_t(c));
    out.push_back(it == rev.end() ? '?' : char(it->second));
  }
  return out;
}

}  // namespace qv::dbf
