/*
 * Turns the host's byte stream into framed answers and log entries. feed() collects a frame byte
 * by byte and hands a finished one to on_frame(), while a lone ENQ or ACK goes to on_enq() or
 * on_host_ack(). The first two let pick() replace the normal answer by a configured rule, and
 * entry() packs the result. pending_ carries the conversation between calls: it records what the
 * host's next ACK will fetch.
 */
#include "printer.h"

#include <algorithm>

namespace fpsim {
namespace {

// Longest command text kept; beyond it the frame is dropped and the receiver waits for the next STX.
constexpr size_t kMaxText = 1024;

// substr() clamps to the length of s, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool any_prefix(const std::vector<std::string>& prefixes, std::string_view text) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return starts_with(text, p); });
}

}  // namespace

uint8_t lrc(std::string_view text, uint8_t terminator) {
  uint8_t x = terminator;
  for (unsigned char c : text) x ^= c;
  return x;
}

// The checksum covers the text and terminator but not the STX: "A" becomes 02 41 03 42, since 41
// xor 03 is 42.
Bytes frame(std::string_view text, uint8_t terminator) {
  Bytes out;
  out.reserve(text.size() + 3);
  out.push_back(kStx);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(terminator);
  out.push_back(lrc(text, terminator));
  return out;
}

// used_ is sized from cfg_, not from the moved-from parameter; this relies on cfg_ being declared
// before used_.
Printer::Printer(Config cfg) : cfg_(std::move(cfg)), used_(cfg_.rules.size(), 0) {}

Output Printer::feed(uint8_t b) {
  switch (rx_) {
    case Rx::Idle:
      if (b == kStx) {
        rx_ = Rx::Text;
        text_.clear();
        sum_ = 0;
      } else if (b == kEnq) {
        return on_enq();
      } else if (b == kAck) {
        return on_host_ack();
      } else {
        ++junk_;
      }
      return {};
    case Rx::Text:
      if (b == kStx) {  // the host started over: the partial frame was junk
        junk_ += 1 + text_.size();
        text_.clear();
        sum_ = 0;
      } else if (b == kEtx) {
        // The terminator belongs to the checksum, so sum_ can be compared directly with the byte
        // that follows.
        sum_ ^= b;
        rx_ = Rx::Lrc;
      } else if (b == kEnq) {  // the host gave up on the frame and asks for status
        junk_ += 1 + text_.size();
        rx_ = Rx::Idle;
        return on_enq();
      } else if (text_.size() >= kMaxText) {
        // Counts the STX, the text kept so far and this byte: 1 + 1024 + 1 = 1026.
        junk_ += 1 + text_.size() + 1;
        text_.clear();
        rx_ = Rx::Idle;
        return entry(LogEntry::Kind::Overlong, {}, false);
      } else {
        text_.push_back(char(b));
        sum_ ^= b;
      }
      return {};
    case Rx::Lrc:
      // The byte after ETX is taken as the checksum whatever its value, because a valid LRC may
      // equal STX, ENQ or ACK.
      rx_ = Rx::Idle;
      return on_frame(b == sum_);
  }
  return {};
}

Output Printer::entry(LogEntry::Kind kind, Bytes answer, bool lrc_ok) {
  Output out;
  LogEntry e;
  e.kind = kind;
  e.number = commands_;
  e.text = kind == LogEntry::Kind::Command ? text_ : std::string();
  e.lrc_ok = lrc_ok;
  e.junk = junk_;
  e.answer = answer;
  // Resetting here charges dropped bytes to one entry only, the next one logged.
  junk_ = 0;
  out.answer = std::move(answer);
  out.entry = std::move(e);
  return out;
}

// Finding a rule also spends one use of it, so call this once per frame or request. An earlier
// rule hides later ones until its count is used up.
std::optional<Action> Printer::pick(bool is_enq, std::string_view text) {
  for (size_t i = 0; i < cfg_.rules.size(); ++i) {
    const Rule& r = cfg_.rules[i];
    bool hit = false;
    switch (r.match) {
      case Rule::Match::Enq: hit = is_enq; break;
      case Rule::Match::Prefix: hit = !is_enq && starts_with(text, r.prefix); break;
      case Rule::Match::Nth: {
        // nth 3 with count 2 covers frames 3 and 4; without a count it covers frame 3 alone.
        // commands_ already includes the current frame.
        long span = r.count > 0 ? r.count : 1;
        hit = !is_enq && commands_ >= r.nth && commands_ < r.nth + span;
        break;
      }
    }
    if (!hit || (r.count > 0 && used_[i] >= r.count)) continue;
    ++used_[i];
    return r.action;
  }
  return std::nullopt;
}

Bytes Printer::status_block() const {
  std::string body(cfg_.status.begin(), cfg_.status.end());
  return frame(body);
}

// With three blocks, 0 and 1 end in ETB and 2 in ETX; the ACK after that asks for block 3, which
// does not exist, and gets EOT. An empty block list gives EOT at once.
Bytes Printer::report_from(size_t block) {
  Bytes out;
  const auto& blocks = cfg_.report_blocks;
  if (block >= blocks.size()) {  // every block acknowledged: the transfer ends
    pending_ = Pending::None;
    out.push_back(kEot);
    return out;
  }
  bool last = block + 1 == blocks.size();
  out = frame(blocks[block], last ? kEtx : kEtb);
  next_block_ = block + 1;
  pending_ = Pending::ReportBlock;
  if (last && cfg_.eot_with_last) {
    out.push_back(kEot);
    pending_ = Pending::None;
  }
  return out;
}

Output Printer::on_frame(bool lrc_ok) {
  ++commands_;
  pending_ = Pending::None;  // a new command ends any transfer in progress
  // A damaged frame is refused before pick(), so it spends no rule's count, yet it has already
  // advanced the number that nth rules compare with.
  if (!lrc_ok) return entry(LogEntry::Kind::Command, {kNak}, false);

  Bytes normal;
  Pending then = Pending::None;
  if (any_prefix(cfg_.report_prefixes, text_)) {
    normal = {kEnq};
    then = Pending::ReportStart;
  } else if (any_prefix(cfg_.upload_prefixes, text_)) {
    std::string data = text_ + "0000000000";
    // The loop runs to the end, so the last data entry for a command wins. The match is on the
    // whole command text, unlike the prefixes above.
    for (const auto& [cmd, text] : cfg_.data)
      if (cmd == text_) data = text;
    normal = frame(data);
  } else {
    normal = {kAck};
  }

  Bytes answer = normal;
  if (auto action = pick(false, text_)) {
    switch (*action) {
      case Action::Ack: answer = {kAck}; then = Pending::None; break;
      case Action::Nak: answer = {kNak}; then = Pending::None; break;
      case Action::Silence: answer.clear(); then = Pending::None; break;
      // Noise leaves the follow-up state alone, so a report announced behind the garbage still
      // starts on the host's ACK. Ack, Nak, Silence and Status cancel it.
      case Action::Noise: answer.insert(answer.begin(), cfg_.noise.begin(), cfg_.noise.end()); break;
      case Action::Enq: answer = {kEnq}; then = Pending::EnqStatus; break;
      case Action::Status: answer = status_block(); then = Pending::None; break;
    }
  }
  pending_ = then;
  return entry(LogEntry::Kind::Command, std::move(answer));
}

Output Printer::on_enq() {
  ++enqs_;
  // A status request abandons a report in progress; an ACK after it does not resume the blocks.
  pending_ = Pending::None;
  Bytes answer;
  switch (pick(true, {}).value_or(Action::Status)) {
    case Action::Ack: answer = {kAck}; break;
    case Action::Nak: answer = {kNak}; break;
    case Action::Silence: break;
    case Action::Noise:
      answer = cfg_.noise;
      for (uint8_t b : status_block()) answer.push_back(b);
      break;
    case Action::Enq: answer = {kEnq}; break;
    case Action::Status: answer = status_block(); break;
  }
  return entry(LogEntry::Kind::StatusRequest, std::move(answer));
}

Output Printer::on_host_ack() {
  Bytes answer;
  switch (pending_) {
    case Pending::None: break;  // a stray ACK: nothing to continue
    case Pending::EnqStatus:
      pending_ = Pending::None;
      answer = status_block();
      break;
    case Pending::ReportStart: answer = report_from(0); break;
    case Pending::ReportBlock: answer = report_from(next_block_); break;
  }
  // A stray ACK is logged too, with an empty answer.
  return entry(LogEntry::Kind::HostAck, std::move(answer));
}

std::string describe(const Bytes& bytes) {
  static constexpr std::pair<uint8_t, const char*> kNames[] = {
      {kStx, "STX"}, {kEtx, "ETX"}, {kEot, "EOT"}, {kEnq, "ENQ"},
      {kAck, "ACK"}, {kNak, "NAK"}, {kEtb, "ETB"}};
  if (bytes.empty()) return "(silence)";
  std::string out;
  bool quoted = false;
  auto sep = [&] {
    if (quoted) { out += '"'; quoted = false; }
    if (!out.empty()) out += ' ';
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = bytes[i];
    // The byte after ETX or ETB is the checksum and is shown in hex even when printable: 02 41 03
    // 42 reads STX "A" ETX 42.
    bool after_terminator = i > 0 && (bytes[i - 1] == kEtx || bytes[i - 1] == kEtb);
    const char* name = nullptr;
    for (auto [v, n] : kNames)
      if (v == b) name = n;
    // A quote character in the data is left out of the quoted run and shown as 22, so it cannot be
    // mistaken for the end of the run.
    if (!after_terminator && b >= 0x20 && b < 0x7F && b != '"') {
      if (!quoted) { sep(); out += '"'; quoted = true; }
      out += char(b);
    } else if (!after_terminator && name) {
      sep();
      out += name;
    } else {
      sep();
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  if (quoted) out += '"';
  return out;
}

}  // namespace fpsim
