// qvdbf: inspection and maintenance of DBF tables from the command line.
// Every command goes through the table engine; results go to stdout, errors to
// stderr with exit status 1, and a wrong command line prints the usage (exit 2);
// --help prints every command with its arguments and the exit statuses.
// Numbers are written as machine text: "." decimal mark, no grouping, never
// through the process locale. What an open did to files it found beside a
// table (a stopped pack set aside) is printed on stderr. `dump` still reads a
// table whose index file is damaged, in record order without it, says so and
// ends with 1. `check` also reads the file's bytes without the engine, so it
// reports damage an open recovers from or refuses (counts, partial rows,
// deletion flags, a memo pointer into the memo file's header, N or F decimals
// that take the whole width, a record length that cannot hold the fields).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "table.h"

#ifndef QV_VERSION
// A build may define this itself; it must be a string literal, because main appends it to a
// std::string for --version.
#define QV_VERSION "0"
#endif

namespace {

using qv::Status;
using qv::dbf::FieldDef;
using qv::dbf::OpenOptions;
using qv::dbf::Table;
using qv::dbf::TagDef;
using qv::dbf::Value;

// error() returns this value, so a caller can report a failure and leave the command with one
// `return error(...)`.
constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;

// Every command with its arguments and what it does: the usage and the help are made from it.
struct Command {
  // The name is compared byte for byte in find_command, so it is case-sensitive.
  const char* name;
  const char* args;
  // May hold '\n'; indented() puts the later lines under the first one, so the text itself carries
  // no leading spaces.
  const char* what;
};
// The order here is the order of the usage text. A new row is accepted by find_command at once,
// but main must also get a branch that runs it; without one the command falls through to
// usage(command) and exits with 2.
constexpr Command kCommands[] = {
    {"info", "[--json] FILE", "version, code page, rows, fields and index tags"},
    {"dump", "--json|--csv [--deleted] FILE",
     "every visible row (with --deleted also the deleted ones,\n"
     "marked \"_deleted\": true, or true in a last CSV column _DELETED)"},
    {"check", "FILE", "exit 0 when the table is sound, else one line per problem"},
    {"pack", "FILE", "remove deleted rows for good and rebuild the index tags"},
    {"reindex", "FILE", "rebuild every index tag"},
    {"copy", "SRC DST", "a new table with the fields and visible rows of SRC"},
    {"demo", "FILE", "create a small demo table of products"},
};

const char kExitStatus[] =
    "Exit status: 0 the command did its work (check: the table is sound); 1 a damaged table or a\n"
    "failed command, with a message naming the file on stderr; 2 a wrong command line, with the\n"
    "usage on stderr.\n";

// The pointer goes into the static table, so it stays valid for the whole run; nullptr means the
// name is unknown.
const Command* find_command(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// A description whose later lines start at column `by`.
std::string indented(std::string_view what, size_t by) {
  std::string s;
  for (const char ch : what) s += ch == '\n' ? "\n" + std::string(by, ' ') : std::string(1, ch);
  return s;
}

std::string command_line(const Command& c) { return std::string("qvdbf ") + c.name + " " + c.args; }

// Two columns: the command with its arguments on the left, its description from column 31 on.
// help_text puts more lines after this text and usage() prints it for a wrong command line.
std::string usage_text() {
  std::string u = "usage: qvdbf COMMAND [OPTIONS] FILE\n";
  for (const Command& c : kCommands) {
    // "  info [--json] FILE" has 20 characters and is padded to 31. "  dump --json|--csv
    // [--deleted] FILE" has 36, so its description starts on a line of its own, indented by the
    // same 31.
    std::string left = std::string("  ") + c.name + " " + c.args;
    if (left.size() < 31) left.resize(31, ' ');
    else left += "\n" + std::string(31, ' ');
    u += left + indented(c.what, 31) + "\n";
  }
  return u;
}

std::string help_text() {
  return usage_text() + "  --help, COMMAND --help       this help, or one command's\n" +
         "  --version                    the version\n\n" + kExitStatus;
}

std::string command_help(const Command& c) {
  return "usage: " + command_line(c) + "\n  " + indented(c.what, 2) + "\n";
}

// A wrong command line: the usage on stderr, exit 2.
int usage(const Command* c = nullptr) {
  // With a command only its own arguments are shown, without one the whole list. It goes to stderr
  // so that a script reading stdout never takes it for data.
  const std::string u = (c ? command_help(*c) : usage_text()) + "Try 'qvdbf --help'.\n";
  std::fputs(u.c_str(), stderr);
  return kExitUsage;
}

// Returns the success status, so main can end with `return print(...)`.
int print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return 0;
}

// Prints one line and returns exit status 1. cmd_dump also calls it just for the message, ignores
// the result and works out its exit status at the end.
int error(const std::string& message) {
  std::fprintf(stderr, "qvdbf: %s\n", message.c_str());
  return kExitProblem;
}

// Turns the last Status of a command into its exit status: 0 without output when it is ok, else
// the message on stderr and 1.
int error_free(const Status& s) { return s.is_ok() ? 0 : error(s.message()); }

// fwrite with the length instead of fputs, so a NUL byte inside the text does not cut the output
// short.
void out(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// Used for the JSON keys of dump. The lambda takes unsigned char because std::tolower is undefined
// for negative values, which a plain char above 0x7F can have.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Drops the padding of fixed-width fields, spaces as well as NUL bytes, at the end only; leading
// spaces belong to the value.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Spaces only, at both ends: number and date texts may be padded on either side.
std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// ---------------------------------------------------------------------------
// Text output.

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t utf8_sequence(std::string_view s, size_t i) {
  // Reads the byte as unsigned; a plain char could be negative and would break the mask tests and
  // the shifts below.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  // The lead byte gives the length n and the top bits of the code point. A continuation byte or
  // 0xF8 and above matches none of the masks and gives 0.
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
  else return 0;
  // A sequence cut off by the end of the text is invalid; the test must come before the loop,
  // which reads n - 1 more bytes.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with 0x02, becomes 0x82 and then
    // 0x20AC, the euro sign.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The bit patterns alone would let through a character written longer than needed (C0 80 for 0),
  // the surrogates (ED A0 80 is 0xD800) and values above 0x10FFFF. Strict parsers refuse all
  // three.
  const bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The text as valid UTF-8: every byte that does not start a valid sequence
// becomes U+FFFD, so the output always parses.
std::string valid_utf8(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  // A valid sequence is copied whole; after a bad byte the scan moves on by just one, so good text
  // right behind it is kept. The cut-off pair E2 82 therefore gives two replacement characters.
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_sequence(s, i);
    if (n == 0) {
      r += "\xEF\xBF\xBD";
      ++i;
    } else {
      r.append(s.substr(i, n));
      i += n;
    }
  }
  return r;
}

// A complete JSON string with its quotes. The bytes are made valid UTF-8 first, so after that only
// ASCII characters need escaping and everything from 0x80 up passes through as it is.
std::string json_string(std::string_view raw) {
  const std::string s = valid_utf8(raw);
  std::string r = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\b': r += "\\b"; break;
      case '\f': r += "\\f"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char kHex[] = "0123456789abcdef";
          r += "\\u00";
          r += kHex[c >> 4];
          r += kHex[c & 15];
        } else {
          r += char(c);
        }
    }
  }
  return r + "\"";
}

// RFC 4180: quoted when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view raw) {
  const std::string s = valid_utf8(raw);
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string r = "\"";
  for (char c : s) {
    // A quote inside the field is doubled: say "hi" becomes "say ""hi""" with the outer quotes.
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

// Number text of an N or F field as a JSON number ("-.5" -> "-0.5", "007" ->
// "7"); nullopt when the field is blank or does not hold a number.
std::optional<std::string> json_number(std::string_view text) {
  std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  std::string sign;
  size_t i = 0;
  // JSON allows a leading minus but no plus, so a plus is read and dropped: "+5" gives "5".
  if (t[0] == '-' || t[0] == '+') {
    if (t[0] == '-') sign = "-";
    i = 1;
  }
  // The digits before and after the point are collected apart, so that each side can be put into
  // the form JSON wants. A second point ends the loop and is then refused as a bad exponent.
  std::string whole, frac, exp;
  bool dot = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') (dot ? frac : whole) += c;
    else if (c == '.' && !dot) dot = true;
    else break;
  }
  // At least one digit is needed on either side, so "-", "." and "***" are not numbers.
  if (whole.empty() && frac.empty()) return std::nullopt;
  if (i < t.size()) {  // an exponent, as F fields may carry
    if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
    exp = "e";
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) exp += t[i++];
    const size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') exp += t[i++];
    // The exponent needs at least one digit and must end the text: "1e" and "1e5x" are both
    // refused.
    if (i == digits || i != t.size()) return std::nullopt;
  }
  // find_first_not_of gives npos when there are only zeros or no digits at all; min turns that
  // into the full size, so everything is erased and the next line puts back one zero.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole = "0";
  std::string r = whole;
  // The zeros at the end of the fraction stay: "12.50" is printed as 12.50, with the decimals the
  // field stores.
  if (!frac.empty()) r += "." + frac;
  if (r.find_first_not_of("0.") == std::string::npos) sign.clear();  // no "-0"
  return sign + r + exp;
}

// A scaled integer as decimal text without trailing zeros: (123400, 4) -> "12.34".
std::string scaled_text(int64_t v, int decimals) {
  const bool neg = v < 0;
  // The magnitude is computed in unsigned arithmetic, because negating the smallest int64_t as a
  // signed value would overflow.
  uint64_t m = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  std::string digits = std::to_string(m);
  // Pads with zeros until at least one digit stands before the point: (5, 4) becomes "00005",
  // which splits into "0" and "0005" and gives "0.0005".
  if (digits.size() <= size_t(decimals)) digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - size_t(decimals));
  std::string frac = digits.substr(digits.size() - size_t(decimals));
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return (neg ? "-" : "") + whole + (frac.empty() ? "" : "." + frac);
}

// "20260115" becomes "2026-01-15". A blank date, one with other characters or one of eight zeros
// gives nullopt, which render turns into null.
std::optional<std::string> iso_date(std::string_view d) {
  const std::string t = trim(d);
  if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string::npos || t == "00000000")
    return std::nullopt;
  return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
}

// The same for fourteen digits, date and time together: "20260115093000" becomes
// "2026-01-15T09:30:00". The date part goes through iso_date, so an all-zero date gives nullopt
// here too.
std::optional<std::string> iso_datetime(std::string_view dt) {
  const std::string t = trim(dt);
  if (t.size() != 14 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  auto date = iso_date(t.substr(0, 8));
  if (!date) return std::nullopt;
  return *date + "T" + t.substr(8, 2) + ":" + t.substr(10, 2) + ":" + t.substr(12, 2);
}

// to_chars writes the shortest text that reads back as the same double and does not use the
// locale. Infinity and NaN come out as words; render filters them.
std::string double_text(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// One field value, rendered once for both output forms.
struct Rendered {
  // String is quoted and escaped in JSON, Raw is written there as it stands, so Raw must already
  // be valid JSON. CSV treats both alike and leaves a Null empty.
  enum class Form { Null, String, Raw } form = Form::Null;
  std::string text;  // String: the characters; Raw: a JSON number or literal
};

// Turns an engine value into text that as_json and as_csv then only have to quote. Anything that
// cannot be shown properly, such as a number text without a number, becomes Null instead of broken
// output.
Rendered render(const Value& v, const FieldDef& f) {
  using K = Value::Kind;
  Rendered r;
  // With nullopt r keeps its initial form, Null, so each converter can signal "no value" simply by
  // returning nothing.
  auto raw = [&](std::optional<std::string> s) {
    if (s) r = {Rendered::Form::Raw, *s};
    return r;
  };
  switch (v.kind) {
    case K::Null: return r;
    case K::Text: return {Rendered::Form::String, rtrim(v.text)};
    case K::Number: return raw(json_number(v.text));
    case K::Date: {
      auto d = iso_date(v.text);
      return d ? Rendered{Rendered::Form::String, *d} : r;
    }
    case K::DateTime: {
      auto d = iso_datetime(v.text);
      return d ? Rendered{Rendered::Form::String, *d} : r;
    }
    case K::Logical: return raw(std::string(v.integer ? "true" : "false"));
    case K::Integer: return raw(std::to_string(v.integer));
    // Currency is an integer with four implied decimals: 123400 is 12.34.
    case K::Currency: return raw(scaled_text(v.integer, 4));
    case K::Units: return raw(scaled_text(v.integer, v.decimals));
    case K::Double: {
      const std::string d = double_text(v.real);
      // JSON has no infinity or NaN. Their texts "inf" and "nan" contain an n or an i, which the
      // text of a finite double never does, its only letter being the e of the exponent.
      return raw(d.find_first_of("ni") == std::string::npos && !d.empty() ? std::optional(d) : std::nullopt);
    }
    case K::Bytes:
      // Raw bytes of a type this tool does not interpret: text for C-like
      // types, otherwise kept as text with invalid bytes replaced.
      return {Rendered::Form::String, f.type == 'C' ? rtrim(v.text) : v.text};
  }
  return r;
}

std::string as_json(const Rendered& r) {
  switch (r.form) {
    case Rendered::Form::Null: return "null";
    case Rendered::Form::String: return json_string(r.text);
    case Rendered::Form::Raw: return r.text;
  }
  return "null";
}

std::string as_csv(const Rendered& r) { return r.form == Rendered::Form::Null ? "" : csv_field(r.text); }

// ---------------------------------------------------------------------------
// Opening.

std::unique_ptr<Table> open_table(const std::string& path, bool read_only, std::string* why) {
  OpenOptions o;
  o.read_only = read_only;
  auto t = Table::open(path, o);
  if (!t.is_ok()) {
    *why = t.status().message().empty() ? "cannot open " + path : t.status().message();
    return nullptr;
  }
  for (const std::string& n : t.value()->notices()) std::fprintf(stderr, "%s\n", n.c_str());
  return std::move(t).value();
}

// Names the first byte of the table header for the text form of info; the JSON form gives the bare
// number.
const char* version_name(uint8_t v) {
  switch (v) {
    case 0x02: return "FoxBASE / dBase II";
    case 0x03: return "dBase III, no memo";
    case 0x30: return "Visual FoxPro";
    case 0x31: return "Visual FoxPro, autoincrement";
    case 0x32: return "Visual FoxPro, varchar/varbinary";
    case 0x43: return "dBase IV SQL table, no memo";
    case 0x63: return "dBase IV SQL system, no memo";
    case 0x83: return "dBase III with memo";
    case 0x8B: return "dBase IV with memo";
    case 0x8C: return "dBase 7";
    case 0xCB: return "dBase IV SQL table with memo";
    case 0xF5: return "FoxPro 2 with memo";
    case 0xFB: return "FoxBASE";
    default: return "unknown";
  }
}

// The map is built on the first call and kept. Some marks share a name, such as 0x26 and 0x65, so
// the name cannot be turned back into the byte; that is why info prints both.
const char* codepage_name(uint8_t c) {
  static const std::map<uint8_t, const char*> kNames = {
      {0x00, "none"},          {0x01, "437 US MS-DOS"},      {0x02, "850 International MS-DOS"},
      {0x03, "1252 Windows ANSI"}, {0x04, "10000 Standard Macintosh"}, {0x57, "1252 ANSI"},
      {0x58, "1252 Western European"}, {0x59, "1252 Spanish"}, {0x64, "852 Eastern European MS-DOS"},
      {0x65, "866 Russian MS-DOS"}, {0x66, "865 Nordic MS-DOS"}, {0x67, "861 Icelandic MS-DOS"},
      {0x6A, "737 Greek MS-DOS"}, {0x6B, "857 Turkish MS-DOS"}, {0x78, "950 Chinese (Hong Kong, Taiwan)"},
      {0x7A, "936 Chinese (PRC)"}, {0xC8, "1250 Eastern European Windows"}, {0xC9, "1251 Russian Windows"},
      {0xCA, "1254 Turkish Windows"}, {0xCB, "1253 Greek Windows"}, {0x26, "866 Russian MS-DOS"}};
  auto it = kNames.find(c);
  return it == kNames.end() ? "unknown" : it->second;
}

std::string hex_byte(uint8_t b) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[b >> 4] + kHex[b & 15];
}

// ---------------------------------------------------------------------------
// Commands.

int cmd_info(const std::string& path, bool json) {
  std::string why;
  auto t = open_table(path, true, &why);
  if (!t) return error(why);
  const auto& fields = t->fields();
  if (json) {
    std::string s = "{\"version\": " + std::to_string(t->version()) + ", \"codepage\": " +
                    std::to_string(t->codepage()) + ", \"records\": " + std::to_string(t->record_count()) +
                    ", \"fields\": [";
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldDef& f = fields[i];
      // The separator goes before each entry but the first, so an empty list comes out as [].
      s += std::string(i ? ", " : "") + "{\"name\": " + json_string(f.name) + ", \"type\": " +
           json_string(std::string(1, f.type)) + ", \"length\": " + std::to_string(f.length) +
           ", \"decimals\": " + std::to_string(f.decimals) + "}";
    }
    s += "], \"tags\": [";
    for (size_t i = 0; i < t->tags().size(); ++i) {
      const TagDef& g = t->tags()[i];
      s += std::string(i ? ", " : "") + "{\"name\": " + json_string(g.name) +
           ", \"expression\": " + json_string(g.expression) + "}";
    }
    out(s + "]}\n");
  } else {
    std::string s = "File:      " + path + "\n";
    s += "Version:   " + hex_byte(t->version()) + " (" + version_name(t->version()) + ")\n";
    s += "Code page: " + hex_byte(t->codepage()) + " (" + codepage_name(t->codepage()) + ")\n";
    s += "Records:   " + std::to_string(t->record_count()) + "\n";
    s += "Fields:    " + std::to_string(fields.size()) + "\n";
    for (const FieldDef& f : fields) {
      std::string name = f.name;
      // Pads to 11 columns so that the types line up; max keeps a longer name from being cut.
      name.resize(std::max<size_t>(name.size(), 11), ' ');
      s += "  " + name + " " + std::string(1, f.type) + " " + std::to_string(f.length);
      if (f.decimals) s += "," + std::to_string(f.decimals);
      s += "\n";
    }
    s += "Tags:      " + std::to_string(t->tags().size()) + "\n";
    for (const TagDef& g : t->tags()) s += "  " + g.name + ": " + g.expression + "\n";
    out(s);
  }
  return error_free(t->close());
}

// Writes one line per row as it walks the table, so the output is never held in memory as a whole.
// JSON is one object per line, not an array; CSV starts with a line of field names.
int cmd_dump(const std::string& path, bool json, bool deleted) {
  std::string why;
  auto t = open_table(path, true, &why);
  // A damaged index file does not keep the rows from being read: in record order, without it.
  bool index_damaged = false;
  if (!t) {
    OpenOptions o;
    o.read_only = true;
    o.without_index = true;
    auto plain = Table::open(path, o);
    // If the table does not open without its index either, the index was not the cause, or not the
    // only one. The first message is then the one reported.
    if (!plain.is_ok()) return error(why);
    t = std::move(plain).value();
    index_damaged = true;
    error(why + "; the index file is damaged: dumped in record order without it");
  }
  // Must come before go_top, so that the first row found already follows the setting.
  t->show_deleted(deleted);
  const auto& fields = t->fields();
  // The keys are the same for each row, so they are lowered and escaped once, outside the loop.
  std::vector<std::string> keys;
  for (const FieldDef& f : fields) keys.push_back(json_string(lower(f.name)));
  if (!json) {
    std::string header;
    for (size_t i = 0; i < fields.size(); ++i) header += (i ? "," : "") + csv_field(fields[i].name);
    // Listed with the deleted rows, each row says whether it is one.
    if (deleted) header += fields.empty() ? "_DELETED" : ",_DELETED";
    // CSV lines end with CR LF as RFC 4180 asks; the JSON lines end with a plain newline.
    out(header + "\r\n");
  }
  Status s = t->set_order("");  // stored order
  if (s.is_ok()) s = t->go_top();
  std::string line;
  // A value that cannot be read prints as null and is reported; the rest of
  // the table is still dumped, and the exit status tells it was incomplete.
  constexpr size_t kShown = 20;
  std::vector<std::string> unreadable;
  size_t unreadable_count = 0;
  while (s.is_ok() && !t->eof()) {
    line.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
      auto v = t->fetch(int(i));
      // && evaluates the counter only for a failed value, so it counts every failure while just
      // the first 20 messages are kept: with 25 failures, 20 are printed and then "5 more
      // unreadable values".
      if (!v.is_ok() && ++unreadable_count <= kShown) unreadable.push_back(v.status().message());
      const Rendered r = v.is_ok() ? render(v.value(), fields[i]) : Rendered{};
      if (json) line += (i ? ", " : "{") + keys[i] + ": " + as_json(r);
      else line += (i ? "," : "") + as_csv(r);
    }
    if (json) {
      // Without fields nothing has opened the object yet. The bare brace also explains why the
      // next line leaves out its comma in that case.
      if (fields.empty()) line = "{";
      if (deleted && t->deleted()) line += std::string(fields.empty() ? "" : ", ") + "\"_deleted\": true";
      line += "}\n";
    } else {
      // CSV needs the same number of columns in every row, so here each row says true or false,
      // while JSON marks only the deleted ones.
      if (deleted) line += std::string(fields.empty() ? "" : ",") + (t->deleted() ? "true" : "false");
      line += "\r\n";
    }
    out(line);
    s = t->skip(1);
  }
  // stdout is usually buffered and stderr is not; flushing first puts the rows before the messages
  // when both go to the same place.
  std::fflush(stdout);
  if (!s.is_ok()) return error(path + ": " + s.message());
  for (const std::string& m : unreadable) error(m);
  if (unreadable_count > kShown)
    error(path + ": " + std::to_string(unreadable_count - kShown) + " more unreadable values");
  const int closed = error_free(t->close());
  // The table is closed in any case, but a good close must not hide that values or the index could
  // not be read.
  return unreadable_count == 0 && !index_damaged ? closed : kExitProblem;
}

// The structure of the table file checked from its bytes, without the engine,
// so that damage the engine silently recovers from still gets reported.
// The first block of the memo file beside a table that can hold a memo (.fpt: the 512-byte
// header in blocks of the size it gives; .dbt: block 0 is the header); 0 when there is none.
uint32_t first_memo_block(const std::string& path) {
  // Cuts the last four characters, the dot and a three-letter extension, so "stock.dbf" looks for
  // "stock.fpt". Both spellings are tried because file names may be case-sensitive.
  const std::string stem = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
  for (const char* ext : {".fpt", ".FPT"}) {
    std::ifstream m(stem + ext, std::ios::binary);
    uint8_t h[8];
    if (m && m.read(reinterpret_cast<char*>(h), 8)) {
      // The block size is stored high byte first, unlike the numbers in the table header.
      const uint32_t size = uint32_t(h[6]) << 8 | h[7];
      // Rounded up: blocks of 64 give 512 / 64 = 8, blocks of 1024 give 1, as the header lies
      // inside block 0. A size of 0 would divide by zero; returning 0 switches the pointer check
      // off.
      return size == 0 ? 0 : (512 + size - 1) / size;
    }
  }
  for (const char* ext : {".dbt", ".DBT"})
    if (std::ifstream(stem + ext, std::ios::binary)) return 1;
  return 0;
}

// Only adds to problems and goes as far as the bytes allow: it returns early when the following
// steps would read at offsets that cannot be relied on. cmd_check opens the table through the
// engine afterwards in either case.
void check_raw(const std::string& path, std::vector<std::string>& problems) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problems.push_back("cannot read " + path);
    return;
  }
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 32) {
    problems.push_back("file is " + std::to_string(d.size()) + " bytes, shorter than a table header");
    return;
  }
  // Numbers in the table header are low byte first. Callers must stay inside d; the size test
  // above covers the fixed 32 bytes.
  auto u16 = [&](size_t o) { return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8; };
  const uint64_t count = uint64_t(d[4]) | uint64_t(d[5]) << 8 | uint64_t(d[6]) << 16 | uint64_t(d[7]) << 24;
  const uint32_t header = u16(8), reclen = u16(10);
  // 33 is the fixed 32 bytes plus the terminator. The upper limit matters for all that follows: it
  // keeps the descriptor loop inside the buffer and the subtraction for the body from wrapping.
  if (header < 33 || header > d.size()) {
    problems.push_back("header length " + std::to_string(header) + " does not fit the file of " +
                       std::to_string(d.size()) + " bytes");
    return;
  }
  // Field descriptors: 32 bytes each until the 0x0D terminator.
  std::vector<std::pair<char, uint32_t>> layout;  // type, length
  std::vector<std::string> names;
  // Starts at 1 for the deletion flag, the byte in front of the fields of each record.
  uint32_t sum = 1;
  size_t o = 32;
  // Takes a descriptor only if all its 32 bytes lie inside the header, so a missing terminator
  // cannot lead the loop into the rows.
  for (; o + 32 <= header && d[o] != 0x0D; o += 32) {
    const char type = char(d[o + 11]);
    uint32_t len = d[o + 16];
    // For C the byte at 17 is the high part of the length, not a count of decimals: bytes 0x2C and
    // 0x01 mean 300 characters.
    if (type == 'C') len |= uint32_t(d[o + 17]) << 8;  // long character fields
    std::string name(reinterpret_cast<const char*>(&d[o]), 11);
    // The name takes 11 bytes and ends at the first NUL; without one, npos keeps all 11.
    name = name.substr(0, name.find('\0'));
    const uint32_t dec = d[o + 17];
    if ((type == 'N' || type == 'F') && dec > 0 && dec >= len)
      problems.push_back("field " + valid_utf8(name) + ": " + std::to_string(dec) + " decimals do not fit its width of " +
                         std::to_string(len));
    layout.emplace_back(type, len);
    names.push_back(std::move(name));
    sum += len;
  }
  // o may have reached the end of the header, and of the file with it, so it is compared before
  // d[o] is read.
  if (o >= header || d[o] != 0x0D) problems.push_back("field descriptors have no terminator inside the header");
  if (layout.empty()) problems.push_back("table has no fields");
  if (sum != reclen)
    problems.push_back("record length " + std::to_string(reclen) + " in header, but fields add up to " +
                       std::to_string(sum) + (reclen < sum ? ": it cannot hold the fields" : ""));
  // A length of 0 would divide by zero below; the mismatch has already been reported, since sum is
  // at least 1.
  if (reclen == 0) return;
  const uint64_t body = d.size() - header;
  // Only whole records count. With a record length of 10 and 101 bytes after the header there are
  // 10 records and one byte left over, which is fine if it is the end mark 0x1A.
  const uint64_t whole = body / reclen;
  if (whole < count)
    problems.push_back("header counts " + std::to_string(count) + " records, file holds " + std::to_string(whole));
  else if (whole > count)
    problems.push_back("file holds " + std::to_string(whole) + " records, header counts only " + std::to_string(count));
  else if (body % reclen > 1 || (body % reclen == 1 && d.back() != 0x1A))
    problems.push_back("file ends with " + std::to_string(body % reclen) + " bytes of a partial record");
  // The field offsets come from the sum of the widths; if that differs from the record length,
  // every pointer read below would be taken from the wrong place or past the record.
  if (sum != reclen) return;
  // The smaller of the two counts, so that no row is read past the end of the file even when the
  // header promises more.
  const uint64_t rows = std::min(count, whole);
  const uint32_t first_block = first_memo_block(path);
  for (uint64_t r = 0; r < rows; ++r) {
    const uint8_t* rec = d.data() + header + r * reclen;
    if (rec[0] != ' ' && rec[0] != '*')
      problems.push_back("record " + std::to_string(r + 1) + ": deletion flag is " + hex_byte(rec[0]));
    // A memo pointer below the first data block points into the memo file's header.
    uint32_t at = 1;
    // The step adds the width of field f before moving f on, and it runs after a continue too, so
    // `at` is the offset of the current field for every type.
    for (size_t f = 0; f < layout.size(); at += layout[f].second, ++f) {
      const auto [type, len] = layout[f];
      if (type != 'M' && type != 'G' && type != 'P') continue;
      uint64_t block = 0;
      // A pointer of width 4 is a binary number, low byte first; any other width holds decimal
      // digits, with padding skipped: "        12" is block 12.
      if (len == 4) {
        for (int i = 3; i >= 0; --i) block = block << 8 | rec[at + i];
      } else {
        for (uint32_t i = 0; i < len; ++i)
          if (rec[at + i] >= '0' && rec[at + i] <= '9') block = block * 10 + (rec[at + i] - '0');
      }
      // Block 0 means the row has no memo. With a block size of 64 the first data block is 8, so a
      // pointer to 3 is reported.
      if (block != 0 && block < first_block)
        problems.push_back("record " + std::to_string(r + 1) + ", field " + valid_utf8(names[f]) + ": memo block " +
                           std::to_string(block) + " lies in the memo file's header");
    }
    // Tested once per row, so the row that passes the limit is still finished and the list may end
    // a little longer than 100.
    if (problems.size() > 100) {
      problems.push_back("too many problems; stopped");
      return;
    }
  }
}

// Counts characters by skipping continuation bytes: "Café" has five bytes and length 4.
size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Every visible row must be found by its own key in each tag made of
// character fields ("codigo", "mimenu+boton"): a tag that lists the right rows
// under wrong keys fails here. Other expressions are left to the engine.
void check_tag_keys(Table& t, const TagDef& tag, std::vector<std::string>& problems) {
  std::vector<int> parts;
  std::string_view rest = tag.expression;
  while (!rest.empty()) {
    const size_t plus = rest.find('+');
    const int f = t.field_index(trim(rest.substr(0, plus)));
    // A part that is no plain character field, such as a function call, ends the check for this
    // tag without a problem.
    if (f < 0 || t.fields()[size_t(f)].type != 'C') return;
    parts.push_back(f);
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
  }
  if (parts.empty() || !t.set_order("").is_ok()) return;
  // The rows are collected before any search, because seeking moves the current row and would
  // upset the walk.
  std::vector<std::pair<uint32_t, std::vector<std::string>>> rows;
  for (Status s = t.go_top(); s.is_ok() && !t.eof(); s = t.skip(1)) {
    std::vector<std::string> values;
    for (int f : parts) {
      auto v = t.fetch(f);
      if (!v.is_ok()) return;  // reported already
      values.push_back(rtrim(v.value().text));
    }
    rows.emplace_back(t.recno(), std::move(values));
  }
  for (const auto& [recno, values] : rows) {
    std::string key;
    for (size_t i = 0; i < values.size(); ++i) {
      key += values[i];
      // All parts but the last are padded to their field width, counted in characters, as the
      // parts of the index key have fixed places: "7590001000011" in a field of 15 gets two spaces
      // before the next part. max keeps the unsigned subtraction from wrapping when a value is
      // longer than its field.
      if (i + 1 < values.size())
        key.append(std::max<size_t>(t.fields()[size_t(parts[i])].length, utf8_length(values[i])) -
                       utf8_length(values[i]),
                   ' ');
    }
    bool same = t.seek_tag(tag.name, key);
    for (size_t i = 0; same && i < parts.size(); ++i) {
      auto v = t.fetch(parts[i]);
      // Compares the values, not the record numbers: when several rows share a key, the search may
      // rightly stop at another one of them.
      same = v.is_ok() && rtrim(v.value().text) == values[i];
    }
    if (!same) {
      problems.push_back("tag " + tag.name + ": record " + std::to_string(recno) + " is not found by its key \"" +
                         valid_utf8(key) + "\"");
      if (problems.size() > 100) return;
    }
  }
}

// Three passes: the raw bytes, then each row and field through the engine, then each index tag
// against the rows found. Problems are collected and printed together, so one bad spot does not
// hide the others.
int cmd_check(const std::string& path) {
  std::vector<std::string> problems;
  check_raw(path, problems);
  std::string why;
  auto t = open_table(path, true, &why);
  if (!t) {
    problems.push_back(why);
  } else {
    // Every row and field through the engine, then each tag must visit every
    // visible row exactly once.
    std::set<uint32_t> visible;
    Status s;
    // Deleted rows are read too, since their fields can be damaged as well, but only the others go
    // into visible.
    t->show_deleted(true);
    for (s = t->go_top(); s.is_ok() && !t->eof(); s = t->skip(1)) {
      if (!t->deleted()) visible.insert(t->recno());
      // Past 100 problems the fields are no longer read, but the walk goes on: visible must be
      // complete or the tag comparison below would report rows that are fine.
      for (size_t i = 0; i < t->fields().size() && problems.size() <= 100; ++i) {
        const FieldDef& f = t->fields()[i];
        auto v = t->fetch(int(i));
        // A blank number field is accepted as having no value; only text that json_number refuses
        // is reported.
        if (!v.is_ok()) problems.push_back(v.status().message());
        else if (v.value().kind == Value::Kind::Number && !trim(v.value().text).empty() &&
                 !json_number(v.value().text))
          problems.push_back("record " + std::to_string(t->recno()) + ", field " + f.name + ": \"" +
                             valid_utf8(trim(v.value().text)) + "\" is not a number");
      }
    }
    // Back to hidden deleted rows before the tags are walked, because seen is compared with the
    // visible rows alone.
    t->show_deleted(false);
    if (!s.is_ok()) problems.push_back("reading rows: " + s.message());
    for (const TagDef& g : t->tags()) {
      Status o = t->set_order(g.name);
      if (!o.is_ok()) {
        problems.push_back("tag " + g.name + ": " + o.message());
        continue;
      }
      std::set<uint32_t> seen;
      // seen is a set and would swallow repeats, so they are counted apart. Stopping once the
      // repeats outnumber the visible rows ends the walk even if a damaged index runs in a circle.
      size_t dup = 0;
      for (o = t->go_top(); o.is_ok() && !t->eof(); o = t->skip(1))
        if (!seen.insert(t->recno()).second && ++dup > visible.size()) break;
      // From the most basic trouble to the finest: a failed walk, repeated rows, a different set
      // of rows, and only for a tag that lists exactly the visible rows the search by key.
      if (!o.is_ok()) problems.push_back("tag " + g.name + ": " + o.message());
      else if (dup) problems.push_back("tag " + g.name + ": rows listed more than once");
      else if (seen != visible)
        problems.push_back("tag " + g.name + " lists " + std::to_string(seen.size()) + " rows, table has " +
                           std::to_string(visible.size()) + " visible");
      else
        check_tag_keys(*t, g, problems);
    }
    (void)t->close();
  }
  // Engine messages already name the file; others get it in front.
  for (const std::string& p : problems)
    std::fprintf(stderr, "%s\n", (p.find(path) == std::string::npos ? path + ": " + p : p).c_str());
  if (!problems.empty()) return kExitProblem;
  out(path + ": ok\n");
  return 0;
}

// Shared by pack and reindex, the commands that open an existing table for writing.
int cmd_maintain(const std::string& path, bool pack) {
  std::string why;
  auto t = open_table(path, false, &why);
  if (!t) return error(why);
  const Status s = pack ? t->pack() : t->reindex();
  if (!s.is_ok()) return error(path + ": " + s.message());
  // Read after the work and before the close, so for pack it is the number of rows that remain.
  // The success line is printed only once the close has succeeded too.
  const uint32_t rows = t->record_count();
  const Status c = t->close();
  if (!c.is_ok()) return error(path + ": " + c.message());
  out(path + ": " + (pack ? "packed, " : "reindexed, ") + std::to_string(rows) + " records\n");
  return 0;
}

// The source is opened read-only; copy_to does the whole work, and its failure is reported under
// the name of the destination.
int cmd_copy(const std::string& src, const std::string& dst) {
  std::string why;
  auto t = open_table(src, true, &why);
  if (!t) return error(why);
  const Status s = t->copy_to(dst);
  // The engine's messages mostly name the file already.
  if (!s.is_ok()) return error(s.message().find(dst) == std::string::npos ? dst + ": " + s.message() : s.message());
  return error_free(t->close());
}

int cmd_demo(const std::string& path) {
  // Keeps the list below in the shape name, type, width, decimals. The width is a uint8_t, so it
  // can be at most 255 here.
  auto field = [](const char* name, char type, uint8_t len, uint8_t dec = 0) {
    FieldDef f;
    f.name = name;
    f.type = type;
    f.length = len;
    f.decimals = dec;
    return f;
  };
  // The values in each append must follow this order. NOTAS has width 4, the binary form of memo
  // pointer that check_raw reads low byte first.
  const std::vector<FieldDef> fields = {field("CODIGO", 'C', 15),    field("NOMBRE", 'C', 40),
                                        field("PRECIO", 'N', 12, 2), field("EXISTE", 'N', 10, 3),
                                        field("NOTAS", 'M', 4),      field("FECHA", 'D', 8),
                                        field("ACTIVO", 'L', 1)};
  struct Row {
    const char *codigo, *nombre, *precio, *existe, *notas, *fecha;
    bool activo;
  };
  const Row rows[] = {
      {"7590001000011", "Café Molido El Güire 500 g", "12.50", "24.000", "Tostado oscuro.\nOrigen: Táchira",
       "20260115", true},
      {"7590001000028", "Harina de Maíz Precocida 1 kg", "2.35", "120.000", "", "20260201", true},
      {"7590001000035", "Azúcar Refinada 1 kg", "1.80", "0.000", "Agotado, ¿reponer el lunes?", "", false},
      {"7590001000042", "Jamón Ahumado (kg)", "9.99", "3.250", "Se vende por peso: \"mínimo 0,250 kg\"",
       "20260310", true},
      {"7590001000059", "Piña en Almíbar 800 g", "4.20", "12.000", "Descontinuado", "20250620", false},
      {"7590001000066", "Pan de Jamón Navideño", "15.00", "-2.000", "Existencia negativa: revisar conteo",
       "20251224", true},
  };
  // Made whole or not at all: a failure leaves no half-written table at `path`.
  const Status s = Table::create_whole(path, fields, {{"codigo", "codigo"}, {"nombre", "nombre"}}, [&](Table& t) {
    // Numbers and dates are passed as text, the dates as YYYYMMDD; an empty text stands for no
    // memo or no date.
    for (const Row& r : rows) {
      QV_TRY(t.append({Value::of_text(r.codigo), Value::of_text(r.nombre), Value::of_number(r.precio),
                       Value::of_number(r.existe), Value::of_text(r.notas), Value::of_date(r.fecha),
                       Value::of_logical(r.activo)}));
    }
    // The discontinued product stays in the file, marked deleted.
    QV_TRY(t.go_to(5));
    return t.remove();
  });
  if (!s.is_ok()) return error(s.message());
  out(path + ": demo table with " + std::to_string(std::size(rows)) + " products, one deleted\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string cmd = args[0];
  if (args.size() == 1 && (cmd == "--help" || cmd == "-h" || cmd == "help")) return print(help_text());
  if (args.size() == 1 && cmd == "--version") return print(std::string("qvdbf (Quelvo) ") + QV_VERSION + "\n");
  const Command* command = find_command(cmd);
  if (!command) return usage();
  std::vector<std::string> files;
  // A set, so a repeated option counts once and options may stand before or after the file names.
  std::set<std::string> flags;
  for (size_t i = 1; i < args.size(); ++i) {
    // Only words longer than "--" that start with it are options; "--" alone and "-x" are taken as
    // file names.
    if (args[i].size() > 2 && args[i].rfind("--", 0) == 0) flags.insert(args[i]);
    else files.push_back(args[i]);
  }
  // Comes before the checks of files and options, so help is printed even if the rest of the line
  // is wrong.
  if (flags.count("--help")) return print(command_help(*command));
  // True when each option given is on the list, also when none was given. An unknown or misplaced
  // option thus leads to the usage instead of being ignored.
  auto only = [&](std::initializer_list<const char*> allowed) {
    for (const auto& f : flags)
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return f == a; })) return false;
    return true;
  };
  if (cmd == "info" && files.size() == 1 && only({"--json"})) return cmd_info(files[0], flags.count("--json"));
  if (cmd == "dump" && files.size() == 1 && only({"--json", "--csv", "--deleted"}) &&
      flags.count("--json") + flags.count("--csv") == 1)
    return cmd_dump(files[0], flags.count("--json"), flags.count("--deleted"));
  // These commands take no options; with one given, none of the branches is reached.
  if (flags.empty()) {
    if (cmd == "check" && files.size() == 1) return cmd_check(files[0]);
    if (cmd == "pack" && files.size() == 1) return cmd_maintain(files[0], true);
    if (cmd == "reindex" && files.size() == 1) return cmd_maintain(files[0], false);
    if (cmd == "copy" && files.size() == 2) return cmd_copy(files[0], files[1]);
    if (cmd == "demo" && files.size() == 1) return cmd_demo(files[0]);
  }
  // The command is known but its arguments do not fit, so only its own usage is shown.
  return usage(command);
}
