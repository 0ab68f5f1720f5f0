// Random damage anywhere in a table, its memo or its index: every open either
// fails with a message or gives a table whose rows read, change and pack
// without a crash or a hang (run under the sanitizers too).
#include <random>

#include "table_testing.h"

namespace qv::dbf {
namespace {

const char* kPath = "/t/almacen.dbf";

void make_table(MemoryFs& fs) {
  OpenOptions o;
  o.fs = &fs;
  auto t = Table::create(kPath,
                         {{"codigo", 'C', 8, 0, 0}, {"precio", 'N', 9, 2, 0}, {"fecha", 'D', 8, 0, 0},
                          {"nota", 'M', 4, 0, 0}, {"cuenta", 'I', 4, 0, 0}, {"nulo", 'C', 3, 0, kFieldNullable}},
                         {{"codigo", "codigo"}}, o);
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(t.value()->append({Value::of_text("C" + std::to_string(i)), Value::of_number(std::to_string(i * 3) + ".25"),
                                   Value::of_date("202301" + std::to_string(10 + i)),
                                   Value::of_text(std::string(size_t(i * 30), 'm')), Value::of_integer(i),
                                   i % 2 ? Value::null() : Value::of_text("x")})
                    .is_ok());
  ASSERT_TRUE(t.value()->go_to(3).is_ok());
  ASSERT_TRUE(t.value()->remove().is_ok());
}

// Reads every field of every row, then changes, appends and packs.
void exercise(Table& t) {
  t.show_deleted(true);
  int guard = 0;
  for (Status s = t.go_top(); s.is_ok() && !t.eof() && guard < 100; s = t.skip(1), ++guard)
    for (size_t f = 0; f < t.fields().size(); ++f) (void)t.fetch(int(f));
  t.show_deleted(false);
  if (t.set_order("codigo").is_ok()) {
    guard = 0;
    for (Status s = t.go_top(); s.is_ok() && !t.eof() && guard < 100; s = t.skip(1), ++guard) (void)t.text("codigo");
    (void)t.seek("C5");
  }
  if (t.go_top().is_ok() && !t.eof()) (void)t.replace("nota", Value::of_text("nueva"));
  (void)t.append({Value::of_text("NEW")});
  (void)t.pack();
  (void)t.count();
}

TEST(Mutation, RandomBytesNeverCrash) {
  MemoryFs base;
  make_table(base);
  const std::vector<std::string> files = {kPath, "/t/almacen.fpt", "/t/almacen.qvx"};
  std::mt19937 rng(20240611);
  for (int round = 0; round < 2000; ++round) {
    MemoryFs fs;
    for (const auto& f : files) fs.bytes(f) = base.bytes(f);
    const std::string& victim = files[size_t(round) % (round < 1000 ? 1 : files.size())];
    auto& b = fs.bytes(victim);
    const int flips = 1 + int(rng() % 4);
    for (int k = 0; k < flips && !b.empty(); ++k) {
      // Mostly the header and the first rows, where the structure lives.
      size_t span = rng() % 3 ? std::min<size_t>(b.size(), 600) : b.size();
      b[rng() % span] = uint8_t(rng());
    }
    if (rng() % 8 == 0) b.resize(rng() % (b.size() + 1));
    SCOPED_TRACE("round " + std::to_string(round) + " in " + victim);
    OpenOptions o;
    o.fs = &fs;
    o.read_only = rng() % 2;
    auto t = Table::open(kPath, o);
    if (!t.is_ok()) {
      EXPECT_FALSE(t.status().message().empty());
      continue;
    }
    exercise(*t.value());
  }
}

}  // namespace
}  // namespace qv::dbf
