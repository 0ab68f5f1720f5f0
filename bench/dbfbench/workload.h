// The benchmark workload: a deterministic generator of the rows of `movi` and
// `almacen`, their stored layouts, and locale-free machine text for numbers.
// Every engine measured makes exactly these rows, so their checksums agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::bench {

// xorshift32; the state must never be 0.
class Rng {
 public:
  explicit Rng(uint32_t seed) : x_(seed) {}
  uint32_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }

 private:
  uint32_t x_;
};

inline constexpr uint32_t kSeedRows = 0x9E3779B9u;
inline constexpr uint32_t kSeedLookups = 0x01234567u;
inline constexpr uint32_t kSeedSales = 0x00C0FFEEu;
inline constexpr uint32_t kSoldCodes = 10000;  // K

// What the workload knows of one product, derived from its index alone.
struct Product {
  uint32_t p = 0;
  uint32_t h = 0;
  int64_t price = 0;   // cents, VAT included
  char eliva = ' ';    // ' ', 'A' or 'B'
  bool weighed = false;
  int64_t exento = 0, base = 0, iva = 0;  // per unit, cents
};
Product product(uint32_t p);
// Product of the k-th sold code (0 <= k < K); k >= 9900 names products not in almacen.
uint32_t sold_product(uint32_t k);

std::string code_of(uint32_t p);   // 13 characters
std::string name_of(uint32_t p);
// "YYYYMMDD" of a day counted from 2022-01-01.
std::string date_of(uint32_t day);

// One row of movi as numbers; the texts come from product(p).
struct MoviRow {
  uint32_t sale = 0;   // 1-based sale number
  uint32_t p = 0;
  uint32_t day = 0;
  bool ret = false;
  int64_t cantidad = 0;  // thousandths, negative on a return
  int64_t precio = 0, exento = 0, base = 0, iva = 0, venta = 0;  // cents
  char eliva = ' ';
};

// The rows of movi, in stored order, one by one.
class MoviGenerator {
 public:
  explicit MoviGenerator(uint64_t n) : n_(n), rng_(kSeedRows) {}
  bool done() const { return i_ >= n_; }
  MoviRow next();
  uint32_t sales() const { return sale_; }

 private:
  uint64_t n_;
  uint64_t i_ = 0;
  Rng rng_;
  uint32_t sale_ = 0, lines_left_ = 0, day_ = 0;
  bool ret_ = false;
};

// One line of a sale drawn from rng (the line rule of the generator, no return).
MoviRow sale_line(Rng& rng, uint32_t sale, uint32_t day);

// A scaled integer as machine text with exactly `decimals` decimals: (-50, 2) -> "-0.50".
std::string fixed_text(int64_t scaled, int decimals);

struct StoredField {
  const char* name;
  char type;
  int length;
  int decimals;
};
const std::vector<StoredField>& movi_layout();
const std::vector<StoredField>& almacen_layout();

// One field value of a row as the workload makes it: a number already scaled
// to its field's decimals, or text (dates YYYYMMDD, logicals "T"/"F", texts
// untrimmed).
struct Cell {
  bool number = false;
  int64_t units = 0;
  std::string text;
};
// The cells of one row in layout order, into `out` (resized; its strings are
// reused from row to row). An `out` that holds a row of almacen already has
// only its varying cells rewritten: the others are the same for every row.
void movi_cells(const MoviRow& r, std::vector<Cell>& out);
void almacen_cells(uint32_t p, std::vector<Cell>& out);
// Whether almacen's field carries a value of its own in each row (the other
// fields are blank, or zero for numbers, in every row).
bool almacen_cell_varies(size_t field);

// The same rows as field texts, in layout order, as machine text (numbers
// with exactly their decimals).
std::vector<std::string> movi_texts(const MoviRow& r);
std::vector<std::string> almacen_texts(uint32_t p);

// The stored record bytes (deletion flag first) an independent DBF writer
// makes of these texts: texts left-aligned, numbers right-aligned.
std::string record_bytes(const std::vector<StoredField>& layout, const std::vector<std::string>& texts);

}  // namespace qv::bench
