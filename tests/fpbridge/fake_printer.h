// Test support: a printer on a pseudo-terminal, answering each host message
// (a frame STX ... ETX LRC, or a single byte) with the next scripted reply,
// plus a loader for the built libraries.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fpbridge.h"

namespace fptest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline constexpr uint8_t kStx = 0x02, kEtx = 0x03, kEot = 0x04, kEnq = 0x05, kAck = 0x06,
                         kNak = 0x15, kEtb = 0x17;

// The wire bytes both libraries' tests expect: the X report command and a short status block.
inline const Bytes kI0X{0x02, 0x49, 0x30, 0x58, 0x03, 0x22};
inline const Bytes kStatus{0x02, 0x60, 0x40, 0x03, 0x23};

// STX text terminator LRC, with the LRC computed here independently.
inline Bytes frame(std::string_view text, uint8_t term = kEtx) {
  Bytes f{kStx};
  uint8_t x = 0;
  for (char c : text) {
    f.push_back(uint8_t(c));
    x ^= uint8_t(c);
  }
  f.push_back(term);
  f.push_back(uint8_t(x ^ term));
  return f;
}

inline Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Received {
  Bytes bytes;
  Clock::time_point at;
};

class FakePrinter {
 public:
  FakePrinter() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    path_ = ::ptsname(master_);
    // Held open so the master never sees a hang-up between the library's opens.
    keep_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(keep_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(keep_, TCSANOW, &t);
    thread_ = std::thread([this] { run(); });
  }
  ~FakePrinter() {
    stop_ = true;
    thread_.join();
    if (master_ >= 0) ::close(master_);
    if (keep_ >= 0) ::close(keep_);
  }
  const std::string& path() const { return path_; }

  // Replies in order, one per host message; an empty reply is silence, and
  // so is every message past the end of the script.
  void script(std::vector<Bytes> replies) {
    std::lock_guard<std::mutex> lock(m_);
    replies_.assign(replies.begin(), replies.end());
  }
  std::vector<Received> received() {
    std::lock_guard<std::mutex> lock(m_);
    return received_;
  }
  std::vector<Bytes> messages() {
    std::vector<Bytes> out;
    for (auto& r : received()) out.push_back(r.bytes);
    return out;
  }
  // The printer goes away: the device hangs up. Done on the printer's own
  // thread, which is the one using the master side.
  void hang_up() {
    hang_up_ = true;
    while (!gone_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

 private:
  void run() {
    Bytes msg;
    bool in_frame = false, want_lrc = false;
    while (!stop_) {
      if (hang_up_ && !gone_) {
        ::close(master_);
        ::close(keep_);
        master_ = keep_ = -1;
        gone_ = true;
      }
      int fd = master_;
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      uint8_t buf[512];
      ssize_t n = ::read(fd, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) {
        uint8_t b = buf[i];
        msg.push_back(b);
        if (want_lrc) {
          in_frame = want_lrc = false;
        } else if (in_frame) {
          if (b == kEtx) want_lrc = true;
          continue;
        } else if (b == kStx && msg.size() == 1) {
          in_frame = true;
          continue;
        }
        answer(fd, msg);
        msg.clear();
      }
    }
  }
  void answer(int fd, const Bytes& msg) {
    Bytes reply;
    {
      std::lock_guard<std::mutex> lock(m_);
      received_.push_back({msg, Clock::now()});
      if (!replies_.empty()) {
        reply = replies_.front();
        replies_.pop_front();
      }
    }
    if (!reply.empty()) (void)!::write(fd, reply.data(), reply.size());
  }

  int master_ = -1;
  int keep_ = -1;
  std::string path_;
  std::mutex m_;
  std::deque<Bytes> replies_;
  std::vector<Received> received_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hang_up_{false};
  std::atomic<bool> gone_{false};
  std::thread thread_;
};

// One of the built libraries, loaded by file name like the application does.
class Library {
 public:
  explicit Library(const std::string& name) {
    std::string path = std::string(FPBRIDGE_LIB_DIR) + "/lib" + name + ".so";
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(::dlerror());
  }
  ~Library() { ::dlclose(handle_); }
  template <class F>
  F* fn(const char* name) const {
    return reinterpret_cast<F*>(::dlsym(handle_, name));
  }
  int last_error() const { return *fn<int>("giFpCtrlLastError"); }

 private:
  void* handle_;
};

// The exports, bound by name.
struct Api {
  explicit Api(const Library& l)
      : OpenFpctrl(l.fn<decltype(::OpenFpctrl)>("OpenFpctrl")),
        OpenPort(l.fn<decltype(::OpenPort)>("OpenPort")),
        CloseFpctrl(l.fn<decltype(::CloseFpctrl)>("CloseFpctrl")),
        CheckFprinter(l.fn<decltype(::CheckFprinter)>("CheckFprinter")),
        CheckDrawer(l.fn<decltype(::CheckDrawer)>("CheckDrawer")),
        ReadFpStatus(l.fn<decltype(::ReadFpStatus)>("ReadFpStatus")),
        SendCmd(l.fn<decltype(::SendCmd)>("SendCmd")),
        SendNCmd(l.fn<decltype(::SendNCmd)>("SendNCmd")),
        SendFileCmd(l.fn<decltype(::SendFileCmd)>("SendFileCmd")),
        UploadReportCmd(l.fn<decltype(::UploadReportCmd)>("UploadReportCmd")),
        UploadStatusCmd(l.fn<decltype(::UploadStatusCmd)>("UploadStatusCmd")),
        UploadReportDin(l.fn<decltype(::UploadReportDin)>("UploadReportDin")),
        UploadStatusDin(l.fn<decltype(::UploadStatusDin)>("UploadStatusDin")),
        SetFpProperty(l.fn<decltype(::SetFpProperty)>("SetFpProperty")),
        GetFpProperty(l.fn<decltype(::GetFpProperty)>("GetFpProperty")) {}
  decltype(::OpenFpctrl)* OpenFpctrl;
  decltype(::OpenPort)* OpenPort;
  decltype(::CloseFpctrl)* CloseFpctrl;
  decltype(::CheckFprinter)* CheckFprinter;
  decltype(::CheckDrawer)* CheckDrawer;
  decltype(::ReadFpStatus)* ReadFpStatus;
  decltype(::SendCmd)* SendCmd;
  decltype(::SendNCmd)* SendNCmd;
  decltype(::SendFileCmd)* SendFileCmd;
  decltype(::UploadReportCmd)* UploadReportCmd;
  decltype(::UploadStatusCmd)* UploadStatusCmd;
  decltype(::UploadReportDin)* UploadReportDin;
  decltype(::UploadStatusDin)* UploadStatusDin;
  decltype(::SetFpProperty)* SetFpProperty;
  decltype(::GetFpProperty)* GetFpProperty;
};

// A fresh temporary directory, made the current directory for the test's
// lifetime (the trace log is written to the current directory).
class TempCwd {
 public:
  TempCwd() {
    char tmpl[] = "/tmp/fpbridge_testXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~TempCwd() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_, old_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Table rows print as their name in test output.
template <class Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

inline double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace fptest
