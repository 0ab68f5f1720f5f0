// Fuzz target over the table reader. The input is a small frame:
//   u32 table length, u32 memo length (little endian), table bytes, memo
//   bytes, and whatever is left as the index file
// (shorter inputs are all table). The files go into a memory file system; the
// table is opened, every row and field read, each tag walked and sought, the
// first row written back, a row appended, and the table copied, packed and
// reindexed. It must never crash, hang or overrun.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file.h"
#include "table.h"

namespace {

using qv::dbf::MemoryFs;
using qv::dbf::OpenOptions;
using qv::dbf::Table;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A walk that visits more rows than the table has is a loop in the engine.
void walk(Table& t, int64_t step) {
  const uint64_t bound = uint64_t(t.record_count()) + 2;
  uint64_t steps = 0;
  for (qv::Status s = step > 0 ? t.go_top() : t.go_bottom(); s.is_ok() && !t.eof() && !t.bof(); s = t.skip(step)) {
    if (++steps > bound) __builtin_trap();
    (void)t.deleted();
    for (size_t f = 0; f < t.fields().size(); ++f) {
      const qv::dbf::Value v = t.get(int(f));
      (void)v;
      (void)t.text(t.fields()[f].name);
    }
  }
}

void exercise(Table& t, MemoryFs& fs) {
  (void)t.version();
  (void)t.codepage();
  (void)t.field_index("codigo");
  t.show_deleted(true);
  walk(t, 1);
  t.show_deleted(false);
  walk(t, 1);
  walk(t, -1);
  (void)t.count();
  for (uint32_t r = 1; r <= std::min<uint32_t>(t.record_count() + 1, 64); ++r) (void)t.go_to(r);
  const auto tags = t.tags();
  for (const auto& tag : tags) {
    if (!t.set_order(tag.name).is_ok()) continue;
    walk(t, 1);
    walk(t, -1);
    std::string key;
    if (t.go_top().is_ok() && !t.eof() && !t.fields().empty()) key = t.text(t.fields()[0].name);
    (void)t.seek(key);
    (void)t.seek("");
    (void)t.seek_tag(tag.name, "zz", qv::dbf::SeekMiss::Stay);
  }
  (void)t.set_order("");
  // Writing back what was read, and a new blank row, on whatever the file holds.
  if (t.go_top().is_ok() && !t.eof()) {
    for (size_t f = 0; f < t.fields().size(); ++f) {
      auto v = t.fetch(int(f));
      if (v.is_ok()) (void)t.replace(int(f), v.value());
    }
  }
  (void)t.append_blank();
  walk(t, 1);
  // The dump the tool makes of a table, by way of a copy that must reopen.
  if (t.copy_to("copy.dbf").is_ok()) {
    OpenOptions o;
    o.fs = &fs;
    auto c = Table::open("copy.dbf", o);
    if (c.is_ok()) {
      walk(*c.value(), 1);
      (void)c.value()->close();
    }
  }
  (void)t.reindex();
  (void)t.pack();
  walk(t, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  size_t table_len = size, memo_len = 0, at = 0;
  if (size >= 8) {
    table_len = std::min<size_t>(le32(data), size - 8);
    memo_len = std::min<size_t>(le32(data + 4), size - 8 - table_len);
    at = 8;
  }
  MemoryFs fs;
  fs.bytes("t.dbf").assign(data + at, data + at + table_len);
  const uint8_t* memo = data + at + table_len;
  if (memo_len > 0) {
    fs.bytes("t.fpt").assign(memo, memo + memo_len);
    fs.bytes("t.dbt").assign(memo, memo + memo_len);
  }
  const uint8_t* index = memo + memo_len;
  const size_t index_len = size - (at + table_len + memo_len);
  if (index_len > 0) fs.bytes("t.qvx").assign(index, index + index_len);
  for (bool read_only : {true, false}) {
    OpenOptions o;
    o.fs = &fs;
    o.read_only = read_only;
    auto t = Table::open("t.dbf", o);
    if (!t.is_ok()) return 0;
    if (read_only) {
      walk(*t.value(), 1);
    } else {
      exercise(*t.value(), fs);
    }
    (void)t.value()->close();
  }
  return 0;
}
