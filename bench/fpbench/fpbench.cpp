// fpbench: times a typical invoice through a printer library, loaded by name and driven only through
// its exported functions, against a (simulated) printer on PORT. Prints one line of JSON on stdout;
// diagnostics go to stderr.
//
//   fpbench --port PORT --commands FILE [--variant ser|usb] [--reps N]
//           [--lib PATH] [--fpsim PATH] [--sim-pace BAUD] [--sim-log FILE] [--no-open]
//
// PORT "sim" starts fpsim (paced at --sim-pace, default 9600 bit/s 8E1) and uses its pseudo-terminal.
// Against fpbridge_ser it lowers answerTimeout to 5 s, and it stops at the first refused command.
// The ACK-to-return latency pairs each SendCmd return (CLOCK_MONOTONIC) with the time fpsim logged
// for writing that command's ACK; it needs the simulator's log (own simulator, or --sim-log).
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fpbridge.h"
#include "launch.h"

namespace {

namespace fs = std::filesystem;

double now_s() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Locale-independent number text for the JSON line.
std::string num(double v, int decimals) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buf, p) : "null";
}
std::string num(long v) { return std::to_string(v); }

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

fs::path exe_dir() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : p.parent_path();
}

struct Library {
  void* handle = nullptr;
  decltype(&OpenFpctrl) open_fpctrl = nullptr;
  decltype(&OpenPort) open_port = nullptr;  // absent in fpbridge_usb
  decltype(&CloseFpctrl) close_fpctrl = nullptr;
  decltype(&SendCmd) send_cmd = nullptr;
  decltype(&SetFpProperty) set_fp_property = nullptr;  // absent in fpbridge_usb
};

// Beside this program, then the build's printer library folder, then the loader's own search
// (LD_LIBRARY_PATH and the system folders).
std::optional<Library> load(const std::string& variant, const std::string& explicit_path) {
  const std::string file = "libfpbridge_" + variant + ".so";
  std::vector<std::string> candidates;
  if (!explicit_path.empty()) {
    candidates.push_back(explicit_path);
  } else {
    candidates.push_back((exe_dir() / file).string());
#ifdef FPBENCH_LIB_DIR
    candidates.push_back((fs::path(FPBENCH_LIB_DIR) / file).string());
#endif
    candidates.push_back(file);
  }
  Library lib;
  for (const auto& c : candidates) {
    if (c.find('/') != std::string::npos && !fs::exists(c)) continue;
    if ((lib.handle = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
    std::fprintf(stderr, "fpbench: %s\n", dlerror());
  }
  if (!lib.handle) {
    std::fprintf(stderr, "fpbench: cannot load %s\n", file.c_str());
    return std::nullopt;
  }
  lib.open_fpctrl = reinterpret_cast<decltype(lib.open_fpctrl)>(dlsym(lib.handle, "OpenFpctrl"));
  lib.open_port = reinterpret_cast<decltype(lib.open_port)>(dlsym(lib.handle, "OpenPort"));
  lib.close_fpctrl = reinterpret_cast<decltype(lib.close_fpctrl)>(dlsym(lib.handle, "CloseFpctrl"));
  lib.send_cmd = reinterpret_cast<decltype(lib.send_cmd)>(dlsym(lib.handle, "SendCmd"));
  lib.set_fp_property =
      reinterpret_cast<decltype(lib.set_fp_property)>(dlsym(lib.handle, "SetFpProperty"));
  if (!lib.open_fpctrl || !lib.close_fpctrl || !lib.send_cmd) {
    std::fprintf(stderr, "fpbench: %s lacks OpenFpctrl, CloseFpctrl or SendCmd\n", file.c_str());
    return std::nullopt;
  }
  return lib;
}

// Monotonic seconds at which the simulator had written each ACK to a command, in log order.
std::vector<double> ack_times(const std::string& log_path) {
  std::vector<double> out;
  std::ifstream in(log_path);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" cmd ") == std::string::npos || line.size() < 6 ||
        line.compare(line.size() - 6, 6, "-> ACK") != 0)
      continue;
    size_t m = line.find(" mono=");
    if (m == std::string::npos) continue;
    const char* b = line.data() + m + 6;
    double v = 0;
    auto [p, ec] = std::from_chars(b, line.data() + line.size(), v);
    if (ec == std::errc()) out.push_back(v);
  }
  return out;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  size_t i = size_t(q * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// A pause between closing the port and opening it again, outside every timed part: fpsim gives
// each host session fresh line settings when it sees the host close, and the libraries' line
// check on a pseudo-terminal fails on an unchanged one (a pty keeps no parity).
void settle() { usleep(20'000); }

struct Args {
  std::string port, commands, variant = "ser", lib, fpsim, sim_log;
  long reps = 1, sim_pace = 9600;
  bool open = true;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "fpbench: %s\nusage: fpbench --port PORT|sim --commands FILE [--variant ser|usb] "
               "[--reps N] [--lib PATH] [--fpsim PATH] [--sim-pace BAUD] [--sim-log FILE] "
               "[--no-open]\n",
               why);
  return 2;
}

bool parse_long(const std::string& s, long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    if (k == "--no-open") {
      a.open = false;
      continue;
    }
    if (i + 1 >= argc) return usage(("missing value after " + k).c_str());
    std::string v = argv[++i];
    if (k == "--port") a.port = v;
    else if (k == "--commands") a.commands = v;
    else if (k == "--variant") a.variant = v;
    else if (k == "--lib") a.lib = v;
    else if (k == "--fpsim") a.fpsim = v;
    else if (k == "--sim-log") a.sim_log = v;
    else if (k == "--reps") { if (!parse_long(v, a.reps) || a.reps < 1) return usage("--reps needs a number from 1"); }
    else if (k == "--sim-pace") { if (!parse_long(v, a.sim_pace) || a.sim_pace < 0) return usage("--sim-pace needs a bit rate"); }
    else return usage(("unknown option " + k).c_str());
  }
  if (a.port.empty() || a.commands.empty()) return usage("--port and --commands are required");
  if (a.variant != "ser" && a.variant != "usb") return usage("--variant is ser or usb");

  std::vector<std::string> cmds;
  {
    std::ifstream in(a.commands, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "fpbench: cannot read %s\n", a.commands.c_str());
      return 1;
    }
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (!line.empty()) cmds.push_back(line);
    }
  }
  if (cmds.empty()) {
    std::fprintf(stderr, "fpbench: no commands in %s\n", a.commands.c_str());
    return 1;
  }

  auto lib = load(a.variant, a.lib);
  if (!lib) return 1;
  if (lib->set_fp_property) {
    // A silent port fails in seconds instead of the default minute; answers that come take
    // milliseconds, so the timed path is the same.
    int number = 0, seconds = 5;
    lib->set_fp_property(&number, &seconds);
  }

  fpsim::SimProcess sim;
  std::string port = a.port, log_path = a.sim_log;
  fs::path tmp;
  if (a.port == "sim") {
    std::vector<std::string> exes;
    if (!a.fpsim.empty()) exes.push_back(a.fpsim);
    exes.push_back((exe_dir() / "fpsim").string());
#ifdef FPBENCH_FPSIM
    exes.push_back(FPBENCH_FPSIM);
#endif
    char tmpl[] = "/tmp/fpbench.XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::perror("fpbench: mkdtemp");
      return 1;
    }
    tmp = tmpl;
    log_path = (tmp / "fpsim.log").string();
    bool started = false;
    for (const auto& exe : exes) {
      if (!fs::exists(exe)) continue;
      if ((started = sim.start(exe, {"--pace", num(a.sim_pace), "--log", log_path}))) break;
      std::fprintf(stderr, "fpbench: %s\n", sim.error().c_str());
    }
    if (!started) {
      std::fprintf(stderr, "fpbench: cannot start fpsim (give --fpsim PATH)\n");
      fs::remove_all(tmp);
      return 1;
    }
    port = sim.port();
  }

  // OpenFpctrl as the application calls it, timed on its own: against a pseudo-terminal the
  // RTS/CTS handshake of fpbridge_ser cannot succeed, so it waits for it before asking for status.
  std::optional<double> open_s;
  int open_result = 0;
  if (a.open) {
    double t0 = now_s();
    open_result = lib->open_fpctrl(port.c_str());
    open_s = now_s() - t0;
    lib->close_fpctrl();
    settle();
  }

  std::vector<double> rep_s, returns;
  long accepted = 0, failed = 0;
  for (long r = 0; r < a.reps; ++r) {
    int opened = lib->open_port ? lib->open_port(port.c_str(), "9600") : lib->open_fpctrl(port.c_str());
    if (!opened) {
      const int* last = static_cast<const int*>(dlsym(lib->handle, "giFpCtrlLastError"));
      std::fprintf(stderr, "fpbench: cannot open %s (giFpCtrlLastError %d)\n", port.c_str(),
                   last ? *last : -1);
      lib->close_fpctrl();
      break;
    }
    double t0 = now_s();
    bool complete = true;
    for (const auto& c : cmds) {
      int status = 0, error = 0;
      int ok = lib->send_cmd(&status, &error, c.c_str());
      returns.push_back(now_s());
      if (ok == 1) {
        if (r == 0) ++accepted;
      } else {  // a printer that stops answering would cost a time-out per command: stop here
        ++failed;
        complete = false;
        std::fprintf(stderr, "fpbench: refused (error %d): %s\n", error, c.c_str());
        break;
      }
    }
    if (complete) rep_s.push_back(now_s() - t0);  // an unfinished invoice has no time
    lib->close_fpctrl();
    settle();
    if (!complete) break;
  }
  if (sim.running()) sim.stop();  // its log is complete once it has ended

  size_t bytes = 0;
  for (const auto& c : cmds) bytes += c.size() + 4;  // STX text ETX LRC, and the ACK
  const double wire_s = double(bytes) * 11.0 / 9600.0;

  std::vector<double> latency_us;
  if (!log_path.empty() && failed == 0) {
    if (a.port != "sim") usleep(50'000);  // let an outside simulator finish its last log line
    std::vector<double> acks = ack_times(log_path);
    if (acks.size() >= returns.size()) {
      size_t base = acks.size() - returns.size();
      for (size_t i = 0; i < returns.size(); ++i) latency_us.push_back((returns[i] - acks[base + i]) * 1e6);
    } else {
      std::fprintf(stderr, "fpbench: the simulator log has %zu ACKs for %zu commands\n",
                   acks.size(), returns.size());
    }
  }
  if (!tmp.empty()) fs::remove_all(tmp);

  std::string out = "{\"engine\": " + quoted("fpbridge_" + a.variant) + ", \"ops\": {";
  if (open_s) out += "\"open\": {\"s\": " + num(*open_s, 4) + ", \"result\": " + num(open_result) + "}";
  if (!rep_s.empty()) {
    double median = percentile(rep_s, 0.5);
    out += std::string(open_s ? ", " : "") + "\"invoice\": {\"s\": " + num(median, 4) +
           ", \"reps\": " + num(long(rep_s.size())) + "}";
  }
  out += "}, \"chk\": {\"accepted\": " + num(accepted) + "}, \"info\": {\"commands\": " +
         num(long(cmds.size())) + ", \"bytes\": " + num(long(bytes)) + ", \"wire_s\": " + num(wire_s, 4);
  if (!rep_s.empty()) out += ", \"ratio\": " + num(percentile(rep_s, 0.5) / wire_s, 4);
  if (a.variant == "usb") {
    // fpbridge_usb waits 10 ms after each write and reads until 50 ms of silence after each answer.
    double waits_s = wire_s + double(cmds.size()) * 0.060;
    out += ", \"wire_plus_waits_s\": " + num(waits_s, 4);
    if (!rep_s.empty()) out += ", \"ratio_to_waits\": " + num(percentile(rep_s, 0.5) / waits_s, 4);
  }
  out += ", \"port\": " + quoted(a.port == "sim" ? "sim" : port) +
         ", \"sim_pace\": " + num(a.port == "sim" ? a.sim_pace : 0L);
  if (!latency_us.empty())
    out += ", \"ack_to_return_us\": {\"median\": " + num(percentile(latency_us, 0.5), 1) +
           ", \"p90\": " + num(percentile(latency_us, 0.9), 1) +
           ", \"max\": " + num(*std::max_element(latency_us.begin(), latency_us.end()), 1) +
           ", \"count\": " + num(long(latency_us.size())) + "}";
  out += "}}";
  std::printf("%s\n", out.c_str());
  return 0;
}
