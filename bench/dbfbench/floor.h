// The floor: raw C++ doing the work of the benchmark's operations on a movi
// file of the same layout and rows, with no engine (no index, no checks, no
// locks, no recovery), so dbfbench can print how close the engine comes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::bench {

struct FloorRun {
  std::string dir;           // where floor_movi.dbf is made (and left, as the engine leaves movi.dbf)
  uint64_t n = 0, lookups = 0, sales = 0;
  uint32_t sales_in_movi = 0;  // S
  std::function<bool(const std::string&)> want;  // op key -> run it
};

struct FloorFigures {
  std::vector<std::pair<std::string, double>> seconds;  // op key -> seconds, in order
  double sale_sync_median_ms = 0;
  std::vector<std::pair<std::string, int64_t>> chk;
};

// The ops other than append work on the floor's file of an earlier append
// (of this run or one before), and are left out without it.
// append (written, not synced), lookup (binary search of the rows, which are
// in numero order), scan (sum of venta over live rows), mark (every 10th row
// from the 8th, stored into a shared writable mapping) and sale_sync (five
// rows and the count written, then fdatasync, per sale).
FloorFigures run_floor(const FloorRun& run);

}  // namespace qv::bench
