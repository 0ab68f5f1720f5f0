// Test helpers shared by the tool and interoperability tests: run a command
// line, capture what it printed, and make scratch folders in the temp dir.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "table.h"

namespace qv::testing {

inline qv::dbf::FieldDef field(const char* name, char type, uint8_t len, uint8_t dec = 0) {
  qv::dbf::FieldDef f;
  f.name = name;
  f.type = type;
  f.length = len;
  f.decimals = dec;
  return f;
}

struct Ran {
  int exit = -1;        // exit status; -1 when the process died of a signal
  int signal = 0;
  std::string out, err;
};

inline std::string shell_quoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs argv through /bin/sh with stdout and stderr captured in files of `scratch`.
inline Ran run(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
  std::string cmd;
  for (const auto& a : argv) cmd += shell_quoted(a) + " ";
  const auto out = scratch / "cmd.out", err = scratch / "cmd.err";
  cmd += ">" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
  const int status = std::system(cmd.c_str());
  Ran r;
  if (WIFEXITED(status)) r.exit = WEXITSTATUS(status);
  // sh reports a child killed by a signal as 128 + signal.
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  else if (r.exit > 128) r.signal = r.exit - 128, r.exit = -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

inline std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    v.push_back(l);
  }
  return v;
}

// A fresh folder under the system temp dir, removed by the destructor.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvdbf-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace qv::testing
