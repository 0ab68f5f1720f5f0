#include "sql/modulo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

Status con_nombre(const VTab* vt, const Status& s) { return Status(s.code(), vt->nombre + ": " + s.message()); }

// The current row's value of a column (-1: the row number) as SQL sees it; text that is
// not in the row as it stands goes to `buffer`.
Status lee_valor(const VTab* vt, int columna, Valor* v, std::string* buffer) {
  const dbf::Table& t = *vt->tabla;
  *v = Valor{};
  if (columna < 0) {
    v->clase = SQLITE_INTEGER;
    v->entero = t.recno();
    return Status::ok();
  }
  const Columna& c = vt->columnas[size_t(columna)];
  if (es_texto(c.tipo) && t.peek(c.campo, &v->texto)) {
    v->clase = SQLITE_TEXT;
    return Status::ok();
  }
  if (c.tipo == Tipo::Millon || c.tipo == Tipo::Entero) {
    auto u = t.get_units(c.campo, c.tipo == Tipo::Millon ? 6 : 0);
    if (!u) return con_nombre(vt, u.status());
    v->clase = SQLITE_INTEGER;
    v->entero = *u;
    return Status::ok();
  }
  auto f = t.fetch(c.campo);
  if (!f) return con_nombre(vt, f.status());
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

int x_close(sqlite3_vtab_cursor* c) {
  auto* cur = static_cast<Cursor*>(c);
  dbf::Table& t = *cur->vt->tabla;
  (void)t.set_order(cur->orden_antes);
  if (cur->fila_antes >= 1 && cur->fila_antes <= t.record_count()) {
    (void)t.go_to(cur->fila_antes);
  } else if (t.go_bottom().is_ok()) {
    (void)t.skip(1);
  }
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

// Group numbers (0, 1, ... in the order first seen) by the bytes of their key: open
// addressing over a table kept at most half full.
class Indice {
 public:
  uint32_t busca(std::string_view llave, bool* nuevo) {
    if ((claves_.size() + 1) * 2 > ranuras_.size()) crece();
    const uint64_t h = std::hash<std::string_view>{}(llave);
    for (size_t i = h & mascara_;; i = (i + 1) & mascara_) {
      Ranura& r = ranuras_[i];
      if (r.id == 0) {
        claves_.emplace_back(llave);
        r = {h, uint32_t(claves_.size())};
        *nuevo = true;
        return r.id - 1;
      }
      if (r.h == h && claves_[r.id - 1] == llave) {
        *nuevo = false;
        return r.id - 1;
      }
    }
  }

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
  std::vector<Ranura> ranuras_;
  size_t mascara_ = 0;
  std::vector<std::string> claves_;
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

}  // namespace

const sqlite3_module& modulo_dbf() { return kModulo; }

}  // namespace qv::sql
