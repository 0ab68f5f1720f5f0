// The printer side of the Vantor-family frame protocol, as a state machine fed the host's bytes one
// at a time. It knows nothing of ports or clocks: each byte in gives the bytes to answer (possibly
// none) and, when a frame or control byte is complete, one log entry. Any byte sequence is accepted;
// garbage is counted and dropped, and an STX always starts a fresh frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fpsim {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kStx = 0x02, kEtx = 0x03, kEot = 0x04, kEnq = 0x05, kAck = 0x06,
                         kNak = 0x15, kEtb = 0x17;

// Exclusive-or of every byte of text followed by the terminator.
uint8_t lrc(std::string_view text, uint8_t terminator);
// STX text terminator LRC.
Bytes frame(std::string_view text, uint8_t terminator = kEtx);

// What the printer does with a host frame (or status request) that a rule picks.
enum class Action {
  Ack,      // accept the command
  Nak,      // refuse the frame
  Silence,  // answer nothing
  Noise,    // a few garbage bytes, then the normal answer
  Enq,      // refuse with ENQ; the host's ACK then gets the status block
  Status,   // answer the command with the status block itself
};

struct Rule {
  enum class Match { Nth, Prefix, Enq };
  Match match = Match::Prefix;
  long nth = 0;        // Nth: first command frame (1-based, repeats counted) it applies to
  std::string prefix;  // Prefix: command texts starting with this ("" matches all)
  Action action = Action::Ack;
  long count = 0;      // how many times it applies; 0 = no limit (Nth defaults to 1)
};

struct Config {
  Bytes status = {0x60, 0x40};          // 2 bytes: 5-byte block; 6 bytes: 9-byte block
  Bytes noise = {0xFF, 0xFE, 0x00, 0x7F};
  std::vector<Rule> rules;              // first rule with budget left that matches wins
  std::vector<std::string> upload_prefixes = {"S"};      // status uploads: one data block
  std::vector<std::pair<std::string, std::string>> data;  // command -> data block text
  std::vector<std::string> report_prefixes = {"U"};      // report uploads
  std::vector<std::string> report_blocks = {"REPORTE LINEA 1", "REPORTE LINEA 2",
                                            "REPORTE LINEA 3"};
  bool default_blocks = true;  // the first "block" directive replaces the defaults
  bool eot_with_last = false;  // the last block and EOT go out together, unasked
  long pace_baud = 0;          // 0: answer at once; else 11 bits a byte at this speed
};

// Parses one directive of the script language (see README.md). Empty lines and "#" comments are
// fine. Returns an error text, or nullopt when the directive was taken into cfg.
std::optional<std::string> apply_directive(Config& cfg, std::string_view line);
// Applies a whole script; errors name their line number.
std::optional<std::string> apply_script(Config& cfg, std::string_view text);

struct LogEntry {
  enum class Kind { Command, StatusRequest, HostAck, Overlong };
  Kind kind = Kind::Command;
  long number = 0;        // command frames received so far (for Command)
  std::string text;       // command text as received
  bool lrc_ok = true;
  size_t junk = 0;        // garbage bytes dropped before this entry
  Bytes answer;           // what was answered (empty: silence)
};

struct Output {
  Bytes answer;
  std::optional<LogEntry> entry;
};

class Printer {
 public:
  explicit Printer(Config cfg = {});
  Output feed(uint8_t byte);
  long commands() const { return commands_; }
  const Config& config() const { return cfg_; }

 private:
  enum class Rx { Idle, Text, Lrc };
  enum class Pending { None, EnqStatus, ReportStart, ReportBlock };

  Output on_frame(bool lrc_ok);
  Output on_enq();
  Output on_host_ack();
  std::optional<Action> pick(bool is_enq, std::string_view text);
  Bytes status_block() const;
  Bytes report_from(size_t block);
  Output entry(LogEntry::Kind kind, Bytes answer, bool lrc_ok = true);

  Config cfg_;
  std::vector<long> used_;  // per rule: times applied
  Rx rx_ = Rx::Idle;
  std::string text_;
  uint8_t sum_ = 0;         // running LRC of text_
  size_t junk_ = 0;
  long commands_ = 0;
  long enqs_ = 0;
  Pending pending_ = Pending::None;
  size_t next_block_ = 0;
};

// Readable form of bytes for the log: control bytes by name, printable runs quoted, others in hex.
std::string describe(const Bytes& bytes);

}  // namespace fpsim
