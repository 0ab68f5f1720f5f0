// Starting fpsim as a child process from a test or a benchmark: the child's pseudo-terminal path
// is read from its first line of output, and the child ends when this object stops it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fpsim {

class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() { stop(); }

  // Runs exe with args and waits (up to 5 s) for the device path. False with a message in error()
  // when it cannot start or prints no path; the child is then already gone.
  bool start(const std::string& exe, const std::vector<std::string>& args);
  const std::string& port() const { return port_; }
  const std::string& error() const { return error_; }
  bool running() const { return pid_ > 0; }
  // Closes the child's stdin (its signal to end), waits up to 2 s, then kills it. Returns its
  // exit status, or -1 when it had to be killed or was not running.
  int stop();
  // Waits up to timeout_ms for the child to end by itself (stdin stays open). Its exit status,
  // or -1 when it is still running (or was not).
  int wait_exit(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::string port_;
  std::string error_;
};

}  // namespace fpsim
