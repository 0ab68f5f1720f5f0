// fpbridge_ser through its exports, against a fake printer on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "fake_printer.h"

namespace fptest {
namespace {

using fptest::PrintTo;  // table rows print as their name

// Shared set-up for the tests of the serial library: a fake printer, one loaded library and its
// function table. A test opens the port, scripts the answers in the order the messages will need
// them, calls an export, then compares the outputs with what the printer received.
class SerTest : public ::testing::Test {
 protected:
  // The library name is a parameter so that SerTraceTest can run the same fixture on the tracing
  // build. api_ is filled from lib_, so lib_ has to be declared first.
  explicit SerTest(const char* lib = "fpbridge_ser") : lib_(lib), api_(lib_) {}
  void TearDown() override { api_.CloseFpctrl(); }

  // Opens the fake printer's port with short time-outs: answers in 1-2 s,
  // repeats 100 ms apart.
  void open_fast() {
    // A failed ASSERT here, or inside set(), returns from the helper alone and the test body
    // carries on. With property 1 at 2, a refused frame goes out three times: once, then two
    // repeats.
    ASSERT_EQ(api_.OpenPort(printer_.path().c_str(), nullptr), 1);
    set(0, 1);
    set(1, 2);
    set(2, 100);
  }
  void set(int n, int v) { ASSERT_EQ(api_.SetFpProperty(&n, &v), 1); }

  // Built from top to bottom and destroyed in reverse: the working folder exists before the
  // library loads and outlives its unloading, so a log written at either moment still has its
  // place.
  TempCwd cwd_;
  FakePrinter printer_;
  Library lib_;
  Api api_;
  // Both start at -1, a value no test expects back, so an export that leaves them untouched shows
  // up at the first check.
  int status_ = -1, error_ = -1;
};

// Without a port object the exchanges stop before sending anything and report 146, with status set
// to 0. The two Check calls have no error output and can say no more than 0, while closing with
// nothing open still counts as success.
TEST_F(SerTest, WithoutPortEverythingSays146) {
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 0);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(error_, 146);
  EXPECT_EQ(api_.ReadFpStatus(&status_, &error_), 0);
  EXPECT_EQ(error_, 146);
  EXPECT_EQ(api_.SendNCmd(&status_, &error_, "I0X\nS1"), 0);
  EXPECT_EQ(error_, 146);
  // The file starts with old text, so the empty content found after the call proves that the
  // output is opened and truncated before the port is checked.
  auto out = cwd_.path("s1.txt");
  std::filesystem::path file = out;
  { std::ofstream(file) << "old"; }
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", out.c_str()), 0);
  EXPECT_EQ(error_, 146);
  EXPECT_EQ(read_file(out), "");  // created (emptied) first
  char buf[FPBRIDGE_DIN_BUFFER_SIZE] = "untouched";
  EXPECT_EQ(api_.UploadReportDin(&status_, &error_, "I0X", buf), 0);
  EXPECT_EQ(error_, 146);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(api_.CheckFprinter(), 0);
  EXPECT_EQ(api_.CheckDrawer(), 0);
  EXPECT_EQ(api_.CloseFpctrl(), 1);
  EXPECT_TRUE(printer_.received().empty());
}

// The delay is raised to 300 ms and checked against 290, which leaves 10 ms for jitter between the
// library's wait and the printer's time stamps. The repeats have to be the same bytes as the first
// frame.
TEST_F(SerTest, NakNakNakRepeatsTheFrameRetryDelayApart) {
  open_fast();
  set(2, 300);
  printer_.script({{kNak}, {kNak}, {kNak}});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 0);
  EXPECT_EQ(error_, 128);
  auto got = printer_.received();
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].bytes, kI0X);
    if (i > 0) {
      EXPECT_GE(got[i].at - got[i - 1].at, std::chrono::milliseconds(290));
    }
  }
}

// One row for SendCmd: the printer's replies in order, the expected return value and error, and
// the number of frames sent, repeats included.
struct SendCase {
  const char* name;
  std::vector<Bytes> replies;
  int result, error;
  size_t frames;
};
class SendCmdTest : public SerTest, public ::testing::WithParamInterface<SendCase> {};
TEST_P(SendCmdTest, FinalAnswer) {
  open_fast();
  printer_.script(GetParam().replies);
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), GetParam().result);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(error_, GetParam().error);
  EXPECT_EQ(printer_.received().size(), GetParam().frames);
}
// A NAK alone causes a repeat, hence two frames for nak_then_ack. Bytes that are no control answer
// are skipped, so FF 00 ACK is still an ACK. ENQ, EOT, a framed block and silence end in 137 after
// one frame.
INSTANTIATE_TEST_SUITE_P(Answers, SendCmdTest, ::testing::Values(
    SendCase{"ack", {{kAck}}, 1, 0, 1},
    SendCase{"nak_then_ack", {{kNak}, {kAck}}, 1, 0, 2},
    SendCase{"noise_then_ack", {{0xFF, 0x00, kAck}}, 1, 0, 1},
    SendCase{"enq", {{kEnq}}, 0, 137, 1},
    SendCase{"eot", {{kEot}}, 0, 137, 1},
    SendCase{"framed", {kStatus}, 0, 137, 1},
    SendCase{"silence", {}, 0, 137, 1}),
  [](const auto& info) { return std::string(info.param.name); });

// The LRC is the XOR of the bytes after STX up to and including ETX. For "12": 31^32 = 03, and
// 03^03 = 00, so the frame ends in a zero byte and has to be sent by length, not as a C string.
// For "11" the LRC is 03, the same as the ETX before it. The trailing CR LF is removed before
// framing.
TEST_F(SerTest, FramesWithLrcZeroOrEtxGoOutWhole) {
  open_fast();
  printer_.script({{kAck}, {kAck}});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "12"), 1);
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "11\r\n"), 1);
  EXPECT_EQ(printer_.messages(), (std::vector<Bytes>{{0x02, 0x31, 0x32, 0x03, 0x00}, {0x02, 0x31, 0x31, 0x03, 0x03}}));
}

TEST_F(SerTest, FrameOf256BytesIsNotSent) {
  open_fast();
  printer_.script({{kAck}});
  // 253 characters plus STX, ETX and LRC make 256 bytes. An ACK is scripted, so the 137 comes from
  // the refusal to send and not from a missing answer.
  std::string text(253, 'A');
  EXPECT_EQ(api_.SendCmd(&status_, &error_, text.c_str()), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_TRUE(printer_.received().empty());
}

// Blank lines and the line that starts with 0x01 are passed over and not counted. I0X and S1 are
// acknowledged, ABC is refused three times, so the result is 2 and DEF is not sent: 1 + 1 + 3 = 5
// messages.
TEST_F(SerTest, SendNCmdCountsUntilTheFirstRefusal) {
  open_fast();
  printer_.script({{kAck}, {kAck}, {kNak}, {kNak}, {kNak}});
  EXPECT_EQ(api_.SendNCmd(&status_, &error_, "I0X\r\n\r\nS1\n\x01skipped\nABC\nDEF"), 2);
  EXPECT_EQ(error_, 128);
  auto got = printer_.messages();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], kI0X);
  EXPECT_EQ(got[1], frame("S1"));
  EXPECT_EQ(got[2], frame("ABC"));
}

// Text with nothing but line breaks and the empty string are both treated as having no command: 92
// is reported with the port open and nothing sent.
TEST_F(SerTest, SendNCmdWithNoCommandIs92) {
  open_fast();
  EXPECT_EQ(api_.SendNCmd(&status_, &error_, "\r\n\n\r"), 0);
  EXPECT_EQ(error_, 92);
  EXPECT_EQ(api_.SendNCmd(&status_, &error_, ""), 0);
  EXPECT_EQ(error_, 92);
  EXPECT_TRUE(printer_.received().empty());
}

// A file follows the rules of SendNCmd: blank lines are skipped, a CR before the LF is dropped,
// and the count stops at the first refusal. Here two lines are acknowledged, 101 is refused three
// times and the last line stays unsent.
TEST_F(SerTest, SendFileCmd) {
  open_fast();
  auto path = cwd_.path("cmds.txt");
  { std::ofstream(path) << "iR*V-123\n\niS*ROD AZARI\r\n101\n3\n"; }
  printer_.script({{kAck}, {kAck}, {kNak}, {kNak}, {kNak}});
  EXPECT_EQ(api_.SendFileCmd(&status_, &error_, path.c_str()), 2);
  EXPECT_EQ(error_, 128);
  EXPECT_EQ(printer_.messages()[1], frame("iS*ROD AZARI"));

  // A path that cannot be read as a file gives 153, whereas a readable file without commands gives
  // 92, like an empty text.
  EXPECT_EQ(api_.SendFileCmd(&status_, &error_, cwd_.path("missing.txt").c_str()), 0);
  EXPECT_EQ(error_, 153);
  EXPECT_EQ(api_.SendFileCmd(&status_, &error_, cwd_.path("").c_str()), 0);  // a folder
  EXPECT_EQ(error_, 153);
  auto empty = cwd_.path("empty.txt");
  { std::ofstream(empty) << "\n\n"; }
  EXPECT_EQ(api_.SendFileCmd(&status_, &error_, empty.c_str()), 0);
  EXPECT_EQ(error_, 92);
}

// One row for a report written to a file. On failure, file holds the blocks that arrived before
// the error, since they are not taken back. acks counts the messages after the command.
struct ReportCase {
  const char* name;
  std::vector<Bytes> replies;  // to the command, then to each ACK
  int result, error;
  std::string file;
  size_t acks;
  size_t acks_max = 0;  // when timing decides (0: exactly acks)
};
class UploadReportTest : public SerTest, public ::testing::WithParamInterface<ReportCase> {};
// The command goes out once, and each message after it must be a single ACK that asks for the next
// part.
TEST_P(UploadReportTest, File) {
  open_fast();
  printer_.script(GetParam().replies);
  auto out = cwd_.path("report.txt");
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0X", out.c_str()), GetParam().result);
  EXPECT_EQ(error_, GetParam().error);
  EXPECT_EQ(read_file(out), GetParam().file);
  auto got = printer_.messages();
  // The counts below subtract one from an unsigned size, so an empty list has to stop the test
  // here or it would wrap round to a huge number.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], kI0X);
  if (GetParam().acks_max == 0) {
    EXPECT_EQ(got.size() - 1, GetParam().acks);
  } else {
    EXPECT_GE(got.size() - 1, GetParam().acks);
    EXPECT_LE(got.size() - 1, GetParam().acks_max);
  }
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], Bytes{kAck});
}
// In three_blocks the ACKs answer ENQ, UNO, DOS and TRES, which makes 4; an EOT that comes with
// the last block saves the final one. A sole block ending in ETX completes the report without an
// ACK of its own. In wrong_lrc_is_144 the right LRC would be 44^4F^53^17 = 4F, not 00. A NAK to
// the command ends the upload without a repeat, unlike in SendCmd.
INSTANTIATE_TEST_SUITE_P(Transfers, UploadReportTest, ::testing::Values(
    ReportCase{"three_blocks", {{kEnq}, frame("UNO", kEtb), frame("DOS", kEtb), frame("TRES"), {kEot}},
               1, 0, "UNO\nDOS\nTRES\n", 4},
    ReportCase{"last_block_with_eot", {{kEnq}, frame("UNO", kEtb), frame("DOS", kEtb), cat(frame("TRES"), {kEot})},
               1, 0, "UNO\nDOS\nTRES\n", 3},
    // STX is read alone, then 30 bytes: a 31-byte block fills the read and
    // its EOT comes in the next one. Whether that EOT is already waiting
    // before the block's ACK goes out depends on scheduling: either way the
    // report is complete and nothing waits for the answer time-out.
    ReportCase{"last_block_with_eot_in_the_next_read",
               {{kEnq}, frame("UNO", kEtb), cat(frame(std::string(28, 'T')), {kEot})}, 1, 0,
               "UNO\n" + std::string(28, 'T') + "\n", 2, 3},
    ReportCase{"one_block_needs_no_ack", {{kEnq}, frame("SOLO")}, 1, 0, "SOLO\n", 1},
    ReportCase{"lf_dropped", {{kEnq}, frame("A\nB", kEtb), frame("C"), {kEot}}, 1, 0, "AB\nC\n", 3},
    ReportCase{"wrong_lrc_is_144", {{kEnq}, frame("UNO", kEtb), {0x02, 'D', 'O', 'S', 0x17, 0x00}},
               0, 144, "UNO\n", 2},
    ReportCase{"nak_mid_transfer", {{kEnq}, frame("UNO", kEtb), {kNak}}, 0, 128, "UNO\n", 2},
    ReportCase{"ack_to_command", {{kAck}}, 0, 144, "", 0},
    ReportCase{"nak_to_command", {{kNak}}, 0, 128, "", 0},
    ReportCase{"block_to_command", {frame("X")}, 0, 0, "", 0}),
  [](const auto& info) { return std::string(info.param.name); });

// A status upload is a single exchange: the block comes straight back as the answer to the
// command, with no ENQ before it and no ACK after it. The text is stored without its framing and
// with a line feed added.
TEST_F(SerTest, UploadStatusCmdWritesOneLine) {
  open_fast();
  printer_.script({frame("S1DATA 0001")});
  auto out = cwd_.path("s1.txt");
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", out.c_str()), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(read_file(out), "S1DATA 0001\n");
  EXPECT_EQ(printer_.messages(), std::vector<Bytes>{frame("S1")});
}

// /dev/full can be opened but refuses the data with "no space left". With buffered output that may
// show up only at the flush or close, so the result has to take those into account as well as the
// opening.
TEST_F(SerTest, UploadToAFullDiskIsNoSuccess) {
  open_fast();
  printer_.script({frame("S1DATA 0001")});
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", "/dev/full"), 0);
  EXPECT_EQ(error_, 153);
}

// A 31-byte block fills the reads exactly (STX alone, then 30 bytes); with a
// wrong LRC its end is known only when the line stays quiet: still 144.
TEST_F(SerTest, WrongLrcAtTheEndOfAFullReadIs144) {
  open_fast();
  Bytes bad = frame(std::string(28, 'D'));
  // Flipping one bit of the LRC keeps the length, so the block still fills both reads; the size
  // check holds that premise in case the framing changes.
  bad.back() ^= 0x01;
  ASSERT_EQ(bad.size(), 31u);
  printer_.script({bad});
  auto t0 = Clock::now();
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", cwd_.path("s1.txt").c_str()), 0);
  EXPECT_EQ(error_, 144);
  // The answer time-out is at least 1 s here, so finishing within 0.5 s shows that a quiet line
  // ends the block, not the time-out.
  EXPECT_LT(seconds_since(t0), 0.5);
}

// For "AB" the LRC would be 41^42^03 = 00, so the 01 sent here is wrong. The three replies serve
// three separate calls: had the NAK caused a repeat, the ENQ would have answered it and the second
// call would give 144 instead of 128.
TEST_F(SerTest, UploadStatusCmdRejectsWrongLrcAndNak) {
  open_fast();
  printer_.script({{0x02, 'A', 'B', 0x03, 0x01}, {kNak}, {kEnq}});
  auto out = cwd_.path("s1.txt");
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", out.c_str()), 0);
  EXPECT_EQ(error_, 144);
  EXPECT_EQ(read_file(out), "");
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", out.c_str()), 0);
  EXPECT_EQ(error_, 128);
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", out.c_str()), 0);
  EXPECT_EQ(error_, 144);
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", "/nonexistent/dir/x.txt"), 0);
  EXPECT_EQ(error_, 153);
}

// The buffer gets the block texts joined with nothing between them, "UNODOS", where the file
// variant ends each block with a line feed.
TEST_F(SerTest, DinVariantsFillTheBuffer) {
  open_fast();
  printer_.script({frame("S5 DATA"), {kEnq}, frame("UNO", kEtb), frame("DOS"), {kEot}});
  char buf[FPBRIDGE_DIN_BUFFER_SIZE];
  EXPECT_EQ(api_.UploadStatusDin(&status_, &error_, "S5", buf), 1);
  EXPECT_STREQ(buf, "S5 DATA");
  EXPECT_EQ(api_.UploadReportDin(&status_, &error_, "I0X", buf), 1);
  EXPECT_STREQ(buf, "UNODOS");
}

// Nine blocks of 480 characters and "END" come to 4,323 characters, more than the buffer takes.
// The texts use the letters A to I, so the '#' filling, which also covers 64 bytes past the end,
// reveals a single stray write.
TEST_F(SerTest, DinTextLongerThanTheBufferIsNotWritten) {
  open_fast();
  std::vector<Bytes> replies{{kEnq}};
  for (int i = 0; i < 9; ++i) replies.push_back(frame(std::string(480, char('A' + i)), kEtb));
  replies.push_back(frame("END"));
  replies.push_back({kEot});
  printer_.script(replies);
  std::vector<char> buf(FPBRIDGE_DIN_BUFFER_SIZE + 64, '#');
  EXPECT_EQ(api_.UploadReportDin(&status_, &error_, "I0X", buf.data()), 0);
  EXPECT_EQ(error_, 144);
  EXPECT_EQ(std::count(buf.begin(), buf.end(), '#'), long(buf.size()));
  // The command, then ACKs for the ENQ, the nine ETB blocks and the last block: 1 + 1 + 9 + 1 =
  // 12. The overflow does not cut the exchange short, so no remaining blocks are left waiting for
  // the next command.
  EXPECT_EQ(printer_.received().size(), 12u);  // the whole report was taken
}

TEST_F(SerTest, DinNeverWritesOnFailure) {
  open_fast();
  printer_.script({{kNak}});
  char buf[FPBRIDGE_DIN_BUFFER_SIZE] = "untouched";
  EXPECT_EQ(api_.UploadStatusDin(&status_, &error_, "S1", buf), 0);
  EXPECT_EQ(error_, 128);
  EXPECT_STREQ(buf, "untouched");
}

// One row for ReadFpStatus: replies in order, the three outputs, and how many ENQ requests they
// take.
struct StatusCase {
  const char* name;
  std::vector<Bytes> replies;
  int result, status, error;
  size_t enqs;
};
class ReadStatusTest : public SerTest, public ::testing::WithParamInterface<StatusCase> {};
TEST_P(ReadStatusTest, Decodes) {
  open_fast();
  printer_.script(GetParam().replies);
  EXPECT_EQ(api_.ReadFpStatus(&status_, &error_), GetParam().result);
  EXPECT_EQ(status_, GetParam().status);
  EXPECT_EQ(error_, GetParam().error);
  auto got = printer_.messages();
  EXPECT_EQ(got.size(), GetParam().enqs);
  for (auto& m : got) EXPECT_EQ(m, Bytes{kEnq});
}
// In etx_inside the error byte equals ETX. A reader that stopped at the first 03 would compare
// 04^03 = 07 with the next byte, 03, and reject a good block; the true LRC is 04^03^03 = 04. NAK
// and ACK are both asked again up to three requests, but they end in different codes, 128 and 144.
INSTANTIATE_TEST_SUITE_P(Blocks, ReadStatusTest, ::testing::Values(
    StatusCase{"short_60_40", {kStatus}, 1, 4, 0, 1},
    // Status 0x04 (bit 0x04: error 112) and error 0x03: an ETX inside, LRC 0x04.
    StatusCase{"etx_inside", {{0x02, 0x04, 0x03, 0x03, 0x04}}, 1, 0, 112, 1},
    StatusCase{"long_block_is_an_answer", {{0x02, 0x01, 0x81, 0x90, 0x00, 0x00, 0x00, 0x03, 0x13}}, 1, 14, 0, 1},
    StatusCase{"repeats_after_nak", {{kNak}, kStatus}, 1, 4, 0, 2},
    StatusCase{"nak_three_times", {{kNak}, {kNak}, {kNak}}, 0, 0, 128, 3},
    StatusCase{"ack_is_answer_error", {{kAck}, {kAck}, {kAck}}, 0, 0, 144, 3},
    // A whole 5-byte block ends the repeats, even with a wrong LRC.
    StatusCase{"wrong_lrc_is_not_repeated", {{0x02, 0x60, 0x40, 0x03, 0x00}, kStatus}, 0, 0, 144, 1}),
  [](const auto& info) { return std::string(info.param.name); });

// A silent printer: the status request waits 2-3 s whatever answerTimeout says.
TEST_F(SerTest, StatusRequestWaitsTwoSecondsThenRepeats) {
  open_fast();
  set(0, 5);
  printer_.script({{}, kStatus});
  EXPECT_EQ(api_.ReadFpStatus(&status_, &error_), 1);
  EXPECT_EQ(status_, 4);
  auto got = printer_.received();
  ASSERT_EQ(got.size(), 2u);
  auto gap = std::chrono::duration<double>(got[1].at - got[0].at).count();
  EXPECT_GE(gap, 2.0);
  EXPECT_LT(gap, 3.5);
}

// The open result stays in the last error until a status read clears it,
// on success and on failure alike; commands leave it alone.
TEST_F(SerTest, LastErrorIsClearedByTheStatusRead) {
  EXPECT_EQ(api_.OpenPort("/nonexistent/ttyQ9", nullptr), 0);
  EXPECT_EQ(lib_.last_error(), 8);
  api_.CloseFpctrl();
  open_fast();
  printer_.script({{kAck}, {kNak}, {kNak}, {kNak}});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 1);
  EXPECT_EQ(lib_.last_error(), 8);
  EXPECT_EQ(api_.ReadFpStatus(&status_, &error_), 0);
  EXPECT_EQ(error_, 128);
  EXPECT_EQ(lib_.last_error(), 0);
}

// Five calls use up five answers in order. The drawer result follows bit 0x08 of the error byte:
// 0x48 has it and gives 1, the 0x40 of kStatus does not and gives 0. An ACK is no status block, so
// the last check returns 0 without asking again.
TEST_F(SerTest, CheckFprinterAndDrawer) {
  open_fast();
  const Bytes long_block{0x02, 0x01, 0x81, 0x90, 0x00, 0x00, 0x00, 0x03, 0x13};
  printer_.script({kStatus, long_block, {0x02, 0x60, 0x48, 0x03, 0x2B}, kStatus, {kAck}});
  EXPECT_EQ(api_.CheckFprinter(), 1);
  EXPECT_EQ(api_.CheckFprinter(), 1);
  EXPECT_EQ(api_.CheckDrawer(), 1);  // error byte has 0x08
  EXPECT_EQ(api_.CheckDrawer(), 0);
  EXPECT_EQ(api_.CheckFprinter(), 0);
  EXPECT_EQ(printer_.messages().size(), 5u);  // one ENQ each, no repeats
}

// The settings work with no port open. The defaults have to be read before the second loop
// overwrites them with 7, 8 and 9.
TEST_F(SerTest, Properties) {
  int values[3];
  for (int n = 0; n < 3; ++n) ASSERT_EQ(api_.GetFpProperty(&n, &values[n]), 1);
  EXPECT_EQ(values[0], 60);
  EXPECT_EQ(values[1], 2);
  EXPECT_EQ(values[2], 3000);
  for (int n = 0; n < 3; ++n) {
    int v = 7 + n, back = 0;
    EXPECT_EQ(api_.SetFpProperty(&n, &v), 1);
    EXPECT_EQ(api_.GetFpProperty(&n, &back), 1);
    EXPECT_EQ(back, v);
  }
  // Property 3 does not exist: both calls return 0 and the caller's variable keeps its -5.
  int three = 3, v = 99, out = -5;
  EXPECT_EQ(api_.SetFpProperty(&three, &v), 0);
  EXPECT_EQ(api_.GetFpProperty(&three, &out), 0);
  EXPECT_EQ(out, -5);
}

// The settings are taken as given: an answer limit below zero has expired
// before any answer can come.
TEST_F(SerTest, NegativeAnswerTimeoutFailsAtOnce) {
  open_fast();
  set(0, -1);
  // Two ACKs are scripted so that the second command still finds one if the first frame has used
  // up an answer nobody waited for.
  printer_.script({{kAck}, {kAck}});
  auto t0 = Clock::now();
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_LT(seconds_since(t0), 0.5);
  set(0, 1);
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 1);
}

// The opening waits for a CTS signal that cannot come here, then goes on regardless and asks for
// the status once. The answer decides whether the open succeeds.
TEST_F(SerTest, OpenFpctrlFindsAPrinterAfterTheHandshakeWait) {
  printer_.script({kStatus});
  auto t0 = Clock::now();
  EXPECT_EQ(api_.OpenFpctrl(printer_.path().c_str()), 1);
  EXPECT_GE(seconds_since(t0), 4.0);  // no CTS on a pseudo-terminal
  EXPECT_EQ(printer_.messages(), std::vector<Bytes>{{kEnq}});
  printer_.script({{kAck}});
  set(0, 1);
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 1);
}

// The lower bound is the shortest handshake plus the shortest status wait, 4 + 2. The longest pair
// gives 5 + 3 = 8, and the rest up to 9.5 is room for a slow machine.
TEST_F(SerTest, OpenFpctrlOnASilentPrinterFailsAndCloses) {
  auto t0 = Clock::now();
  EXPECT_EQ(api_.OpenFpctrl(printer_.path().c_str()), 0);
  double took = seconds_since(t0);
  EXPECT_GE(took, 6.0);   // 4-5 s handshake, 2-3 s status request
  EXPECT_LE(took, 9.5);
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 0);
  EXPECT_EQ(error_, 146);  // closed again
}

TEST_F(SerTest, PortHeldElsewhereGives8) {
  // An flock belongs to the open file, not to the process, so this second descriptor blocks the
  // library just as another program would.
  int fd = ::open(printer_.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(api_.OpenPort(printer_.path().c_str(), "9600"), 0);
  EXPECT_EQ(lib_.last_error(), 8);
  ::close(fd);
}

// The tracing library is a second module in the same process, with its own port and last error.
// The refusal therefore has to come from the lock on the device and not from state the two share.
TEST_F(SerTest, SecondOpenOfTheSameDeviceIsRefused) {
  Library other("fpbridge_ser_trace");
  Api second(other);
  open_fast();
  EXPECT_EQ(second.OpenPort(printer_.path().c_str(), nullptr), 0);
  EXPECT_EQ(other.last_error(), 8);
  second.CloseFpctrl();
}

// One row for an open that fails: port name, baud text (null is accepted, as in open_fast) and the
// code left as last error.
struct OpenCase {
  const char* name;
  const char* port;
  const char* baud;
  int code;
};
class OpenPortTest : public SerTest, public ::testing::WithParamInterface<OpenCase> {};
// A failed open differs from no open at all: later exchanges give 137 where an untouched library
// gives 146.
TEST_P(OpenPortTest, FailedOpenFailsExchangesAtOnce) {
  EXPECT_EQ(api_.OpenPort(GetParam().port, GetParam().baud), 0);
  EXPECT_EQ(lib_.last_error(), GetParam().code);
  // The port object stays (no 146) but holds no device: no 60-second wait.
  auto t0 = Clock::now();
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_EQ(api_.ReadFpStatus(&status_, &error_), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_LT(seconds_since(t0), 0.5);
}
// /dev/null exists and can be opened but is no terminal, and gets the same 8 as a missing device.
// An empty name has its own code, 16.
INSTANTIATE_TEST_SUITE_P(Names, OpenPortTest, ::testing::Values(
    OpenCase{"absent_device", "/nonexistent/ttyQ9", nullptr, 8},
    OpenCase{"empty_name", "", nullptr, 16},
    OpenCase{"not_a_tty", "/dev/null", nullptr, 8}),
  [](const auto& info) { return std::string(info.param.name); });

// The device itself is fine and free, so the 4 separates a refused line setting from the 8 of a
// port that cannot be had.
TEST_F(SerTest, BadBaudTextRefusesTheLineSettings) {
  EXPECT_EQ(api_.OpenPort(printer_.path().c_str(), "12345"), 0);
  EXPECT_EQ(lib_.last_error(), 4);
}

// The time-out goes up to 60 s, so an end within 1 s can come only from noticing that the other
// side is gone. The pause lets the hang-up take effect before the command.
TEST_F(SerTest, PrinterGoneEndsExchangesAtOnce) {
  open_fast();
  set(0, 60);
  printer_.hang_up();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto t0 = Clock::now();
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_LT(seconds_since(t0), 1.0);
}

TEST_F(SerTest, TraceOffLeavesNoLog) {
  open_fast();
  printer_.script({{kAck}, kStatus});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 1);
  EXPECT_EQ(api_.ReadFpStatus(&status_, &error_), 1);
  // The port is closed before looking for the file, so that a log line written on closing would be
  // caught too.
  api_.CloseFpctrl();
  EXPECT_FALSE(std::filesystem::exists(cwd_.path("FpCtrl.log")));
}

// The same fixture on the tracing build, which writes FpCtrl.log in the working folder.
class SerTraceTest : public SerTest {
 protected:
  SerTraceTest() : SerTest("fpbridge_ser_trace") {}
};

TEST_F(SerTraceTest, LogHasTheHexDumpOfTheFrame) {
  open_fast();
  printer_.script({{kAck}});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 1);
  api_.CloseFpctrl();
  std::string log = read_file(cwd_.path("FpCtrl.log"));
  // Six bytes take 18 columns and 34 spaces fill up to column 52, where the text begins. STX and
  // ETX appear as full stops, and the LRC 0x22 as a quotation mark. Dump lines end in CR LF, the
  // banners in LF alone.
  std::string line = "02 49 30 58 03 22 " + std::string(34, ' ') + ".I0X.\"\r\n";
  EXPECT_NE(log.find("\nHex Dump:\r\n\r\n" + line), std::string::npos) << log;
  EXPECT_NE(log.find("********    SendCmd Start     ********"), std::string::npos);
  EXPECT_NE(log.find("********    SendCmd Stop      ********\n"), std::string::npos);
  EXPECT_NE(log.find("** Desconectado **"), std::string::npos);
  EXPECT_NE(log.find(" New Report\n"), std::string::npos);
}

TEST_F(SerTraceTest, FrameTextEndsAtItsFirstNul) {
  open_fast();
  printer_.script({{kAck}});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "12"), 1);  // LRC 0x00
  api_.CloseFpctrl();
  std::string log = read_file(cwd_.path("FpCtrl.log"));
  // The literal is split after \x02 because a hex escape takes in following hex digits: "\x0212"
  // would be one character. The logged text stops before the zero LRC, so the log itself stays
  // free of NUL bytes.
  EXPECT_NE(log.find(" SerialPortWriteAndRead cCMD = \x02" "12\x03\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n02 31 32 03 00 "), std::string::npos);  // the dump shows every byte
  EXPECT_EQ(log.find('\0'), std::string::npos);
}

// From load to unload: the report frame, the banners, the line formats with
// their day-first timestamps, the inner operations' indented start lines,
// the receiver's steps and the frame check.
TEST(SerTraceLog, FromLoadToUnload) {
  TempCwd cwd;
  FakePrinter printer;
  {
    Library lib("fpbridge_ser_trace");
    Api api(lib);
    int status = -1, error = -1;
    EXPECT_EQ(api.OpenPort("/nonexistent/ttyQ9", nullptr), 0);
    api.CloseFpctrl();
    ASSERT_EQ(api.OpenPort(printer.path().c_str(), nullptr), 1);
    printer.script({kStatus});
    EXPECT_EQ(api.ReadFpStatus(&status, &error), 1);
    api.CloseFpctrl();
  }
  std::string raw = read_file(cwd.path("FpCtrl.log"));
  // Every day-first timestamp as "T ".
  std::regex stamp(R"(\d\d/\d\d/\d\d\d\d \d\d:\d\d:\d\d\.\d\d\d )");
  std::string log = std::regex_replace(raw, stamp, "T ");
  // With the stamps replaced no slash may remain, which also means that the device paths given to
  // OpenPort are not in the log.
  EXPECT_EQ(log.find('/'), std::string::npos) << raw;  // no other date form left
  const std::string stars = "\n******* ******* ******* ******* ******* ******* *******\n";
  const std::string box(38, '*');
  // rfind with position 0 tests for a prefix: the log must begin with the star line, and the next
  // check wants the same line at its very end.
  EXPECT_EQ(log.rfind(stars + "\nT New Report\n", 0), 0u) << raw;
  EXPECT_EQ(log.substr(log.size() - stars.size()), stars);
  // The pieces are looked up one by one, so their order is not checked. The list needs a single
  // element type, hence the std::string around plain literals. The receiver reports 1 byte for the
  // STX read alone, then 5 for the whole block, whose checksum is 60^40^03 = 23.
  for (const std::string& part : {
           "\nT " + box + "\nT ********    Start DllMain     ********\nT " + box + "\n",
           std::string("\nT ERROR: Port_Open [8]\n"),
           std::string("\nT Puerto abierto\n"),
           std::string("\nT ********    ReadFpStatus Start********\n"),
           std::string("\nT      ********    SerialPortWriteAndRead Start********\n"),
           std::string("\nT           ********    getAnswer Start   ********\n"),
           std::string("\nT Enter Status: Recibiendo\nT Bytes recibidos = 1 (Dec)\n"),
           std::string("\nT DataReady = true, RCVD = 5 (Dec)\n"),
           std::string("\nT Checksum Calculado = 23 (Hex)\nT Checksum de Trama = 23 (Hex)\nT Checksum OK\n"),
           std::string("\nT ********    ReadFpStatus Stop ********\n\n"),
           "\nT ********    Stop DllMain      ********\nT " + box + "\n\nT Close Report\n"})
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << raw;
  EXPECT_NE(log.find("\nT Windows Version = "), std::string::npos);
}

}  // namespace
}  // namespace fptest
