// Helpers shared by the table engine tests: a memory file system per test and
// a small field list that covers the types the application uses.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "table.h"

namespace qv::dbf::testing {

inline std::vector<FieldDef> sale_fields() {
  return {{"numero", 'C', 10, 0, 0}, {"codigo", 'C', 15, 0, 0}, {"cantidad", 'N', 12, 3, 0},
          {"precio", 'N', 16, 2, 0}, {"fecha", 'D', 8, 0, 0},   {"nota", 'M', 4, 0, 0}};
}

inline std::filesystem::path make_temp_dir(const char* prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  char* p = mkdtemp(tmpl.data());
  EXPECT_NE(p, nullptr);
  return std::filesystem::path(tmpl);
}

// A fresh memory file system; tables are created in "/t/".
struct MemTableTest : ::testing::Test {
  MemoryFs fs_;
  OpenOptions opts() { OpenOptions o; o.fs = &fs_; return o; }
  std::unique_ptr<Table> create(const std::string& name, const std::vector<FieldDef>& fields,
                                const std::vector<TagDef>& tags = {}) {
    auto t = Table::create("/t/" + name, fields, tags, opts());
    EXPECT_TRUE(t.is_ok()) << t.status().message();
    return t.is_ok() ? std::move(t).value() : nullptr;
  }
  std::unique_ptr<Table> reopen(const std::string& name, OpenOptions o) {
    auto t = Table::open("/t/" + name, o);
    EXPECT_TRUE(t.is_ok()) << t.status().message();
    return t.is_ok() ? std::move(t).value() : nullptr;
  }
  std::unique_ptr<Table> reopen(const std::string& name) { return reopen(name, opts()); }
  // Stored values of a field over the visible rows, in the current order.
  static std::vector<std::string> column(Table& t, const char* field) {
    std::vector<std::string> out;
    EXPECT_TRUE(t.go_top().is_ok());
    while (!t.eof()) {
      out.push_back(t.text(field));
      EXPECT_TRUE(t.skip(1).is_ok());
    }
    return out;
  }
};

}  // namespace qv::dbf::testing
