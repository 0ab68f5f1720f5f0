// The exported C interface. Every export writes both out-parameters on every
// path and lets nothing escape; the conversations themselves are the link
// variant's (driver.h). FPBRIDGE_POLLING leaves out what the polling variant
// does not export.
#include "fpbridge.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "driver.h"
#include "frame.h"
#include "trace.h"

#ifndef FPBRIDGE_POLLING
#define FPBRIDGE_POLLING 0
#endif

extern "C" {
FPBRIDGE_API int giFpCtrlLastError = 0;
FPBRIDGE_API int giNumFpCtrlAllProcesses = 0;
FPBRIDGE_API int giNumFpCtrlThisProcess = 0;
FPBRIDGE_API int nNFpCtrl = 0;
}

CNFpCtrl& CNFpCtrl::operator=(const CNFpCtrl& other) {
  value = other.value;
  return *this;
}

namespace fpbridge {

int& last_error() { return giFpCtrlLastError; }

namespace {

constexpr bool kPolling = FPBRIDGE_POLLING != 0;

void put(int* p, int v) {
  if (p != nullptr) *p = v;
}

// Start and stop trace lines around an export. The polling variant traces
// one short line instead, for the exports that have one (`polling` null: none).
struct Traced {
  Traced(const char* name, const char* polling) : name_(name) {
    if (!trace_on()) return;
    if (!kPolling)
      trace_start(name);
    else if (polling != nullptr)
      trace_line(polling);
  }
  ~Traced() {
    if (trace_on() && !kPolling) trace_stop(name_);
  }
  const char* name_;
};

template <class F>
int guarded(int* status, int* error, F&& body) noexcept {
  put(status, 0);
  put(error, 0);
  try {
    Reply r = body();
    put(status, r.status);
    put(error, r.error_code());
    return r.result;
  } catch (...) {
    put(error, int(FpError::SysIo));  // out of memory and the like; nothing crosses
    return 0;
  }
}

template <class F>
int guarded_int(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return 0;
  }
}

// Blocks go to a file, one line each, as they arrive: a failed transfer
// leaves what came so far. The polling variant keeps ETX bytes of the text.
class FileSink : public BlockSink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  void block(std::span<const uint8_t> raw) override {
    std::string line = block_text(raw, kPolling);
    line.push_back('\n');
    if (std::fwrite(line.data(), 1, line.size(), f_) != line.size() || std::fflush(f_) != 0) ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  std::FILE* f_;
  bool ok_ = true;
};

// Blocks collected for the caller's buffer. Event-driven: the text of every
// block, joined. Polling: the last block, without STX, LF and full stops.
class TextSink : public BlockSink {
 public:
  void block(std::span<const uint8_t> raw) override {
    if (!kPolling) {
      text_ += block_text(raw);
      return;
    }
    text_.clear();
    for (uint8_t b : raw)
      if (b != kStx && b != kLf && b != '.') text_.push_back(char(b));
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

Reply upload_to_file(bool report, const char* cmd, const char* path) {
  // The file is created (or emptied) first, whatever the printer does next.
  std::unique_ptr<std::FILE, FileCloser> f(path != nullptr && *path ? std::fopen(path, "wb") : nullptr);
  if (!port_present()) return fail(FpError::PortClosed);
  if (!f) return fail(FpError::File);
  if (trace_detail()) trace_text("Archivo creado ", path);
  FileSink sink(f.get());
  Reply r = report ? upload_report(cmd, sink) : upload_status(cmd, sink);
  // A report that did not reach the disk (disk full, I/O error) is no success.
  if (std::fclose(f.release()) != 0 || !sink.ok()) {
    if (r.result == 1) return fail(FpError::File);
  }
  return r;
}

Reply upload_to_buffer(bool report, const char* cmd, char* buffer, const char* trace_name) {
  TextSink sink;
  Reply r = report ? upload_report(cmd, sink) : upload_status(cmd, sink);
  if (r.result != 1) return r;
  if (buffer == nullptr || sink.text().size() + 1 > FPBRIDGE_DIN_BUFFER_SIZE) return fail(FpError::Answer);
  std::memcpy(buffer, sink.text().data(), sink.text().size());
  buffer[sink.text().size()] = '\0';
  if (trace_detail()) trace_text(trace_name, sink.text());
  return r;
}

// Sends one line; true when accepted. `last` keeps the refused command's codes.
bool send_line(const char* line, Reply& last) {
  last = send_cmd(line);
  return last.result == 1;
}

__attribute__((constructor)) void on_load() {
  trace_report_start();
  trace_banner(kPolling ? "Start DllMain 10112006" : "Start DllMain");
  utsname u{};
  if (::uname(&u) != 0) {
    giFpCtrlLastError = errno;
    if (!kPolling) trace_error("Get Version", errno);
  } else if (!kPolling) {
    trace_dec("Windows Version", std::strtol(u.release, nullptr, 10));
  }
}

__attribute__((destructor)) void on_unload() {
  // The event-driven port closes with its own object; the polling handle is a
  // plain descriptor and is closed here.
  if (kPolling) close_fpctrl();
  trace_banner("Stop DllMain");
  trace_report_end();
}

}  // namespace
}  // namespace fpbridge

using namespace fpbridge;

extern "C" {

FPBRIDGE_API int OpenFpctrl(const char* port) {
  return guarded_int([&] {
    Traced t("OpenFpctrl", "** OpenFpctrl 10112006 **");
    return open_fpctrl(port);
  });
}

#if !FPBRIDGE_POLLING
FPBRIDGE_API int OpenPort(const char* port, const char* baud) {
  return guarded_int([&] {
    Traced t("OpenPort", nullptr);
    long rate = 9600;
    if (baud != nullptr && *baud != '\0') {
      rate = 0;
      for (const char* p = baud; *p >= '0' && *p <= '9' && rate < 100000000; ++p) rate = rate * 10 + (*p - '0');
    }
    return open_port(port, rate);
  });
}
#endif

FPBRIDGE_API int CloseFpctrl(void) {
  guarded_int([] {
    if (trace_on()) trace_line(kPolling ? "** CloseFpctrl **" : "********    CloseFpctrl       ********");
    close_fpctrl();
    return 1;
  });
  return 1;
}

FPBRIDGE_API int CheckFprinter(void) {
  return guarded_int([] {
    Traced t("CheckFprinter", "** CheckFprinter: Prueba de Impresora**");
    return check_fprinter();
  });
}

#if !FPBRIDGE_POLLING
FPBRIDGE_API int CheckDrawer(void) {
  return guarded_int([] {
    Traced t("CheckDrawer", nullptr);
    return check_drawer();
  });
}
#endif

FPBRIDGE_API int ReadFpStatus(int* status, int* error) {
  return guarded(status, error, [] {
    Traced t("ReadFpStatus", nullptr);
    return read_fp_status();
  });
}

FPBRIDGE_API int SendCmd(int* status, int* error, const char* cmd) {
  return guarded(status, error, [&] {
    Traced t("SendCmd", "** SendCmd **");
    return send_cmd(cmd);
  });
}

FPBRIDGE_API int SendNCmd(int* status, int* error, const char* text) {
  return guarded(status, error, [&] {
    Traced t("SendNCmd", nullptr);
    Reply last;
    int accepted = 0;
    std::string line;
    const char* p = text != nullptr ? text : "";
    while (*p != '\0') {
      while (*p == '\r' || *p == '\n') ++p;
      if (*p == '\0') break;
      const char* end = p;
      while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
      line.assign(p, end);
      p = end;
      if (uint8_t(line[0]) < 0x20) continue;
      if (!send_line(line.c_str(), last)) return Reply{accepted, last.status, last.error};
      ++accepted;
    }
    return accepted > 0 ? Reply{accepted, 0, FpError::Ok} : fail(FpError::NoCommand);
  });
}

FPBRIDGE_API int SendFileCmd(int* status, int* error, const char* path) {
  return guarded(status, error, [&] {
    Traced t("SendFileCmd", "** SendFileCmd **");
    std::unique_ptr<std::FILE, FileCloser> f(path != nullptr ? std::fopen(path, "rb") : nullptr);
    struct stat st {};
    // A folder opens here but holds no lines: it is no command file either.
    if (!f || ::fstat(::fileno(f.get()), &st) != 0 || S_ISDIR(st.st_mode)) return fail(FpError::File);
    Reply last;
    int sent = 0;
    char line[4096 + 1];
    while (std::fgets(line, sizeof line, f.get()) != nullptr) {
      if (line[0] == '\n' || uint8_t(line[0]) < 0x20) continue;
      if (trace_detail()) trace_dec("Enviando comando", sent + 1);
      if (!send_line(line, last)) return Reply{sent, last.status, last.error};
      ++sent;
    }
    return sent > 0 ? Reply{sent, 0, FpError::Ok} : fail(FpError::NoCommand);
  });
}

FPBRIDGE_API int UploadReportCmd(int* status, int* error, const char* cmd, const char* path) {
  return guarded(status, error, [&] {
    Traced t("UploadReportCmd", "** UploadReportCmd **");
    return upload_to_file(true, cmd, path);
  });
}

FPBRIDGE_API int UploadStatusCmd(int* status, int* error, const char* cmd, const char* path) {
  return guarded(status, error, [&] {
    Traced t("UploadStatusCmd", "** UploadStatusCmd **");
    return upload_to_file(false, cmd, path);
  });
}

FPBRIDGE_API int UploadReportDin(int* status, int* error, const char* cmd, char* buffer) {
  return guarded(status, error, [&] {
    Traced t("UploadReportDin", nullptr);
    return upload_to_buffer(true, cmd, buffer, "Salida UploadReportDin BufferStatusData ");
  });
}

FPBRIDGE_API int UploadStatusDin(int* status, int* error, const char* cmd, char* buffer) {
  return guarded(status, error, [&] {
    Traced t("UploadStatusDin", nullptr);
    return upload_to_buffer(false, cmd, buffer, "Salida UploadStatusDin BufferStatusData ");
  });
}

#if !FPBRIDGE_POLLING
FPBRIDGE_API int SetFpProperty(int* number, int* value) {
  return guarded_int([&] { return number != nullptr && value != nullptr && set_property(*number, *value) ? 1 : 0; });
}

FPBRIDGE_API int GetFpProperty(int* number, int* value) {
  return guarded_int([&] {
    int v = 0;
    if (number == nullptr || !get_property(*number, v)) return 0;
    put(value, v);
    return 1;
  });
}
#endif

}  // extern "C"
