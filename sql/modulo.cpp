#include "sql/modulo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dbf/fieldtext.h"
#include "sql/consulta.h"

namespace qv::sql {
namespace {

// How a field is handed to SQL (see consulta.h).
enum class Tipo { Texto, Millon, Entero, Fecha, Logico, Real };

bool es_texto(Tipo t) { return t == Tipo::Texto || t == Tipo::Fecha; }

struct Columna {
  int campo = 0;
  Tipo tipo = Tipo::Texto;
  std::string tag;  // a tag whose key is exactly this field, for equality look-ups
};

struct VTab : sqlite3_vtab {
  std::string nombre;
  dbf::Table* tabla = nullptr;
  std::vector<Columna> columnas;
};

// A value as SQL compares it: its storage class and the number or the text. Text points
// into the table's row (until it moves) or into a buffer of the reader's.
struct Valor {
  int clase = SQLITE_NULL;  // SQLITE_NULL, _INTEGER, _FLOAT, _TEXT or _BLOB
  int64_t entero = 0;
  double real = 0;
  std::string_view texto;
};

// A value kept past the row it came from.
struct Clave {
  int clase = SQLITE_NULL;
  int64_t entero = 0;
  double real = 0;
  std::string texto;
  void toma(const Valor& v) {
    clase = v.clase;
    entero = v.entero;
    real = v.real;
    texto.assign(v.texto);
  }
  Valor valor() const { return {clase, entero, real, texto}; }
};

// SQLite's order of values with binary collation: NULL, numbers (by value), text, blobs
// (both byte by byte, the shorter first when one begins the other).
int rango(int clase) {
  switch (clase) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER: case SQLITE_FLOAT: return 1;
    case SQLITE_TEXT: return 2;
    default: return 3;
  }
}

// An integer against a real without rounding the integer first, as SQLite compares them.
int entero_real(int64_t i, double r) {
  if (std::isnan(r)) return 1;
  if (r < -9223372036854775808.0) return 1;
  if (r >= 9223372036854775808.0) return -1;
  const auto y = static_cast<int64_t>(r);
  if (i != y) return i < y ? -1 : 1;
  const auto s = static_cast<double>(i);
  return s < r ? -1 : s > r;
}

int compara(const Valor& a, const Valor& b) {
  const int ra = rango(a.clase), rb = rango(b.clase);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0: return 0;
    case 1:
      if (a.clase == SQLITE_INTEGER && b.clase == SQLITE_INTEGER) return a.entero < b.entero ? -1 : a.entero > b.entero;
      if (a.clase == SQLITE_INTEGER) return entero_real(a.entero, b.real);
      if (b.clase == SQLITE_INTEGER) return -entero_real(b.entero, a.real);
      return a.real < b.real ? -1 : a.real > b.real;
    default: {
      const int c = a.texto.compare(b.texto);
      return c < 0 ? -1 : c > 0;
    }
  }
}

// A comparison checked while rows are read. `solo` ones are the module's alone (omitted to
// SQLite); the others only drop rows SQLite would drop too and SQLite checks the rest again.
struct Prueba {
  int columna = 0;
  unsigned char op = 0;
  Clave valor;
};

bool cumple(const Prueba& p, const Valor& v) {
  if (v.clase == SQLITE_NULL || p.valor.clase == SQLITE_NULL) return false;  // NULL compares as nothing
  const int c = compara(v, p.valor.valor());
  switch (p.op) {
    case SQLITE_INDEX_CONSTRAINT_EQ: return c == 0;
    case SQLITE_INDEX_CONSTRAINT_GT: return c > 0;
    case SQLITE_INDEX_CONSTRAINT_GE: return c >= 0;
    case SQLITE_INDEX_CONSTRAINT_LT: return c < 0;
    case SQLITE_INDEX_CONSTRAINT_LE: return c <= 0;
    default: return true;
  }
}

// One key of the rows' order: a column, or -1 for the row number.
struct Orden {
  int columna = 0;
  bool desc = false;
};

struct Cursor : sqlite3_vtab_cursor {
  VTab* vt = nullptr;
  // Where the caller left the table, put back when the cursor closes.
  uint32_t fila_antes = 0;
  std::string orden_antes;
  // The rows to visit: physical rows 1..ultima, or a list (through a tag, or sorted).
  bool por_lista = false;
  std::vector<uint32_t> lista;
  size_t pos = 0;
  uint32_t fila = 0, ultima = 0;
  bool fin = true;
  std::vector<Prueba> pruebas;
  // The values of the current row read so far, each column read once a row: `vista[c]` is
  // the visit `marca` it was read on, `textos[c]` holds its text when it had to be converted.
  uint64_t marca = 1;
  std::vector<uint64_t> vista;
  std::vector<Valor> valores;
  std::vector<std::string> textos;
};

std::string minusculas(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Tipo tipo_de(char t) {
  switch (t) {
    case 'N': case 'F': case 'Y': return Tipo::Millon;
    case 'I': case '+': return Tipo::Entero;
    case 'D': return Tipo::Fecha;
    case 'L': return Tipo::Logico;
    case 'B': return Tipo::Real;
    default: return Tipo::Texto;
  }
}

const char* tipo_sql(Tipo t) {
  switch (t) {
    case Tipo::Millon: case Tipo::Entero: case Tipo::Logico: return "INTEGER";
    case Tipo::Real: return "REAL";
    default: return "TEXT";
  }
}

std::string comillas(std::string_view nombre) {
  std::string s = "\"";
  for (char c : nombre) s += c == '"' ? std::string("\"\"") : std::string(1, c);
  return s + "\"";
}

int falla(sqlite3_vtab* vt, const std::string& mensaje) {
  sqlite3_free(vt->zErrMsg);
  vt->zErrMsg = sqlite3_mprintf("%s", mensaje.c_str());
  return SQLITE_ERROR;
}

Status con_nombre(const std::string& tabla, const Status& s) { return Status(s.code(), tabla + ": " + s.message()); }
Status con_nombre(const VTab* vt, const Status& s) { return con_nombre(vt->nombre, s); }

// The current row's value of field `campo` of `t` (shown to SQL as `nombre`) as SQL sees
// it; text that is not in the row as it stands goes to `buffer`.
Status lee_campo(const dbf::Table& t, const std::string& nombre, int campo, Tipo tipo, Valor* v, std::string* buffer) {
  *v = Valor{};
  if (es_texto(tipo) && t.peek(campo, &v->texto)) {
    v->clase = SQLITE_TEXT;
    return Status::ok();
  }
  if (tipo == Tipo::Millon || tipo == Tipo::Entero) {
    auto u = t.get_units(campo, tipo == Tipo::Millon ? 6 : 0);
    if (!u) return con_nombre(nombre, u.status());
    v->clase = SQLITE_INTEGER;
    v->entero = *u;
    return Status::ok();
  }
  auto f = t.fetch(campo);
  if (!f) return con_nombre(nombre, f.status());
  switch (f->kind) {
    case dbf::Value::Kind::Null: break;
    case dbf::Value::Kind::Logical: case dbf::Value::Kind::Integer:
      v->clase = SQLITE_INTEGER;
      v->entero = f->integer;
      break;
    case dbf::Value::Kind::Double:
      v->clase = SQLITE_FLOAT;
      v->real = f->real;
      break;
    default:
      *buffer = std::move(f->text);
      v->clase = SQLITE_TEXT;
      v->texto = *buffer;
  }
  return Status::ok();
}

// The current row's value of a column (-1: the row number) as SQL sees it.
Status lee_valor(const VTab* vt, int columna, Valor* v, std::string* buffer) {
  if (columna < 0) {
    *v = Valor{SQLITE_INTEGER, vt->tabla->recno(), 0, {}};
    return Status::ok();
  }
  const Columna& c = vt->columnas[size_t(columna)];
  return lee_campo(*vt->tabla, vt->nombre, c.campo, c.tipo, v, buffer);
}

// A column's value in the row the cursor stands on, read once per row.
Result<const Valor*> celda(Cursor* cur, int columna) {
  if (columna < 0) {
    Valor& v = cur->valores.back();  // the row number's own place
    v = Valor{SQLITE_INTEGER, cur->fila, 0, {}};
    return &v;
  }
  const auto c = size_t(columna);
  if (cur->vista[c] != cur->marca) {
    QV_TRY(lee_valor(cur->vt, columna, &cur->valores[c], &cur->textos[c]));
    cur->vista[c] = cur->marca;
  }
  return &cur->valores[c];
}

using Registro = Conexion::Registro;

int x_connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  auto* registro = static_cast<Registro*>(aux);
  if (argc < 3) return SQLITE_ERROR;
  auto it = registro->find(std::string_view(argv[2]));
  if (it == registro->end()) {
    *err = sqlite3_mprintf("%s: no table of that name is open for queries", argv[2]);
    return SQLITE_ERROR;
  }
  auto vt = std::make_unique<VTab>();
  std::memset(static_cast<sqlite3_vtab*>(vt.get()), 0, sizeof(sqlite3_vtab));
  vt->nombre = argv[2];
  vt->tabla = it->second;
  std::string ddl = "CREATE TABLE x(";
  const auto& campos = vt->tabla->fields();
  for (size_t i = 0; i < campos.size(); ++i) {
    Columna c;
    c.campo = int(i);
    c.tipo = tipo_de(campos[i].type);
    const std::string nombre = minusculas(campos[i].name);
    for (const auto& tag : vt->tabla->tags())
      if (es_texto(c.tipo) && minusculas(tag.expression) == nombre) c.tag = tag.name;
    if (i) ddl += ", ";
    ddl += comillas(nombre) + " " + tipo_sql(c.tipo);
    vt->columnas.push_back(std::move(c));
  }
  ddl += ")";
  int rc = sqlite3_declare_vtab(db, ddl.c_str());
  if (rc != SQLITE_OK) return rc;
  *out = vt.release();
  return SQLITE_OK;
}

int x_disconnect(sqlite3_vtab* vt) {
  sqlite3_free(vt->zErrMsg);
  delete static_cast<VTab*>(vt);
  return SQLITE_OK;
}

bool operador_util(unsigned char op) {
  return op == SQLITE_INDEX_CONSTRAINT_EQ || op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE ||
         op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE;
}

// The plan SQLite picks reaches x_filter as idxNum (bit 1: the first argument is a key looked
// up through its column's tag; bit 2: the rows come sorted) and idxStr: the comparisons as
// "column:op:alone," in argument order, then "|" and the order as "column:desc," (column -1
// being the row number).
constexpr int kPorTag = 1, kOrdenadas = 2;

int x_best_index(sqlite3_vtab* v, sqlite3_index_info* info) {
  auto* vt = static_cast<VTab*>(v);
  const double filas = std::max<double>(1, vt->tabla->record_count());
  auto binaria = [&](int i) { return std::strcmp(sqlite3_vtab_collation(info, i), "BINARY") == 0; };
  int clave = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn < 0 || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (vt->columnas[size_t(c.iColumn)].tag.empty() || !binaria(i)) continue;
    clave = i;
    break;
  }
  std::string plan;
  int arg = 0;
  auto usa = [&](int i) {
    const auto& c = info->aConstraint[i];
    // A number column makes SQLite treat the other side as a number whatever it is, and a
    // literal has no affinity of its own: those comparisons come out the same here.
    sqlite3_value* literal = nullptr;
    const bool solo = !es_texto(vt->columnas[size_t(c.iColumn)].tipo) ||
                      (sqlite3_vtab_rhs_value(info, i, &literal) == SQLITE_OK && literal);
    info->aConstraintUsage[i].argvIndex = ++arg;
    info->aConstraintUsage[i].omit = solo;
    plan += std::to_string(c.iColumn) + ":" + std::to_string(c.op) + ":" + (solo ? "1," : "0,");
  };
  if (clave >= 0) usa(clave);
  int comparaciones = 0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (i == clave || !c.usable || c.iColumn < 0 || !operador_util(c.op) || !binaria(i)) continue;
    usa(i);
    ++comparaciones;
  }
  // Any order over our own columns is ours to give (SQLite hands only those, with binary
  // collation); a GROUP BY or DISTINCT is satisfied by it too.
  int idx = clave >= 0 ? kPorTag : 0;
  if (info->nOrderBy > 0) {
    plan += "|";
    for (int i = 0; i < info->nOrderBy; ++i)
      plan += std::to_string(info->aOrderBy[i].iColumn) + ":" + (info->aOrderBy[i].desc ? "1," : "0,");
    info->orderByConsumed = 1;
    idx |= kOrdenadas;
  }
  info->idxNum = idx;
  info->idxStr = sqlite3_mprintf("%s", plan.c_str());
  info->needToFreeIdxStr = 1;
  if (clave >= 0) {
    info->estimatedCost = 10 + comparaciones;
    info->estimatedRows = 4;
  } else {
    // Checks made while reading cut what SQLite has to look at; say so, a little.
    info->estimatedCost = filas * (1.0 - 0.05 * std::min(comparaciones, 4));
    info->estimatedRows = sqlite3_int64(filas / (1 + comparaciones));
  }
  return SQLITE_OK;
}

int x_open(sqlite3_vtab* v, sqlite3_vtab_cursor** out) {
  auto* vt = static_cast<VTab*>(v);
  auto cur = std::make_unique<Cursor>();
  std::memset(static_cast<sqlite3_vtab_cursor*>(cur.get()), 0, sizeof(sqlite3_vtab_cursor));
  cur->vt = vt;
  cur->vista.assign(vt->columnas.size(), 0);
  cur->valores.resize(vt->columnas.size() + 1);
  cur->textos.resize(vt->columnas.size());
  cur->fila_antes = vt->tabla->recno();
  cur->orden_antes = vt->tabla->order();
  *out = cur.release();
  return SQLITE_OK;
}

// Puts a table back on the row and order a reader found it in (past the end when it was).
void devuelve(dbf::Table& t, uint32_t fila, const std::string& orden) {
  (void)t.set_order(orden);
  if (fila >= 1 && fila <= t.record_count()) {
    (void)t.go_to(fila);
  } else if (t.go_bottom().is_ok()) {
    (void)t.skip(1);
  }
}

int x_close(sqlite3_vtab_cursor* c) {
  auto* cur = static_cast<Cursor*>(c);
  devuelve(*cur->vt->tabla, cur->fila_antes, cur->orden_antes);
  delete cur;
  return SQLITE_OK;
}

// Whether the current row passes every check; an unreadable value is an error.
Result<bool> pasa(Cursor* cur) {
  for (const Prueba& p : cur->pruebas) {
    auto v = celda(cur, p.columna);
    if (!v) return v.status();
    if (!cumple(p, **v)) return false;
  }
  return true;
}

constexpr size_t kAdelanto = 8;

// Moves to the next visible row from the current position that passes the checks.
int avanza(Cursor* cur) {
  dbf::Table& t = *cur->vt->tabla;
  for (;;) {
    uint32_t r;
    if (cur->por_lista) {
      if (cur->pos >= cur->lista.size()) break;
      // Listed rows come out of stored order: fetch a few ahead.
      if (cur->pos + kAdelanto < cur->lista.size()) t.prefetch(cur->lista[cur->pos + kAdelanto]);
      r = cur->lista[cur->pos++];
    } else {
      if (cur->fila >= cur->ultima) break;
      r = cur->fila + 1;
    }
    cur->fila = r;
    ++cur->marca;
    Status s = t.go_to(r);
    if (s.code() == StatusCode::NotFound) break;  // the table shrank under the query
    if (!s) return falla(cur->vt, con_nombre(cur->vt, s).message());
    if (t.deleted()) continue;
    auto ok = pasa(cur);
    if (!ok) return falla(cur->vt, ok.status().message());
    if (*ok) {
      cur->fin = false;
      return SQLITE_OK;
    }
  }
  cur->fin = true;
  return SQLITE_OK;
}

// Rows whose tag key equals `clave`, in tag order; the table's order is put back.
Result<std::vector<uint32_t>> por_tag(VTab* vt, int columna, std::string_view clave) {
  dbf::Table& t = *vt->tabla;
  const Columna& c = vt->columnas[size_t(columna)];
  const std::string orden = t.order();
  std::vector<uint32_t> filas;
  Status s = t.set_order(c.tag);
  if (s && t.seek(clave)) {
    auto sin_blancos = [](std::string_view x) {
      while (!x.empty() && x.back() == ' ') x.remove_suffix(1);
      return x;
    };
    std::string texto;
    while (!t.eof()) {
      Valor v;
      s = lee_valor(vt, columna, &v, &texto);
      if (!s) break;
      if (sin_blancos(v.texto) != sin_blancos(clave)) break;
      filas.push_back(t.recno());
      s = t.skip(1);
      if (!s) break;
    }
  } else if (s && !t.last_error().is_ok()) {
    s = con_nombre(vt, t.last_error());
  }
  (void)t.set_order(orden);
  if (!s) return s.message().rfind(vt->nombre + ": ", 0) == 0 ? s : con_nombre(vt, s);
  return filas;
}

// Bytes that compare (memcmp) as SQLite orders the values of one column: a class byte, then
// a number as big-endian with its sign flipped, or text with its zero bytes escaped and two
// zeros at its end, so that a shorter text that begins a longer one comes first. A column
// gives one class of number only (integers, or reals), besides NULL. Descending keys have
// every byte inverted.
void codifica(const Valor& v, bool desc, std::string& out) {
  const size_t desde = out.size();
  switch (v.clase) {
    case SQLITE_NULL: out += '\x01'; break;
    case SQLITE_INTEGER: case SQLITE_FLOAT: {
      uint64_t u;
      if (v.clase == SQLITE_INTEGER) {
        u = uint64_t(v.entero) ^ (uint64_t(1) << 63);
      } else {
        std::memcpy(&u, &v.real, sizeof u);
        u = (u >> 63) ? ~u : u | (uint64_t(1) << 63);
      }
      char b[9] = {'\x02'};
      for (int i = 0; i < 8; ++i) b[1 + i] = char(u >> (56 - 8 * i));
      out.append(b, sizeof b);
      break;
    }
    default:
      out += v.clase == SQLITE_TEXT ? '\x03' : '\x04';
      if (std::memchr(v.texto.data(), 0, v.texto.size()) == nullptr) {
        out.append(v.texto);
      } else {
        for (char c : v.texto) {
          out += c;
          if (c == '\0') out += '\xff';
        }
      }
      out.append(2, '\0');
  }
  if (desc)
    for (size_t i = desde; i < out.size(); ++i) out[i] = char(~out[i]);
}

// A hash of a key's bytes, eight at a time (keys are short: a few codes, dates and numbers).
uint64_t mezcla(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  std::memcpy(&w, s.data() + i, s.size() - i);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 32);
}

// Group numbers (0, 1, ... in the order first seen) by the bytes of their key: open
// addressing over a table kept at most half full; the keys kept one after another.
class Indice {
 public:
  uint32_t busca(std::string_view llave, bool* nuevo) {
    if ((claves_.size() + 1) * 2 > ranuras_.size()) crece();
    const uint64_t h = mezcla(llave);
    for (size_t i = h & mascara_;; i = (i + 1) & mascara_) {
      Ranura& r = ranuras_[i];
      if (r.id == 0) {
        guarda(llave);
        r = {h, uint32_t(claves_.size())};
        *nuevo = true;
        return r.id - 1;
      }
      if (r.h == h && clave(r.id - 1) == llave) {
        *nuevo = false;
        return r.id - 1;
      }
    }
  }
  // A new group for `llave` without looking for one it may equal (nor keeping it to be found:
  // busca is not called after this).
  uint32_t agrega(std::string_view llave) {
    guarda(llave);
    return uint32_t(claves_.size() - 1);
  }
  // The key of group `id`, valid as long as the index.
  std::string_view clave(uint32_t id) const { return claves_[id]; }
  size_t size() const { return claves_.size(); }

 private:
  struct Ranura {
    uint64_t h = 0;
    uint32_t id = 0;  // the group's number + 1; 0 for a free place
  };
  void crece() {
    std::vector<Ranura> viejas = std::move(ranuras_);
    ranuras_.assign(std::max<size_t>(64, viejas.size() * 2), Ranura{});
    mascara_ = ranuras_.size() - 1;
    for (const Ranura& r : viejas) {
      if (r.id == 0) continue;
      size_t i = r.h & mascara_;
      while (ranuras_[i].id != 0) i = (i + 1) & mascara_;
      ranuras_[i] = r;
    }
  }
  // The keys are kept in blocks that never move once made: a key stays where it was put, and
  // growing copies nothing.
  void guarda(std::string_view llave) {
    // Each block twice the one before, from 64 KB to 1 MB: few groups take little memory.
    constexpr size_t kPrimero = size_t(1) << 16, kMayor = size_t(1) << 20;
    if (libre_ < llave.size()) {
      bloque_ = bloques_.empty() ? kPrimero : std::min(kMayor, bloque_ * 2);
      const size_t n = std::max(bloque_, llave.size());
      bloques_.push_back(std::make_unique_for_overwrite<char[]>(n));
      hueco_ = bloques_.back().get();
      libre_ = n;
    }
    if (!llave.empty()) std::memcpy(hueco_, llave.data(), llave.size());
    claves_.emplace_back(hueco_, llave.size());
    hueco_ += llave.size();
    libre_ -= llave.size();
  }
  std::vector<Ranura> ranuras_;
  size_t mascara_ = 0;
  std::vector<std::unique_ptr<char[]>> bloques_;
  char* hueco_ = nullptr;
  size_t libre_ = 0, bloque_ = 0;
  std::vector<std::string_view> claves_;
};

// Rows in the order of a list of keys. Each row found is put in the group of its first key
// (one hash look-up) while it is at hand, and its other keys, as bytes that compare in order,
// are checked against those of the group's row before it. Then the groups are sorted, and
// only a group found out of order on the other keys is read again and sorted on them. Rows
// equal on every key keep the order they were found in.
class Ordenador {
 public:
  explicit Ordenador(std::vector<Orden> ordenes) : ordenes_(std::move(ordenes)) {}

  // The row the cursor stands on.
  Status mete(Cursor* cur) {
    auto primera = celda(cur, ordenes_[0].columna);
    if (!primera) return primera.status();
    const Valor& v = **primera;
    llave_.assign(1, char(v.clase));
    if (v.clase == SQLITE_INTEGER) llave_.append(reinterpret_cast<const char*>(&v.entero), sizeof v.entero);
    else if (v.clase == SQLITE_FLOAT) llave_.append(reinterpret_cast<const char*>(&v.real), sizeof v.real);
    else llave_.append(v.texto);
    bool nuevo = false;
    const uint32_t id = ids_.busca(llave_, &nuevo);
    if (nuevo) grupos_.emplace_back().primera.toma(v);
    Grupo& g = grupos_[id];
    filas_.push_back(cur->fila);
    grupo_de_.push_back(id);
    ++g.n;
    if (ordenes_.size() > 1 && g.en_orden) {
      QV_TRY(resto(cur, resto_));
      if (g.n > 1 && resto_ < g.ultima) g.en_orden = false;
      g.ultima.swap(resto_);
    }
    return Status::ok();
  }

  // The rows in order.
  Result<std::vector<uint32_t>> termina(Cursor* cur) {
    std::vector<uint32_t> orden(grupos_.size());
    for (uint32_t g = 0; g < orden.size(); ++g) orden[g] = g;
    const bool desc = ordenes_[0].desc;
    std::stable_sort(orden.begin(), orden.end(), [&](uint32_t a, uint32_t b) {
      const int c = compara(grupos_[a].primera.valor(), grupos_[b].primera.valor());
      return desc ? c > 0 : c < 0;
    });
    std::vector<uint32_t> inicio(grupos_.size());
    uint32_t n = 0;
    for (uint32_t g : orden) {
      inicio[g] = n;
      n += grupos_[g].n;
    }
    std::vector<uint32_t> puestas(filas_.size());
    std::vector<uint32_t> lleno = inicio;
    for (size_t i = 0; i < filas_.size(); ++i) puestas[lleno[grupo_de_[i]]++] = filas_[i];
    for (uint32_t g : orden)
      if (!grupos_[g].en_orden) QV_TRY(ordena_grupo(cur, puestas.data() + inicio[g], grupos_[g].n));
    return puestas;
  }

 private:
  struct Grupo {
    Clave primera;
    uint32_t n = 0;
    bool en_orden = true;
    std::string ultima;  // the other keys of its last row
  };

  // The keys after the first of the row the cursor stands on, as bytes.
  Status resto(Cursor* cur, std::string& out) {
    out.clear();
    for (size_t k = 1; k < ordenes_.size(); ++k) {
      auto v = celda(cur, ordenes_[k].columna);
      if (!v) return v.status();
      codifica(**v, ordenes_[k].desc, out);
    }
    return Status::ok();
  }

  // Sorts the `n` rows of one group on the other keys, read again.
  Status ordena_grupo(Cursor* cur, uint32_t* filas, uint32_t n) {
    std::vector<std::string> claves(n);
    for (uint32_t i = 0; i < n; ++i) {
      cur->fila = filas[i];
      ++cur->marca;
      Status s = cur->vt->tabla->go_to(filas[i]);
      if (!s) return con_nombre(cur->vt, s);
      QV_TRY(resto(cur, claves[i]));
    }
    std::vector<uint32_t> idx(n);
    for (uint32_t i = 0; i < n; ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](uint32_t x, uint32_t y) { return claves[x] < claves[y]; });
    std::vector<uint32_t> tramo(n);
    for (uint32_t i = 0; i < n; ++i) tramo[i] = filas[idx[i]];
    std::copy(tramo.begin(), tramo.end(), filas);
    return Status::ok();
  }

  std::vector<Orden> ordenes_;
  Indice ids_;  // by each group's key: the class byte, then the value
  std::vector<Grupo> grupos_;
  std::vector<uint32_t> filas_, grupo_de_;
  std::string llave_, resto_;
};

// The operand of a comparison as SQLite would compare it with a column of type `tipo`: a
// number column turns text that reads as a number into that number; a text column compared
// with a literal turns a number into its text.
Clave operando(sqlite3_value* arg, Tipo tipo) {
  Clave k;
  sqlite3_value* v = sqlite3_value_dup(arg);
  if (!v) return k;
  int clase = sqlite3_value_type(v);
  if (!es_texto(tipo)) clase = sqlite3_value_numeric_type(v);
  else if (clase == SQLITE_INTEGER || clase == SQLITE_FLOAT) clase = SQLITE_TEXT;
  k.clase = clase;
  switch (clase) {
    case SQLITE_INTEGER: k.entero = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: k.real = sqlite3_value_double(v); break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      k.texto.assign(p ? p : "", size_t(sqlite3_value_bytes(v)));
      break;
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
      k.texto.assign(p ? p : "", size_t(sqlite3_value_bytes(v)));
      break;
    }
    default: break;
  }
  sqlite3_value_free(v);
  return k;
}

int x_filter(sqlite3_vtab_cursor* c, int idx_num, const char* idx_str, int argc, sqlite3_value** argv) {
  auto* cur = static_cast<Cursor*>(c);
  VTab* vt = cur->vt;
  cur->pruebas.clear();
  cur->lista.clear();
  cur->pos = 0;
  cur->fila = 0;
  cur->ultima = vt->tabla->record_count();
  cur->por_lista = false;
  cur->fin = true;
  const char* p = idx_str ? idx_str : "";
  bool vacio = false;  // a comparison no row can pass
  for (int i = 0; i < argc && *p && *p != '|'; ++i) {
    char* fin = nullptr;
    const int col = int(std::strtol(p, &fin, 10));
    const auto op = static_cast<unsigned char>(std::strtol(fin + 1, &fin, 10));
    const bool solo = std::strtol(fin + 1, &fin, 10) != 0;
    p = fin + 1;
    const Tipo tipo = vt->columnas[size_t(col)].tipo;
    const int clase = sqlite3_value_type(argv[i]);
    // A text compared with a parameter or a column is only narrowed here when the other side
    // is text too; SQLite decides the rest.
    if (!solo && !(es_texto(tipo) && clase == SQLITE_TEXT)) continue;
    Prueba pr{col, op, operando(argv[i], tipo)};
    if (pr.valor.clase == SQLITE_NULL) vacio = true;
    if (i == 0 && (idx_num & kPorTag) && pr.valor.clase == SQLITE_TEXT && !pr.valor.texto.empty()) {
      auto filas = por_tag(vt, col, pr.valor.texto);
      if (!filas) return falla(vt, filas.status().message());
      cur->lista = std::move(*filas);
      cur->por_lista = true;
    }
    cur->pruebas.push_back(std::move(pr));
  }
  if (vacio) return SQLITE_OK;
  if (!(idx_num & kOrdenadas)) return avanza(cur);
  // Sorted: every matching row first, then their numbers in order.
  std::vector<Orden> ordenes;
  if (*p == '|') ++p;
  while (*p) {
    char* fin = nullptr;
    Orden o;
    o.columna = int(std::strtol(p, &fin, 10));
    o.desc = std::strtol(fin + 1, &fin, 10) != 0;
    p = fin + 1;
    ordenes.push_back(o);
  }
  Ordenador orden(std::move(ordenes));
  for (;;) {
    if (int rc = avanza(cur); rc != SQLITE_OK) return rc;
    if (cur->fin) break;
    if (Status s = orden.mete(cur); !s) return falla(vt, s.message());
  }
  auto filas = orden.termina(cur);
  if (!filas) return falla(vt, filas.status().message());
  cur->lista = std::move(*filas);
  cur->por_lista = true;
  cur->pos = 0;
  cur->pruebas.clear();  // every row listed passed them
  return avanza(cur);
}

int x_next(sqlite3_vtab_cursor* c) { return avanza(static_cast<Cursor*>(c)); }
int x_eof(sqlite3_vtab_cursor* c) { return static_cast<Cursor*>(c)->fin; }

int x_column(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
  auto* cur = static_cast<Cursor*>(c);
  dbf::Table& t = *cur->vt->tabla;
  Status s;
  if (t.eof() || t.recno() != cur->fila) {
    ++cur->marca;  // another cursor over the same table moved it: read the row again
    s = t.go_to(cur->fila);
    if (!s) s = con_nombre(cur->vt, s);
  }
  Result<const Valor*> leido = s ? celda(cur, i) : Result<const Valor*>(s);
  if (!leido) {
    const Status e = leido.status();
    sqlite3_result_error(ctx, e.message().c_str(), int(e.message().size()));
    return SQLITE_OK;
  }
  const Valor& v = **leido;
  switch (v.clase) {
    case SQLITE_INTEGER: sqlite3_result_int64(ctx, v.entero); break;
    case SQLITE_FLOAT: sqlite3_result_double(ctx, v.real); break;
    case SQLITE_TEXT: sqlite3_result_text(ctx, v.texto.data(), int(v.texto.size()), SQLITE_TRANSIENT); break;
    default: sqlite3_result_null(ctx);
  }
  return SQLITE_OK;
}

int x_rowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid) {
  *rowid = static_cast<Cursor*>(c)->fila;
  return SQLITE_OK;
}

const sqlite3_module kModulo = {
    /* iVersion */ 0,
    /* xCreate */ x_connect,
    /* xConnect */ x_connect,
    /* xBestIndex */ x_best_index,
    /* xDisconnect */ x_disconnect,
    /* xDestroy */ x_disconnect,
    /* xOpen */ x_open,
    /* xClose */ x_close,
    /* xFilter */ x_filter,
    /* xNext */ x_next,
    /* xEof */ x_eof,
    /* xColumn */ x_column,
    /* xRowid */ x_rowid,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

// ---- "grupos": rows of one or more tables grouped and summed by the module itself ------------
// A table-valued function; see modulo.h for how it is called. Every row is read from the stored
// bytes once, in stored order, and SQLite sees one row per group.

using i128 = __int128;

constexpr int kMaxClaves = 8, kMaxSumas = 4;
// The arguments, hidden columns after the visible k1..k8, s1..s4 and filas.
enum Arg { kTablas, kClaves, kSumas, kRango, kDesde, kHasta, kIgual, kValor, kCodigos, kCodigo, kArgs };
constexpr const char* kNombresArg[kArgs] = {"tablas", "claves", "sumas",   "rango",   "desde",
                                            "hasta",  "igual",  "valor",   "codigos", "codigo"};
constexpr int kVisibles = kMaxClaves + kMaxSumas + 1;
constexpr int kFilas = kMaxClaves + kMaxSumas;
constexpr size_t kMuestra = 16384;  // rows read before deciding how to group the rest

struct GTab : sqlite3_vtab {
  Registro* registro = nullptr;
};

// A value a source reads: one of its fields, or a whole-number constant (campo -1).
struct Campo {
  int campo = -1;
  Tipo tipo = Tipo::Entero;
  Valor fijo;      // the constant's value
  int ranura = 0;  // where the row's value is kept (see agrupa)
  std::string nombre;
};

struct Suma {
  Campo a, b;
  bool producto = false;  // a × b, rounded to millionths as the program's decimals are
};

// One table read into the groups, with its own field for each role.
struct Fuente {
  std::string nombre;
  dbf::Table* tabla = nullptr;
  std::vector<Campo> claves;
  std::vector<Suma> sumas;
  std::optional<Campo> rango, igual, codigo;
  Clave desde, hasta, valor;  // the bounds as this source's fields compare them
  bool con_desde = false, con_hasta = false;
  size_t ancho = 0;  // of the code field
};

struct GCursor : sqlite3_vtab_cursor {
  struct Grupo {
    int64_t filas = 0;
    i128 sumas[kMaxSumas] = {};
  };
  Indice llaves;  // each group's key as bytes that compare in SQLite's order
  std::vector<Grupo> grupos;
  bool a_granel = false;  // rows are no longer looked up (see agrupa)
  size_t filas_vistas = 0;
  // The groups in the order of their keys, equal keys put together in the first of them (the
  // keys and sums stay where the rows were read into them: nothing is copied).
  struct Salida {
    std::string_view llave;
    uint32_t id;
  };
  std::vector<Salida> salida;
  size_t pos = 0;
  int nclaves = 0, nsumas = 0;
  sqlite3_value* args[kArgs] = {};
  // The current group's keys, read from its bytes once.
  size_t leido = SIZE_MAX;
  Valor claves[kMaxClaves];
  std::string textos[kMaxClaves];
  // Whether a key's text ends at a zero byte and holds none: SQLite is then given it as text
  // that ends there, and a reader that asks for it zero-ended needs no copy of its own.
  bool terminados[kMaxClaves] = {};
  ~GCursor() {
    for (sqlite3_value* v : args) sqlite3_value_free(v);
  }
};

std::string_view recorta(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> parte(std::string_view s, char sep) {
  std::vector<std::string_view> v;
  for (;;) {
    const size_t i = s.find(sep);
    v.push_back(recorta(s.substr(0, i)));
    if (i == std::string_view::npos) return v;
    s.remove_prefix(i + 1);
  }
}

bool es_constante(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A key value read back from its bytes (see codifica); text points into the bytes (it then
// holds no zero byte and one follows it) or, when it holds zeros, into `buffer`.
Valor decodifica(std::string_view& p, std::string& buffer) {
  Valor v;
  const char clase = p[0];
  p.remove_prefix(1);
  if (clase == '\x01') return v;
  if (clase == '\x02') {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | static_cast<unsigned char>(p[size_t(i)]);
    p.remove_prefix(8);
    v.clase = SQLITE_INTEGER;
    v.entero = int64_t(u ^ (uint64_t(1) << 63));
    return v;
  }
  v.clase = clase == '\x03' ? SQLITE_TEXT : SQLITE_BLOB;
  size_t fin = 0;
  bool escapes = false;
  while (!(p[fin] == '\0' && p[fin + 1] == '\0')) {
    if (p[fin] == '\0') escapes = true, ++fin;
    ++fin;
  }
  if (!escapes) {
    v.texto = p.substr(0, fin);
  } else {
    buffer.clear();
    for (size_t i = 0; i < fin; ++i) {
      buffer += p[i];
      if (p[i] == '\0') ++i;
    }
    v.texto = buffer;
  }
  p.remove_prefix(fin + 2);
  return v;
}

// UTF-8 as UTF-16 code units (the units the program's texts count); bad bytes count as one.
std::u16string utf16(std::string_view s) {
  std::u16string u;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n == 1 || i + size_t(n) > s.size()) {
      u += char16_t(c);
      ++i;
      continue;
    }
    uint32_t cp = c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      u += char16_t(0xD800 + (cp >> 10));
      u += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      u += char16_t(cp);
    }
    i += size_t(n);
  }
  return u;
}

// The code-filter rule: the stored code padded with blanks (or cut) to `ancho` equals the typed
// one over the shorter of the two, in UTF-16 units.
template <class S>
bool iguales_al_ancho(const S& guardado, size_t ancho, const S& tecleado) {
  const size_t n = std::min(ancho, tecleado.size());
  for (size_t i = 0; i < n; ++i)
    if ((i < guardado.size() ? guardado[i] : ' ') != tecleado[i]) return false;
  return true;
}

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool codigo_cabe(std::string_view guardado, size_t ancho, std::string_view tecleado) {
  if (ascii(guardado) && ascii(tecleado)) return iguales_al_ancho(guardado, ancho, tecleado);
  return iguales_al_ancho(utf16(guardado), ancho, utf16(tecleado));
}

std::string texto_arg(sqlite3_value* v) {
  const auto* p = v ? reinterpret_cast<const char*>(sqlite3_value_text(v)) : nullptr;
  return p ? std::string(p, size_t(sqlite3_value_bytes(v))) : std::string();
}

int g_connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
  std::string ddl = "CREATE TABLE x(";
  for (int i = 1; i <= kMaxClaves; ++i) ddl += "k" + std::to_string(i) + ", ";
  for (int i = 1; i <= kMaxSumas; ++i) ddl += "s" + std::to_string(i) + ", ";
  ddl += "filas";
  for (const char* a : kNombresArg) ddl += std::string(", ") + a + " HIDDEN";
  ddl += ")";
  if (int rc = sqlite3_declare_vtab(db, ddl.c_str()); rc != SQLITE_OK) return rc;
  auto* vt = new GTab;
  std::memset(static_cast<sqlite3_vtab*>(vt), 0, sizeof(sqlite3_vtab));
  vt->registro = static_cast<Registro*>(aux);
  *out = vt;
  return SQLITE_OK;
}

int g_disconnect(sqlite3_vtab* vt) {
  sqlite3_free(vt->zErrMsg);
  delete static_cast<GTab*>(vt);
  return SQLITE_OK;
}

// idxNum: bit a set when argument a is given; they come in that order.
int g_best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  int donde[kArgs];
  std::fill(std::begin(donde), std::end(donde), -1);
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    const int a = c.iColumn - kVisibles;
    if (a >= 0 && a < kArgs && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.usable && donde[a] < 0) donde[a] = i;
  }
  if (donde[kTablas] < 0 || donde[kClaves] < 0) return SQLITE_CONSTRAINT;
  int arg = 0, mascara = 0;
  for (int a = 0; a < kArgs; ++a) {
    if (donde[a] < 0) continue;
    info->aConstraintUsage[donde[a]].argvIndex = ++arg;
    info->aConstraintUsage[donde[a]].omit = 1;
    mascara |= 1 << a;
  }
  // The groups come in the order of their keys: an order on k1, k2, ... ascending is theirs.
  bool propio = info->nOrderBy > 0;
  for (int i = 0; i < info->nOrderBy; ++i)
    propio = propio && info->aOrderBy[i].iColumn == i && i < kMaxClaves && !info->aOrderBy[i].desc;
  info->orderByConsumed = propio;
  info->idxNum = mascara;
  info->estimatedCost = 1e6;
  info->estimatedRows = 1000;
  return SQLITE_OK;
}

int g_open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* cur = new GCursor;
  std::memset(static_cast<sqlite3_vtab_cursor*>(cur), 0, sizeof(sqlite3_vtab_cursor));
  *out = cur;
  return SQLITE_OK;
}

int g_close(sqlite3_vtab_cursor* c) {
  delete static_cast<GCursor*>(c);
  return SQLITE_OK;
}

// A field of a source named in an argument, or a whole-number constant where `constante`.
Result<Campo> campo_de(const Fuente& f, std::string_view nombre, bool constante) {
  Campo c;
  c.nombre = std::string(nombre);
  if (constante && es_constante(nombre)) {
    c.fijo = Valor{SQLITE_INTEGER, std::strtoll(c.nombre.c_str(), nullptr, 10), 0, {}};
    return c;
  }
  c.campo = f.tabla->field_index(nombre);
  if (c.campo < 0) return Status::invalid("grupos: " + f.nombre + " has no field " + c.nombre);
  c.tipo = tipo_de(f.tabla->fields()[size_t(c.campo)].type);
  if (c.tipo == Tipo::Real) return Status::invalid("grupos: " + f.nombre + "." + c.nombre + " is a floating-point field");
  return c;
}

// The list of argument `a` that belongs to source `i` of `n`: the one list serves them all.
Result<std::string_view> lista_de(const std::vector<std::string_view>& listas, size_t i, size_t n, const char* a) {
  if (listas.size() == 1) return listas[0];
  if (listas.size() != n) return Status::invalid(std::string("grupos: ") + a + " needs one list per table or one for all");
  return listas[i];
}

// The sources as the arguments name them.
Result<std::vector<Fuente>> fuentes_de(GTab* vt, GCursor* cur) {
  const std::string tablas = texto_arg(cur->args[kTablas]);
  std::string textos[kArgs];
  std::vector<std::string_view> listas[kArgs];
  for (int a : {kClaves, kSumas, kRango, kIgual, kCodigos}) {
    textos[a] = texto_arg(cur->args[a]);
    listas[a] = parte(textos[a], ';');
  }
  std::vector<Fuente> fuentes;
  const auto nombres = parte(tablas, ';');
  for (size_t i = 0; i < nombres.size(); ++i) {
    Fuente f;
    f.nombre = std::string(nombres[i]);
    auto it = vt->registro->find(f.nombre);
    if (it == vt->registro->end()) return Status::invalid(f.nombre + ": no table of that name is open for queries");
    f.tabla = it->second;
    auto lista = [&](int a) { return lista_de(listas[a], i, nombres.size(), kNombresArg[a]); };
    auto claves_leido = lista(kClaves);
    if (!claves_leido) return claves_leido.status();
    std::string_view claves = std::move(*claves_leido);
    for (std::string_view k : parte(claves, ',')) {
      auto c_leido = campo_de(f, k, true);
      if (!c_leido) return c_leido.status();
      Campo c = std::move(*c_leido);
      f.claves.push_back(std::move(c));
    }
    auto sumas_leido = lista(kSumas);
    if (!sumas_leido) return sumas_leido.status();
    std::string_view sumas = std::move(*sumas_leido);
    for (std::string_view s : parte(sumas, ',')) {
      if (s.empty() && f.sumas.empty()) break;
      Suma su;
      const size_t x = s.find('*');
      su.producto = x != std::string_view::npos;
      auto su_a_leido = campo_de(f, recorta(s.substr(0, x)), false);
      if (!su_a_leido) return su_a_leido.status();
      su.a = std::move(*su_a_leido);
      if (su.producto) {
        auto b = campo_de(f, recorta(s.substr(x + 1)), false);
        if (!b) return b.status();
        su.b = std::move(*b);
      }
      for (const Campo* c : {&su.a, su.producto ? &su.b : &su.a})
        if (es_texto(c->tipo)) return Status::invalid("grupos: " + f.nombre + "." + c->nombre + " is not a number field");
      f.sumas.push_back(std::move(su));
    }
    for (int a : {kRango, kIgual, kCodigos}) {
      auto nombre_leido = lista(a);
      if (!nombre_leido) return nombre_leido.status();
      std::string_view nombre = std::move(*nombre_leido);
      if (nombre.empty()) continue;
      auto c_leido = campo_de(f, nombre, false);
      if (!c_leido) return c_leido.status();
      Campo c = std::move(*c_leido);
      (a == kRango ? f.rango : a == kIgual ? f.igual : f.codigo) = std::move(c);
    }
    if (f.codigo) {
      if (!es_texto(f.codigo->tipo)) return Status::invalid("grupos: " + f.nombre + "." + f.codigo->nombre + " is not a text field");
      f.ancho = f.tabla->fields()[size_t(f.codigo->campo)].length;
    }
    if (f.rango) {
      if ((f.con_desde = cur->args[kDesde] != nullptr)) f.desde = operando(cur->args[kDesde], f.rango->tipo);
      if ((f.con_hasta = cur->args[kHasta] != nullptr)) f.hasta = operando(cur->args[kHasta], f.rango->tipo);
    }
    if (f.igual && cur->args[kValor]) f.valor = operando(cur->args[kValor], f.igual->tipo);
    if (f.claves.empty() || f.claves.size() > kMaxClaves || f.sumas.size() > kMaxSumas ||
        (!fuentes.empty() && (f.claves.size() != fuentes[0].claves.size() || f.sumas.size() != fuentes[0].sumas.size())))
      return Status::invalid("grupos: every table takes the same 1 to 8 keys and up to 4 sums");
    fuentes.push_back(std::move(f));
  }
  return fuentes;
}

// Two texts byte by byte, the shorter first when one begins the other: for the short texts of a
// row (dates, codes), without a call to the library.
int corto_compara(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size();
}

// a × b of two values in millionths, rounded to millionths (halves away from zero) as the
// program's decimals are; false when it leaves the 64-bit range. In 64 bits when it fits.
bool producto(int64_t a, int64_t b, i128* x) {
  int64_t p64;
  const i128 p = __builtin_mul_overflow(a, b, &p64) ? i128(a) * b : i128(p64);
  const bool corto = p == i128(p64);
  const i128 q = corto ? i128(p64 / 1000000) : p / 1000000, resto = corto ? i128(p64 % 1000000) : p % 1000000;
  *x = q + ((resto < 0 ? -resto : resto) * 2 >= 1000000 ? (p < 0 ? -1 : 1) : 0);
  return *x <= INT64_MAX && *x >= -INT64_MAX;
}

// Reads every live row of one source that passes its filters into the groups. Each field the
// source reads has its place, read at most once a row and only when the filters before it
// passed.
Status agrupa(GCursor* cur, Fuente& f, const std::optional<std::string>& codigo) {
  dbf::Table& t = *f.tabla;
  std::vector<int> ranura_de(t.fields().size(), -1);
  std::vector<Valor> valores;
  auto ubica = [&](Campo& c) {
    if (c.campo < 0) return;
    int& r = ranura_de[size_t(c.campo)];
    if (r < 0) {
      r = int(valores.size());
      valores.emplace_back();
    }
    c.ranura = r;
  };
  for (std::optional<Campo>* c : {&f.rango, &f.igual, &f.codigo})
    if (*c) ubica(**c);
  for (Campo& c : f.claves) ubica(c);
  for (Suma& su : f.sumas) {
    ubica(su.a);
    ubica(su.b);
  }
  std::vector<std::string> textos(valores.size());
  uint64_t leidas = 0;  // a bit per place read in this row (at most 19 places)
  Status error;
  auto lee = [&](const Campo& c) -> const Valor* {
    if (c.campo < 0) return &c.fijo;
    const uint64_t bit = uint64_t(1) << c.ranura;
    const auto r = size_t(c.ranura);
    if (!(leidas & bit)) {
      if (Status s = lee_campo(t, f.nombre, c.campo, c.tipo, &valores[r], &textos[r]); !s) {
        error = std::move(s);
        return nullptr;
      }
      leidas |= bit;
    }
    return &valores[r];
  };
  auto entre = [](const Valor& v, const Clave* desde, const Clave* hasta) {
    if (v.clase == SQLITE_TEXT && (!desde || desde->clase == SQLITE_TEXT) && (!hasta || hasta->clase == SQLITE_TEXT))
      return !(desde && corto_compara(v.texto, desde->texto) < 0) && !(hasta && corto_compara(v.texto, hasta->texto) > 0);
    if (v.clase == SQLITE_NULL) return false;
    if (desde && (desde->clase == SQLITE_NULL || compara(v, desde->valor()) < 0)) return false;
    return !(hasta && (hasta->clase == SQLITE_NULL || compara(v, hasta->valor()) > 0));
  };
  const Clave* desde = f.con_desde ? &f.desde : nullptr;
  const Clave* hasta = f.con_hasta ? &f.hasta : nullptr;
  // The filters tried on the stored bytes first, for the rows whose bytes say what the field's
  // text is: a range of dates against text bounds, and text equal to a text that needs no trimming.
  const bool rango_crudo = f.rango && f.rango->campo >= 0 && (!desde || desde->clase == SQLITE_TEXT) &&
                           (!hasta || hasta->clase == SQLITE_TEXT);
  const std::string_view igual_a = f.valor.texto;
  const bool igual_crudo = f.igual && f.igual->campo >= 0 && f.valor.clase == SQLITE_TEXT && !igual_a.empty() &&
                           ascii(igual_a) && igual_a.back() != ' ' && igual_a.back() != '\0';
  // 1: the row passes, 0: it does not, -1: its bytes do not say.
  auto igual_en_bytes = [&](std::string_view b) {
    if (b.size() < igual_a.size()) return -1;
    if (b.compare(0, igual_a.size(), igual_a) != 0) return 0;
    const std::string_view resto = b.substr(igual_a.size());
    return std::all_of(resto.begin(), resto.end(), [](char ch) { return ch == ' ' || ch == '\0'; }) ? 1 : -1;
  };
  std::string_view crudo;
  uint64_t fecha_vista = 0;
  bool hay_fecha = false;
  int fecha_pasa = 0;
  std::string llave;
  const uint32_t n = t.record_count();
  for (uint32_t r = 1; r <= n; ++r) {
    Status s = t.go_to(r);
    if (s.code() == StatusCode::NotFound) break;  // the table shrank under the query
    if (!s) return con_nombre(f.nombre, s);
    if (t.deleted()) continue;
    leidas = 0;
    const Valor* v;
    // Eight digits of a real date are the field's text as they stand; rows come in runs of one
    // date, so the last date's answer serves the rows that repeat its bytes.
    int en_rango = -1;
    if (rango_crudo && t.stored(f.rango->campo, &crudo) && crudo.size() == 8) {
      uint64_t w;
      std::memcpy(&w, crudo.data(), 8);
      if (hay_fecha && w == fecha_vista) {
        en_rango = fecha_pasa;
      } else if (dbf::valid_date(crudo)) {
        en_rango = !(desde && corto_compara(crudo, desde->texto) < 0) && !(hasta && corto_compara(crudo, hasta->texto) > 0);
        fecha_vista = w, hay_fecha = true, fecha_pasa = en_rango;
      }
    }
    if (en_rango == 0) continue;
    if (f.rango && en_rango < 0) {
      if (!(v = lee(*f.rango))) return error;
      if (!entre(*v, desde, hasta)) continue;
    }
    const int igual = igual_crudo && t.stored(f.igual->campo, &crudo) ? igual_en_bytes(crudo) : -1;
    if (igual == 0) continue;
    if (f.igual && igual < 0) {
      if (!(v = lee(*f.igual))) return error;
      if (!entre(*v, &f.valor, &f.valor)) continue;
    }
    if (f.codigo && codigo) {
      if (!(v = lee(*f.codigo))) return error;
      if (v->clase == SQLITE_NULL || !codigo_cabe(v->texto, f.ancho, *codigo)) continue;
    }
    llave.clear();
    for (const Campo& c : f.claves) {
      if (!(v = lee(c))) return error;
      codifica(*v, false, llave);
    }
    // When nearly every row of the first ones made a group of its own, every row after is one
    // and equal keys meet when the groups are sorted: no look-up in a table as large as the rows.
    bool nuevo = true;
    const uint32_t id = cur->a_granel ? cur->llaves.agrega(llave) : cur->llaves.busca(llave, &nuevo);
    if (nuevo) cur->grupos.emplace_back();
    if (++cur->filas_vistas == kMuestra && cur->grupos.size() * 10 > kMuestra * 9) cur->a_granel = true;
    GCursor::Grupo& g = cur->grupos[id];
    ++g.filas;
    for (size_t k = 0; k < f.sumas.size(); ++k) {
      const Suma& su = f.sumas[k];
      const Valor* a = lee(su.a);
      if (!a) return error;
      i128 x = a->entero;
      if (su.producto) {
        const Valor* b = lee(su.b);
        if (!b) return error;
        if (!producto(a->entero, b->entero, &x)) return Status::invalid("desbordamiento numerico");
      }
      g.sumas[k] += x;
    }
  }
  return Status::ok();
}

// The groups in the order of their keys. Most comparisons are decided by the first 24 bytes
// after the part every key shares, kept beside the group's number as three words; the keys
// themselves, scattered in memory, are reached only for the rest.
void ordena(GCursor* cur) {
  const Indice& llaves = cur->llaves;
  const size_t n = llaves.size();
  size_t comun = n ? llaves.clave(0).size() : 0;
  for (uint32_t i = 1; i < n && comun; ++i) {
    const std::string_view a = llaves.clave(0), b = llaves.clave(i);
    comun = size_t(std::mismatch(a.begin(), a.begin() + long(std::min({comun, a.size(), b.size()})), b.begin()).first -
                   a.begin());
  }
  struct Puesto {
    uint64_t w[3];
    std::string_view llave;
    uint32_t id;
  };
  std::vector<Puesto> puestos(n);
  for (uint32_t i = 0; i < n; ++i) {
    Puesto& p = puestos[i];
    p.id = i;
    p.llave = llaves.clave(i);
    const std::string_view k = p.llave.substr(comun);
    for (size_t j = 0; j < 3; ++j) {
      uint64_t w = 0;
      for (size_t b = 0; b < 8; ++b) w = (w << 8) | (8 * j + b < k.size() ? static_cast<unsigned char>(k[8 * j + b]) : 0);
      p.w[j] = w;
    }
  }
  auto antes = [](const Puesto& a, const Puesto& b) {
    for (size_t j = 0; j < 3; ++j)
      if (a.w[j] != b.w[j]) return a.w[j] < b.w[j];
    return a.llave < b.llave;
  };
  // Many groups: the halves sorted side by side, on another core, then merged.
  constexpr size_t kEnDos = size_t(1) << 16;
  if (n >= kEnDos && std::thread::hardware_concurrency() > 1) {
    const auto mitad = puestos.begin() + long(n / 2);
    std::thread otra([&] { std::sort(mitad, puestos.end(), antes); });
    std::sort(puestos.begin(), mitad, antes);
    otra.join();
    std::inplace_merge(puestos.begin(), mitad, puestos.end(), antes);
  } else {
    std::sort(puestos.begin(), puestos.end(), antes);
  }
  cur->salida.clear();
  cur->salida.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && puestos[i].llave == puestos[i - 1].llave) {  // rows read without a look-up
      const GCursor::Grupo& g = cur->grupos[puestos[i].id];
      GCursor::Grupo& previo = cur->grupos[cur->salida.back().id];
      previo.filas += g.filas;
      for (int k = 0; k < cur->nsumas; ++k) previo.sumas[k] += g.sumas[k];
      continue;
    }
    cur->salida.push_back({puestos[i].llave, puestos[i].id});
  }
}

int g_filter(sqlite3_vtab_cursor* c, int idx_num, const char*, int argc, sqlite3_value** argv) {
  auto* cur = static_cast<GCursor*>(c);
  auto* vt = static_cast<GTab*>(c->pVtab);
  for (sqlite3_value*& v : cur->args) {
    sqlite3_value_free(v);
    v = nullptr;
  }
  for (int a = 0, i = 0; a < kArgs && i < argc; ++a)
    if (idx_num & (1 << a)) cur->args[a] = sqlite3_value_dup(argv[i++]);
  cur->llaves = Indice();
  cur->grupos.clear();
  cur->a_granel = false;
  cur->filas_vistas = 0;
  cur->salida.clear();
  cur->pos = 0;
  cur->leido = SIZE_MAX;
  auto fuentes = fuentes_de(vt, cur);
  if (!fuentes) return falla(vt, fuentes.status().message());
  // A typed code: "" keeps every row, NULL none.
  std::optional<std::string> codigo;
  if (cur->args[kCodigo]) {
    if (sqlite3_value_type(cur->args[kCodigo]) == SQLITE_NULL) return SQLITE_OK;
    codigo = operando(cur->args[kCodigo], Tipo::Texto).texto;
    if (codigo->empty()) codigo.reset();
  }
  cur->nclaves = int((*fuentes)[0].claves.size());
  cur->nsumas = int((*fuentes)[0].sumas.size());
  for (Fuente& f : *fuentes) {
    const uint32_t fila = f.tabla->recno();
    const std::string orden = f.tabla->order();
    Status s = agrupa(cur, f, codigo);
    devuelve(*f.tabla, fila, orden);
    if (!s) return falla(vt, s.message());
  }
  ordena(cur);
  for (const GCursor::Salida& o : cur->salida) {
    const GCursor::Grupo& g = cur->grupos[o.id];
    for (int k = 0; k < cur->nsumas; ++k)
      if (g.sumas[k] > INT64_MAX || g.sumas[k] < INT64_MIN) return falla(vt, "integer overflow");
  }
  return SQLITE_OK;
}

int g_next(sqlite3_vtab_cursor* c) {
  auto* cur = static_cast<GCursor*>(c);
  constexpr size_t kAdelanto = 8;  // groups asked of the memory ahead of their reading
  if (++cur->pos + kAdelanto < cur->salida.size()) {
    const GCursor::Salida& o = cur->salida[cur->pos + kAdelanto];
    __builtin_prefetch(o.llave.data());
    __builtin_prefetch(&cur->grupos[o.id]);
  }
  return SQLITE_OK;
}

int g_eof(sqlite3_vtab_cursor* c) {
  auto* cur = static_cast<GCursor*>(c);
  return cur->pos >= cur->salida.size();
}

int g_column(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
  auto* cur = static_cast<GCursor*>(c);
  if (i >= kVisibles) {
    if (sqlite3_value* v = cur->args[i - kVisibles]) sqlite3_result_value(ctx, v);
    return SQLITE_OK;
  }
  const GCursor::Grupo& g = cur->grupos[cur->salida[cur->pos].id];
  if (i == kFilas) {
    sqlite3_result_int64(ctx, g.filas);
  } else if (i >= kMaxClaves) {
    if (i - kMaxClaves < cur->nsumas) sqlite3_result_int64(ctx, int64_t(g.sumas[i - kMaxClaves]));
  } else if (i < cur->nclaves) {
    if (cur->leido != cur->pos) {
      std::string_view p = cur->salida[cur->pos].llave;
      for (int k = 0; k < cur->nclaves; ++k) {
        cur->claves[k] = decodifica(p, cur->textos[k]);
        const std::string_view t = cur->claves[k].texto;
        cur->terminados[k] = cur->claves[k].clase == SQLITE_TEXT && t.data() != cur->textos[k].data();
      }
      cur->leido = cur->pos;
    }
    const Valor& v = cur->claves[i];
    if (v.clase == SQLITE_INTEGER) sqlite3_result_int64(ctx, v.entero);
    else if (v.clase == SQLITE_TEXT) sqlite3_result_text(ctx, v.texto.data(), cur->terminados[i] ? -1 : int(v.texto.size()), SQLITE_TRANSIENT);
    else if (v.clase == SQLITE_BLOB) sqlite3_result_blob(ctx, v.texto.data(), int(v.texto.size()), SQLITE_TRANSIENT);
  }
  return SQLITE_OK;
}

int g_rowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid) {
  *rowid = sqlite3_int64(static_cast<GCursor*>(c)->pos + 1);
  return SQLITE_OK;
}

const sqlite3_module kGrupos = {
    /* iVersion */ 0,
    /* xCreate */ nullptr,  // eponymous only: the function is there on every connection
    /* xConnect */ g_connect,
    /* xBestIndex */ g_best_index,
    /* xDisconnect */ g_disconnect,
    /* xDestroy */ g_disconnect,
    /* xOpen */ g_open,
    /* xClose */ g_close,
    /* xFilter */ g_filter,
    /* xNext */ g_next,
    /* xEof */ g_eof,
    /* xColumn */ g_column,
    /* xRowid */ g_rowid,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

}  // namespace

const sqlite3_module& modulo_dbf() { return kModulo; }
const sqlite3_module& modulo_grupos() { return kGrupos; }

}  // namespace qv::sql
