// The printer state machine alone: host bytes in, answer bytes out, one log entry per frame.
#include "printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fpsim {
namespace {

// Joins frames and single bytes into one host stream; a nested brace list such as {0xFF, 0x00}
// becomes a Bytes of its own.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Collects the whole answer stream without marking which input byte drew which part; the log
// entries keep that relation for each frame.
struct Fed {
  Bytes answer;
  std::vector<LogEntry> log;
};

// Feeds one byte at a time, as a serial line would. The printer is taken by reference, so a
// half-received frame or a report in progress carries over to the next call.
Fed feed_all(Printer& p, const Bytes& in) {
  Fed r;
  for (uint8_t b : in) {
    Output o = p.feed(b);
    r.answer.insert(r.answer.end(), o.answer.begin(), o.answer.end());
    if (o.entry) r.log.push_back(*o.entry);
  }
  return r;
}

// The message dereferences err, which is sound because GoogleTest evaluates the streamed part only
// after a failure, when err holds a text.
Config with(std::initializer_list<const char*> directives) {
  Config cfg;
  for (const char* d : directives) {
    auto err = apply_directive(cfg, d);
    EXPECT_FALSE(err) << d << ": " << *err;
  }
  return cfg;
}

// The LRC is the XOR of everything after STX, ETX included: for "S1" that is 53 ^ 31 ^ 03 = 61.
// "AB" and "AA" are the pairs whose LRC looks like a terminator or a second ETX.
TEST(FrameTest, KnownLrcs) {
  EXPECT_EQ(frame("AB").back(), 0x00);
  EXPECT_EQ(frame("AA").back(), 0x03);
  EXPECT_EQ(frame("I0X"), (Bytes{0x02, 0x49, 0x30, 0x58, 0x03, 0x22}));
  EXPECT_EQ(frame("S1"), (Bytes{0x02, 0x53, 0x31, 0x03, 0x61}));
  EXPECT_EQ(frame("101"), (Bytes{0x02, 0x31, 0x30, 0x31, 0x03, 0x33}));
  EXPECT_EQ(frame("`@"), (Bytes{0x02, 0x60, 0x40, 0x03, 0x23}));
}

struct WireCase {
  const char* name;
  std::vector<const char*> directives;
  Bytes in;
  Bytes out;
};

class WireTest : public ::testing::TestWithParam<WireCase> {};

// Compares the complete answer stream, so a surplus byte fails as surely as a missing one, and an
// empty expected value means silence.
TEST_P(WireTest, AnswersExactly) {
  Config cfg;
  for (const char* d : GetParam().directives) ASSERT_FALSE(apply_directive(cfg, d)) << d;
  Printer printer(cfg);
  EXPECT_EQ(feed_all(printer, GetParam().in).answer, GetParam().out);
}

const Bytes kAckB{kAck}, kNakB{kNak}, kEnqB{kEnq}, kEotB{kEot};

// The text "`@" is the default status, bytes 60 40. The nine-byte status passes its length of 6
// explicitly, since a C string would end at its first zero. Report blocks end in ETB except the
// last, which ends in ETX. An nth rule with a count covers consecutive frames: nth 2 count 3
// refuses frames 2 to 4 and accepts c as the fifth. Where two rules match, the earlier one
// decides: frame a gets silence from nth 1, and only b reaches the nak rule.
INSTANTIATE_TEST_SUITE_P(
    Frames, WireTest,
    ::testing::Values(
        WireCase{"command_acked", {}, frame("I0X"), kAckB},
        WireCase{"bad_lrc_naked", {}, {0x02, 'I', '0', 'X', 0x03, 0x23}, kNakB},
        WireCase{"zero_lrc_frame", {}, frame("AB"), kAckB},
        WireCase{"lrc_03_frame_ends_03_03", {}, frame("AA"), kAckB},
        WireCase{"status_request_5", {}, kEnqB, frame("`@")},
        WireCase{"status_request_9", {"status 60 81 90 00 00 00"}, kEnqB,
                 frame(std::string("\x60\x81\x90\x00\x00\x00", 6))},
        WireCase{"noise_before_stx_dropped", {}, cat({{0xFF, 0x00, 0x41}, frame("101")}), kAckB},
        WireCase{"stx_restarts_a_broken_frame", {}, cat({{0x02, 'x', 'y'}, frame("101")}), kAckB},
        WireCase{"enq_inside_frame_is_status_request", {}, {0x02, 'x', 0x05}, frame("`@")},
        WireCase{"stray_host_ack_ignored", {}, kAckB, {}},
        WireCase{"status_upload_data_block", {"data S1 S1DATOS 123"}, frame("S1"),
                 frame("S1DATOS 123")},
        WireCase{"status_upload_default_text", {}, frame("S5"), frame("S50000000000")},
        WireCase{"report_needs_host_acks", {"block A", "block B"},
                 cat({frame("U0X"), kAckB, kAckB, kAckB}),
                 cat({kEnqB, frame("A", kEtb), frame("B", kEtx), kEotB})},
        WireCase{"report_eot_with_last", {"block A", "block B", "block C", "eot-with-last on"},
                 cat({frame("U0X"), kAckB, kAckB, kAckB}),
                 cat({kEnqB, frame("A", kEtb), frame("B", kEtb), frame("C", kEtx), kEotB})},
        WireCase{"report_abandoned_for_new_command", {"block A", "block B"},
                 cat({frame("U0X"), kAckB, frame("101"), kAckB}),
                 cat({kEnqB, frame("A", kEtb), kAckB})},
        WireCase{"rule_nth_nak_three_times", {"rule nth 2 nak count 3"},
                 cat({frame("a"), frame("b"), frame("b"), frame("b"), frame("c")}),
                 {kAck, kNak, kNak, kNak, kAck}},
        WireCase{"rule_prefix_silence", {"rule prefix iS* silence"},
                 cat({frame("iR*V-1"), frame("iS*ROD"), frame("101")}), {kAck, kAck}},
        WireCase{"rule_prefix_count_limits", {"rule prefix 1 nak count 1"},
                 cat({frame("101"), frame("101")}), {kNak, kAck}},
        WireCase{"rule_noise_then_ack", {"noise FF 00", "rule all noise"}, frame("101"),
                 {0xFF, 0x00, kAck}},
        WireCase{"rule_enq_then_status_on_ack", {"rule all enq"}, cat({frame("101"), kAckB}),
                 cat({kEnqB, frame("`@")})},
        WireCase{"rule_status_block_as_answer", {"rule all status"}, frame("101"), frame("`@")},
        WireCase{"rule_ack_to_upload_stops_it", {"rule prefix S ack"}, cat({frame("S1"), kAckB}),
                 kAckB},
        WireCase{"rule_enq_silence_once", {"rule enq silence count 1"}, {kEnq, kEnq},
                 frame("`@")},
        WireCase{"rule_enq_nak", {"rule enq nak"}, kEnqB, kNakB},
        WireCase{"first_rule_wins", {"rule nth 1 silence", "rule all nak"},
                 cat({frame("a"), frame("b")}), kNakB}),
    [](const auto& info) { return std::string(info.param.name); });

// The two stray bytes are charged to the frame that follows them, as junk = 2. The frame with Z
// carries LRC 00 where 5A ^ 03 = 59 is right, yet it still counts as a command; ENQ is logged but
// not counted, hence four entries and three commands.
TEST(PrinterTest, LogsOneEntryPerFrameWithTextLrcAndAnswer) {
  Printer p(with({"rule nth 2 nak"}));
  Fed r = feed_all(p, cat({{0xFF, 0xFE}, frame("iR*V-123"), frame("!0001"), {0x02, 'Z', 0x03, 0x00},
                           kEnqB}));
  ASSERT_EQ(r.log.size(), 4u);
  EXPECT_EQ(r.log[0].kind, LogEntry::Kind::Command);
  EXPECT_EQ(r.log[0].text, "iR*V-123");
  EXPECT_EQ(r.log[0].junk, 2u);
  EXPECT_EQ(r.log[0].answer, kAckB);
  EXPECT_EQ(r.log[1].number, 2);
  EXPECT_EQ(r.log[1].answer, kNakB);
  EXPECT_FALSE(r.log[2].lrc_ok);
  EXPECT_EQ(r.log[2].text, "Z");
  EXPECT_EQ(r.log[3].kind, LogEntry::Kind::StatusRequest);
  EXPECT_EQ(p.commands(), 3);
}

// The 5000 bytes contain no ETX, so only a length limit can end the frame. It gets a log entry but
// no answer, which leaves the ACK for 101 as the whole output.
TEST(PrinterTest, OverlongFrameIsDroppedAndTheNextOneServed) {
  Printer p;
  Bytes in{kStx};
  in.insert(in.end(), 5000, 'A');
  Bytes next = frame("101");
  in.insert(in.end(), next.begin(), next.end());
  Fed r = feed_all(p, in);
  EXPECT_EQ(r.answer, kAckB);
  ASSERT_FALSE(r.log.empty());
  EXPECT_EQ(r.log.front().kind, LogEntry::Kind::Overlong);
}

// Each byte value stands before a frame, inside it and in place of its LRC. The answers to that
// garbage are discarded, and a new Printer for each value keeps one failure from causing the next.
TEST(PrinterTest, SurvivesEveryByteValueAfterAnyPrefix) {
  // No input may crash it or leave it deaf: after each garbage byte a clean frame still gets ACK.
  for (int junk = 0; junk < 256; ++junk) {
    Printer p;
    Bytes in{uint8_t(junk), kStx, uint8_t(junk), kEtx, uint8_t(junk)};
    feed_all(p, in);
    Fed r = feed_all(p, frame("101"));
    EXPECT_EQ(r.answer, kAckB) << "after byte " << junk;
  }
}

TEST(PrinterTest, RandomStreamNeverDeafensIt) {
  // Long garbage with valid frames, ENQs and ACKs mixed in: every clean frame that follows an STX
  // boundary still gets its answer, and a clean frame at the end is served.
  Printer p(with({"rule nth 5 noise count 50", "block A", "block B"}));
  // A fixed seed makes the stream the same on every run, so a failure can be repeated. The comma
  // expression advances the generator, then returns bits 16 to 23, as the low bits of such a
  // generator vary poorly.
  uint32_t x = 12345;
  auto next = [&] { return x = x * 1103515245u + 12345u, uint8_t(x >> 16); };
  for (int round = 0; round < 2000; ++round) {
    Bytes in;
    // Puts 0 to 39 garbage bytes in front of the frame; they may include STX, ETX or ENQ and leave
    // a frame half open.
    for (int i = next() % 40; i > 0; --i) in.push_back(next());
    Bytes f = frame(round % 3 ? "101" : "U0X");
    in.insert(in.end(), f.begin(), f.end());
    if (round % 7 == 0) in.push_back(kAck);
    if (round % 11 == 0) in.push_back(kEnq);
    feed_all(p, in);
  }
  // The noise rule covers commands 5 to 54 and is used up long before this point, so the last
  // answer has to be a bare ACK.
  Fed r = feed_all(p, frame("3"));
  EXPECT_EQ(r.answer, kAckB);
  EXPECT_GT(p.commands(), 2000);
}

struct BadDirective {
  const char* name;
  const char* line;
};
class DirectiveErrorTest : public ::testing::TestWithParam<BadDirective> {};
// Besides a message, a refusal must leave no rule behind, so a line that fails at its last word,
// such as "count 2 extra", may not be half applied.
TEST_P(DirectiveErrorTest, IsRefusedWithAMessage) {
  Config cfg;
  auto err = apply_directive(cfg, GetParam().line);
  ASSERT_TRUE(err);
  EXPECT_FALSE(err->empty());
  EXPECT_TRUE(cfg.rules.empty());
}
// Frames are counted from 1, so nth 0 could never match and is refused. A status of three bytes
// fits neither the short form of two nor the long form of six.
INSTANTIATE_TEST_SUITE_P(
    Script, DirectiveErrorTest,
    ::testing::Values(BadDirective{"unknown", "frobnicate 1"},
                      BadDirective{"status_wrong_length", "status 60 40 00"},
                      BadDirective{"status_not_hex", "status 6G 40"},
                      BadDirective{"rule_bad_action", "rule all explode"},
                      BadDirective{"rule_nth_zero", "rule nth 0 nak"},
                      BadDirective{"rule_trailing", "rule all nak count 2 extra"},
                      BadDirective{"pace_negative", "pace -5"},
                      BadDirective{"eot_bad_switch", "eot-with-last maybe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptTest, AppliesLinesAndNamesTheBadOne) {
  Config cfg;
  // A comment, a blank line and a CR before the line end must all pass without an error.
  EXPECT_FALSE(apply_script(cfg, "# demo\npace 9600\n\nrule nth 3 nak count 3\r\nblock X\n"));
  EXPECT_EQ(cfg.pace_baud, 9600);
  ASSERT_EQ(cfg.rules.size(), 1u);
  EXPECT_EQ(cfg.rules[0].count, 3);
  EXPECT_EQ(cfg.report_blocks, std::vector<std::string>{"X"});
  auto err = apply_script(cfg, "pace 1\nbogus\n");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->rfind("line 2:", 0), 0u) << *err;
}

// The byte after ETX is shown in hex even when it is printable: the LRC of S1 is 61, the letter a,
// whereas the same value outside a frame appears as quoted text.
TEST(DescribeTest, ReadableControlNamesTextAndHex) {
  EXPECT_EQ(describe(frame("S1")), "STX \"S1\" ETX 61");
  EXPECT_EQ(describe({kAck}), "ACK");
  EXPECT_EQ(describe({}), "(silence)");
  EXPECT_EQ(describe({0xFF, 'a'}), "FF \"a\"");
}

}  // namespace
}  // namespace fpsim
