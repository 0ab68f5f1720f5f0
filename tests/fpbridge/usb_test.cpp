// fpbridge_usb through its exports, against a fake printer on a pseudo-terminal.
// Its timings are fixed, so only answering printers are used here.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <type_traits>

#include "fake_printer.h"

namespace fptest {
namespace {

using fptest::PrintTo;  // table rows print as their name

// The counterpart of SerTest for the polling library. There are no settings to shorten, so a
// silent printer would cost the full fixed waits.
class UsbTest : public ::testing::Test {
 protected:
  explicit UsbTest(const char* lib = "fpbridge_usb") : lib_(lib), api_(lib_) {}
  void TearDown() override { api_.CloseFpctrl(); }
  // A failed ASSERT leaves this helper but not the test that called it. The port is opened with
  // OpenFpctrl because this library has no OpenPort.
  void open() { ASSERT_EQ(api_.OpenFpctrl(printer_.path().c_str()), 1); }

  TempCwd cwd_;
  FakePrinter printer_;
  Library lib_;
  Api api_;
  int status_ = -1, error_ = -1;
};

// A missing export becomes a null pointer in the table and does not stop the library from loading.
// Calling one of these four from a test in this file would crash.
TEST_F(UsbTest, ExportsNoSettingsDrawerOrOpenPort) {
  EXPECT_EQ(api_.OpenPort, nullptr);
  EXPECT_EQ(api_.CheckDrawer, nullptr);
  EXPECT_EQ(api_.SetFpProperty, nullptr);
  EXPECT_EQ(api_.GetFpProperty, nullptr);
  EXPECT_NE(api_.SendCmd, nullptr);
}

// The missing port shows up as a failed system call: 145 for the caller and EBADF as last error,
// where the serial library has its own code 146.
TEST_F(UsbTest, WithoutPortTheFirstStepFailsWith145) {
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 0);
  EXPECT_EQ(error_, 145);
  EXPECT_EQ(lib_.last_error(), EBADF);
  EXPECT_EQ(api_.ReadFpStatus(&status_, &error_), 0);
  EXPECT_EQ(error_, 145);
  EXPECT_EQ(api_.CheckFprinter(), 0);
  EXPECT_EQ(lib_.last_error(), EBADF);
  EXPECT_EQ(api_.CloseFpctrl(), 1);
}

TEST_F(UsbTest, OpenFpctrlDoesNotAskThePrinter) {
  open();
  // Gives a message sent by mistake time to arrive; without the pause the empty list would prove
  // little.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(printer_.received().empty());
}

// The last error here is the errno value itself, EBUSY for a locked device and ENOENT for a
// missing one, where the serial library gives 8 for both.
TEST_F(UsbTest, HeldPortGivesTheSystemCode) {
  int fd = ::open(printer_.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(api_.OpenFpctrl(printer_.path().c_str()), 0);
  EXPECT_EQ(lib_.last_error(), EBUSY);
  ::close(fd);
  EXPECT_EQ(api_.OpenFpctrl("/nonexistent/ttyQ9"), 0);
  EXPECT_EQ(lib_.last_error(), ENOENT);
}

// Same name as the struct in the serial tests but with different fields; the unnamed namespace
// keeps the two types apart. messages counts what the printer gets, so the ACK that answers an ENQ
// is included.
struct SendCase {
  const char* name;
  std::vector<Bytes> replies;
  int result, status, error;
  size_t messages;
};
class UsbSendTest : public UsbTest, public ::testing::WithParamInterface<SendCase> {};
TEST_P(UsbSendTest, Answers) {
  open();
  printer_.script(GetParam().replies);
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), GetParam().result);
  EXPECT_EQ(status_, GetParam().status);
  EXPECT_EQ(error_, GetParam().error);
  auto got = printer_.messages();
  EXPECT_EQ(got.size(), GetParam().messages);
  EXPECT_EQ(got.at(0), kI0X);
}
// A status block in direct answer to the command counts as success and is not decoded, so status
// stays 0. After an ENQ the block is decoded: 0x64 gives status 4 and error 112, while the 0x60 of
// kStatus gives status 4 and no error, so the command succeeds. The LRC of the first is 64^40^03 =
// 27.
INSTANTIATE_TEST_SUITE_P(Commands, UsbSendTest, ::testing::Values(
    SendCase{"ack", {{kAck}}, 1, 0, 0, 1},
    SendCase{"status_block_is_success", {kStatus}, 1, 0, 0, 1},
    SendCase{"nak_then_ack", {{kNak}, {kAck}}, 1, 0, 0, 2},
    SendCase{"nak_three_times", {{kNak}, {kNak}, {kNak}}, 0, 0, 128, 3},
    // Refused with ENQ: ACK, then the status block says why (0x64: bit 0x04 -> 112).
    SendCase{"enq_then_status", {{kEnq}, {0x02, 0x64, 0x40, 0x03, 0x27}}, 0, 4, 112, 2},
    SendCase{"enq_then_fine_status", {{kEnq}, kStatus}, 1, 4, 0, 2},
    SendCase{"eot_fails_the_frame_check", {{kEot}}, 0, 0, 144, 1},
    SendCase{"wrong_lrc", {{0x02, 0x60, 0x40, 0x03, 0x00}}, 0, 0, 144, 1}),
  [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbTest, NakRepeatsHalfASecondApart) {
  open();
  printer_.script({{kNak}, {kNak}, {kNak}});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 0);
  auto got = printer_.received();
  ASSERT_EQ(got.size(), 3u);
  // The delay is fixed at 500 ms in this library; the 10 ms less allow for jitter in the printer's
  // time stamps.
  EXPECT_GE(got[1].at - got[0].at, std::chrono::milliseconds(490));
  EXPECT_GE(got[2].at - got[1].at, std::chrono::milliseconds(490));
}

// One row for ReadFpStatus: replies in order and the three outputs. Unlike the serial table, it
// does not count the requests.
struct StatusCase {
  const char* name;
  std::vector<Bytes> replies;
  int result, status, error;
};
class UsbStatusTest : public UsbTest, public ::testing::WithParamInterface<StatusCase> {};
// The last error has to be 0 after the failing row too: an unusable answer is reported through
// error_ and leaves no system code behind.
TEST_P(UsbStatusTest, Decodes) {
  open();
  printer_.script(GetParam().replies);
  EXPECT_EQ(api_.ReadFpStatus(&status_, &error_), GetParam().result);
  EXPECT_EQ(status_, GetParam().status);
  EXPECT_EQ(error_, GetParam().error);
  EXPECT_EQ(lib_.last_error(), 0);
}
INSTANTIATE_TEST_SUITE_P(Blocks, UsbStatusTest, ::testing::Values(
    StatusCase{"short_60_40", {kStatus}, 1, 4, 0},
    StatusCase{"etx_inside", {{0x02, 0x04, 0x03, 0x03, 0x04}}, 1, 0, 112},
    StatusCase{"long_656", {{0x02, 0x01, 0x81, 0x90, 0x00, 0x00, 0x00, 0x03, 0x13}}, 1, 14, 0},
    StatusCase{"ack_is_answer_error", {{kAck}}, 0, 0, 144},
    StatusCase{"nak_then_status", {{kNak}, kStatus}, 1, 4, 0}),
  [](const auto& info) { return std::string(info.param.name); });

// The first call runs before the port is opened and leaves EBADF, so the 0 at the end shows that
// the code was reset in between.
TEST_F(UsbTest, CheckFprinterTakesShortAndLongBlocks) {
  EXPECT_EQ(api_.CheckFprinter(), 0);  // no port: the system code stays
  EXPECT_EQ(lib_.last_error(), EBADF);
  open();
  printer_.script({kStatus, {0x02, 0x01, 0x81, 0x90, 0x00, 0x00, 0x00, 0x03, 0x13}, {kAck}});
  EXPECT_EQ(api_.CheckFprinter(), 1);
  EXPECT_EQ(api_.CheckFprinter(), 1);
  EXPECT_EQ(api_.CheckFprinter(), 0);
  EXPECT_EQ(lib_.last_error(), 0);  // a failure other than the system's clears it
}

// The ACKs answer the ENQ and the three blocks; the EOT that follows the last one ends the report
// and gets no reply.
TEST_F(UsbTest, UploadReportOfThreeBlocks) {
  open();
  printer_.script({{kEnq}, frame("UNO", kEtb), frame("DOS", kEtb), frame("TRES"), {kEot}});
  auto out = cwd_.path("z.txt");
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0Z", out.c_str()), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(read_file(out), "UNO\nDOS\nTRES\n");
  EXPECT_EQ(printer_.messages(), (std::vector<Bytes>{frame("I0Z"), {kAck}, {kAck}, {kAck}, {kAck}}));
}

// This variant reads a block into a 4096-byte buffer: a block of 1,500 bytes
// is taken whole.
TEST_F(UsbTest, LongReportBlockIsTakenWhole) {
  open();
  std::string text(1500, 'R');
  printer_.script({{kEnq}, frame(text, kEtb), frame("FIN"), {kEot}});
  auto out = cwd_.path("z.txt");
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0Z", out.c_str()), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(read_file(out), text + "\nFIN\n");
}

// This variant drops only LF from a block's text; an ETX byte in it stays.
TEST_F(UsbTest, ReportFileKeepsEtxInTheText) {
  open();
  printer_.script({{kEnq}, frame("X\x03YZ\n1"), {kEot}});
  // The LF inside the text is dropped, and the one at the end of the file is added after the
  // block. The inner ETX must not be taken for the end of the block, or YZ1 would be lost.
  auto out = cwd_.path("z.txt");
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0Z", out.c_str()), 1);
  EXPECT_EQ(read_file(out), "X\x03YZ1\n");
}

// A printer that never stops sending blocks: 144 past 1 MB of report.
TEST_F(UsbTest, EndlessReportStopsAtTheBound) {
  open();
  std::vector<Bytes> replies{{kEnq}};
  const std::string text(4000, 'R');
  const size_t blocks = (size_t(1) << 20) / text.size() + 10;
  for (size_t i = 0; i < 2 * blocks; ++i) replies.push_back(frame(text, kEtb));
  printer_.script(replies);
  auto out = cwd_.path("z.txt");
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0Z", out.c_str()), 0);
  EXPECT_EQ(error_, 144);
  size_t kept = read_file(out).size();
  EXPECT_GT(kept, 1000000u);
  EXPECT_LE(kept, size_t(1) << 20);
  EXPECT_LT(printer_.messages().size(), blocks);
}

// An ACK to the command is no start of a report and gives 144. In the second run the LRC should be
// 4F, not 00, and the block accepted before it stays in the file.
TEST_F(UsbTest, UploadReportFailures) {
  open();
  auto out = cwd_.path("z.txt");
  printer_.script({{kAck}});
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0Z", out.c_str()), 0);
  EXPECT_EQ(error_, 144);
  printer_.script({{kEnq}, frame("UNO", kEtb), {0x02, 'D', 'O', 'S', 0x17, 0x00}});
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0Z", out.c_str()), 0);
  EXPECT_EQ(error_, 144);
  EXPECT_EQ(read_file(out), "UNO\n");
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0Z", "/nonexistent/dir/z.txt"), 0);
  EXPECT_EQ(error_, 153);
}

// The printer has no report to send and answers with its status, which counts as success. The old
// text must be gone, and the block gets no ACK.
TEST_F(UsbTest, UploadReportAnsweredWithAStatusBlockIsAnEmptyReport) {
  open();
  printer_.script({kStatus});
  auto out = cwd_.path("z.txt");
  { std::ofstream(out) << "old"; }
  EXPECT_EQ(api_.UploadReportCmd(&status_, &error_, "I0Z", out.c_str()), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(read_file(out), "");
  EXPECT_EQ(printer_.messages(), std::vector<Bytes>{frame("I0Z")});
}

// UNO is overwritten by the last block, whose LF and full stop are removed while its ETX and LRC
// stay. The LRC is that of the block as sent, 31^2E^35^0A^44^4F^53^03 = 7B, so the buffer reads
// "15DOS", ETX, "{".
TEST_F(UsbTest, UploadReportDinKeepsTheLastBlock) {
  open();
  printer_.script({{kEnq}, frame("UNO", kEtb), frame("1.5\nDOS"), {kEot}});
  char buf[FPBRIDGE_DIN_BUFFER_SIZE];
  EXPECT_EQ(api_.UploadReportDin(&status_, &error_, "I0Z", buf), 1);
  Bytes last = frame("1.5\nDOS");
  EXPECT_EQ(std::string(buf), "15DOS" + std::string(1, char(kEtx)) + std::string(1, char(last.back())));
  EXPECT_EQ(printer_.messages().size(), 4u);  // command, then ACK after each block
}

// A refused status request is repeated here until three have gone out, whereas the serial library
// gives up at the first NAK. The output file exists by then and stays empty.
TEST_F(UsbTest, UploadStatusRefusedThreeTimesIs128) {
  open();
  printer_.script({{kNak}, {kNak}, {kNak}});
  auto out = cwd_.path("s1.txt");
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", out.c_str()), 0);
  EXPECT_EQ(error_, 128);
  EXPECT_EQ(read_file(out), "");
  EXPECT_EQ(printer_.messages(), (std::vector<Bytes>{frame("S1"), frame("S1"), frame("S1")}));
}

TEST_F(UsbTest, UploadStatusToFileAndBuffer) {
  open();
  printer_.script({frame("S1 DATA"), frame("S1 12.50")});
  auto out = cwd_.path("s1.txt");
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", out.c_str()), 1);
  EXPECT_EQ(read_file(out), "S1 DATA\n");
  char buf[FPBRIDGE_DIN_BUFFER_SIZE];
  EXPECT_EQ(api_.UploadStatusDin(&status_, &error_, "S1", buf), 1);
  // This variant's buffer: the last block without STX, LF and full stops,
  // terminator and LRC kept.
  Bytes f = frame("S1 12.50");
  // The second-to-last byte of the frame is its ETX and the last its LRC, here 0x69, worked out
  // with the full stop still in the text. A zero LRC would end the C string one character early.
  std::string expected = "S1 1250" + std::string(1, char(f[f.size() - 2])) + std::string(1, char(f.back()));
  EXPECT_EQ(std::string(buf), expected);
}

TEST_F(UsbTest, TraceOffLeavesNoLog) {
  open();
  printer_.script({{kAck}});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 1);
  api_.CloseFpctrl();
  EXPECT_FALSE(std::filesystem::exists(cwd_.path("FpCtrl.log")));
}

// The same fixture on the tracing build of this library.
class UsbTraceTest : public UsbTest {
 protected:
  UsbTraceTest() : UsbTest("fpbridge_usb_trace") {}
};

// The four replies serve one request each: SendCmd, the single line of the file, and the two
// status uploads. Closing comes before reading so that the CloseFpctrl line is in the log.
TEST_F(UsbTraceTest, LogHasShortLines) {
  open();
  auto cmds = cwd_.path("cmds.txt");
  { std::ofstream(cmds) << "I0X\n"; }
  printer_.script({{kAck}, {kAck}, frame("S1 DATA"), frame("S1 DATA")});
  EXPECT_EQ(api_.SendCmd(&status_, &error_, "I0X"), 1);
  EXPECT_EQ(api_.SendFileCmd(&status_, &error_, cmds.c_str()), 1);
  EXPECT_EQ(api_.UploadStatusCmd(&status_, &error_, "S1", cwd_.path("s1.txt").c_str()), 1);
  char buf[FPBRIDGE_DIN_BUFFER_SIZE];
  EXPECT_EQ(api_.UploadStatusDin(&status_, &error_, "S1", buf), 1);
  api_.CloseFpctrl();
  std::string log = read_file(cwd_.path("FpCtrl.log"));
  // The quotation mark after \x03 in the Salida line is no closing quote but the LRC of I0X,
  // 49^30^58^03 = 22.
  for (const char* line : {"** Start DllMain 10112006 **", "** SendCmd **", " Salida = \x02I0X\x03\"",
                           "** SendFileCmd **", "** UploadStatusCmd **", "** CloseFpctrl **"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // The event-driven library's longer lines are not this variant's.
  for (const char* line : {"Archivo creado", "Enviando comando", "BufferStatusData", "********    ", "(Dec)"})
    EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
  // Polling timestamps: year first.
  EXPECT_TRUE(std::regex_search(log, std::regex("\n\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\*\\* SendCmd \\*\\*")))
      << log;
}

// The exported data and class, in both libraries.
class ExportsTest : public ::testing::TestWithParam<const char*> {};
// The counters are read before an export is called, so they show their values as loaded. The same
// symbol lookup serves data and functions: fn<T> returns a pointer to T.
TEST_P(ExportsTest, DataIsZeroAndTheClassCopiesItsMember) {
  Library lib(GetParam());
  for (const char* name : {"giFpCtrlLastError", "giNumFpCtrlAllProcesses", "giNumFpCtrlThisProcess", "nNFpCtrl"}) {
    int* v = lib.fn<int>(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(*v, 0) << name;
  }
  using Assign = CNFpCtrl& (*)(CNFpCtrl*, const CNFpCtrl&);
  // This is the mangled name of CNFpCtrl's copy assignment. It is called as a plain function with
  // the object as first argument, which works because the platform's calling convention passes the
  // object pointer that way.
  auto assign = lib.fn<std::remove_pointer_t<Assign>>("_ZN8CNFpCtrlaSERKS_");
  ASSERT_NE(assign, nullptr);
  CNFpCtrl a, b;
  b.value = 42;
  // Like a built-in assignment, the operator returns the object on its left, so the address has to
  // be that of a.
  EXPECT_EQ(&assign(&a, b), &a);
  EXPECT_EQ(a.value, 42);
}
INSTANTIATE_TEST_SUITE_P(Libraries, ExportsTest, ::testing::Values("fpbridge_ser", "fpbridge_usb"));

}  // namespace
}  // namespace fptest
