// The pure protocol: frames and LRC on the wire, the receiver fed whole and
// byte by byte, status decoding and the CheckStatus rule tables.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "driver.h"
#include "frame.h"
#include "receiver.h"
#include "status.h"
#include "tty.h"

namespace fpbridge {
namespace {

// GoogleTest appends the returned text to the test name, so each row's name must be unique within
// its table and use only letters, digits and underscores.
std::string name_of(const auto& info) { return std::string(info.param.name); }

// Table rows print as their name in test output.
template <class Case>
  requires requires(const Case& c) { c.name; }
// GoogleTest finds this overload by argument-dependent lookup, so it has to live in the same
// namespace as the case structs. The constraint keeps it from catching types without a name
// member.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The command is a plain C string, so it ends at its first NUL. The expected bytes are the whole
// frame, from STX through LRC.
struct FrameCase {
  const char* name;
  const char* cmd;
  Bytes wire;
};
class FrameTest : public ::testing::TestWithParam<FrameCase> {};
TEST_P(FrameTest, IsStxTextEtxLrc) { EXPECT_EQ(build_frame(command_text(GetParam().cmd)), GetParam().wire); }
// The LRC is the XOR of the text and the terminator, without STX. For I0X: 0x49 ^ 0x30 = 0x79, ^
// 0x58 = 0x21, ^ 0x03 = 0x22. "12" gives 0x00 and "11" gives 0x03, values that could be mistaken
// for a string end or a second ETX. In new rows, a \x escape takes in every hex digit after it, so
// the next character must not be one.
INSTANTIATE_TEST_SUITE_P(Commands, FrameTest, ::testing::Values(
    FrameCase{"reporte_x", "I0X", {0x02, 0x49, 0x30, 0x58, 0x03, 0x22}},
    FrameCase{"status_s1", "S1", {0x02, 0x53, 0x31, 0x03, 0x61}},
    FrameCase{"totalizar", "101", {0x02, 0x31, 0x30, 0x31, 0x03, 0x33}},
    FrameCase{"lrc_zero_is_sent", "12", {0x02, 0x31, 0x32, 0x03, 0x00}},
    FrameCase{"lrc_etx_is_whole", "11", {0x02, 0x31, 0x31, 0x03, 0x03}},
    FrameCase{"cut_at_line_end", "I0X\r\nS1", {0x02, 0x49, 0x30, 0x58, 0x03, 0x22}},
    FrameCase{"cut_at_lf", "S1\nI0X", {0x02, 0x53, 0x31, 0x03, 0x61}},
    // Control bytes inside a value never reach the printer: no ETX ends the
    // frame early, no STX starts a second command inside it.
    FrameCase{"control_bytes_dropped", "@PAN\x03!\x02I0Z\x03 X\x7f\x1b\t",
              build_frame("@PAN!I0Z X")},
    FrameCase{"high_bytes_kept", "@A\xd1O", {0x02, 0x40, 0x41, 0xd1, 0x4f, 0x03, 0x9c}}),
  [](const auto& info) { return name_of(info); });

TEST(CommandText, StopsAtTheLimit) { EXPECT_EQ(command_text("ABCDEF", 4), "ABCD"); }

// Both variants hand report blocks in through BlockSink::take: past 1 MB a transfer is
// refused (the conversation then ends with 144), whatever the block sizes.
TEST(BlockSink, RefusesBlocksPastTheBound) {
  // Counts only what take passes on to block, so comparing the total with the accepted blocks
  // shows that a refused block never gets here.
  struct Count : BlockSink {
    size_t bytes = 0;
    void block(std::span<const uint8_t> raw) override { bytes += raw.size(); }
  } sink;
  // 503 bytes on the wire: STX, 500 characters, ETX and LRC. The loop below ends only because take
  // finally returns false.
  const Bytes block = build_frame(std::string(500, 'R'));
  size_t taken = 0;
  while (sink.take(block)) ++taken;
  // Integer division counts the whole blocks that fit under the bound. The block that would cross
  // it is refused entirely, not cut to size.
  EXPECT_EQ(taken, BlockSink::kMaxReport / block.size());
  EXPECT_EQ(sink.bytes, taken * block.size());
  // Four bytes might still fit in what the large blocks left over, so the refusal must be
  // remembered and not worked out again from each block's size.
  EXPECT_FALSE(sink.take(Bytes{kStx, 'X', kEtx, 'X'}));  // and stays refused
}

struct PortNameCase {
  const char* name;
  const char* port;
  const char* path;
};
class PortNameTest : public ::testing::TestWithParam<PortNameCase> {};
TEST_P(PortNameTest, MapsToADevice) { EXPECT_EQ(tty::device_path(GetParam().port), GetParam().path); }
// COM numbers start at 1 and ttyS numbers at 0, so COM12 becomes ttyS11. COM0 has no such
// counterpart and is treated like any other name, put under /dev/. An empty name stays empty and
// does not turn into the bare directory.
INSTANTIATE_TEST_SUITE_P(Names, PortNameTest, ::testing::Values(
    PortNameCase{"path_as_is", "/dev/pts/7", "/dev/pts/7"},
    PortNameCase{"com1", "COM1", "/dev/ttyS0"},
    PortNameCase{"com12", "COM12", "/dev/ttyS11"},
    PortNameCase{"usb_name", "ttyUSB0", "/dev/ttyUSB0"},
    PortNameCase{"com0_is_a_name", "COM0", "/dev/COM0"},
    PortNameCase{"com_letters_is_a_name", "COMX", "/dev/COMX"},
    PortNameCase{"long_name", "ttyACM10_longer", "/dev/ttyACM10_longer"},
    PortNameCase{"empty", "", ""}),
  [](const auto& info) { return name_of(info); });

struct FrameCheckCase {
  const char* name;
  Bytes answer;
  bool valid;
};
class FrameCheckTest : public ::testing::TestWithParam<FrameCheckCase> {};
TEST_P(FrameCheckTest, Judges) { EXPECT_EQ(frame_check(GetParam().answer), GetParam().valid); }
// ACK, NAK and ENQ are valid as single bytes, but EOT is not. The three_bytes row carries the
// right LRC for an empty text (0x03) and still fails, so a block needs at least one text byte. An
// ETB block includes its terminator in the LRC just as ETX does: 0x41 ^ 0x17 = 0x56.
INSTANTIATE_TEST_SUITE_P(Answers, FrameCheckTest, ::testing::Values(
    FrameCheckCase{"ack", {kAck}, true},
    FrameCheckCase{"nak", {kNak}, true},
    FrameCheckCase{"enq", {kEnq}, true},
    FrameCheckCase{"eot_alone", {kEot}, false},
    FrameCheckCase{"two_bytes", {kStx, 0x41}, false},
    FrameCheckCase{"three_bytes", {kStx, kEtx, kEtx}, false},
    FrameCheckCase{"status_block", {0x02, 0x60, 0x40, 0x03, 0x23}, true},
    FrameCheckCase{"wrong_lrc", {0x02, 0x60, 0x40, 0x03, 0x24}, false},
    FrameCheckCase{"etb_block", {0x02, 0x41, 0x17, 0x56}, true},
    FrameCheckCase{"no_stx", {0x01, 0x60, 0x40, 0x03, 0x23}, false}),
  [](const auto& info) { return name_of(info); });

TEST(BlockText, DropsFramingEtxAndLf) {
  // The ETX in the middle must not end the text, since C follows it. The closing 0x00 is not the
  // XOR of these bytes, which shows that block_text does not verify the LRC; frame_check does
  // that.
  Bytes b{kStx, 'A', kLf, 'B', kEtx, 'C', kEtb, 0x00};
  EXPECT_EQ(block_text(b), "ABC");
}

// Receiver: chunks as the link delivers them; the last chunk ends on the idle cut.
struct RxCase {
  const char* name;
  std::vector<Bytes> chunks;
  // When false, the chunks must leave the receiver still waiting, and the answer field is not
  // compared.
  bool complete;
  Bytes answer;
  bool eot_after = false;
};

class ReceiverTest : public ::testing::TestWithParam<RxCase> {
 protected:
  // Returns what the last feed reported and stops at the first completion, so later bytes are
  // never fed. Only the final piece, a chunk or a single byte, carries the idle flag; setting it
  // earlier would let a partial frame be cut off as an answer.
  static bool run(Receiver& rx, const std::vector<Bytes>& chunks, bool bytewise) {
    bool done = false;
    for (size_t c = 0; c < chunks.size() && !done; ++c) {
      bool last_chunk = c + 1 == chunks.size();
      if (!bytewise) {
        done = rx.feed(chunks[c], last_chunk);
        continue;
      }
      for (size_t i = 0; i < chunks[c].size() && !done; ++i)
        done = rx.feed(std::span<const uint8_t>(&chunks[c][i], 1), last_chunk && i + 1 == chunks[c].size());
    }
    return done;
  }
};

TEST_P(ReceiverTest, InChunks) {
  Receiver rx;
  ASSERT_EQ(run(rx, GetParam().chunks, false), GetParam().complete);
  if (!GetParam().complete) return;
  EXPECT_EQ(rx.state(), Receiver::State::Listo);
  EXPECT_EQ(rx.answer().bytes, GetParam().answer);
  EXPECT_EQ(rx.answer().eot_after, GetParam().eot_after);
}

// The same rows must give the same bytes however the link splits them. eot_after is not compared
// here, because run can stop at the end of the block before the EOT has been fed.
TEST_P(ReceiverTest, ByteByByte) {
  Receiver rx;
  ASSERT_EQ(run(rx, GetParam().chunks, true), GetParam().complete);
  if (GetParam().complete) {
    EXPECT_EQ(rx.answer().bytes, GetParam().answer);
  }
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kStatus{0x02, 0x60, 0x40, 0x03, 0x23};
// Status 0x04 with error 0x03: its LRC is 0x04, and an ETX sits inside.
const Bytes kStatusEtxInside{0x02, 0x04, 0x03, 0x03, 0x04};
const Bytes kBlockEtx{0x02, 'O', 'K', 0x03, uint8_t('O' ^ 'K' ^ 0x03)};

// Noise ahead of an answer is skipped, and control bytes inside a frame are plain data. A wrong
// LRC (0x00 where 0x41 ^ 0x03 = 0x42) is still delivered once the line goes idle, so completion
// does not mean validity and frame_check must follow. An empty frame never completes, even with
// the idle flag set.
INSTANTIATE_TEST_SUITE_P(Answers, ReceiverTest, ::testing::Values(
    RxCase{"lone_ack", {{kAck}}, true, {kAck}},
    RxCase{"lone_eot", {{kEot}}, true, {kEot}},
    RxCase{"noise_then_status", {{0xFF}, {0xFF, 0x41}, kStatus}, true, kStatus},
    RxCase{"status_in_pieces", {{0x02}, {0x60, 0x40}, {0x03, 0x23}}, true, kStatus},
    RxCase{"etx_inside_status", {kStatusEtxInside}, true, kStatusEtxInside},
    RxCase{"control_bytes_inside_frame", {{0x02, kAck, kEot, kEtb, 0x03, uint8_t(kAck ^ kEot ^ kEtb ^ 0x03)}},
           true, {0x02, kAck, kEot, kEtb, 0x03, uint8_t(kAck ^ kEot ^ kEtb ^ 0x03)}},
    RxCase{"last_block_with_eot", {cat(kBlockEtx, {kEot})}, true, kBlockEtx, true},
    RxCase{"last_block_with_eot_after_stx", {{0x02}, cat(Bytes(kBlockEtx.begin() + 1, kBlockEtx.end()), {kEot})},
           true, kBlockEtx, true},
    RxCase{"bytes_after_answer_ignored", {cat(kStatus, {kAck, kNak})}, true, kStatus},
    RxCase{"wrong_lrc_then_idle", {{0x02, 0x41, 0x03, 0x00}}, true, {0x02, 0x41, 0x03, 0x00}},
    RxCase{"empty_frame_waits", {{0x02, 0x03, 0x03}}, false, {}},
    RxCase{"only_noise", {{0x41, 0x42, 0xFF}}, false, {}}),
  [](const auto& info) { return name_of(info); });

TEST(Receiver, WrongLrcMidStreamKeepsReading) {
  // Terminator and a byte that is not the LRC, with more coming: not the end.
  Receiver rx;
  EXPECT_FALSE(rx.feed(Bytes{0x02, 0x41, 0x03, 0x00}, false));
  EXPECT_EQ(rx.state(), Receiver::State::Recibiendo);
  // Inside a frame the receiver asks for larger reads; after a reset it asks for a single byte, as
  // ResetStartsOver checks.
  EXPECT_EQ(rx.chunk_size(), Receiver::kFrameChunk);
}

TEST(Receiver, OverlongFrameIsBroken) {
  Receiver rx;
  // 703 bytes in all. An even number of equal characters XORs to zero, so the right LRC would be
  // 0x03 and the final 'A' cannot match. The stored answer must stay within its cap while overflow
  // records the excess.
  Bytes big(1, kStx);
  big.insert(big.end(), 700, 'A');
  big.push_back(kEtx);
  big.push_back('A');  // not the LRC of 700 'A's and ETX
  ASSERT_TRUE(rx.feed(big, true));
  EXPECT_TRUE(rx.answer().overflow);
  EXPECT_LE(rx.answer().bytes.size(), Receiver::kMaxAnswer);
}

// The byte right after a block, whichever chunk brings it, tells whether
// the printer closed the report with EOT at once.
TEST(Receiver, EotRightAfterABlockIsNotedAcrossChunks) {
  const Bytes block{kStx, 'A', kEtx, 0x42};
  struct Row {
    std::vector<Bytes> chunks;
    bool eot_after;
  };
  // Only the byte directly after the block counts: an 'x' in between cancels the EOT, in the same
  // chunk or a later one. An EOT after a lone ACK is not noted either, because ACK is not a block.
  for (const Row& row : {Row{{cat(block, {kEot})}, true}, Row{{block, {kEot}}, true},
                         Row{{block, {'x', kEot}}, false}, Row{{block, {'x'}, {kEot}}, false},
                         Row{{{kAck}, {kEot}}, false}}) {
    Receiver rx;
    // The result is not used, because feeding has to go on to the last chunk: the EOT may come in
    // a later call than the block.
    for (const Bytes& c : row.chunks) rx.feed(c, false);
    ASSERT_EQ(rx.state(), Receiver::State::Listo);
    EXPECT_EQ(rx.answer().eot_after, row.eot_after) << row.chunks.size();
  }
}

TEST(Receiver, ResetStartsOver) {
  Receiver rx;
  ASSERT_TRUE(rx.feed(Bytes{kNak}, true));
  // In Listo, feed keeps returning true and drops the new bytes, so true alone does not mean that
  // a new answer has arrived.
  EXPECT_TRUE(rx.feed(Bytes{kAck}, true));  // ignored while Listo
  EXPECT_EQ(rx.answer().bytes, Bytes{kNak});
  rx.reset();
  EXPECT_EQ(rx.chunk_size(), 1u);
  ASSERT_TRUE(rx.feed(Bytes{kAck}, true));
  EXPECT_EQ(rx.answer().bytes, Bytes{kAck});
}

// Three report blocks, each taken and the receiver reset, as the exchange does.
TEST(Receiver, ReportOfThreeBlocks) {
  auto block = [](std::string_view text, uint8_t term) {
    Bytes b{kStx};
    uint8_t x = 0;
    for (char c : text) {
      b.push_back(uint8_t(c));
      x ^= uint8_t(c);
    }
    b.push_back(term);
    b.push_back(uint8_t(x ^ term));
    return b;
  };
  Receiver rx;
  std::vector<std::string> texts;
  for (auto b : {block("UNO", kEtb), block("DOS", kEtb), block("TRES", kEtx)}) {
    // Without the reset, the second feed would return true with the first block still stored, and
    // "UNO" would be collected again.
    rx.reset();
    ASSERT_TRUE(rx.feed(b, true));
    ASSERT_TRUE(frame_check(rx.answer().bytes));
    texts.push_back(block_text(rx.answer().bytes));
  }
  // The LRCs of the first two blocks are printable, 0x43 'C' and 0x4F 'O', so these texts also
  // prove that block_text drops the LRC by its position.
  EXPECT_EQ(texts, (std::vector<std::string>{"UNO", "DOS", "TRES"}));
}

struct DecodeCase {
  const char* name;
  Bytes block;
  int32_t status, error;
};
class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};
TEST_P(DecodeTest, RawValues) {
  auto raw = decode_status(GetParam().block);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->status, GetParam().status);
  EXPECT_EQ(raw->error, GetParam().error);
}
// Short blocks give signed bytes: 0x80 becomes -128 and 0xFF becomes -1. Long blocks can give
// values above one byte: 656 is 0x200 + 0x90, 416 is 0x100 + 0xA0. The 80 in the over_80 names is
// decimal, as 0x55 is 85. In the 392 row the 0x88 wins over a later 0x60, which would otherwise be
// the error, as the next row shows. The 0x00 LRCs are not checked here.
INSTANTIATE_TEST_SUITE_P(Blocks, DecodeTest, ::testing::Values(
    DecodeCase{"short_60_40", {0x02, 0x60, 0x40, 0x03, 0x23}, 0x60, 0x40},
    DecodeCase{"short_status_80_is_negative", {0x02, 0x80, 0x00, 0x03, 0x83}, -128, 0},
    DecodeCase{"short_error_ff", {0x02, 0x40, 0xFF, 0x03, 0xBC}, 0x40, -1},
    DecodeCase{"long_656", {0x02, 0x01, 0x81, 0x90, 0x00, 0x00, 0x00, 0x03, 0x00}, 656, 0},
    DecodeCase{"long_416", {0x02, 0x01, 0x81, 0xA0, 0x00, 0x00, 0x00, 0x03, 0x00}, 416, 416},
    DecodeCase{"long_b1_over_80", {0x02, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00}, 0x55, 0},
    DecodeCase{"long_b1_negative_skips_rule_5", {0x02, 0x90, 0x00, 0x00, 0x00, 0x81, 0x00, 0x03, 0x00}, 641, 0},
    DecodeCase{"long_error_672", {0x02, 0x10, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x03, 0x00}, 0x10, 672},
    DecodeCase{"long_error_392_before_b4", {0x02, 0x10, 0x88, 0x00, 0x60, 0x00, 0x00, 0x03, 0x00}, 0x10, 392},
    DecodeCase{"long_error_b4_over_80", {0x02, 0x10, 0x00, 0x00, 0x60, 0x00, 0x00, 0x03, 0x00}, 0x10, 0x60},
    DecodeCase{"long_error_129", {0x02, 0x10, 0x00, 0x81, 0x00, 0x00, 0x00, 0x03, 0x00}, 0x10, 129}),
  [](const auto& info) { return name_of(info); });

TEST(Decode, OtherLengthsGiveNothing) {
  EXPECT_FALSE(decode_status(Bytes{0x02, 0x60}).has_value());
  // A well-formed frame with a correct LRC (0x62), refused for its length of six alone. The
  // accepted blocks above have five or nine bytes.
  EXPECT_FALSE(decode_status(Bytes{0x02, 0x60, 0x40, 0x41, 0x03, 0x62}).has_value());
  EXPECT_FALSE(decode_status(Bytes{}).has_value());
}

// s and e are the raw values as decode_status returns them; status, error and ok are the mapped
// result. ok is separate from error: raw error 0x81 maps to error 2 and is still ok.
struct CheckCase {
  const char* name;
  int32_t s, e;
  int status, error;
  bool ok;
};
class CheckStatusTest : public ::testing::TestWithParam<CheckCase> {};
TEST_P(CheckStatusTest, Maps) {
  StatusCodes c = check_status(GetParam().s, GetParam().e);
  EXPECT_EQ(c.status, GetParam().status);
  EXPECT_EQ(c.error, GetParam().error);
  EXPECT_EQ(c.ok, GetParam().ok);
}
// Rule order and sign both matter. 0x6C contains all the bits of 0x64 yet must give 108, not 100.
// 644 (0x284) and 388 (0x184) share the low byte 0x84 but map to 88 and 228. A raw -127
// sign-extends to ...FF81 and maps like 0x181, not 0x81, so narrowing the values to a byte would
// change the results.
INSTANTIATE_TEST_SUITE_P(Rules, CheckStatusTest, ::testing::Values(
    CheckCase{"idle_60_40", 0x60, 0x40, 4, 0, true},
    CheckCase{"nothing", 0, 0, 0, 0, true},
    CheckCase{"error_6c_first", 0x40, 0x6C, 1, 108, false},
    CheckCase{"error_64", 0x40, 0x64, 1, 100, false},
    CheckCase{"error_90_alt", 0x40, 0x90, 1, 96, false},
    CheckCase{"error_81_ok", 0x40, 0x81, 1, 2, true},
    CheckCase{"error_signed_81_is_181", 0x40, -127, 1, 80, false},
    CheckCase{"error_43", 0x40, 0x43, 1, 3, false},
    CheckCase{"error_a0_ok", 0x40, 0xA0, 1, 1, true},
    CheckCase{"error_c0", 0x40, 0xC0, 1, 225, false},
    CheckCase{"error_672_is_2a0", 0x40, 672, 1, 226, false},
    CheckCase{"error_704_is_2c0", 0x40, 704, 1, 227, false},
    CheckCase{"error_392_is_188", 0x40, 392, 1, 233, false},
    CheckCase{"error_644_has_84_first", 0x40, 644, 1, 88, false},
    CheckCase{"error_388_is_184", 0x40, 388, 1, 228, false},
    CheckCase{"status_bit_04_gives_112", 0x64, 0x40, 4, 112, false},
    CheckCase{"status_181", 0x181, 0, 13, 0, true},
    CheckCase{"status_signed_81", -127, 0, 13, 0, true},
    CheckCase{"status_81", 0x81, 0, 2, 0, true},
    CheckCase{"status_656_is_290", 656, 0, 14, 0, true},
    CheckCase{"status_416_is_1a0", 416, 0, 15, 0, true},
    CheckCase{"status_6a", 0x6A, 0, 12, 0, true},
    CheckCase{"status_b1", 0xB1, 0, 8, 0, true},
    CheckCase{"status_90", 0x90, 0, 17, 0, true},
    CheckCase{"status_minus_128", -128, 0, 1, 0, true}),
  [](const auto& info) { return name_of(info); });


// A pseudo-terminal drops the parity flag, and the C library then reports the
// second identical tcsetattr as EINVAL: reopening the same port must still work.
TEST(Tty, LineSettingsApplyAgainOnAPseudoTerminal) {
  // The master stays open through all rounds, so the pseudo-terminal outlives each close of the
  // slave side. O_NOCTTY keeps it from becoming the test process's controlling terminal.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  for (int round = 0; round < 3; ++round) {
    int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(tty::apply_line(fd, 9600, 2)) << "round " << round << ": " << std::strerror(errno);
    // Repeats the identical request on the same descriptor, which is the case where tcsetattr can
    // report EINVAL.
    EXPECT_TRUE(tty::apply_line(fd, 9600, 2)) << "round " << round << ", again: " << std::strerror(errno);
    ::close(fd);
  }
  ::close(master);
}

}  // namespace
}  // namespace fpbridge
