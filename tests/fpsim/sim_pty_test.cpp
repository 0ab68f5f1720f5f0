// The fpsim program over its pseudo-terminal, spoken to with raw frames (no printer library).
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launch.h"
#include "printer.h"

namespace fpsim {
namespace {

namespace fs = std::filesystem;

// O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. Raw mode turns
// off echo, line buffering and the special meaning of bytes such as 03, which would otherwise
// alter or swallow parts of a frame. A failed open returns its negative value for the caller to
// check.
int open_raw(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return fd;
  termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// Writes bytes, then reads until `want` bytes came or `ms` passed.
Bytes exchange(int fd, const Bytes& out, size_t want, int ms = 2000) {
  EXPECT_EQ(write(fd, out.data(), out.size()), ssize_t(out.size()));
  Bytes in;
  // The time limit applies to each wait and starts again after each chunk, so the total can exceed
  // ms. One read may bring more than want bytes; they are kept, so a surplus shows up in the
  // comparison.
  while (in.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    uint8_t buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    in.insert(in.end(), buf, buf + n);
  }
  return in;
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

struct SimPtyTest : ::testing::Test {
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fpsim_pty_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    log_ = dir_ / "sim.log";
  }
  void TearDown() override {
    // fd_ stays -1 until start() has opened the port, so a test that failed earlier closes
    // nothing.
    if (fd_ >= 0) close(fd_);
    sim_.stop();
    fs::remove_all(dir_);
  }
  void start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--log", log_.string()});
    ASSERT_TRUE(sim_.start(FPSIM_EXE, args)) << sim_.error();
    fd_ = open_raw(sim_.port());
    ASSERT_GE(fd_, 0) << sim_.port();
  }
  fs::path dir_, log_;
  SimProcess sim_;
  int fd_ = -1;
};

TEST_F(SimPtyTest, AnswersFramesAndLogsEachOne) {
  // The rule is used up by one refusal, so the repeated command below is accepted.
  start({"--rule", "prefix iS* nak count 1"});
  EXPECT_EQ(exchange(fd_, frame("iR*V-123"), 1), Bytes{kAck});
  EXPECT_EQ(exchange(fd_, frame("iS*ROD AZARI"), 1), Bytes{kNak});
  EXPECT_EQ(exchange(fd_, frame("iS*ROD AZARI"), 1), Bytes{kAck});
  EXPECT_EQ(exchange(fd_, {kEnq}, 5), frame("`@"));
  // The right LRC for I0X is 22; the 00 sent here must draw a NAK.
  EXPECT_EQ(exchange(fd_, {0x02, 'I', '0', 'X', 0x03, 0x00}, 1), Bytes{kNak});
  // The log is read only after the simulator has ended, so all of its lines are in the file.
  EXPECT_EQ(sim_.stop(), 0);  // stdin closed: a clean exit

  auto log = lines_of(log_);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_NE(log[0].find("#1 cmd \"iR*V-123\" lrc=ok -> ACK"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("#2 cmd \"iS*ROD AZARI\" lrc=ok -> NAK"), std::string::npos) << log[1];
  EXPECT_NE(log[3].find(" enq -> STX \"`@\" ETX 23"), std::string::npos) << log[3];
  EXPECT_NE(log[4].find("lrc=bad -> NAK"), std::string::npos) << log[4];
  EXPECT_NE(log[0].find(" mono="), std::string::npos);
}

TEST_F(SimPtyTest, GarbageAndAReopenedPortLeaveItServing) {
  start({});
  Bytes junk;
  // The step 37 is odd, so any 256 consecutive values cover every byte value once; 600 bytes pass
  // through them more than twice.
  for (int i = 0; i < 600; ++i) junk.push_back(uint8_t(i * 37 + 11));
  // Asks for more bytes than are expected, so the call reads until 200 ms of quiet and the answers
  // to the garbage cannot mix with the next one.
  exchange(fd_, junk, 4096, 200);
  EXPECT_EQ(exchange(fd_, frame("101"), 1), Bytes{kAck});
  // Closing the only open end is a hang-up for the simulator, which has to survive it and serve
  // the same path again.
  close(fd_);
  fd_ = open_raw(sim_.port());
  ASSERT_GE(fd_, 0);
  EXPECT_EQ(exchange(fd_, frame("3"), 1), Bytes{kAck});
}

TEST_F(SimPtyTest, ReportTransferOverThePort) {
  start({"--block", "LINEA UNO", "--block", "LINEA DOS"});
  EXPECT_EQ(exchange(fd_, frame("U0X"), 1), Bytes{kEnq});
  // Twelve bytes are the nine characters of the text plus STX, the end byte and the LRC.
  EXPECT_EQ(exchange(fd_, {kAck}, 12), frame("LINEA UNO", kEtb));
  EXPECT_EQ(exchange(fd_, {kAck}, 12), frame("LINEA DOS", kEtx));
  EXPECT_EQ(exchange(fd_, {kAck}, 1), Bytes{kEot});
}

// The frame has 6 bytes, so the limit is 7 * 11 * 1,000,000,000 / 9600, about 8.02 ms. The
// monotonic clock keeps a change of the system time from spoiling the measurement.
TEST_F(SimPtyTest, PacedAnswerTakesAtLeastTheWireTime) {
  start({"--pace", "9600"});
  Bytes f = frame("I0X");
  timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  EXPECT_EQ(exchange(fd_, f, 1), Bytes{kAck});
  clock_gettime(CLOCK_MONOTONIC, &b);
  long long ns = (b.tv_sec - a.tv_sec) * 1'000'000'000LL + (b.tv_nsec - a.tv_nsec);
  // 6 bytes in and 1 out at 11 bits each can never cross a 9600 bit/s line faster than this.
  EXPECT_GE(ns, (f.size() + 1) * 11 * 1'000'000'000LL / 9600);
}

TEST(SimArgsTest, DurationEndsItCleanly) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(FPSIM_EXE, {"--duration", "0.2"})) << sim.error();
  // The 5 s are only an upper limit for a slow machine; the exit itself is due after 0.2 s.
  EXPECT_EQ(sim.wait_exit(5000), 0);  // ended by itself, stdin still open
}

TEST(SimArgsTest, BadDirectiveIsRefusedBeforeAnyPortExists) {
  SimProcess sim;
  EXPECT_FALSE(sim.start(FPSIM_EXE, {"--rule", "nth 0 nak"}));
  EXPECT_FALSE(sim.running());
}

// --help and --version print and end at once, making no pseudo-terminal; a wrong line ends with 2.
TEST(SimArgsTest, HelpAndVersionPrintAndEnd) {
  auto run = [](const std::string& args, std::string& out) {
    FILE* p = popen((std::string(FPSIM_EXE) + " " + args + " 2>/dev/null </dev/null").c_str(), "r");
    if (!p) return -1;
    char buf[512];
    out.clear();
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  std::string out;
  EXPECT_EQ(run("--help", out), 0);
  EXPECT_EQ(out.rfind("usage: fpsim [--log FILE]", 0), 0u) << out;
  EXPECT_NE(out.find("Exit status: 0"), std::string::npos) << out;
  EXPECT_EQ(out.find("/dev/"), std::string::npos) << out;
  EXPECT_EQ(run("--version", out), 0);
  EXPECT_EQ(out.rfind("fpsim (Quelvo) ", 0), 0u) << out;
  EXPECT_EQ(run("--help extra", out), 2);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace fpsim
