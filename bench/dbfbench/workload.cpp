/*
 * Turns a product index or a seeded number stream into table rows that come out the same on each
 * run. product() derives a product's figures from its index, and line_of() draws a product and a
 * quantity to make a MoviRow for both MoviGenerator::next() and sale_line(). movi_cells() and
 * almacen_cells() set a row out in the order of its layout, fixed_text() writes the numbers, and
 * record_bytes() pads the texts into a stored record. The order of the random draws is part of the
 * result: one draw more or less changes the rows after it.
 */
#include "workload.h"

#include <array>
#include <string_view>

namespace qv::bench {
namespace {

constexpr std::array<const char*, 16> kW1 = {"ARROZ", "HARINA", "ACEITE",  "AZUCAR", "CAFE",    "LECHE",
                                             "PASTA", "SALSA",  "JABON",   "QUESO",  "GALLETA", "ATUN",
                                             "SARDINA", "CARAOTA", "AVENA", "MARGARIN"};
constexpr std::array<const char*, 16> kW2 = {"DORADA", "SUPER",   "CRIOLLA", "ANDINA",  "DEL SOL", "PREMIUM",
                                             "LLANERA", "CASERA", "NORTE",   "ORIENTE", "REAL",    "VALLE",
                                             "BRISA",  "TROPICAL", "ESPECIAL", "FAMILIAR"};

// Fills from the right, so a value wider than `width` loses its high digits: (123, 6) gives
// "000123", (12345, 4) gives "2345".
std::string zero_padded(uint64_t v, int width) {
  std::string s(width, '0');
  for (int i = width - 1; i >= 0 && v > 0; --i, v /= 10) s[i] = char('0' + v % 10);
  return s;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 0000-03-01. With years starting in March the leap day falls last, so the month
  // arithmetic needs no leap case. Day 18993 gives era 5, yoe 21, doy 306 and mp 10, which is
  // 2022-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the extra 1.
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t kDays2022 = 18993;  // 2022-01-01 in days since 1970-01-01

}  // namespace

Product product(uint32_t p) {
  Product r;
  r.p = p;
  // Keeps the low 32 bits of the product. The multiplier is odd, so different p give different h.
  r.h = uint32_t(uint64_t(p) * 2654435761u);
  // From 100 to 49999 cents; the 64-bit product keeps a large p from wrapping before the
  // remainder.
  r.price = 100 + int64_t(uint64_t(p) * 7919u % 49900u);
  const uint32_t v = r.h % 10;
  r.eliva = v <= 1 ? ' ' : v == 2 ? 'B' : 'A';
  r.weighed = (r.h >> 8) % 8 == 0;
  if (r.eliva == ' ') {
    r.exento = r.price;
  } else {
    const int64_t bp = r.eliva == 'B' ? 800 : 1600;
    // Takes the VAT out of the price, rounding half up; iva is then the remainder, so base + iva
    // equals price to the cent. For p = 2 the price is 15938 at 16%: base 13740, iva 2198.
    r.base = (r.price * 10000 + (10000 + bp) / 2) / (10000 + bp);
    r.iva = r.price - r.base;
  }
  return r;
}

// The first 9900 codes are every tenth product, 0 to 98990; the last 100 are 100000 to 100099.
uint32_t sold_product(uint32_t k) { return k < 9900 ? k * 10 : 100000 + (k - 9900); }

std::string code_of(uint32_t p) { return "759" + zero_padded(p, 10); }

std::string name_of(uint32_t p) {
  // The low four bits of h pick the first word and the next four the second. With a six-digit p
  // the name has at most 24 characters, within the 30 of movi's nombre.
  const uint32_t h = product(p).h;
  return std::string(kW1[h % 16]) + " " + kW2[(h >> 4) % 16] + " " + zero_padded(p, 6);
}

std::string date_of(uint32_t day) {
  int y;
  unsigned m, d;
  civil_from_days(kDays2022 + day, y, m, d);
  return zero_padded(uint64_t(y), 4) + zero_padded(m, 2) + zero_padded(d, 2);
}

namespace {
MoviRow line_of(Rng& rng, uint32_t sale, uint32_t day, bool ret) {
  const uint32_t a = rng.next() % kSoldCodes;
  const uint32_t b = rng.next() % kSoldCodes;
  // Multiplying two even draws favours low k, so some products sell far more than others. The
  // highest k is 9999 * 9999 / 10000 = 9998, within what sold_product() takes.
  const uint32_t k = uint32_t(uint64_t(a) * b / kSoldCodes);
  const Product pr = product(sold_product(k));
  const uint32_t r = rng.next();
  // Thousandths: 0.100 to 2.999 for a weighed product, otherwise 1 to 4 whole units.
  const int64_t q = pr.weighed ? 100 + r % 2900 : 1000 * (1 + int64_t(r % 4));
  MoviRow row;
  row.sale = sale;
  row.p = pr.p;
  row.day = day;
  row.ret = ret;
  const int64_t sign = ret ? -1 : 1;
  row.cantidad = sign * q;
  row.precio = pr.price;
  row.exento = sign * pr.exento;
  row.base = sign * pr.base;
  row.iva = sign * pr.iva;
  // Rounds the positive amount half up and applies the sign last, so a return mirrors the sale
  // exactly. Only venta is multiplied by the quantity; exento, base and iva stay per unit.
  row.venta = sign * ((q * pr.price + 500) / 1000);
  row.eliva = pr.eliva;
  return row;
}
}  // namespace

MoviRow sale_line(Rng& rng, uint32_t sale, uint32_t day) { return line_of(rng, sale, day, false); }

// Call only while done() is false: with n_ at 0 the day would divide by zero. The last sale may be
// cut short when the n_ rows run out.
MoviRow MoviGenerator::next() {
  if (lines_left_ == 0) {
    ++sale_;
    lines_left_ = 1 + rng_.next() % 9;
    ret_ = rng_.next() % 50 == 0;
    // Spreads the sales over 1096 days, 2022 to 2024, by the index of their first row, so dates
    // never go back. Row 500000 of 1000000 falls on day 548, 2023-07-03.
    day_ = uint32_t(i_ * 1096 / n_);
  }
  --lines_left_;
  ++i_;
  return line_of(rng_, sale_, day_, ret_);
}

std::string fixed_text(int64_t scaled, int decimals) {
  const bool neg = scaled < 0;
  // Negating as unsigned also gives the right magnitude for the lowest int64_t, which has no
  // positive counterpart.
  uint64_t mag = neg ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  int n = 0;
  do {  // digits from the right, the point after `decimals` of them
    if (decimals > 0 && n == decimals) *--p = '.';
    *--p = char('0' + mag % 10);
    mag /= 10;
    // Going on while n <= decimals puts a digit before the point even for small values: (7, 3)
    // gives "0.007".
    ++n;
  } while (mag > 0 || n <= decimals);
  if (neg) *--p = '-';
  return std::string(p, end);
}

// movi_cells() fills these fields by position, so a change of order or count here must be made
// there too.
const std::vector<StoredField>& movi_layout() {
  static const std::vector<StoredField> k = {
      {"numero", 'C', 10, 0}, {"codigo", 'C', 15, 0}, {"cantidad", 'N', 12, 3}, {"precio", 'N', 16, 2},
      {"exento", 'N', 16, 2}, {"base", 'N', 16, 2},   {"iva", 'N', 16, 2},      {"venta", 'N', 16, 2},
      {"nombre", 'C', 30, 0}, {"fecha", 'D', 8, 0},   {"origen", 'C', 1, 0},    {"tipo", 'C', 1, 0},
      {"eliva", 'C', 1, 0}};
  return k;
}

const std::vector<StoredField>& almacen_layout() {
  static const std::vector<StoredField> k = {
      {"codigo", 'C', 15, 0},     {"nombre", 'C', 50, 0},     {"nomalt", 'C', 50, 0},     {"grupo", 'C', 5, 0},
      {"marca", 'C', 5, 0},       {"alterno", 'C', 15, 0},    {"iva", 'C', 1, 0},         {"precio", 'N', 19, 2},
      {"precio_a", 'N', 19, 5},   {"precio_b", 'N', 19, 5},   {"precio_c", 'N', 19, 5},   {"precio_d", 'N', 19, 5},
      {"des_a", 'N', 5, 2},       {"des_b", 'N', 5, 2},       {"des_c", 'N', 5, 2},       {"des_d", 'N', 5, 2},
      {"factor", 'C', 2, 0},      {"exmin", 'N', 10, 3},      {"exmax", 'N', 10, 3},      {"precio_max", 'N', 19, 5},
      {"precio_min", 'N', 19, 5}, {"ubica", 'C', 14, 0},      {"peso", 'N', 10, 3},       {"unidad", 'C', 3, 0},
      {"altura", 'N', 10, 3},     {"ancho", 'N', 10, 3},      {"profun", 'N', 10, 3},     {"can_bul", 'N', 10, 3},
      {"compuesto", 'C', 1, 0},   {"ult_prove", 'C', 10, 0},  {"prov_asig", 'C', 10, 0},  {"ult_costo", 'N', 19, 5},
      {"ordena", 'N', 19, 5},     {"costo_act", 'N', 19, 5},  {"existe_act", 'N', 19, 5}, {"fecha_cos", 'D', 8, 0},
      {"fecha_sal", 'D', 8, 0},   {"pedido", 'N', 19, 5},     {"cotiza", 'N', 19, 5},     {"recalc", 'L', 1, 0},
      {"acu_ent", 'N', 19, 5},    {"acu_sal", 'N', 19, 5},    {"acu_cos", 'N', 19, 5},    {"acu_csa", 'N', 19, 5},
      {"acu_ven", 'N', 19, 5},    {"acu_cve", 'N', 19, 5},    {"fecha_crea", 'D', 8, 0},  {"codcon", 'C', 20, 0},
      {"estatus", 'C', 1, 0},     {"fecha_mod", 'D', 8, 0},   {"hora_mod", 'C', 6, 0},    {"invdiario", 'C', 1, 0},
      {"almacen", 'C', 2, 0},     {"pg_a", 'N', 6, 2},        {"pg_b", 'N', 6, 2},        {"pg_c", 'N', 6, 2},
      {"pg_d", 'N', 6, 2},        {"f_gprecio", 'N', 10, 4},  {"moneda", 'C', 3, 0},      {"cambio", 'C', 3, 0},
      {"provee", 'C', 12, 0},     {"fecha_uc", 'D', 8, 0}};
  return k;
}

namespace {

void set_number(Cell& c, int64_t units) {
  c.number = true;
  c.units = units;
  c.text.clear();
}
void set_text(Cell& c, std::string_view text) {
  c.number = false;
  c.units = 0;
  c.text.assign(text.data(), text.size());
}

// Pairs cells and fields by position, so `layout` must have at least as many entries as `cells`.
std::vector<std::string> texts_of(const std::vector<StoredField>& layout, const std::vector<Cell>& cells) {
  std::vector<std::string> t;
  t.reserve(cells.size());
  for (size_t i = 0; i < cells.size(); ++i)
    t.push_back(cells[i].number ? fixed_text(cells[i].units, layout[i].decimals) : cells[i].text);
  return t;
}

// What each almacen field holds, worked out from its name once.
enum class AlmacenCell { Code, Name, Alternate, Vat, Price, Supplier, Cost, Stock, Created, LastBought, NotRecalc,
                         PriceFactor, Currency, Zero, Blank };
// Goes by name, so fields may be reordered freely, but a renamed one falls back to zero or blank.
// The name comparisons run once, not for each row.
const std::vector<AlmacenCell>& almacen_recipe() {
  static const std::vector<AlmacenCell> k = [] {
    std::vector<AlmacenCell> r;
    for (const StoredField& f : almacen_layout()) {
      const std::string_view name = f.name;
      AlmacenCell c = f.type == 'N' ? AlmacenCell::Zero : AlmacenCell::Blank;  // blank text and blank dates
      if (name == "codigo") c = AlmacenCell::Code;
      else if (name == "nombre") c = AlmacenCell::Name;
      else if (name == "alterno") c = AlmacenCell::Alternate;
      else if (name == "iva") c = AlmacenCell::Vat;
      else if (name == "precio") c = AlmacenCell::Price;
      else if (name == "ult_prove") c = AlmacenCell::Supplier;
      else if (name == "ult_costo" || name == "costo_act") c = AlmacenCell::Cost;
      else if (name == "existe_act") c = AlmacenCell::Stock;
      else if (name == "fecha_crea") c = AlmacenCell::Created;
      else if (name == "fecha_uc") c = AlmacenCell::LastBought;
      else if (name == "recalc") c = AlmacenCell::NotRecalc;
      else if (name == "f_gprecio") c = AlmacenCell::PriceFactor;
      else if (name == "moneda" || name == "cambio") c = AlmacenCell::Currency;
      r.push_back(c);
    }
    return r;
  }();
  return k;
}

}  // namespace

void movi_cells(const MoviRow& r, std::vector<Cell>& out) {
  out.resize(13);
  set_text(out[0], zero_padded(r.sale, 10));
  set_text(out[1], code_of(r.p));
  set_number(out[2], r.cantidad);
  set_number(out[3], r.precio);
  set_number(out[4], r.exento);
  set_number(out[5], r.base);
  set_number(out[6], r.iva);
  set_number(out[7], r.venta);
  set_text(out[8], name_of(r.p));
  set_text(out[9], date_of(r.day));
  set_text(out[10], r.ret ? "D" : "F");
  set_text(out[11], "S");
  set_text(out[12], std::string_view(&r.eliva, 1));
}

// Also true for recalc, f_gprecio, moneda and cambio, which hold a fixed value that is neither
// zero nor blank. An index past the layout gives false.
bool almacen_cell_varies(size_t field) {
  const auto& recipe = almacen_recipe();
  return field < recipe.size() && recipe[field] != AlmacenCell::Zero && recipe[field] != AlmacenCell::Blank;
}

void almacen_cells(uint32_t p, std::vector<Cell>& out) {
  const Product pr = product(p);
  const auto& recipe = almacen_recipe();
  static const std::vector<size_t> varying = [] {
    std::vector<size_t> v;
    for (size_t i = 0; i < almacen_recipe().size(); ++i)
      if (almacen_cell_varies(i)) v.push_back(i);
    return v;
  }();
  static const std::vector<size_t> every = [] {
    std::vector<size_t> v(almacen_recipe().size());
    for (size_t i = 0; i < v.size(); ++i) v[i] = i;
    return v;
  }();
  // Once `out` holds a row, the cells that are the same blank or zero in every row stay as they are.
  const bool whole = out.size() != recipe.size();
  // Only the size tells whether `out` holds an almacen row, so pass an empty vector or one this
  // function filled before. A movi row has 13 cells and is filled whole.
  out.resize(recipe.size());
  for (size_t i : whole ? every : varying) {
    Cell& c = out[i];
    switch (recipe[i]) {
      case AlmacenCell::Code: set_text(c, code_of(p)); break;
      case AlmacenCell::Name: set_text(c, name_of(p)); break;
      case AlmacenCell::Alternate: set_text(c, zero_padded(pr.h, 12)); break;
      case AlmacenCell::Vat: set_text(c, std::string_view(&pr.eliva, 1)); break;
      case AlmacenCell::Price: set_number(c, pr.price); break;
      case AlmacenCell::Supplier: set_text(c, "PRV" + zero_padded(pr.h % 500, 4)); break;
      // The cost is 70% of the price, cut to whole cents, then times 1000 to go from 2 to 5
      // decimals: 15938 gives 11156, stored as 11156000, or 111.56000.
      case AlmacenCell::Cost: set_number(c, pr.price * 70 / 100 * 1000); break;
      // 0 to 499 whole units, scaled to the field's 5 decimals.
      case AlmacenCell::Stock: set_number(c, int64_t(pr.h % 500) * 100000); break;
      case AlmacenCell::Created: set_text(c, date_of(pr.h % 365)); break;
      // Starts at day 365, so it is later than the creation date, which stays within 2022.
      case AlmacenCell::LastBought: set_text(c, date_of(365 + pr.h % 700)); break;
      case AlmacenCell::NotRecalc: set_text(c, "F"); break;
      case AlmacenCell::PriceFactor: set_number(c, 300000); break;
      case AlmacenCell::Currency: set_text(c, "VES"); break;
      case AlmacenCell::Zero: set_number(c, 0); break;
      case AlmacenCell::Blank: set_text(c, ""); break;
    }
  }
}

std::vector<std::string> movi_texts(const MoviRow& r) {
  std::vector<Cell> cells;
  movi_cells(r, cells);
  return texts_of(movi_layout(), cells);
}

// Starts from an empty vector, so the constant cells are written too.
std::vector<std::string> almacen_texts(uint32_t p) {
  std::vector<Cell> cells;
  almacen_cells(p, cells);
  return texts_of(almacen_layout(), cells);
}

// The record is one byte plus the sum of the field lengths, 159 for movi. A missing text becomes
// blanks.
std::string record_bytes(const std::vector<StoredField>& layout, const std::vector<std::string>& texts) {
  std::string rec(1, ' ');
  for (size_t i = 0; i < layout.size(); ++i) {
    const size_t w = size_t(layout[i].length);
    // Cutting to the field's width keeps w - t.size() below from wrapping round; a number that is
    // too long loses its last digits.
    std::string t = i < texts.size() ? texts[i].substr(0, w) : std::string();
    if (layout[i].type == 'N') rec += std::string(w - t.size(), ' ') + t;
    else rec += t + std::string(w - t.size(), ' ');
  }
  return rec;
}

}  // namespace qv::bench
