// Both printer libraries end to end: loaded by name as the application loads them, driven only
// through their exported functions, talking to a spawned fpsim over its pseudo-terminal.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fpbridge.h"
#include "launch.h"

namespace {

namespace fs = std::filesystem;

// Holds one loaded library: its dlopen handle and the address of each exported function the tests
// call. The pointer types come from the declarations in fpbridge.h through decltype, so a changed
// signature there reaches the calls here at compile time. dlsym cannot check types, though, so
// header and library must agree. A null member means the library is not loaded or lacks that
// export.
struct Bridge {
  std::string name;
  void* handle = nullptr;
  // Points at the library's own variable rather than holding a copy, so each read through it sees
  // the value left by the latest call.
  int* last_error = nullptr;
  decltype(&::OpenFpctrl) open_fpctrl = nullptr;
  decltype(&::OpenPort) open_port = nullptr;
  decltype(&::CloseFpctrl) close_fpctrl = nullptr;
  decltype(&::CheckFprinter) check_fprinter = nullptr;
  decltype(&::ReadFpStatus) read_fp_status = nullptr;
  decltype(&::SendCmd) send_cmd = nullptr;
  decltype(&::SendNCmd) send_n_cmd = nullptr;
  decltype(&::SendFileCmd) send_file_cmd = nullptr;
  decltype(&::UploadReportCmd) upload_report_cmd = nullptr;
  decltype(&::UploadStatusCmd) upload_status_cmd = nullptr;
  decltype(&::UploadReportDin) upload_report_din = nullptr;
  decltype(&::UploadStatusDin) upload_status_din = nullptr;
  decltype(&::SetFpProperty) set_fp_property = nullptr;

  bool ser() const { return name == "ser"; }
  // Both arguments go by address, as the exported function takes pointers. A failed ASSERT_NE
  // leaves only this helper; the caller runs on with the failure recorded.
  void set(int number, int value) const {
    ASSERT_NE(set_fp_property, nullptr);
    EXPECT_EQ(set_fp_property(&number, &value), 1);
  }
};

// F is deduced from the member passed in, so the untyped address from dlsym is cast to exactly
// that member's type. A missing export leaves the member null and reports nothing here.
template <class F>
void bind(void* h, F& f, const char* name) {
  f = reinterpret_cast<F>(dlsym(h, name));
}

// Loaded once per process, as the application binds its library once per run.
const Bridge& bridge(const std::string& name) {
  // One slot for each library, filled on first use and kept until the process ends, so the
  // returned references stay valid and library settings carry over from one test to the next. A
  // name other than "ser" selects the usb slot.
  static Bridge ser, usb;
  Bridge& b = name == "ser" ? ser : usb;
  // The handle marks a slot as loaded. After a failed dlopen it is still null, so the next call
  // tries again.
  if (b.handle) return b;
  b.name = name;
  // Both libraries export the same names. RTLD_LOCAL keeps each one's symbols out of the global
  // scope, and the lookups below go through the handle, so ser and usb cannot be mixed up.
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a test.
  b.handle = dlopen(name == "ser" ? FPBRIDGE_SER_LIB : FPBRIDGE_USB_LIB, RTLD_NOW | RTLD_LOCAL);
  if (!b.handle) return b;
  b.last_error = static_cast<int*>(dlsym(b.handle, "giFpCtrlLastError"));
  bind(b.handle, b.open_fpctrl, "OpenFpctrl");
  bind(b.handle, b.open_port, "OpenPort");
  bind(b.handle, b.close_fpctrl, "CloseFpctrl");
  bind(b.handle, b.check_fprinter, "CheckFprinter");
  bind(b.handle, b.read_fp_status, "ReadFpStatus");
  bind(b.handle, b.send_cmd, "SendCmd");
  bind(b.handle, b.send_n_cmd, "SendNCmd");
  bind(b.handle, b.send_file_cmd, "SendFileCmd");
  bind(b.handle, b.upload_report_cmd, "UploadReportCmd");
  bind(b.handle, b.upload_status_cmd, "UploadStatusCmd");
  bind(b.handle, b.upload_report_din, "UploadReportDin");
  bind(b.handle, b.upload_status_din, "UploadStatusDin");
  bind(b.handle, b.set_fp_property, "SetFpProperty");
  return b;
}

// A missing file gives the same empty string as an empty file, so a caller that cares about the
// difference has to check for existence as well.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Removes one CR from the end of each line, so files written with CR LF or with LF alone compare
// equal. A line end at the end of the file adds no empty element, and a missing file gives an
// empty vector.
std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// Counts the lines that contain the needle, not its occurrences: the comparison adds 0 or 1 for
// each line.
size_t count_of(const std::vector<std::string>& lines, const std::string& needle) {
  size_t n = 0;
  for (const auto& l : lines) n += l.find(needle) != std::string::npos;
  return n;
}

// The parameter is the library name, so each TEST_P of this fixture runs once for each name it is
// instantiated with. The library outlives the test while the simulator, the port and the directory
// belong to it, which is why TearDown has to close the port.
class BridgeTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    b_ = &bridge(GetParam());
    // A fatal failure in SetUp skips the test body, but TearDown still runs; that is why TearDown
    // checks its pointers before using them.
    ASSERT_NE(b_->handle, nullptr) << dlerror();
    ASSERT_NE(b_->send_cmd, nullptr);
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterized tests contain a slash, as in SendNCmd.../ser, which would otherwise
    // turn into a nested directory.
    for (char& c : test)
      if (c == '/') c = '_';
    // The process id and the test name keep test processes that run side by side out of each
    // other's logs.
    dir_ = fs::temp_directory_path() / ("fpsim_e2e_" + std::to_string(getpid()) + "_" + test);
    fs::create_directories(dir_);
    if (b_->ser()) {  // short waits: nothing here may take the 60 s or 3 s defaults
      b_->set(0, 1);   // answerTimeout, seconds
      b_->set(1, 2);   // retryCount
      b_->set(2, 20);  // retryDelay, ms
    }
  }
  void TearDown() override {
    // The order matters: the port is closed while its other end still exists, and the directory
    // goes last because the simulator writes its log there. After sim_log() the close and the stop
    // are repeated here, so both must bear a second call.
    if (b_ && b_->close_fpctrl) b_->close_fpctrl();
    sim_.stop();
    fs::remove_all(dir_);
  }
  // Starts fpsim with the directives and opens its port the way the timed paths do.
  void start(std::vector<std::string> args = {}) {
    // The log option goes in front, so start({"--rule", "enq nak"}) runs fpsim with --log, the
    // path, --rule and "enq nak".
    args.insert(args.begin(), {"--log", log().string()});
    ASSERT_TRUE(sim_.start(FPSIM_EXE, args)) << sim_.error();
    // ser goes through OpenPort with an explicit speed, because its OpenFpctrl would first spend
    // about 4 s on a handshake test that a pseudo-terminal cannot pass.
    int opened = b_->ser() ? b_->open_port(sim_.port().c_str(), "9600")
                           : b_->open_fpctrl(sim_.port().c_str());
    ASSERT_EQ(opened, 1) << "giFpCtrlLastError " << (b_->last_error ? *b_->last_error : -1);
  }
  // The simulator's log, complete once it has ended.
  std::vector<std::string> sim_log() {
    // Closes the port and ends the simulator, so a test can send nothing more afterwards and calls
    // this after its last command.
    b_->close_fpctrl();
    sim_.stop();
    return lines_of(log());
  }
  fs::path log() const { return dir_ / "sim.log"; }

  const Bridge* b_ = nullptr;
  fpsim::SimProcess sim_;
  fs::path dir_;
  // Starting at -1 makes an output that the library never wrote differ from each value the tests
  // expect.
  int status_ = -1, error_ = -1;
};

TEST_P(BridgeTest, CommandAcceptedAndFramedAsSent) {
  start();
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "iS*ROD AZARI"), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "I0X\r\nignored"), 1);  // sent up to the line end
  auto log = sim_log();
  // Exactly two entries means that neither command was repeated and that "ignored" did not go out
  // as a command of its own.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("cmd \"iS*ROD AZARI\" lrc=ok -> ACK"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("cmd \"I0X\" lrc=ok -> ACK"), std::string::npos) << log[1];
}

// The LRC is the XOR of the text and ETX: 41 ^ 42 ^ 03 = 00 and 41 ^ 41 ^ 03 = 03. Code that
// measured the frame as a C string would lose the final 00, and the other frame ends in two equal
// bytes, 03 03, of which the second must still be sent.
TEST_P(BridgeTest, CommandsWhoseLrcIsZeroOrEtxGoOutWhole) {
  start();
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "AB"), 1);  // LRC 0x00
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "AA"), 1);  // LRC 0x03
  auto log = sim_log();
  EXPECT_EQ(count_of(log, "lrc=ok -> ACK"), 2u);
  EXPECT_EQ(count_of(log, "lrc=bad"), 0u);
}

// The rule refuses every try, so the count shows where the library gives up. For ser this fits the
// retryCount of 2 from SetUp, one frame and two repeats; usb gets no settings here and must still
// stop at three.
TEST_P(BridgeTest, NakNakNakIsRefusedWith128AfterThreeFrames) {
  start({"--rule", "prefix 101 nak"});
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "101"), 0);
  EXPECT_EQ(error_, 128);
  EXPECT_EQ(count_of(sim_log(), "cmd \"101\" lrc=ok -> NAK"), 3u);
}

// The simulator numbers frames, not distinct commands: the first "3" is number 1 and refused, its
// repeat is number 2 and accepted.
TEST_P(BridgeTest, NakThenAckIsAccepted) {
  start({"--rule", "nth 1 nak"});
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "3"), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(count_of(sim_log(), "cmd \"3\""), 2u);
}

// The LRC of this block is 60 ^ 40 ^ 03 = 23. It decodes to status 4 and error 0, which also
// satisfies CheckFprinter.
TEST_P(BridgeTest, ReadFpStatusFiveByteBlock) {
  start({"--status", "60 40"});  // 02 60 40 03 23
  EXPECT_EQ(b_->read_fp_status(&status_, &error_), 1);
  EXPECT_EQ(status_, 4);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(b_->check_fprinter(), 1);
}

// Six status bytes plus STX, ETX and the LRC make the nine bytes of the long block.
TEST_P(BridgeTest, ReadFpStatusNineByteBlock) {
  // b2 has 0x81 and b3 has 0x90: raw status 656 (0x290), status code 14; raw error b4 = 0.
  start({"--status", "60 81 90 00 00 00"});
  EXPECT_EQ(b_->read_fp_status(&status_, &error_), 1);
  EXPECT_EQ(status_, 14);
  EXPECT_EQ(error_, 0);
}

TEST_P(BridgeTest, ReadFpStatusNakIs128) {
  start({"--rule", "enq nak"});
  EXPECT_EQ(b_->read_fp_status(&status_, &error_), 0);
  EXPECT_EQ(error_, 128);
}

TEST_P(BridgeTest, StatusUploadToFileAndBuffer) {
  // The first word of --data selects the command and the rest is the text sent back, so the answer
  // to S1 itself begins with "S1" while the answer to S2 is just "DATOS DOS".
  start({"--data", "S1 S1 00000123 0000000 X", "--data", "S2 DATOS DOS"});
  fs::path out = dir_ / "s1.txt";
  EXPECT_EQ(b_->upload_status_cmd(&status_, &error_, "S1", out.c_str()), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(lines_of(out), std::vector<std::string>{"S1 00000123 0000000 X"});
  // The '#' filling contains no zero byte, so reading the buffer as a C string works only because
  // the library ends its text. The rfind call at position 0 is a prefix test and leaves room for
  // more text after the data.
  std::vector<char> buf(FPBRIDGE_DIN_BUFFER_SIZE, '#');
  EXPECT_EQ(b_->upload_status_din(&status_, &error_, "S2", buf.data()), 1);
  EXPECT_EQ(std::string(buf.data()).rfind("DATOS DOS", 0), 0u) << buf.data();
}

TEST_P(BridgeTest, StatusUploadAnsweredWithNakIs128AndKeepsAnEmptyFile) {
  start({"--rule", "prefix S1 nak"});
  fs::path out = dir_ / "s1.txt";
  EXPECT_EQ(b_->upload_status_cmd(&status_, &error_, "S1", out.c_str()), 0);
  EXPECT_EQ(error_, 128);
  // slurp() cannot tell a missing file from an empty one, so existence is checked separately.
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(slurp(out), "");
}

TEST_P(BridgeTest, ReportUploadThreeBlocksToFile) {
  start({"--block", "LINEA UNO", "--block", "LINEA DOS", "--block", "LINEA TRES"});
  fs::path out = dir_ / "rep.txt";
  EXPECT_EQ(b_->upload_report_cmd(&status_, &error_, "U0X", out.c_str()), 1);
  EXPECT_EQ(error_, 0);
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping;
  // without them the commas in the list would split the macro's arguments.
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{"LINEA UNO", "LINEA DOS", "LINEA TRES"}));
  auto log = sim_log();
  // The host acknowledged ENQ and each of the three blocks; the last ACK drew the EOT.
  EXPECT_EQ(count_of(log, " ack -> "), 4u);
  EXPECT_EQ(count_of(log, " ack -> EOT"), 1u);
}

// Here EOT follows the last block without waiting for the host's ACK. A receiver that acted on EOT
// before storing the block in front of it would lose "LINEA TRES".
TEST_P(BridgeTest, ReportUploadWithLastBlockAndEotTogetherKeepsEveryBlock) {
  start({"--block", "LINEA UNO", "--block", "LINEA DOS", "--block", "LINEA TRES",
         "--eot-with-last", "on"});
  fs::path out = dir_ / "rep.txt";
  EXPECT_EQ(b_->upload_report_cmd(&status_, &error_, "U0X", out.c_str()), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{"LINEA UNO", "LINEA DOS", "LINEA TRES"}));
}

TEST_P(BridgeTest, ReportUploadToBuffer) {
  start({"--block", "AAA", "--block", "BBB", "--block", "CCC"});
  std::vector<char> buf(FPBRIDGE_DIN_BUFFER_SIZE, '#');
  EXPECT_EQ(b_->upload_report_din(&status_, &error_, "U0X", buf.data()), 1);
  std::string got = buf.data();
  if (b_->ser())
    EXPECT_EQ(got, "AAABBBCCC");
  else  // the polling variant keeps only the last block read
    EXPECT_EQ(got.rfind("CCC", 0), 0u) << got;
}

TEST_P(BridgeTest, SendNCmdCountsAndStopsAtTheFirstRefusal) {
  // Refuses frames 3, 4 and 5, which are exactly the three tries of one command. The blank line is
  // skipped, so I0X is the third command: two were accepted, the call returns 2, and the final "3"
  // is not sent. The next call starts at frame 6 and meets no rule.
  start({"--rule", "nth 3 nak count 3"});
  EXPECT_EQ(b_->send_n_cmd(&status_, &error_, "iR*V-123\r\n\r\niS*ROD\nI0X\n3"), 2);
  EXPECT_EQ(error_, 128);
  EXPECT_EQ(b_->send_n_cmd(&status_, &error_, "101\n3\n"), 2);
  EXPECT_EQ(error_, 0);
  // Text with line ends alone holds no command, which gives 0 accepted and error 92 instead of an
  // empty success.
  EXPECT_EQ(b_->send_n_cmd(&status_, &error_, "\r\n\n"), 0);
  EXPECT_EQ(error_, 92);
}

TEST_P(BridgeTest, SendFileCmdCountsAndReportsAMissingFile) {
  start({"--rule", "prefix 101 nak"});
  fs::path cmds = dir_ / "cmds.txt";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the library opens it. The third command, 101, is refused each time, so the count
  // stays at 2 and "3" is not reached.
  std::ofstream(cmds) << "iR*V-123\n\niS*ROD AZARI\n101\n3\n";
  EXPECT_EQ(b_->send_file_cmd(&status_, &error_, cmds.c_str()), 2);
  EXPECT_EQ(error_, 128);
  std::ofstream(cmds, std::ios::trunc) << "I0X\r\n3\r\n";
  EXPECT_EQ(b_->send_file_cmd(&status_, &error_, cmds.c_str()), 2);
  EXPECT_EQ(error_, 0);
  // The port is still open here, so 153 comes from the file and not from the printer.
  EXPECT_EQ(b_->send_file_cmd(&status_, &error_, (dir_ / "none.txt").c_str()), 0);
  EXPECT_EQ(error_, 153);
}

// The lambda makes the library name the test's suffix, so a failure reads as .../ser or .../usb.
INSTANTIATE_TEST_SUITE_P(Libraries, BridgeTest, ::testing::Values("ser", "usb"),
                         [](const auto& info) { return info.param; });

// Behaviour of the event-driven library alone (the polling one has fixed, long waits).
class SerTest : public BridgeTest {};

// Depends on the one-second answerTimeout from SetUp; the default would make this test wait far
// longer.
TEST_P(SerTest, SilenceIs137AfterTheAnswerTimeout) {
  start({"--rule", "prefix 101 silence"});
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "101"), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "3"), 1);  // the next command is served normally
}

TEST_P(SerTest, NoiseBeforeTheAnswerIsDropped) {
  // The event-driven receiver drops garbage byte by byte until STX or a control byte.
  start({"--rule", "all noise", "--rule", "enq noise"});
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "101"), 1);
  EXPECT_EQ(error_, 0);
  // No --status is given, so the block after the noise is the simulator's default 60 40, which
  // reads as status 4.
  EXPECT_EQ(b_->read_fp_status(&status_, &error_), 1);
  EXPECT_EQ(status_, 4);
  EXPECT_EQ(error_, 0);
}

// ENQ and a status block are well-formed answers but not verdicts on a command for this library,
// unlike in UsbEnqTest. The closing 101 matches neither rule and shows that the port still works.
TEST_P(SerTest, AnswersOtherThanAckOrNakAre137) {
  start({"--rule", "prefix E enq", "--rule", "prefix F status"});
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "E1"), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "F1"), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "101"), 1);
}

// STX, ETX and the LRC add three bytes to the text: 253 + 3 = 256 is refused, 252 + 3 = 255 goes
// out. The single log entry proves that the longer command never reached the simulator.
TEST_P(SerTest, FrameOf256BytesOrMoreIsNeverSent) {
  start();
  EXPECT_EQ(b_->send_cmd(&status_, &error_, std::string(253, 'A').c_str()), 0);
  EXPECT_EQ(error_, 137);
  EXPECT_EQ(b_->send_cmd(&status_, &error_, std::string(252, 'B').c_str()), 1);
  auto log = sim_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("\"BBBB"), std::string::npos);
}

// start() is left out on purpose. As the library stays loaded between tests, this result depends
// on the TearDown of earlier tests having closed their port.
TEST_P(SerTest, NoPortOpenIs146AndNothingIsSent) {
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "101"), 0);
  EXPECT_EQ(error_, 146);
  EXPECT_EQ(b_->read_fp_status(&status_, &error_), 0);
  EXPECT_EQ(error_, 146);
}

TEST_P(SerTest, OpenFpctrlOnAPtyFallsBackToTheStatusRequest) {
  // A pseudo-terminal has no CTS line, so the handshake test gives up after about 4 s; the status
  // request then finds the printer and the port stays open without the handshake.
  ASSERT_TRUE(sim_.start(FPSIM_EXE, {"--log", log().string()})) << sim_.error();
  // Calls OpenFpctrl directly because start() would choose OpenPort for ser.
  EXPECT_EQ(b_->open_fpctrl(sim_.port().c_str()), 1);
  EXPECT_EQ(b_->send_cmd(&status_, &error_, "101"), 1);
  auto log = sim_log();
  EXPECT_GE(count_of(log, " enq -> STX"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Libraries, SerTest, ::testing::Values("ser"),
                         [](const auto& info) { return info.param; });

// One row of the verdict table: the suffix of the test name, the hex bytes for --status, then the
// expected return value and the two expected outputs of SendCmd.
struct EnqRefusal {
  const char* name;
  const char* status_bytes;
  int result, status, error;
};
class UsbEnqTest : public ::testing::TestWithParam<EnqRefusal> {};

// The polling library's command conversation: ENQ instead of ACK, then the host's ACK draws the
// status block, whose verdict is the command's result.
TEST_P(UsbEnqTest, RefusalWithEnqTakesTheStatusVerdict) {
  const Bridge& b = bridge("usb");
  ASSERT_NE(b.handle, nullptr);
  fpsim::SimProcess sim;
  ASSERT_TRUE(sim.start(FPSIM_EXE, {"--rule", "all enq", "--status", GetParam().status_bytes}))
      << sim.error();
  ASSERT_EQ(b.open_fpctrl(sim.port().c_str()), 1);
  int status = -1, error = -1;
  EXPECT_EQ(b.send_cmd(&status, &error, "101"), GetParam().result);
  EXPECT_EQ(status, GetParam().status);
  EXPECT_EQ(error, GetParam().error);
  b.close_fpctrl();
}

// In the second row 6C is 108 in decimal and comes back as the error, while 40 in the first gives
// error 0. In the third, 64 differs from 60 by the bit 04, which makes the command fail with 112
// although the status still reads 4.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, UsbEnqTest,
    ::testing::Values(EnqRefusal{"status_4_ok", "60 40", 1, 4, 0},
                      EnqRefusal{"error_108_not_ok", "60 6C", 0, 4, 108},
                      EnqRefusal{"status_bit_4_is_112", "64 40", 0, 4, 112}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsbTest, OpenFpctrlOnlyOpensThePort) {
  const Bridge& b = bridge("usb");
  ASSERT_NE(b.handle, nullptr);
  fpsim::SimProcess sim;
  // The simulator would leave a status request unanswered, so an OpenFpctrl that waited for one
  // could not succeed here.
  ASSERT_TRUE(sim.start(FPSIM_EXE, {"--rule", "enq silence"})) << sim.error();
  EXPECT_EQ(b.open_fpctrl(sim.port().c_str()), 1);  // asks the printer nothing
  int status = -1, error = -1;
  EXPECT_EQ(b.send_cmd(&status, &error, "101"), 1);
  b.close_fpctrl();
  EXPECT_EQ(b.open_fpctrl("/dev/fpsim-no-such-port"), 0);
  EXPECT_NE(*b.last_error, 0);
}

}  // namespace
