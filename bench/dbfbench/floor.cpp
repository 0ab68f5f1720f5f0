// The floor's operations: plain POSIX calls on the bytes of a DBF file.
#include "floor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "workload.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Throws instead of exiting, so the open descriptors are closed on the way out; main catches it
// and ends the run.
[[noreturn]] void die(const std::string& what) { throw std::runtime_error("floor: " + what); }

// Offsets of the fields of movi's record (deletion flag at 0).
constexpr size_t kNumero = 1, kCodigo = 11, kCantidad = 26, kPrecio = 38, kExento = 54, kBase = 70, kIva = 86,
                 kVenta = 102, kNombre = 118, kFecha = 148, kOrigen = 156, kTipo = 157, kEliva = 158, kRec = 159;

void put_text(uint8_t* dst, size_t width, const std::string& s) {
  // Text longer than the field is cut, shorter text is padded with blanks on the right. The width
  // counts bytes, not characters.
  const size_t n = std::min(width, s.size());
  std::memcpy(dst, s.data(), n);
  std::memset(dst + n, ' ', width - n);
}

// Right-aligned with exactly `dec` decimals.
void put_fixed(uint8_t* dst, size_t width, int64_t v, int dec) {
  // Digits are written from the end of the buffer backwards: -1250 with two decimals gives -12.50.
  // The do-while always puts a digit before the point, so 5 gives 0.05. The result must fit
  // `width`, or the padding length would wrap around.
  char buf[32];
  size_t i = sizeof buf;
  const bool neg = v < 0;
  uint64_t u = neg ? uint64_t(-v) : uint64_t(v);
  for (int d = 0; d < dec; ++d, u /= 10) buf[--i] = char('0' + u % 10);
  buf[--i] = '.';
  do buf[--i] = char('0' + u % 10), u /= 10;
  while (u);
  if (neg) buf[--i] = '-';
  const size_t len = sizeof buf - i;
  std::memset(dst, ' ', width - len);
  std::memcpy(dst + width - len, buf + i, len);
}

void put_digits(uint8_t* dst, size_t width, uint64_t v) {
  // Fills from the right with leading zeros: 42 in ten places is 0000000042, the same key
  // numero_of builds. Digits beyond the width are dropped.
  for (size_t i = width; i-- > 0; v /= 10) dst[i] = uint8_t('0' + v % 10);
}

// The scaled integer of a right-aligned number with its field's decimals.
int64_t get_fixed(const uint8_t* p, size_t width) {
  // Undoes put_fixed: blanks and the point are skipped, so "   12.50" reads as 1250. It does not
  // look at the number of decimals; the caller has to know them.
  int64_t v = 0;
  bool neg = false;
  for (size_t i = 0; i < width; ++i) {
    const uint8_t c = p[i];
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    else if (c == '-') neg = true;
  }
  return neg ? -v : v;
}

void record_of(const MoviRow& r, uint8_t* rec) {
  const Product pr = product(r.p);
  // A blank flag marks a live row, and mark later turns it into '*'. `rec` must have room for all
  // kRec bytes.
  rec[0] = ' ';
  put_digits(rec + kNumero, 10, r.sale);
  put_text(rec + kCodigo, 15, code_of(r.p));
  put_fixed(rec + kCantidad, 12, r.cantidad, 3);
  put_fixed(rec + kPrecio, 16, r.precio, 2);
  put_fixed(rec + kExento, 16, r.exento, 2);
  put_fixed(rec + kBase, 16, r.base, 2);
  put_fixed(rec + kIva, 16, r.iva, 2);
  put_fixed(rec + kVenta, 16, r.venta, 2);
  put_text(rec + kNombre, 30, name_of(r.p));
  put_text(rec + kFecha, 8, date_of(r.day));
  rec[kOrigen] = r.ret ? 'D' : 'F';
  rec[kTipo] = 'S';
  rec[kEliva] = uint8_t(pr.eliva);
}

// A dBase III header for movi holding `count` rows.
std::vector<uint8_t> header(uint32_t count) {
  const auto& layout = movi_layout();
  // 32 bytes of header, 32 for each field and one for the end mark. run_floor computes the same
  // sum for `hl`, so the two must change together.
  std::vector<uint8_t> h(32 + 32 * layout.size() + 1, 0);
  h[0] = 0x03;
  h[1] = 124, h[2] = 12, h[3] = 31;
  std::memcpy(&h[4], &count, 4);
  const uint16_t hl = uint16_t(h.size()), rl = kRec;
  std::memcpy(&h[8], &hl, 2);
  std::memcpy(&h[10], &rl, 2);
  size_t o = 32;
  for (const auto& f : layout) {
    // At most ten characters are copied into a zeroed slot of eleven bytes, so the name always
    // ends in a zero, which the upper-casing loop below relies on.
    std::strncpy(reinterpret_cast<char*>(&h[o]), f.name, 10);
    for (char* c = reinterpret_cast<char*>(&h[o]); *c; ++c) *c = char(std::toupper(*c));
    h[o + 11] = uint8_t(f.type);
    h[o + 16] = uint8_t(f.length);
    h[o + 17] = uint8_t(f.decimals);
    o += 32;
  }
  h[o] = 0x0D;
  return h;
}

struct Fd {
  int fd = -1;
  ~Fd() { if (fd >= 0) ::close(fd); }
};

void write_all(int fd, const void* p, size_t n, off_t off) {
  // A short write counts as a failure and is not continued.
  if (::pwrite(fd, p, n, off) != ssize_t(n)) die("write failed");
}

}  // namespace

FloorFigures run_floor(const FloorRun& run) {
  FloorFigures out;
  const std::string path = run.dir + "/floor_movi.dbf";
  const uint64_t hl = 32 + 32 * movi_layout().size() + 1;
  uint32_t rows = 0;

  if (run.want("append")) {
    auto t0 = Clock::now();
    Fd f{::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0660)};
    if (f.fd < 0) die("cannot create " + path);
    const auto h = header(0);
    std::vector<uint8_t> buf(4096 * kRec);
    // Rows start after the space kept for the header, which is written last, once the number of
    // rows is known.
    off_t at = off_t(h.size());
    size_t filled = 0;
    MoviGenerator g(run.n);
    while (!g.done()) {
      record_of(g.next(), &buf[filled * kRec]);
      ++rows;
      if (++filled == 4096) {
        write_all(f.fd, buf.data(), buf.size(), at);
        at += off_t(buf.size());
        filled = 0;
      }
    }
    // A full buffer was written and emptied inside the loop, so at least one row's space is free
    // here for the end mark, even when no rows are pending.
    buf[filled * kRec] = 0x1A;
    write_all(f.fd, buf.data(), filled * kRec + 1, at);
    const auto full = header(rows);
    write_all(f.fd, full.data(), full.size(), 0);
    out.seconds.emplace_back("append", since(t0));
    out.chk.emplace_back("rows", rows);
  }

  // Without its own file (no append in this run or an earlier one) the
  // floor has nothing to measure the other ops on: they are left out.
  if (::access(path.c_str(), F_OK) != 0) return out;

  // Opens and maps the file anew for each operation, so that cost is within its time. The row
  // count comes from the header, not from the file size. The mapping is shared, so a writable one
  // changes the file itself.
  auto mapped = [&](bool writable, const std::function<void(uint8_t*, uint32_t)>& work) {
    Fd f{::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC)};
    if (f.fd < 0) die("cannot open " + path);
    struct stat st;
    if (::fstat(f.fd, &st) != 0) die("stat");
    void* v = ::mmap(nullptr, size_t(st.st_size), PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, f.fd, 0);
    if (v == MAP_FAILED) die("mmap");
    auto* b = static_cast<uint8_t*>(v);
    uint32_t count;
    std::memcpy(&count, b + 4, 4);
    work(b, count);
    ::munmap(v, size_t(st.st_size));
  };

  if (run.want("lookup")) {
    int64_t hits = 0, qty = 0;
    auto t0 = Clock::now();
    mapped(false, [&](uint8_t* b, uint32_t count) {
      const uint8_t* first = b + hl;
      Rng rng(kSeedLookups);
      const uint32_t s = run.sales_in_movi;
      uint8_t key[10];
      for (uint64_t i = 0; i < run.lookups; ++i) {
        put_digits(key, 10, 1 + rng.next() % (s + s / 20));
        // The binary search needs the rows in ascending numero. Zero-padded digits let memcmp
        // compare them as numbers, and stopping at the first row not below the key finds the
        // sale's first line.
        uint32_t lo = 0, hi = count;  // first row whose numero is >= key
        while (lo < hi) {
          const uint32_t mid = lo + (hi - lo) / 2;
          if (std::memcmp(first + uint64_t(mid) * kRec + kNumero, key, 10) < 0) lo = mid + 1;
          else hi = mid;
        }
        // `lo` equals `count` when the key is beyond every row, so that is tested before the row
        // is read.
        if (lo < count && std::memcmp(first + uint64_t(lo) * kRec + kNumero, key, 10) == 0) {
          ++hits;
          qty += get_fixed(first + uint64_t(lo) * kRec + kCantidad, 12);
        }
      }
    });
    out.seconds.emplace_back("lookup", since(t0));
    out.chk.emplace_back("lookup_hits", hits);
    out.chk.emplace_back("lookup_qty", qty);
  }

  if (run.want("scan")) {
    int64_t sum = 0;
    auto t0 = Clock::now();
    mapped(false, [&](uint8_t* b, uint32_t count) {
      const uint8_t* r = b + hl;
      for (uint32_t i = 0; i < count; ++i, r += kRec)
        if (r[0] != '*') sum += get_fixed(r + kVenta, 16);
    });
    out.seconds.emplace_back("scan", since(t0));
    out.chk.emplace_back("scan_venta", sum);
  }

  if (run.want("mark")) {
    auto t0 = Clock::now();
    mapped(true, [&](uint8_t* b, uint32_t count) {
      // Only the flag byte changes: rows 7, 17, 27 and so on stay in place, and the count in the
      // header stays as it was.
      for (uint32_t i = 7; i < count; i += 10) b[hl + uint64_t(i) * kRec] = '*';
    });
    out.seconds.emplace_back("mark", since(t0));
  }

  if (run.want("sale_sync")) {
    Fd f{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    if (f.fd < 0) die("cannot open " + path);
    uint32_t count;
    if (::pread(f.fd, &count, 4, 4) != 4) die("read");
    Rng rng(kSeedSales);
    const uint32_t last_day = uint32_t((run.n - 1) * 1096 / run.n);
    uint32_t number = run.sales_in_movi + uint32_t(run.sales);  // as the engine's second round
    std::vector<double> ms;
    std::vector<uint8_t> buf(5 * kRec + 1);
    auto t_all = Clock::now();
    for (uint64_t s = 0; s < run.sales; ++s) {
      ++number;
      auto t0 = Clock::now();
      for (int line = 0; line < 5; ++line) record_of(sale_line(rng, number, last_day), &buf[size_t(line) * kRec]);
      buf[5 * kRec] = 0x1A;
      // Starts at the old end mark and overwrites it with five rows and a new mark in a single
      // write. The count in the header follows, and the sync below covers both.
      write_all(f.fd, buf.data(), buf.size(), off_t(hl + uint64_t(count) * kRec));
      count += 5;
      write_all(f.fd, &count, 4, 4);
      if (::fdatasync(f.fd) != 0) die("fdatasync");
      ms.push_back(since(t0) * 1000.0);
    }
    out.seconds.emplace_back("sale_sync", since(t_all));
    // The total was taken above, so sorting for the median is not part of the time.
    std::sort(ms.begin(), ms.end());
    out.sale_sync_median_ms = ms.empty() ? 0 : ms[ms.size() / 2];
  }
  return out;
}

}  // namespace qv::bench
