// The index file against a plain ordered model: random changes, duplicates,
// padding, bulk loads, persistence, the clean flag across a crash, failed
// writes and damaged bytes.
#include "index_file.h"

#include "index_format.h"
#include "table_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::dbf {
namespace {

using Entry = std::pair<std::string, uint32_t>;  // padded key, recno
using Model = std::set<Entry>;

std::string pad(std::string k, size_t len) {
  k.resize(std::max(k.size(), len), ' ');
  return k;
}

std::unique_ptr<IndexFile> create(MemoryFs& fs, const std::vector<IndexTagInfo>& tags,
                                  const std::string& path = "t.qvx") {
  auto f = fs.open(path, OpenFlags::CreateTruncate);
  EXPECT_TRUE(f.is_ok());
  auto ix = IndexFile::create(std::move(f).value(), tags);
  EXPECT_TRUE(ix.is_ok()) << ix.status().message();
  return std::move(ix).value();
}

Result<std::unique_ptr<IndexFile>> reopen(MemoryFs& fs, const std::string& path = "t.qvx") {
  auto f = fs.open(path, OpenFlags::ReadWrite);
  if (!f.is_ok()) return f.status();
  return IndexFile::open(std::move(f).value());
}

// Every entry walking forward, at most `bound` of them (a guard against loops).
std::vector<Entry> scan(const IndexFile& ix, int tag, size_t bound) {
  std::vector<Entry> out;
  for (auto c = ix.first(tag); c.valid() && out.size() <= bound; c.next())
    out.emplace_back(std::string(c.key()), c.recno());
  return out;
}

std::vector<Entry> scan_back(const IndexFile& ix, int tag, size_t bound) {
  std::vector<Entry> out;
  for (auto c = ix.last(tag); c.valid() && out.size() <= bound; c.prev())
    out.emplace_back(std::string(c.key()), c.recno());
  return {out.rbegin(), out.rend()};
}

// The whole tag equals the model both ways, and lower_bound agrees for keys.
void expect_matches(const IndexFile& ix, int tag, const Model& m, const std::vector<std::string>& probes) {
  std::vector<Entry> want(m.begin(), m.end());
  ASSERT_EQ(ix.entry_count(tag), m.size());
  ASSERT_EQ(scan(ix, tag, m.size() + 5), want);
  ASSERT_EQ(scan_back(ix, tag, m.size() + 5), want);
  size_t kl = ix.tags()[tag].key_length;
  for (const auto& k : probes) {
    auto it = m.lower_bound({pad(k, kl), 0});
    auto c = ix.lower_bound(tag, k);
    if (it == m.end()) {
      EXPECT_FALSE(c.valid()) << "key '" << k << "'";
    } else {
      ASSERT_TRUE(c.valid()) << "key '" << k << "'";
      EXPECT_EQ(std::string(c.key()), it->first);
      EXPECT_EQ(c.recno(), it->second);
    }
  }
  EXPECT_TRUE(ix.health().is_ok()) << ix.health().message();
  Status deep = ix.check();
  EXPECT_TRUE(deep.is_ok()) << deep.message();
}

struct RandomCase {
  const char* name;
  uint32_t seed;
  uint16_t key_length;
  int distinct_keys;  // few keys: long runs of duplicates
  int ops;
  size_t cache_pages = 0;  // 0: the default; a small cache evicts pages that changes still use
};

class IndexRandomTest : public ::testing::TestWithParam<RandomCase> {};

// Random inserts and erases against a std::set, checked now and then, then
// after closing and opening again, then emptied and refilled.
TEST_P(IndexRandomTest, MatchesModelAndPersists) {
  const RandomCase& rc = GetParam();
  MemoryFs fs;
  auto ix = create(fs, {{"otro", "x", 4}, {"t", "campo", rc.key_length}});
  if (rc.cache_pages) ix->set_cache_pages(rc.cache_pages);
  std::mt19937 rng(rc.seed);
  std::vector<std::string> keys;
  for (int i = 0; i < rc.distinct_keys; ++i) {
    std::string k = std::to_string(rng() % 1000000);
    k.resize(std::min<size_t>(k.size(), rc.key_length));
    keys.push_back(k);
  }
  auto probe_keys = [&] {
    std::vector<std::string> p = keys;
    p.push_back("");
    p.push_back(std::string(rc.key_length, '9'));
    p.push_back("5");
    return p;
  };
  Model m;
  for (int op = 0; op < rc.ops; ++op) {
    if (m.empty() || rng() % 100 < 65) {
      std::string k = keys[rng() % keys.size()];
      uint32_t r = rng() % 5000 + 1;
      bool fresh = m.insert({pad(k, rc.key_length), r}).second;
      Status s = ix->insert(1, k, r);
      ASSERT_EQ(s.is_ok(), fresh) << s.message();
      if (!fresh) {
        ASSERT_EQ(s.code(), StatusCode::Invalid);
      }
    } else if (rng() % 10 == 0) {
      Status s = ix->erase(1, keys[rng() % keys.size()], 6000 + rng() % 10);
      ASSERT_EQ(s.code(), StatusCode::NotFound);
    } else {
      auto it = m.begin();
      std::advance(it, rng() % m.size());
      ASSERT_TRUE(ix->erase(1, it->first, it->second).is_ok());
      m.erase(it);
    }
    if (op % (rc.ops / 4) == 0) {
      ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 1, m, probe_keys()));
    }
  }
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 1, m, probe_keys()));
  EXPECT_EQ(ix->entry_count(0), 0u);

  ASSERT_TRUE(ix->flush_clean({1, 2, 3}, true).is_ok());
  ix.reset();
  auto again = reopen(fs);
  ASSERT_TRUE(again.is_ok()) << again.status().message();
  ix = std::move(again).value();
  if (rc.cache_pages) ix->set_cache_pages(rc.cache_pages);
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 1, m, probe_keys()));

  // Emptying frees the pages, so refilling does not grow the file.
  size_t size_full = fs.bytes("t.qvx").size();
  for (const auto& [k, r] : m) ASSERT_TRUE(ix->erase(1, k, r).is_ok());
  EXPECT_FALSE(ix->first(1).valid());
  EXPECT_FALSE(ix->last(1).valid());
  for (const auto& [k, r] : m) ASSERT_TRUE(ix->insert(1, k, r).is_ok());
  EXPECT_LE(fs.bytes("t.qvx").size(), size_full + 4096 * 4);
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 1, m, probe_keys()));
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, IndexRandomTest,
    ::testing::Values(RandomCase{"short_keys_many_duplicates", 1, 3, 12, 20000},
                      RandomCase{"short_keys_spread", 2, 10, 3000, 20000},
                      RandomCase{"long_keys_deep_tree", 3, 240, 400, 12000},
                      RandomCase{"long_keys_deep_tree_small_cache", 6, 240, 400, 12000, 16},
                      RandomCase{"short_keys_small_cache", 7, 10, 3000, 20000, 16},
                      RandomCase{"long_keys_few_values", 4, 200, 5, 8000},
                      RandomCase{"one_byte_keys", 5, 1, 6, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
  const char* name;
  std::string probe;      // what lower_bound is given
  const char* want_key;   // trimmed key found, or nullptr for none
  uint32_t want_recno;
};

class IndexKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Stored keys: "AB" (recnos 1, 2), "ABC" (3), "B" (4); key length 4.
TEST_P(IndexKeyTest, LowerBoundPadsAndPlacesLongerKeys) {
  MemoryFs fs;
  auto ix = create(fs, {{"k", "k", 4}});
  ASSERT_TRUE(ix->insert(0, "AB", 2).is_ok());
  ASSERT_TRUE(ix->insert(0, "AB  ", 1).is_ok());  // trailing blanks: the same key
  ASSERT_TRUE(ix->insert(0, "ABC", 3).is_ok());
  ASSERT_TRUE(ix->insert(0, "B", 4).is_ok());
  auto c = ix->lower_bound(0, GetParam().probe);
  if (!GetParam().want_key) {
    EXPECT_FALSE(c.valid());
    return;
  }
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(std::string(c.key()), pad(GetParam().want_key, 4));
  EXPECT_EQ(c.recno(), GetParam().want_recno);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, IndexKeyTest,
    ::testing::Values(KeyCase{"exact_short", "AB", "AB", 1},
                      KeyCase{"exact_padded", "AB  ", "AB", 1},
                      KeyCase{"prefix_lands_on_first_greater", "A", "AB", 1},
                      KeyCase{"empty_is_first", "", "AB", 1},
                      KeyCase{"between", "ABB", "ABC", 3},
                      KeyCase{"longer_with_blank_tail", "ABC     ", "ABC", 3},
                      KeyCase{"longer_above_blank_skips_equal_keys", "ABC X", "B", 4},
                      KeyCase{"longer_below_blank_stays", std::string("ABC \x01", 5), "ABC", 3},
                      KeyCase{"past_the_end", "C", nullptr, 0},
                      KeyCase{"longer_past_the_end", "B   Z", nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IndexFileTest, KeyTooLongOrEntryTwiceIsInvalid) {
  MemoryFs fs;
  auto ix = create(fs, {{"k", "k", 4}});
  EXPECT_EQ(ix->insert(0, "ABCDE", 1).code(), StatusCode::Invalid);
  ASSERT_TRUE(ix->insert(0, "ABCD", 1).is_ok());
  EXPECT_EQ(ix->insert(0, "ABCD", 1).code(), StatusCode::Invalid);
  EXPECT_EQ(ix->insert(1, "A", 1).code(), StatusCode::Invalid);  // no such tag
  EXPECT_EQ(ix->erase(0, "ABCDE", 1).code(), StatusCode::NotFound);
  EXPECT_TRUE(ix->find(0, "ABCD    ", 1).valid());
  EXPECT_FALSE(ix->find(0, "ABCDE", 1).valid());
  EXPECT_FALSE(ix->find(0, "ABCD", 2).valid());
  EXPECT_EQ(ix->entry_count(0), 1u);
  EXPECT_FALSE(ix->first(7).valid());
}

TEST(IndexFileTest, CreateRefusesBadTags) {
  MemoryFs fs;
  for (const auto& tags : std::vector<std::vector<IndexTagInfo>>{
           {{"a", "a", 0}}, {{"a", "a", 241}}, {{"", "a", 4}}, {{"Nombre", "a", 4}, {"NOMBRE", "b", 4}}}) {
    auto f = fs.open("x", OpenFlags::CreateTruncate);
    auto ix = IndexFile::create(std::move(f).value(), tags);
    EXPECT_EQ(ix.status().code(), StatusCode::Invalid);
  }
}

// Many rows share a key: a look-up lands on the lowest record number, and a
// scan gives them in record order, also after erasing and re-adding some.
TEST(IndexFileTest, ManyDuplicatesStayInRecordOrder) {
  MemoryFs fs;
  auto ix = create(fs, {{"k", "k", 8}});
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (uint32_t r = 1; r <= 30000; ++r) entries.push_back({r % 3 ? "MISMO" : "OTRO", r});
  ASSERT_TRUE(ix->rebuild(0, entries).is_ok());
  for (uint32_t r = 3; r <= 30000; r += 300) ASSERT_TRUE(ix->erase(0, "MISMO", r - 1).is_ok());
  ASSERT_TRUE(ix->erase(0, "MISMO", 1).is_ok());
  ASSERT_TRUE(ix->insert(0, "MISMO", 40000).is_ok());

  auto c = ix->lower_bound(0, "MISMO");
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(c.recno(), 4u);
  uint32_t prev = 0;
  size_t n = 0;
  for (; c.valid() && std::string(c.key()) == "MISMO   "; c.next(), ++n) {
    EXPECT_GT(c.recno(), prev);
    prev = c.recno();
  }
  EXPECT_EQ(prev, 40000u);
  EXPECT_EQ(n, 20000u - 100 - 1 + 1);  // all, less the 100 erased and record 1, plus 40000
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(std::string(c.key()), "OTRO    ");
  EXPECT_EQ(c.recno(), 3u);
  auto at = ix->lower_bound(0, "MISMO", 20001);  // 20001 is OTRO: lands on the next MISMO
  ASSERT_TRUE(at.valid());
  EXPECT_EQ(at.recno(), 20002u);
  EXPECT_EQ(std::string(ix->lower_bound(0, "MISMO", 40001).key()), "OTRO    ");
  EXPECT_EQ(ix->lower_bound(0, "MISMO    X", 5).recno(), 3u);  // longer key: after every MISMO
  auto f = ix->find(0, "OTRO", 29997);
  ASSERT_TRUE(f.valid());
  f.next();
  ASSERT_TRUE(f.valid());
  EXPECT_EQ(f.recno(), 30000u);
  f.next();
  EXPECT_FALSE(f.valid());
}

// A bulk load equals inserting one by one, takes later changes, refuses bad
// input leaving the tag as it was, and reuses the old pages.
TEST(IndexFileTest, RebuildThenChange) {
  MemoryFs fs;
  auto ix = create(fs, {{"a", "a", 6}, {"b", "b", 12}});
  std::mt19937 rng(7);
  Model m;
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (uint32_t r = 1; r <= 50000; ++r) {
    std::string k = std::to_string(rng() % 20000);
    entries.push_back({k, r});
    m.insert({pad(k, 12), r});
  }
  ASSERT_TRUE(ix->insert(1, "VIEJO", 1).is_ok());  // replaced by the rebuild
  ASSERT_TRUE(ix->rebuild(1, entries).is_ok());
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 1, m, {"", "1", "19999", "5000", "99999"}));
  size_t size_once = fs.bytes("t.qvx").size();

  auto bad = entries;
  bad.push_back(bad[10]);
  EXPECT_EQ(ix->rebuild(1, bad).code(), StatusCode::Invalid);
  bad.pop_back();
  bad.push_back({"DEMASIADO LARGO", 1});
  EXPECT_EQ(ix->rebuild(1, bad).code(), StatusCode::Invalid);
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 1, m, {"", "1", "19999"}));  // left as it was
  ASSERT_TRUE(ix->rebuild(1, entries).is_ok());
  EXPECT_EQ(fs.bytes("t.qvx").size(), size_once);

  for (uint32_t r = 1; r <= 50000; r += 7) {
    ASSERT_TRUE(ix->erase(1, entries[r - 1].first, r).is_ok());
    m.erase({pad(entries[r - 1].first, 12), r});
  }
  for (uint32_t r = 50001; r <= 53000; ++r) {
    std::string k = std::to_string(rng() % 20000);
    ASSERT_TRUE(ix->insert(1, k, r).is_ok());
    m.insert({pad(k, 12), r});
  }
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 1, m, {"", "1", "19999", "5000", "12345"}));
  EXPECT_EQ(ix->entry_count(0), 0u);

  ASSERT_TRUE(ix->rebuild(1, {}).is_ok());
  EXPECT_EQ(ix->entry_count(1), 0u);
  EXPECT_FALSE(ix->first(1).valid());
}

// Changes wait in memory until a flush: a leaf changed by every one of a run
// of inserts is written once, and what the flush leaves on disk reopens clean
// with every entry. The flat form of rebuild and clear() give the same trees.
TEST(IndexFileTest, ChangedPagesAreWrittenOnceAtFlush) {
  MemoryFs fs;
  auto ix = create(fs, {{"a", "a", 6}, {"b", "b", 10}});
  ASSERT_TRUE(ix->flush_clean({0, 0, 1}, true).is_ok());
  const int before = fs.writes_done();
  Model m;
  for (uint32_t r = 1; r <= 200; ++r) {  // 200 entries of 14 bytes: one leaf
    ASSERT_TRUE(ix->insert(1, std::to_string(r % 37), r).is_ok());
    m.insert({pad(std::to_string(r % 37), 10), r});
  }
  EXPECT_EQ(fs.writes_done() - before, 1);  // the header's dirty mark, nothing else yet
  ASSERT_TRUE(ix->flush_clean({200, 1, 2}, false).is_ok());
  EXPECT_EQ(fs.writes_done() - before, 3);  // then the leaf and the clean header
  ix.reset();
  auto again = reopen(fs);
  ASSERT_TRUE(again.is_ok()) << again.status().message();
  EXPECT_TRUE(again.value()->clean());
  ASSERT_NO_FATAL_FAILURE(expect_matches(*again.value(), 1, m, {"", "1", "36", "9"}));

  // Flat keys and record numbers, after clear(): the same entries, pages
  // from the start of the file.
  std::string keys;
  std::vector<uint32_t> recnos;
  std::vector<std::pair<std::string, uint32_t>> pairs;
  Model flat;
  for (uint32_t r = 1; r <= 30000; ++r) {
    std::string k = pad(std::to_string((r * 7919) % 5000), 10);
    keys += k;
    recnos.push_back(r);
    flat.insert({k, r});
  }
  ASSERT_TRUE(again.value()->clear().is_ok());
  EXPECT_EQ(again.value()->entry_count(1), 0u);
  ASSERT_TRUE(again.value()->rebuild(1, keys, recnos).is_ok());
  ASSERT_NO_FATAL_FAILURE(expect_matches(*again.value(), 1, flat, {"", "1", "4999", "2500"}));
  EXPECT_EQ(again.value()->rebuild(1, keys.substr(1), recnos).code(), StatusCode::Invalid);
  ASSERT_TRUE(again.value()->flush_clean({30000, 2, 3}, true).is_ok());
  again.value().reset();
  auto third = reopen(fs);
  ASSERT_TRUE(third.is_ok()) << third.status().message();
  EXPECT_TRUE(third.value()->clean());
  ASSERT_NO_FATAL_FAILURE(expect_matches(*third.value(), 1, flat, {"", "1", "4999"}));
}

// Erases in key order, as when a table kept in key order loses every few
// rows: entries missing between present ones are NotFound, leaves that fall
// to a quarter merge, and the tag matches its model all along, also after a
// rebuild moved its pages.
TEST(IndexFileTest, ErasesInKeyOrderMatchTheModel) {
  MemoryFs fs;
  auto ix = create(fs, {{"n", "numero", 10}});
  std::vector<std::pair<std::string, uint32_t>> entries;
  Model m;
  for (uint32_t r = 1; r <= 20000; ++r) {
    char k[16];
    std::snprintf(k, sizeof k, "%010u", (r + 1) / 2);  // two rows a key
    entries.push_back({k, r});
    m.insert({k, r});
  }
  ASSERT_TRUE(ix->rebuild(0, entries).is_ok());
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 7 - size_t(round); i < entries.size(); i += 10) {
      const auto& [k, rec] = entries[i];
      ASSERT_TRUE(ix->erase(0, k, rec).is_ok()) << i;
      m.erase({k, rec});
      EXPECT_EQ(ix->erase(0, k, rec).code(), StatusCode::NotFound) << i;     // gone already
      EXPECT_EQ(ix->erase(0, k, rec + 20000).code(), StatusCode::NotFound);  // never there
    }
    ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {"", "0000000004", "0000005000", "9"}));
    entries.assign(m.begin(), m.end());
    for (auto& e : entries) e.first.resize(10);
    ASSERT_TRUE(ix->rebuild(0, entries).is_ok());
  }
  for (const auto& [k, rec] : std::vector<Entry>(m.begin(), m.end())) {  // every one, down to an empty tag
    ASSERT_TRUE(ix->erase(0, k, rec).is_ok());
    m.erase({k, rec});
    if (m.size() % 4000 == 0) { ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {"", "0000000100"})); }
  }
  EXPECT_FALSE(ix->first(0).valid());
}

// Erases in rising order wait in their leaf and leave it together: what
// comes between them (a look-up there, an erase behind them, an insert, a
// flush, the same erase again, a cursor standing on the leaf) meets the tag
// as if each had been done at once.
TEST(IndexFileTest, ErasesWaitingInALeafShowAtOnce) {
  MemoryFs fs;
  auto ix = create(fs, {{"n", "numero", 10}});
  auto key = [](uint32_t r) {
    char k[16];
    std::snprintf(k, sizeof k, "%010u", r);
    return std::string(k);
  };
  std::vector<std::pair<std::string, uint32_t>> entries;
  Model m;
  for (uint32_t r = 1; r <= 3000; ++r) {
    entries.push_back({key(r), r});
    m.insert({key(r), r});
  }
  ASSERT_TRUE(ix->rebuild(0, entries).is_ok());
  auto held = ix->find(0, key(100), 100);
  ASSERT_TRUE(held.valid());
  std::mt19937 rng(3);
  int step = 0;
  for (uint32_t r = 1; r < 3000; r += 1 + rng() % 3, ++step) {
    ASSERT_TRUE(ix->erase(0, key(r), r).is_ok()) << r;
    m.erase({key(r), r});
    switch (step % 5) {
      case 0: {  // a look-up in the leaf the erases wait in
        auto c = ix->lower_bound(0, key(r));
        auto it = m.lower_bound({key(r), 0});
        ASSERT_EQ(c.valid(), it != m.end());
        if (c.valid()) {
          EXPECT_EQ(c.recno(), it->second) << r;
        }
        break;
      }
      case 1: {  // an erase behind the last one
        auto it = m.lower_bound({key(r > 40 ? r - 40 : 1), 0});
        if (it != m.end() && it->second < r) {
          ASSERT_TRUE(ix->erase(0, it->first, it->second).is_ok());
          m.erase(it);
        }
        break;
      }
      case 2:
        ASSERT_TRUE(ix->insert(0, key(r), r + 100000).is_ok());
        m.insert({key(r), r + 100000});
        break;
      case 3:
        ASSERT_TRUE(ix->flush(false).is_ok());
        break;
      case 4:
        EXPECT_EQ(ix->erase(0, key(r), r).code(), StatusCode::NotFound) << r;
        break;
    }
    if (step % 97 == 0) {
      ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {"", key(r), key(r + 1)}));
    }
  }
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {"", key(1500)}));
  held.next();
  auto after = m.upper_bound({key(100), 100});
  ASSERT_TRUE(held.valid());
  EXPECT_EQ(held.recno(), after->second);
  ASSERT_TRUE(ix->flush_clean({1, 1, 1}, false).is_ok());
  ix.reset();
  auto again = reopen(fs);
  ASSERT_TRUE(again.is_ok()) << again.status().message();
  ASSERT_NO_FATAL_FAILURE(expect_matches(*again.value(), 0, m, {key(2999)}));
}

// Stored files carry this checksum, so however it is computed it must stay
// this function: eight lanes of rotate-multiply over little-endian words,
// seeded by the page number, the checksum's own 8 bytes read as zero.
uint64_t reference_checksum(const uint8_t* p, size_t sum_off, uint32_t pageno) {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  auto rotl = [](uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
  uint64_t h[8];
  for (size_t l = 0; l < 8; ++l) h[l] = (pageno + l + 1) * k2;
  for (size_t w = 0; w < kIndexPageSize / 8; ++w) {
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = v << 8 | p[8 * w + b];
    if (8 * w == sum_off) v = 0;
    h[w % 8] = rotl((h[w % 8] ^ v) * k1, 29);
  }
  uint64_t r = 0;
  for (size_t l = 0; l < 8; ++l) r = (r ^ h[l]) * k2 + l;
  r ^= r >> 33;
  r *= k1;
  r ^= r >> 29;
  return r;
}

TEST(IndexFormatTest, PageChecksumIsTheStoredOne) {
  std::mt19937_64 rng(5);
  std::vector<uint8_t> page(kIndexPageSize);
  for (int round = 0; round < 20; ++round) {
    for (auto& b : page) b = uint8_t(rng());
    for (size_t off : {kIndexNodeSumOffset, kIndexHeaderSumOffset, size_t(0), size_t(64), size_t(4032)}) {
      const uint32_t pageno = round == 0 ? 0 : uint32_t(rng());
      uint64_t want = reference_checksum(page.data(), off, pageno);
      EXPECT_EQ(index_page_checksum(page.data(), off, pageno), want) << "offset " << off;
      page[off] ^= 0xFF;  // the checksum's own bytes do not count
      EXPECT_EQ(index_page_checksum(page.data(), off, pageno), want) << "offset " << off;
      page[off + 8 < kIndexPageSize ? off + 8 : off - 8] ^= 1;  // any other byte does
      EXPECT_NE(index_page_checksum(page.data(), off, pageno), want) << "offset " << off;
    }
  }
}

struct RebuildCase {
  const char* name;
  uint16_t key_length;
  enum Order { Sorted, Reversed, Shuffled } order;
};

class IndexRebuildTest : public ::testing::TestWithParam<RebuildCase> {};

// A bulk load gives the same tag whatever order the entries come in, with
// keys that differ only in their last bytes (past the first 16 for long keys)
// or only in the record number; an entry given twice is refused whether or
// not the rest came sorted, leaving the tag as it was.
TEST_P(IndexRebuildTest, AnyInputOrderGivesTheSameTag) {
  const RebuildCase& rc = GetParam();
  MemoryFs fs;
  auto ix = create(fs, {{"k", "k", rc.key_length}});
  Model m;
  for (uint32_t r = 1; r <= 3000; ++r) {
    std::string tail = std::to_string(r % 37 + 10);
    std::string k = std::string(rc.key_length > 2 ? rc.key_length - 2 : 0, 'P') + tail;
    k.resize(rc.key_length);
    m.insert({k, r});
  }
  std::vector<std::pair<std::string, uint32_t>> entries(m.begin(), m.end());
  if (rc.order == RebuildCase::Reversed) std::reverse(entries.begin(), entries.end());
  if (rc.order == RebuildCase::Shuffled) std::shuffle(entries.begin(), entries.end(), std::mt19937(3));
  ASSERT_TRUE(ix->rebuild(0, entries).is_ok());
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {"", "P", std::string(rc.key_length, 'P') + "9"}));

  auto twice = entries;
  twice.push_back(entries[entries.size() / 2]);
  Status s = ix->rebuild(0, twice);
  EXPECT_EQ(s.code(), StatusCode::Invalid);
  EXPECT_NE(s.message().find("given twice"), std::string::npos) << s.message();
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {""}));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, IndexRebuildTest,
    ::testing::Values(RebuildCase{"one_byte_sorted", 1, RebuildCase::Sorted},
                      RebuildCase{"one_byte_shuffled", 1, RebuildCase::Shuffled},
                      RebuildCase{"entry_of_16_bytes_reversed", 12, RebuildCase::Reversed},
                      RebuildCase{"entry_of_17_bytes_shuffled", 13, RebuildCase::Shuffled},
                      RebuildCase{"long_keys_sorted", 60, RebuildCase::Sorted},
                      RebuildCase{"long_keys_reversed", 60, RebuildCase::Reversed}),
    [](const auto& info) { return std::string(info.param.name); });

// Erasing most entries at random leaves no leaf empty, yet nearly empty
// leaves join their neighbours and hand their pages back.
TEST(IndexFileTest, SparseLeavesMergeAndFreeTheirPages) {
  MemoryFs fs;
  auto ix = create(fs, {{"k", "k", 20}});
  Model m;
  for (uint32_t r = 1; r <= 20000; ++r) {
    std::string k = "K" + std::to_string(r * 7919 % 20011);
    ASSERT_TRUE(ix->insert(0, k, r).is_ok());
    m.insert({pad(k, 20), r});
  }
  uint64_t pages = ix->page_count();
  std::mt19937 rng(9);
  for (auto it = m.begin(); it != m.end();) {
    if (rng() % 10) {
      ASSERT_TRUE(ix->erase(0, it->first, it->second).is_ok());
      it = m.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_GT(ix->free_pages(), (pages - 1) / 2);
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {"", "K1", "K5000", "K9", "L"}));
  for (uint32_t r = 30001; r <= 40000; ++r) {
    std::string k = "K" + std::to_string(r % 5000);
    ASSERT_TRUE(ix->insert(0, k, r).is_ok());
    m.insert({pad(k, 20), r});
  }
  EXPECT_EQ(ix->page_count(), pages);  // the freed pages were used again
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {"", "K1", "K4999", "K9", "L"}));
}

// A cursor goes on from its entry in the tag as it is after a change, and a
// step after its IndexFile is gone just ends it.
TEST(IndexFileTest, CursorSurvivesChangesAndItsFile) {
  MemoryFs fs;
  auto ix = create(fs, {{"k", "k", 200}});  // 16 entries a leaf: steps cross pages
  for (uint32_t r = 1; r <= 100; ++r) ASSERT_TRUE(ix->insert(0, std::to_string(1000 + r), r).is_ok());
  auto c = ix->find(0, "1050", 50);
  ASSERT_TRUE(c.valid());
  ASSERT_TRUE(ix->erase(0, "1051", 51).is_ok());
  ASSERT_TRUE(ix->insert(0, "1050A", 200).is_ok());
  c.next();
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(c.recno(), 200u);
  c.next();
  EXPECT_EQ(c.recno(), 52u);
  ASSERT_TRUE(ix->erase(0, "1052", 52).is_ok());  // the entry it is on
  c.prev();
  EXPECT_EQ(c.recno(), 200u);
  IndexFile::Cursor copy = c;
  copy.next();
  EXPECT_EQ(copy.recno(), 53u);
  EXPECT_EQ(c.recno(), 200u);

  // Changes in the cursor's own page, before its entry, leave what it shows
  // and where it steps from alone.
  auto on = ix->find(0, "1060", 60);
  ASSERT_TRUE(on.valid());
  ASSERT_TRUE(ix->erase(0, "1059", 59).is_ok());
  EXPECT_EQ(on.recno(), 60u);
  EXPECT_EQ(on.key().substr(0, 4), "1060");
  ASSERT_TRUE(ix->insert(0, "1058A", 300).is_ok());
  EXPECT_EQ(on.recno(), 60u);
  on.next();
  EXPECT_EQ(on.recno(), 61u);
  on.prev();
  on.prev();
  EXPECT_EQ(on.recno(), 300u);

  auto far = ix->first(0);
  ix.reset();
  for (int i = 0; i < 40 && far.valid(); ++i) far.next();
  EXPECT_FALSE(far.valid());
}

TEST(IndexFileTest, CleanFlagAndStampSurviveReopenAndCrash) {
  MemoryFs fs;
  auto ix = create(fs, {{"k", "k", 4}});
  EXPECT_TRUE(ix->clean());
  ASSERT_TRUE(ix->flush_clean({10, 2000, 7}, true).is_ok());
  ASSERT_TRUE(ix->insert(0, "A", 1).is_ok());  // marks the file dirty first
  EXPECT_FALSE(ix->clean());
  ix.reset();  // crash: no flush_clean

  auto r = reopen(fs);
  ASSERT_TRUE(r.is_ok());
  ix = std::move(r).value();
  EXPECT_FALSE(ix->clean());
  EXPECT_EQ(ix->stamp().record_count, 10u);
  // The header was last written by the mark, before the insert: a file that
  // is not clean is rebuilt, so its counts are never relied on.
  EXPECT_EQ(ix->entry_count(0), 0u);
  ASSERT_TRUE(ix->flush_clean({11, 2100, 8}, false).is_ok());
  ix.reset();

  r = reopen(fs);
  ASSERT_TRUE(r.is_ok());
  ix = std::move(r).value();
  EXPECT_TRUE(ix->clean());
  EXPECT_EQ(ix->stamp().record_count, 11u);
  EXPECT_EQ(ix->stamp().table_size, 2100u);
  EXPECT_EQ(ix->stamp().generation, 8u);
  ASSERT_TRUE(ix->mark_dirty(true).is_ok());
  ASSERT_TRUE(ix->mark_dirty().is_ok());  // already dirty: nothing to do
  ix.reset();
  r = reopen(fs);
  ASSERT_TRUE(r.is_ok());
  EXPECT_FALSE(r.value()->clean());
}

// 2000 entries over 700 keys, built and synced clean.
std::unique_ptr<IndexFile> synced_sample(MemoryFs& fs) {
  auto ix = create(fs, {{"k", "k", 40}});
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (uint32_t r = 1; r <= 2000; ++r) entries.push_back({std::to_string(r % 700), r});
  EXPECT_TRUE(ix->rebuild(0, entries).is_ok());
  EXPECT_TRUE(ix->flush_clean({2000, 1, 1}, true).is_ok());
  return ix;
}

// A clean header lists the pages changed since the last clean one, so a power
// cut that kept the header but lost any of those pages opens as not clean.
TEST(IndexFileTest, CleanHeaderWithALostPageOpensDirty) {
  MemoryFs fs;
  auto ix = synced_sample(fs);
  const std::vector<uint8_t> old_bytes = fs.bytes("t.qvx");
  for (uint32_t r = 2001; r <= 2150; ++r) ASSERT_TRUE(ix->insert(0, std::to_string(r % 3), r).is_ok());
  for (uint32_t r = 1; r <= 300; ++r) ASSERT_TRUE(ix->erase(0, std::to_string(r % 700), r).is_ok());
  ASSERT_TRUE(ix->flush_clean({2150, 2, 2}, true).is_ok());
  ix.reset();
  const std::vector<uint8_t> new_bytes = fs.bytes("t.qvx");
  {
    auto r = reopen(fs);
    ASSERT_TRUE(r.is_ok());
    EXPECT_TRUE(r.value()->clean());
  }
  int changed = 0;
  for (size_t off = 4096; off < new_bytes.size(); off += 4096) {
    std::vector<uint8_t> cut = new_bytes;
    bool appended = off >= old_bytes.size();
    if (appended) std::fill(cut.begin() + off, cut.begin() + off + 4096, 0);
    else if (std::equal(cut.begin() + off, cut.begin() + off + 4096, old_bytes.begin() + off)) continue;
    else std::copy(old_bytes.begin() + off, old_bytes.begin() + off + 4096, cut.begin() + off);
    ++changed;
    fs.bytes("t.qvx") = cut;
    auto r = reopen(fs);
    ASSERT_TRUE(r.is_ok()) << r.status().message();
    EXPECT_FALSE(r.value()->clean()) << "page " << off / 4096;
    EXPECT_EQ(fs.bytes("t.qvx"), cut);  // open never writes
  }
  EXPECT_GT(changed, 5);
}

// Clean headers written without a sync (a durable table flush syncs only the
// table) keep listing every page changed since the index was last synced: a
// power cut that lost a page of an earlier unsynced round opens as not clean,
// however many clean headers came after it.
TEST(IndexFileTest, UnsyncedCleanHeadersListEveryPageSinceTheLastSync) {
  MemoryFs fs;
  auto ix = synced_sample(fs);
  const std::vector<uint8_t> synced = fs.bytes("t.qvx");
  for (uint32_t r = 2001; r <= 2100; ++r) ASSERT_TRUE(ix->insert(0, std::to_string(r % 3), r).is_ok());
  ASSERT_TRUE(ix->flush_clean({2100, 2, 2}, false).is_ok());
  const std::vector<uint8_t> first_round = fs.bytes("t.qvx");
  for (uint32_t r = 1; r <= 200; ++r) ASSERT_TRUE(ix->erase(0, std::to_string(r % 700), r).is_ok());
  ASSERT_TRUE(ix->flush_clean({2100, 3, 3}, false).is_ok());
  ix.reset();
  const std::vector<uint8_t> now = fs.bytes("t.qvx");
  int lost_from_first_round = 0;
  for (size_t off = 4096; off < now.size(); off += 4096) {
    const bool appended = off >= synced.size();
    if (!appended && std::equal(now.begin() + off, now.begin() + off + 4096, synced.begin() + off)) continue;
    std::vector<uint8_t> cut = now;
    if (appended) std::fill(cut.begin() + off, cut.begin() + off + 4096, 0);
    else std::copy(synced.begin() + off, synced.begin() + off + 4096, cut.begin() + off);
    if (off < first_round.size() &&
        !std::equal(first_round.begin() + off, first_round.begin() + off + 4096, synced.begin() + off))
      ++lost_from_first_round;
    fs.bytes("t.qvx") = cut;
    auto r = reopen(fs);
    ASSERT_TRUE(r.is_ok()) << r.status().message();
    EXPECT_FALSE(r.value()->clean()) << "page " << off / 4096;
  }
  EXPECT_GT(lost_from_first_round, 0);
  fs.bytes("t.qvx") = now;
  auto r = reopen(fs);
  ASSERT_TRUE(r.is_ok());
  EXPECT_TRUE(r.value()->clean());
}

// Builds a file with two tags and enough entries for inner pages; returns the
// models of both tags.
std::pair<Model, Model> build_sample(MemoryFs& fs) {
  auto ix = create(fs, {{"codigo", "codigo", 30}, {"fecha", "dtos(fecha)", 8}});
  Model a, b;
  std::mt19937 rng(11);
  for (uint32_t r = 1; r <= 3000; ++r) {
    std::string ka = "P" + std::to_string(rng() % 5000), kb = std::to_string(20240000 + rng() % 400);
    EXPECT_TRUE(ix->insert(0, ka, r).is_ok());
    EXPECT_TRUE(ix->insert(1, kb, r).is_ok());
    a.insert({pad(ka, 30), r});
    b.insert({pad(kb, 8), r});
  }
  // Keys "P1..." sort together: erasing them empties whole leaves, so the
  // file also holds free pages.
  for (auto it = a.lower_bound({"P1", 0}); it != a.end() && it->first.rfind("P1", 0) == 0;) {
    EXPECT_TRUE(ix->erase(0, it->first, it->second).is_ok());
    it = a.erase(it);
  }
  EXPECT_TRUE(ix->flush_clean({3000, 1, 1}, true).is_ok());
  return {a, b};
}

// Either open refuses the file, or a walk meets the damage and says so, or
// every tag reads back exactly as stored: never a crash, a hang or wrong rows.
void expect_refused_or_intact(Result<std::unique_ptr<IndexFile>> r, const Model& a, const Model& b,
                              const std::string& what) {
  if (!r.is_ok()) {
    EXPECT_EQ(r.status().code(), StatusCode::Corrupt) << what << ": " << r.status().message();
    EXPECT_NE(r.status().message().find("t.qvx"), std::string::npos);
    return;
  }
  auto& ix = *r.value();
  Status deep = ix.check();  // the full check must cope with damage too
  if (!deep.is_ok()) {
    EXPECT_EQ(deep.code(), StatusCode::Corrupt) << what;
  }
  auto fa = scan(ix, 0, a.size() + 5), fb = scan(ix, 1, b.size() + 5);
  auto ba = scan_back(ix, 0, a.size() + 5), bb = scan_back(ix, 1, b.size() + 5);
  auto c = ix.lower_bound(0, "P25");
  if (!ix.health().is_ok()) {
    EXPECT_EQ(ix.health().code(), StatusCode::Corrupt) << what;
    return;
  }
  EXPECT_EQ(fa, std::vector<Entry>(a.begin(), a.end())) << what;
  EXPECT_EQ(fb, std::vector<Entry>(b.begin(), b.end())) << what;
  EXPECT_EQ(ba, fa) << what;
  EXPECT_EQ(bb, fb) << what;
}

void expect_refused_or_intact(MemoryFs& fs, const Model& a, const Model& b, const std::string& what) {
  expect_refused_or_intact(reopen(fs), a, b, what);
}

TEST(IndexDamageTest, FlippedBytesAnywhereAreRefusedOrHarmless) {
  MemoryFs fs;
  auto [a, b] = build_sample(fs);
  const std::vector<uint8_t> good = fs.bytes("t.qvx");
  ASSERT_GT(good.size(), 4096u * 20);
  for (size_t pos = 0; pos < good.size(); pos += 53) {
    for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80)}) {
      fs.bytes("t.qvx") = good;
      fs.bytes("t.qvx")[pos] ^= mask;
      ASSERT_NO_FATAL_FAILURE(expect_refused_or_intact(fs, a, b, "byte " + std::to_string(pos)));
    }
  }
}

// Damage that keeps every checksum right (a bug, or bytes made on purpose):
// links, counts, levels, tags and keys changed, then the page sealed again.
// Whatever is read must still come out in strictly rising order, every walk
// must end, the full check must not pass a file whose two directions disagree,
// and changes to such a file must fail cleanly or work, never crash.
TEST(IndexDamageTest, SealedStructuralDamageNeverCrashesOrLoops) {
  MemoryFs fs;
  auto [a, b] = build_sample(fs);
  const std::vector<uint8_t> good = fs.bytes("t.qvx");
  const size_t pages = good.size() / kIndexPageSize;
  std::mt19937 rng(5);
  auto strictly_rising = [](const std::vector<Entry>& v) {
    for (size_t i = 1; i < v.size(); ++i)
      if (!(v[i - 1] < v[i])) return false;
    return true;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = good;
    uint32_t p = rng() % pages;
    uint8_t* page = &bytes[size_t(p) * kIndexPageSize];
    // Mostly the node header and the tag directory, sometimes anywhere.
    size_t off = rng() % 4 ? rng() % 96 : rng() % (kIndexPageSize - 8);
    if (p != 0 && off >= kIndexNodeSumOffset && off < kIndexNodeSumOffset + 8) off = rng() % 16;
    page[off] = rng() % 3 ? uint8_t(rng()) : uint8_t(page[off] + 1);
    size_t sum_at = p == 0 ? kIndexHeaderSumOffset : kIndexNodeSumOffset;
    uint64_t sum = index_page_checksum(page, sum_at, p);
    for (int i = 0; i < 8; ++i) page[sum_at + i] = uint8_t(sum >> (8 * i));
    fs.bytes("t.qvx") = bytes;
    std::string what = "page " + std::to_string(p) + " byte " + std::to_string(off);

    auto r = reopen(fs);
    if (!r.is_ok()) {
      EXPECT_EQ(r.status().code(), StatusCode::Corrupt) << what;
      continue;
    }
    auto& ix = *r.value();
    for (int tag = 0; tag < 2; ++tag) {
      size_t bound = a.size() + b.size() + 10;
      auto fwd = scan(ix, tag, bound), back = scan_back(ix, tag, bound);
      ASSERT_LE(fwd.size(), bound) << what;
      ASSERT_LE(back.size(), bound) << what;
      EXPECT_TRUE(strictly_rising(fwd)) << what;
      EXPECT_TRUE(strictly_rising(back)) << what;
      if (ix.check().is_ok()) {
        EXPECT_EQ(fwd, back) << what;
      }
      (void)ix.lower_bound(tag, "P3");
      Status s1 = ix.insert(tag, "P3", 9999);
      Status s2 = ix.erase(tag, "P3", 9999);
      if (s1.is_ok() && ix.health().is_ok()) {
        EXPECT_TRUE(s2.is_ok()) << what << ": " << s2.message();
      }
      ASSERT_LE(scan(ix, tag, bound).size(), bound) << what;
    }
  }
}

TEST(IndexDamageTest, CutFilesAreRefused) {
  MemoryFs fs;
  auto [a, b] = build_sample(fs);
  const std::vector<uint8_t> good = fs.bytes("t.qvx");
  for (size_t len = 0; len < good.size(); len += 509) {
    fs.bytes("t.qvx").assign(good.begin(), good.begin() + len);
    auto r = reopen(fs);
    ASSERT_FALSE(r.is_ok()) << "length " << len;
    EXPECT_EQ(r.status().code(), StatusCode::Corrupt);
  }
  fs.bytes("t.qvx") = good;
  ASSERT_NO_FATAL_FAILURE(expect_refused_or_intact(fs, a, b, "whole file"));
}

TEST(IndexDamageTest, ForeignFilesAreRefusedUnchanged) {
  MemoryFs fs;
  std::vector<std::vector<uint8_t>> foreign = {
      {}, std::vector<uint8_t>(100, 0), std::vector<uint8_t>(8192, 0xFF),
      {0x30, 0x7D, 0x0C, 0x16, 0x03, 0, 0, 0, 0x28, 0x01}};  // a table header
  std::mt19937 rng(3);
  std::vector<uint8_t> noise(4096 * 3);
  for (auto& x : noise) x = uint8_t(rng());
  foreign.push_back(noise);
  for (const auto& bytes : foreign) {
    fs.bytes("t.qvx") = bytes;
    auto r = reopen(fs);
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(r.status().code(), StatusCode::Corrupt);
    EXPECT_EQ(fs.bytes("t.qvx"), bytes);
  }
}

// Fail the Nth write of three rounds of changes, each ended by a clean flush,
// for every N: the file left behind opens as damaged or dirty (the table layer
// then rebuilds it), or clean with exactly the entries of one round's flush.
// Changes after the failure are refused.
class IndexFaultTest : public ::testing::TestWithParam<bool> {};

TEST_P(IndexFaultTest, FailedWriteLeavesDirtyOrConsistentFile) {
  for (int n = 1;; ++n) {
    MemoryFs fs;
    fs.tear_failed_writes(GetParam());
    std::vector<Model> flushed;  // the entries as of generation 1, 2, ...
    {
      auto ix = create(fs, {{"k", "k", 100}});
      Model m;
      std::vector<std::pair<std::string, uint32_t>> entries;
      for (uint32_t r = 1; r <= 300; ++r) {
        entries.push_back({std::to_string(r * 7 % 101), r});
        m.insert({pad(entries.back().first, 100), r});
      }
      ASSERT_TRUE(ix->rebuild(0, entries).is_ok());
      ASSERT_TRUE(ix->flush_clean({300, 0, 1}, true).is_ok());
      flushed.push_back(m);

      int start = fs.writes_done();
      fs.fail_writes_after(n);
      bool failed = false;
      auto step = [&](Status s) {
        if (failed) {
          EXPECT_FALSE(s.is_ok()) << "a change after a failed write went through";
        } else if (!s.is_ok()) {
          EXPECT_EQ(s.code(), StatusCode::Io) << s.message();
          failed = true;
        }
      };
      auto insert = [&](const std::string& k, uint32_t r) {
        step(ix->insert(0, k, r));
        m.insert({pad(k, 100), r});
      };
      auto erase = [&](const std::string& k, uint32_t r) {
        step(ix->erase(0, k, r));
        m.erase({pad(k, 100), r});
      };
      for (uint32_t r = 301; r <= 360; ++r) insert("50", r);  // splits leaves and inner pages
      for (uint32_t r = 1; r <= 300; r += 2) erase(std::to_string(r * 7 % 101), r);  // empties and frees pages
      step(ix->flush_clean({330, 0, 2}, false));
      flushed.push_back(m);
      for (uint32_t r = 361; r <= 364; ++r) insert("0", r);  // a round of few pages
      step(ix->flush_clean({304, 0, 3}, false));
      flushed.push_back(m);
      // From the far end of the tag, away from the pages of the round before:
      // merges leaves.
      for (uint32_t r = 300; r >= 2; r -= 2) erase(std::to_string(r * 7 % 101), r);
      for (uint32_t r = 365; r <= 400; ++r) insert(std::to_string(r % 5), r);  // reuses the freed pages
      for (uint32_t r = 301; r <= 360; r += 3) erase("50", r);
      step(ix->flush_clean({210, 0, 4}, true));
      flushed.push_back(m);
      if (!failed) {
        EXPECT_GT(n, fs.writes_done() - start);
        return;  // every write went through: all cases seen
      }
      EXPECT_FALSE(ix->health().is_ok());
      fs.fail_writes_after(0);
    }
    const Model& after = flushed.back();
    auto r = reopen(fs);
    if (!r.is_ok()) {
      EXPECT_EQ(r.status().code(), StatusCode::Corrupt) << "write " << n;
      continue;
    }
    auto& ix = *r.value();
    auto got = scan(ix, 0, 1000);
    if (!ix.clean()) {
      fprintf(stderr, "n=%d dirty\n", n);
      // What the table layer does: rebuild in place, then go on changing it.
      Model m;
      std::vector<std::pair<std::string, uint32_t>> entries;
      for (const auto& [k, rec] : after) entries.push_back({k, rec});
      ASSERT_TRUE(ix.rebuild(0, entries).is_ok()) << "write " << n;
      m = after;
      for (uint32_t rec = 1000; rec < 1200; ++rec) {
        ASSERT_TRUE(ix.insert(0, std::to_string(rec % 13), rec).is_ok()) << "write " << n;
        m.insert({pad(std::to_string(rec % 13), 100), rec});
      }
      for (auto it = m.begin(); it != m.end();) {
        ASSERT_TRUE(ix.erase(0, it->first, it->second).is_ok()) << "write " << n;
        it = m.erase(it);
        if (it != m.end()) ++it;
      }
      std::vector<Entry> want(m.begin(), m.end());
      EXPECT_EQ(scan(ix, 0, 2000), want) << "write " << n;
      Status deep = ix.check();
      EXPECT_TRUE(deep.is_ok()) << "write " << n << ": " << deep.message();
      EXPECT_TRUE(ix.flush_clean({1, 1, 1}, true).is_ok());
      continue;
    }
    ASSERT_TRUE(ix.health().is_ok()) << "write " << n << ": " << ix.health().message();
    Status deep = ix.check();
    EXPECT_TRUE(deep.is_ok()) << "write " << n << ": " << deep.message();
    const uint64_t gen = ix.stamp().generation;
    fprintf(stderr, "n=%d clean gen %d\n", n, int(gen));
    ASSERT_TRUE(gen >= 1 && gen <= flushed.size()) << "write " << n;
    EXPECT_EQ(got, std::vector<Entry>(flushed[gen - 1].begin(), flushed[gen - 1].end())) << "write " << n;
    EXPECT_EQ(ix.entry_count(0), flushed[gen - 1].size()) << "write " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, IndexFaultTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "torn" : "refused"); });

// ---------------------------------------------------------------------------
// Real files, their pages read in place from a view of the file.

Result<std::unique_ptr<IndexFile>> open_mapped(const std::string& path) {
  auto f = posix_fs().open(path, OpenFlags::ReadWrite);
  if (!f.is_ok()) return f.status();
  return IndexFile::open(std::move(f).value(), true);
}

std::string numbered(uint32_t r) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07u", r);
  return b;
}

// Pages written show in the view and a file grown past it is mapped again;
// a cursor holding a page of an older view steps on through it, and one
// whose page was written since (the view then shows the new bytes) goes on
// from the entry it is on.
TEST(IndexViewTest, CursorsKeepTheirPlaceAsTheFileGrowsPastItsView) {
  const auto dir = testing::make_temp_dir("qvixview");
  const std::string path = (dir / "t.qvx").string();
  auto f = posix_fs().open(path, OpenFlags::CreateTruncate);
  ASSERT_TRUE(f.is_ok());
  auto made = IndexFile::create(std::move(f).value(), {{"k", "k", 200}}, true);  // 19 entries a leaf
  ASSERT_TRUE(made.is_ok()) << made.status().message();
  auto ix = std::move(made).value();
  Model m;
  auto add = [&](uint32_t from, uint32_t to) {
    for (uint32_t r = from; r <= to; ++r) {
      ASSERT_TRUE(ix->insert(0, numbered(r), r).is_ok());
      m.insert({pad(numbered(r), 200), r});
    }
  };
  ASSERT_NO_FATAL_FAILURE(add(1, 1000));
  ASSERT_TRUE(ix->flush(false).is_ok());
  auto held = ix->find(0, numbered(500), 500);  // a page of the first view, before any growth
  ASSERT_TRUE(held.valid());
  const uint64_t first_view = ix->mapped_bytes();
  EXPECT_GT(first_view, 0u);

  ASSERT_NO_FATAL_FAILURE(add(1001, 12000));  // about 2 MB of new pages, still waiting
  auto early = ix->find(0, numbered(20), 20);
  ASSERT_TRUE(early.valid());
  ASSERT_TRUE(ix->flush(false).is_ok());
  EXPECT_GT(ix->mapped_bytes(), first_view);  // the pages written lie past the first view
  for (uint32_t r = 20; r <= 120; ++r, early.next()) {  // no change since: across leaves of the old view
    ASSERT_TRUE(early.valid());
    ASSERT_EQ(early.recno(), r);
    ASSERT_EQ(early.key().substr(0, 8), numbered(r));
  }
  held.next();
  ASSERT_TRUE(held.valid());
  EXPECT_EQ(held.recno(), 501u);

  auto on = ix->find(0, numbered(10000), 10000);
  ASSERT_TRUE(on.valid());
  ASSERT_TRUE(ix->erase(0, numbered(9999), 9999).is_ok());  // its own page, before its entry
  m.erase({pad(numbered(9999), 200), 9999});
  ASSERT_TRUE(ix->flush(false).is_ok());
  EXPECT_EQ(on.recno(), 10000u);
  EXPECT_EQ(on.key().substr(0, 8), numbered(10000));
  on.next();
  EXPECT_EQ(on.recno(), 10001u);
  on.prev();
  on.prev();
  EXPECT_EQ(on.recno(), 9998u);
  ASSERT_NO_FATAL_FAILURE(expect_matches(*ix, 0, m, {"", numbered(1), numbered(9999), numbered(12001)}));

  ASSERT_TRUE(ix->flush_clean({12000, 1, 1}, false).is_ok());
  ix.reset();
  auto again = open_mapped(path);
  ASSERT_TRUE(again.is_ok()) << again.status().message();
  EXPECT_TRUE(again.value()->clean());
  ASSERT_NO_FATAL_FAILURE(expect_matches(*again.value(), 0, m, {numbered(5000), numbered(9999)}));
  EXPECT_GT(again.value()->mapped_bytes(), 0u);
  std::filesystem::remove_all(dir);
}

// Damage read through the view is met as through reads: refused, reported
// by the walk that meets it, or harmless; a cut file is refused at open.
TEST(IndexViewTest, DamagedAndCutFilesAreRefusedOrIntact) {
  MemoryFs mem;
  auto [a, b] = build_sample(mem);
  const std::vector<uint8_t> good = mem.bytes("t.qvx");
  const auto dir = testing::make_temp_dir("qvixdamage");
  const std::string path = (dir / "t.qvx").string();
  auto put = [&](const std::vector<uint8_t>& bytes, size_t len) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(len));
  };
  for (size_t pos = 0; pos < good.size(); pos += 211) {
    std::vector<uint8_t> bytes = good;
    bytes[pos] ^= 0x20;
    put(bytes, bytes.size());
    ASSERT_NO_FATAL_FAILURE(expect_refused_or_intact(open_mapped(path), a, b, "byte " + std::to_string(pos)));
  }
  for (size_t len = 0; len < good.size(); len += 3 * kIndexPageSize + 7) {
    put(good, len);
    auto r = open_mapped(path);
    ASSERT_FALSE(r.is_ok()) << "length " << len;
    EXPECT_EQ(r.status().code(), StatusCode::Corrupt);
  }
  put(good, good.size());
  ASSERT_NO_FATAL_FAILURE(expect_refused_or_intact(open_mapped(path), a, b, "whole file"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::dbf
