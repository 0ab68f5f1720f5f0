// The small script language that configures the simulated printer (README.md lists it). Command-line
// flags "--NAME VALUE" are the same directives, one per flag.
#include <charconv>
#include <string>

#include "printer.h"

namespace fpsim {
namespace {

// Carriage returns are removed at the end only, which lets scripts with CRLF line ends parse.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits off the first word (blank, tab or comma separated).
std::string_view next_word(std::string_view& rest) {
  // Word and rest are views into the caller's text, so that text must outlive them. From "nth 3,
  // nak" this returns "nth" and leaves "3, nak". An empty word means nothing was left or the rest
  // began with a comma; the loops below stop on it.
  rest = trim(rest);
  size_t n = 0;
  while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t' && rest[n] != ',') ++n;
  std::string_view word = rest.substr(0, n);
  rest.remove_prefix(n);
  while (!rest.empty() && (rest.front() == ',' || rest.front() == ' ' || rest.front() == '\t'))
    rest.remove_prefix(1);
  return word;
}

bool parse_long(std::string_view w, long& out) {
  if (w.empty()) return false;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  // The whole word must be a number that fits and is not negative: "12x" and "-1" are both
  // refused.
  return ec == std::errc() && p == w.data() + w.size() && out >= 0;
}

// Bytes gather in a local and reach out only when all words parse, so an error leaves the caller's
// value as it was. No words at all is a success with an empty result.
std::optional<std::string> parse_hex(std::string_view rest, Bytes& out) {
  Bytes bytes;
  for (std::string_view w = next_word(rest); !w.empty(); w = next_word(rest)) {
    // "0x60" and "60" mean the same. A bare "0x" is not stripped and fails the check below, as
    // does "060" for its length.
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) w.remove_prefix(2);
    unsigned v = 0;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v, 16);
    if (ec != std::errc() || p != w.data() + w.size() || w.size() > 2)
      return "not a hex byte: " + std::string(w);
    bytes.push_back(uint8_t(v));
  }
  out = std::move(bytes);
  return std::nullopt;
}

std::optional<Action> parse_action(std::string_view w) {
  if (w == "ack") return Action::Ack;
  if (w == "nak") return Action::Nak;
  if (w == "silence") return Action::Silence;
  if (w == "noise") return Action::Noise;
  if (w == "enq") return Action::Enq;
  if (w == "status") return Action::Status;
  return std::nullopt;
}

// The order is fixed: matcher, action, then an optional count, as in "nth 3 nak count 2". On an
// error r may be half filled, so the caller must drop it.
std::optional<std::string> parse_rule(std::string_view rest, Rule& r) {
  std::string_view what = next_word(rest);
  if (what == "nth") {
    r.match = Rule::Match::Nth;
    // Zero is refused because command frames are numbered from 1.
    if (!parse_long(next_word(rest), r.nth) || r.nth == 0) return "rule nth needs a number from 1";
  } else if (what == "prefix") {
    r.match = Rule::Match::Prefix;
    r.prefix = std::string(next_word(rest));
    if (r.prefix.empty()) return "rule prefix needs a text";
  } else if (what == "all") {
    // The prefix stays empty, and an empty prefix matches any command text.
    r.match = Rule::Match::Prefix;
  } else if (what == "enq") {
    r.match = Rule::Match::Enq;
  } else {
    return "rule needs nth N, prefix TEXT, all or enq";
  }
  auto action = parse_action(next_word(rest));
  if (!action) return "rule action must be ack, nak, silence, noise, enq or status";
  r.action = *action;
  std::string_view w = next_word(rest);
  if (w == "count") {
    if (!parse_long(next_word(rest), r.count)) return "count needs a number";
  } else if (!w.empty()) {
    return "unexpected " + std::string(w);
  }
  if (!trim(rest).empty()) return "unexpected " + std::string(trim(rest));
  return std::nullopt;
}

std::vector<std::string> words(std::string_view rest) {
  std::vector<std::string> out;
  for (std::string_view w = next_word(rest); !w.empty(); w = next_word(rest)) out.emplace_back(w);
  return out;
}

}  // namespace

// Repeated rule, data and block lines add up, while the other settings are replaced by the latest
// line. A "#" starts a comment only at the beginning of a line.
std::optional<std::string> apply_directive(Config& cfg, std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  std::string_view rest = line;
  std::string_view name = next_word(rest);
  rest = trim(rest);
  if (name == "pace") {
    if (!parse_long(rest, cfg.pace_baud)) return "pace needs a bit rate (0: no pacing)";
  } else if (name == "status") {
    // Parsed into a local first, since the length still has to be checked before the current
    // status may be replaced.
    Bytes b;
    if (auto err = parse_hex(rest, b)) return err;
    if (b.size() != 2 && b.size() != 6) return "status takes 2 bytes (5-byte block) or 6 (9-byte block)";
    cfg.status = b;
  } else if (name == "noise") {
    if (auto err = parse_hex(rest, cfg.noise)) return err;
  } else if (name == "rule") {
    Rule r;
    if (auto err = parse_rule(rest, r)) return err;
    cfg.rules.push_back(r);
  } else if (name == "data") {
    std::string_view cmd = next_word(rest);
    if (cmd.empty()) return "data needs a command and its text";
    // The text keeps its inner blanks and commas and may be empty, which gives a data block with
    // no text.
    cfg.data.emplace_back(std::string(cmd), std::string(trim(rest)));
  } else if (name == "uploads") {
    // With no words the list becomes empty, so no command counts as an upload; "reports" works the
    // same way.
    cfg.upload_prefixes = words(rest);
  } else if (name == "reports") {
    cfg.report_prefixes = words(rest);
  } else if (name == "block") {
    if (rest.empty()) return "block needs a text";
    // Only the first block line clears the built-in blocks; later ones append in script order.
    if (cfg.default_blocks) cfg.report_blocks.clear();
    cfg.default_blocks = false;
    cfg.report_blocks.emplace_back(rest);
  } else if (name == "eot-with-last") {
    if (rest != "on" && rest != "off") return "eot-with-last takes on or off";
    cfg.eot_with_last = rest == "on";
  } else {
    return "unknown directive " + std::string(name);
  }
  return std::nullopt;
}

// Directives are applied as they are read, so those before a faulty line remain in cfg. Blank and
// comment lines count too, which keeps the reported number equal to the line's place in the
// script.
std::optional<std::string> apply_script(Config& cfg, std::string_view text) {
  long number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still applied: find() gives npos, and the whole remainder
    // is taken.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (auto err = apply_directive(cfg, line)) return "line " + std::to_string(number) + ": " + *err;
  }
  return std::nullopt;
}

}  // namespace fpsim
