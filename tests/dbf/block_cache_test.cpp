// The table file's block cache must always read what the file holds: after
// every kind of change, with budgets small enough to force eviction.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "block_cache.h"
#include "table_testing.h"

namespace qv::dbf {
namespace {

using testing::MemTableTest;

constexpr size_t kBlock = BlockCache::kBlockBytes;

// Random writes (in place, growing the file, across block edges) and random
// reads through a cache of two blocks, each read checked against the file.
TEST(BlockCacheTest, ReadsMatchTheFileThroughWritesGrowthAndEviction) {
  MemoryFs fs;
  auto f = fs.open("/c/f", OpenFlags::CreateTruncate);
  ASSERT_TRUE(f.is_ok());
  File& file = *f.value();
  BlockCache cache(2 * kBlock);
  std::mt19937 rng(7);
  std::vector<uint8_t> data(3 * kBlock + 100);
  for (auto& b : data) b = uint8_t(rng());
  ASSERT_TRUE(file.write_at(0, data.data(), data.size()).is_ok());

  std::vector<uint8_t> got_bytes, want;
  for (int i = 0; i < 4000; ++i) {
    const uint64_t size = file.size().value();
    if (rng() % 3 == 0) {
      const uint64_t off = rng() % (size + 50);  // sometimes past the end
      std::vector<uint8_t> w(1 + rng() % 300);
      for (auto& b : w) b = uint8_t(rng());
      ASSERT_TRUE(file.write_at(off, w.data(), w.size()).is_ok());
      cache.store(off, w.data(), w.size());
    } else {
      const uint64_t off = rng() % (size + 10);
      const size_t n = 1 + rng() % 500;
      got_bytes.assign(n, 0);
      want.assign(n, 0);
      size_t got = 0, expect = 0;
      ASSERT_TRUE(cache.read(file, off, got_bytes.data(), n, &got).is_ok());
      ASSERT_TRUE(file.read_at(off, want.data(), n, &expect).is_ok());
      ASSERT_EQ(got, expect) << "read " << n << " at " << off;
      ASSERT_EQ(got_bytes, want) << "read " << n << " at " << off;
    }
    if (i == 2000) {  // a truncate forgets everything
      ASSERT_TRUE(file.truncate(kBlock + 7).is_ok());
      cache.clear();
    }
    ASSERT_LE(cache.bytes_held(), 2 * kBlock);
  }
}

TEST(BlockCacheTest, BudgetBelowOneBlockReadsStraightFromTheFile) {
  MemoryFs fs;
  auto f = fs.open("/c/g", OpenFlags::CreateTruncate);
  ASSERT_TRUE(f.is_ok());
  BlockCache cache(kBlock - 1);
  EXPECT_FALSE(cache.enabled());
  const char text[] = "abcdef";
  ASSERT_TRUE(f.value()->write_at(0, text, 6).is_ok());
  char out[6] = {};
  size_t got = 0;
  ASSERT_TRUE(cache.read(*f.value(), 2, out, 6, &got).is_ok());
  EXPECT_EQ(std::string(out, got), "cdef");
  EXPECT_EQ(cache.bytes_held(), 0u);
}

// The same changes through a table with its cache off, too small for the
// table (not used), just fitting it (the rows of about 50 blocks), or the
// default: every jump must read the latest bytes.
struct Budget {
  const char* name;
  size_t bytes;
};

class TableCacheTest : public MemTableTest, public ::testing::WithParamInterface<Budget> {
 protected:
  OpenOptions cached() {
    OpenOptions o = opts();
    o.cache_bytes = GetParam().bytes;
    return o;
  }
  static std::string numero(int i) { return std::to_string(100000 + i); }
  std::unique_ptr<Table> filled(int rows) {
    auto t = create("m.dbf", testing::sale_fields(), {{"numero", "numero"}});
    if (!t) return nullptr;
    std::vector<std::vector<Value>> batch;
    for (int i = 1; i <= rows; ++i)
      batch.push_back({Value::of_text(numero(i)), Value::of_text("C" + std::to_string(i)),
                       Value::of_number(std::to_string(i) + ".5")});
    EXPECT_TRUE(t->append_rows(batch).is_ok());
    EXPECT_TRUE(t->close().is_ok());
    return reopen("m.dbf", cached());
  }
  // Reads row r by number and by key and checks its code.
  static void expect_row(Table& t, int r, const std::string& codigo) {
    ASSERT_TRUE(t.go_to(uint32_t(r)).is_ok());
    EXPECT_EQ(t.text("codigo"), codigo) << "row " << r;
    ASSERT_TRUE(t.seek_tag("numero", numero(r))) << "row " << r;
    EXPECT_EQ(t.recno(), uint32_t(r));
    EXPECT_EQ(t.text("codigo"), codigo) << "row " << r;
  }
};

constexpr int kRows = 3000;  // about 3.5 blocks of rows

TEST_P(TableCacheTest, JumpsSeeReplaceAppendRemoveAndRecall) {
  auto t = filled(kRows);
  ASSERT_TRUE(t);
  for (int r : {1, kRows, 1500, 2, kRows - 1, 700}) expect_row(*t, r, "C" + std::to_string(r));
  // Rows read before are changed, then read again after other blocks went by.
  for (int r : {1, 1500, kRows}) {
    ASSERT_TRUE(t->go_to(uint32_t(r)).is_ok());
    ASSERT_TRUE(t->replace("codigo", Value::of_text("X" + std::to_string(r))).is_ok());
  }
  for (int r = 1; r <= kRows; r += 97) ASSERT_TRUE(t->go_to(uint32_t(r)).is_ok());
  for (int r : {kRows, 1, 1500}) expect_row(*t, r, "X" + std::to_string(r));

  ASSERT_TRUE(t->append({Value::of_text(numero(kRows + 1)), Value::of_text("NEW")}).is_ok());
  expect_row(*t, kRows + 1, "NEW");
  expect_row(*t, 3, "C3");

  ASSERT_TRUE(t->go_to(42).is_ok());
  ASSERT_TRUE(t->remove().is_ok());
  ASSERT_TRUE(t->go_to(kRows).is_ok());
  ASSERT_TRUE(t->go_to(42).is_ok());
  EXPECT_TRUE(t->deleted());
  EXPECT_FALSE(t->seek_tag("numero", numero(42)));
  ASSERT_TRUE(t->recall().is_ok());
  ASSERT_TRUE(t->go_to(1).is_ok());
  ASSERT_TRUE(t->go_to(42).is_ok());
  EXPECT_FALSE(t->deleted());
  expect_row(*t, 42, "C42");
  EXPECT_EQ(t->count(), uint32_t(kRows + 1));
}

TEST_P(TableCacheTest, PackZapAndReopenLeaveNoStaleRows) {
  auto t = filled(kRows);
  ASSERT_TRUE(t);
  for (int r = 1; r <= kRows; r += 50) ASSERT_TRUE(t->go_to(uint32_t(r)).is_ok());
  for (int r = 1; r <= 1000; ++r) {  // the first thousand rows go
    ASSERT_TRUE(t->go_to(uint32_t(r)).is_ok());
    ASSERT_TRUE(t->remove().is_ok());
  }
  ASSERT_TRUE(t->pack().is_ok());
  ASSERT_EQ(t->record_count(), uint32_t(kRows - 1000));
  ASSERT_TRUE(t->go_to(1).is_ok());
  EXPECT_EQ(t->text("codigo"), "C1001");
  ASSERT_TRUE(t->seek_tag("numero", numero(kRows)));
  EXPECT_EQ(t->recno(), uint32_t(kRows - 1000));
  EXPECT_EQ(t->text("codigo"), "C" + std::to_string(kRows));

  // Bytes changed while the table was closed are read at the next open.
  ASSERT_TRUE(t->close().is_ok());
  t = reopen("m.dbf", cached());
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->go_to(5).is_ok());
  const uint32_t code_at = 1 + 10;  // deletion byte, then numero C(10)
  ASSERT_TRUE(t->close().is_ok());
  auto& bytes = fs_.bytes("/t/m.dbf");
  const uint32_t header_len = bytes[8] | uint32_t(bytes[9]) << 8;
  const uint32_t rec_len = bytes[10] | uint32_t(bytes[11]) << 8;
  bytes[header_len + 4 * rec_len + code_at] = 'Z';
  t = reopen("m.dbf", cached());
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->go_to(5).is_ok());
  EXPECT_EQ(t->text("codigo"), "Z1005");

  ASSERT_TRUE(t->zap().is_ok());
  EXPECT_EQ(t->record_count(), 0u);
  EXPECT_FALSE(t->go_to(5).is_ok());
  ASSERT_TRUE(t->append({Value::of_text(numero(1)), Value::of_text("AFTER")}).is_ok());
  expect_row(*t, 1, "AFTER");
}

// A write that fails half way leaves the cache with nothing the file lacks.
TEST_P(TableCacheTest, FailedWriteReadsWhatTheFileHolds) {
  auto t = filled(kRows);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->go_to(10).is_ok());
  fs_.tear_failed_writes(true);
  fs_.fail_writes_after(1);
  EXPECT_FALSE(t->replace("codigo", Value::of_text("TORNTORNTORNTORN")).is_ok());
  fs_.fail_writes_after(0);
  ASSERT_TRUE(t->go_to(2000).is_ok());
  ASSERT_TRUE(t->go_to(10).is_ok());
  auto& bytes = fs_.bytes("/t/m.dbf");
  const uint32_t header_len = bytes[8] | uint32_t(bytes[9]) << 8;
  const uint32_t rec_len = bytes[10] | uint32_t(bytes[11]) << 8;
  std::string stored(reinterpret_cast<const char*>(&bytes[header_len + 9 * rec_len + 11]), 15);
  while (!stored.empty() && stored.back() == ' ') stored.pop_back();
  EXPECT_EQ(t->text("codigo"), stored);
}

// Shared opens may see another open change the file: they read it each time.
TEST_F(MemTableTest, SharedOpenSeesChangesMadeByAnotherOpen) {
  auto t = create("s.dbf", testing::sale_fields());
  ASSERT_TRUE(t);
  for (int i = 1; i <= 200; ++i) ASSERT_TRUE(t->append({Value::of_text(std::to_string(i)), Value::of_text("OLD")}).is_ok());
  ASSERT_TRUE(t->close().is_ok());
  OpenOptions shared = opts();
  shared.exclusive = false;
  auto a = reopen("s.dbf", shared), b = reopen("s.dbf", shared);
  ASSERT_TRUE(a && b);
  for (int round = 0; round < 2; ++round) {  // twice: a second read of a block too
    ASSERT_TRUE(a->go_to(150).is_ok());
    ASSERT_TRUE(a->go_to(7).is_ok());
  }
  EXPECT_EQ(a->text("codigo"), "OLD");
  ASSERT_TRUE(b->go_to(7).is_ok());
  ASSERT_TRUE(b->replace("codigo", Value::of_text("NEW")).is_ok());
  ASSERT_TRUE(a->go_to(150).is_ok());
  ASSERT_TRUE(a->go_to(7).is_ok());
  EXPECT_EQ(a->text("codigo"), "NEW");
}

INSTANTIATE_TEST_SUITE_P(Budgets, TableCacheTest,
                         ::testing::Values(Budget{"Off", 0}, Budget{"TooSmall", kBlock}, Budget{"JustFits", 256 * 1024},
                                           Budget{"Default", OpenOptions{}.cache_bytes}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::dbf
