/*
 * Runs a program with its stdin and stdout on pipes and takes a device path from the first line it
 * prints. start() ends an earlier child before spawning the new one and reads until a newline;
 * stop() closes the stdin pipe, then uses wait_exit() to collect the child. pid_ stays positive
 * until a wait has settled the child, so it tells the methods whether there is still a process to
 * wait for.
 */
#include "launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace fpsim {
namespace {

long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1'000'000;
}

}  // namespace

bool SimProcess::start(const std::string& exe, const std::vector<std::string>& args) {
  stop();
  error_.clear();
  port_.clear();
  int in[2], out[2];
  // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 copies on 0 and 1 do not
  // carry the flag. A child that inherited in[1] would hold its own stdin open and never see it
  // close.
  if (pipe2(in, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  // With the parent's copy of the write end gone, read() below returns 0 as soon as the child
  // dies, instead of waiting out the deadline.
  close(out[1]);
  if (rc != 0) {
    error_ = "cannot run " + exe + ": " + std::strerror(rc);
    close(in[1]);
    close(out[0]);
    return false;
  }
  pid_ = pid;
  stdin_fd_ = in[1];

  std::string line;
  const long long deadline = now_ms() + 5000;
  while (line.find('\n') == std::string::npos) {
    long long left = deadline - now_ms();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, size_t(n));
  }
  close(out[0]);
  size_t nl = line.find('\n');
  if (nl == std::string::npos || line.rfind("/dev/", 0) != 0) {
    error_ = exe + " printed no device path";
    stop();
    return false;
  }
  port_ = line.substr(0, nl);
  return true;
}

int SimProcess::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  int status = 0;
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (r < 0) {
      pid_ = -1;
      return -1;
    }
    if (now_ms() > deadline) return -1;
    timespec t{0, 2'000'000};
    nanosleep(&t, nullptr);
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SimProcess::stop() {
  if (stdin_fd_ >= 0) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
  if (pid_ <= 0) return -1;
  int rc = wait_exit(2000);
  // wait_exit() also gives -1 for a child ended by a signal, so pid_, not rc, shows that the wait
  // timed out.
  if (pid_ > 0) {  // still running: it ignored its closed stdin
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }
  return rc;
}

}  // namespace fpsim
