// The generator alone against the reference figures of the workload: if these
// hold, a wrong checksum printed by dbfbench points at an engine, not at the rows.
#include <gtest/gtest.h>

#include <unordered_map>

#include "workload.h"

namespace qv::bench {
namespace {

// Covers one record of each tax letter, 'B', 'A' and blank, all from the first sale, so generator,
// texts and padding are checked together.
TEST(Workload, FirstRecordsAreByteIdenticalToTheReference) {
  const char* kExpected[] = {
      " 00000000017590000047180         2.851          172.20            0.00          159.44           12.76"
      "          490.94SARDINA NORTE 047180          20220101FSB",
      " 00000000017590000069640         4.000          343.60            0.00          296.21           47.39"
      "         1374.40JABON NORTE 069640            20220101FSA",
      " 00000000017590000022290         3.000          183.10          183.10            0.00            0.00"
      "          549.30ACEITE CASERA 022290          20220101FS "};
  // The row count affects only the day, and the first sale starts at row 0, which is day 0 for any
  // count.
  MoviGenerator gen(1000);
  for (const char* expected : kExpected) {
    const std::string rec = record_bytes(movi_layout(), movi_texts(gen.next()));
    EXPECT_EQ(rec.size(), 159u);
    EXPECT_EQ(rec, expected);
  }
}

TEST(Workload, LayoutsHaveTheStoredRecordLengths) {
  // Both sums start at 1 for the deletion flag that record_bytes() puts first.
  size_t movi = 1, almacen = 1;
  for (const auto& f : movi_layout()) movi += size_t(f.length);
  for (const auto& f : almacen_layout()) almacen += size_t(f.length);
  EXPECT_EQ(movi_layout().size(), 13u);
  EXPECT_EQ(movi, 159u);
  EXPECT_EQ(almacen_layout().size(), 62u);
  EXPECT_EQ(almacen, 756u);
  EXPECT_EQ(almacen_texts(0).size(), 62u);
}

// The checksums that need no engine, computed over the rows in memory.
TEST(Workload, SmallRunMatchesTheReferenceChecksums) {
  const uint64_t n = 10000;
  MoviGenerator gen(n);
  std::unordered_map<uint32_t, int64_t> first_qty;
  int64_t scan_venta = 0, after_pack = 0;
  uint64_t rows = 0, last_day = 0;
  while (!gen.done()) {
    const MoviRow r = gen.next();
    // emplace() leaves an existing key alone, so the map holds the quantity of each sale's first
    // line.
    first_qty.emplace(r.sale, r.cantidad);
    // Counts the rows left when one in ten is removed, those at positions 7, 17, 27 and so on.
    if (rows % 10 != 7) ++after_pack;
    scan_venta += r.venta;
    last_day = r.day;
    ++rows;
  }
  EXPECT_EQ(rows, 10000u);
  EXPECT_EQ(gen.sales(), 2024u);
  EXPECT_EQ(scan_venta, 575385104);
  EXPECT_EQ(after_pack, 9000);
  // The last sale falls on day 1095, the final day of the range, counted from 0.
  EXPECT_EQ(date_of(uint32_t(last_day)), "20241231");

  const uint32_t s = gen.sales();
  // A separate seed keeps the lookup keys independent of how many draws the rows used.
  Rng rng(kSeedLookups);
  int64_t hits = 0, qty = 0;
  for (int i = 0; i < 1000; ++i) {
    // Keys run from 1 to 2024 + 101 = 2125, so about one in twenty names no sale and exercises the
    // miss path.
    const uint32_t key = 1 + rng.next() % (s + s / 20);
    auto it = first_qty.find(key);
    if (it == first_qty.end()) continue;
    ++hits;
    // Quantities of returns are negative and lower this sum.
    qty += it->second;
  }
  EXPECT_EQ(hits, 947);
  EXPECT_EQ(qty, 2186898);
}

TEST(Workload, FixedTextIsMachineText) {
  // Needs both the sign and a zero before the point, which the digits of 50 alone do not supply.
  EXPECT_EQ(fixed_text(-50, 2), "-0.50");
  EXPECT_EQ(fixed_text(2851, 3), "2.851");
  EXPECT_EQ(fixed_text(0, 5), "0.00000");
  EXPECT_EQ(fixed_text(-7, 0), "-7");
  EXPECT_EQ(date_of(0), "20220101");
  // January and February 2022 have 31 + 28 = 59 days, so offset 59 is the first of March.
  EXPECT_EQ(date_of(59), "20220301");
  EXPECT_EQ(date_of(365 + 59), "20230301");
  EXPECT_EQ(date_of(730 + 59), "20240229");  // 2024 is a leap year
}

}  // namespace
}  // namespace qv::bench
