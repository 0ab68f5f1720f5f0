// mkorigen DIR: makes the template folder DIR from the schema, replacing what DIR held.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "frame/esquema.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkorigen DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // Start from an empty folder, so a table dropped from the schema leaves no template behind.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) {
    std::fprintf(stderr, "mkorigen: %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  qv::Status s = qv::make_origen(dir);
  if (!s) {
    std::fprintf(stderr, "mkorigen: %s\n", s.message().c_str());
    return 1;
  }
  return 0;
}
