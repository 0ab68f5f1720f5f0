#include "sql/consulta.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qv::sql {
namespace {

// How a field is handed to SQL (see consulta.h).
enum class Tipo { Texto, Millon, Entero, Fecha, Logico, Real };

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

// One comparison checked while rows are read: a row it rejects is one SQLite would reject
// too (same types, binary order); SQLite still checks every row we pass on.
struct Prueba {
  int columna;
  unsigned char op;
  Dato valor;
};

struct Cursor : sqlite3_vtab_cursor {
  VTab* vt = nullptr;
  // Where the caller left the table, put back when the cursor closes.
  uint32_t fila_antes = 0;
  std::string orden_antes;
  // The rows to visit: physical rows 1..ultima, or the list found through a tag.
  bool por_lista = false;
  std::vector<uint32_t> lista;
  size_t pos = 0;
  uint32_t fila = 0, ultima = 0;
  bool fin = true;
  std::vector<Prueba> pruebas;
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

std::string mensaje_de(const VTab* vt, const Status& s) { return vt->nombre + ": " + s.message(); }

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
      if ((c.tipo == Tipo::Texto || c.tipo == Tipo::Fecha) && minusculas(tag.expression) == nombre) c.tag = tag.name;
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

// idxNum 0: every row; 1: the rows of the first argument's value through the column's tag.
// idxStr lists the comparisons as "column:op," in argument order.
int x_best_index(sqlite3_vtab* v, sqlite3_index_info* info) {
  auto* vt = static_cast<VTab*>(v);
  const double filas = std::max<double>(1, vt->tabla->record_count());
  int clave = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn < 0 || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (vt->columnas[size_t(c.iColumn)].tag.empty()) continue;
    if (std::strcmp(sqlite3_vtab_collation(info, i), "BINARY") != 0) continue;
    clave = i;
    break;
  }
  std::string plan;
  int arg = 0;
  auto usa = [&](int i) {
    info->aConstraintUsage[i].argvIndex = ++arg;
    info->aConstraintUsage[i].omit = 0;
    plan += std::to_string(info->aConstraint[i].iColumn) + ":" + std::to_string(info->aConstraint[i].op) + ",";
  };
  if (clave >= 0) usa(clave);
  int comparaciones = 0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (i == clave || !c.usable || c.iColumn < 0 || !operador_util(c.op)) continue;
    if (std::strcmp(sqlite3_vtab_collation(info, i), "BINARY") != 0) continue;
    usa(i);
    ++comparaciones;
  }
  info->idxNum = clave >= 0 ? 1 : 0;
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

Dato dato_de(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return int64_t(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)), size_t(sqlite3_value_bytes(v)));
    default: return std::monostate{};
  }
}

bool es_texto(Tipo t) { return t == Tipo::Texto || t == Tipo::Fecha; }
bool es_entero(Tipo t) { return t == Tipo::Millon || t == Tipo::Entero || t == Tipo::Logico; }

template <class T>
bool cumple(unsigned char op, const T& a, const T& b) {
  switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ: return a == b;
    case SQLITE_INDEX_CONSTRAINT_GT: return a > b;
    case SQLITE_INDEX_CONSTRAINT_GE: return a >= b;
    case SQLITE_INDEX_CONSTRAINT_LT: return a < b;
    case SQLITE_INDEX_CONSTRAINT_LE: return a <= b;
    default: return true;
  }
}

// The current row's value of a column as SQL sees it.
Result<Dato> valor(const VTab* vt, const Columna& c) {
  const dbf::Table& t = *vt->tabla;
  if (es_entero(c.tipo) && c.tipo != Tipo::Logico) {
    auto u = t.get_units(c.campo, c.tipo == Tipo::Millon ? 6 : 0);
    if (!u) return Status(u.status().code(), mensaje_de(vt, u.status()));
    return Dato(*u);
  }
  auto v = t.fetch(c.campo);
  if (!v) return Status(v.status().code(), mensaje_de(vt, v.status()));
  switch (v->kind) {
    case dbf::Value::Kind::Null: return Dato(std::monostate{});
    case dbf::Value::Kind::Logical: case dbf::Value::Kind::Integer: return Dato(v->integer);
    case dbf::Value::Kind::Double: return Dato(v->real);
    default: return Dato(std::move(v->text));
  }
}

// Whether the current row passes every check; an unreadable value is an error.
Result<bool> pasa(Cursor* cur) {
  for (const Prueba& p : cur->pruebas) {
    const Columna& c = cur->vt->columnas[size_t(p.columna)];
    auto v = valor(cur->vt, c);
    if (!v) return v.status();
    if (const auto* s = std::get_if<std::string>(&*v)) {
      if (!cumple(p.op, std::string_view(*s), std::string_view(std::get<std::string>(p.valor)))) return false;
    } else if (const auto* n = std::get_if<int64_t>(&*v)) {
      if (!cumple(p.op, *n, std::get<int64_t>(p.valor))) return false;
    } else {
      return false;  // NULL compares as nothing
    }
  }
  return true;
}

// Moves to the next visible row from the current position that passes the checks.
int avanza(Cursor* cur) {
  dbf::Table& t = *cur->vt->tabla;
  for (;;) {
    uint32_t r;
    if (cur->por_lista) {
      if (cur->pos >= cur->lista.size()) break;
      r = cur->lista[cur->pos++];
    } else {
      if (cur->fila >= cur->ultima) break;
      r = cur->fila + 1;
    }
    cur->fila = r;
    Status s = t.go_to(r);
    if (s.code() == StatusCode::NotFound) break;  // the table shrank under the query
    if (!s) return falla(cur->vt, mensaje_de(cur->vt, s));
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
Result<std::vector<uint32_t>> por_tag(VTab* vt, const Columna& c, const std::string& clave) {
  dbf::Table& t = *vt->tabla;
  const std::string orden = t.order();
  std::vector<uint32_t> filas;
  Status s = t.set_order(c.tag);
  if (s && t.seek(clave)) {
    auto sin_blancos = [](std::string_view x) {
      while (!x.empty() && x.back() == ' ') x.remove_suffix(1);
      return x;
    };
    while (!t.eof()) {
      auto v = t.fetch(c.campo);
      if (!v) {
        s = v.status();
        break;
      }
      if (sin_blancos(v->text) != sin_blancos(clave)) break;
      filas.push_back(t.recno());
      s = t.skip(1);
      if (!s) break;
    }
  } else if (s && !t.last_error().is_ok()) {
    s = t.last_error();
  }
  (void)t.set_order(orden);
  if (!s) return Status(s.code(), mensaje_de(vt, s));
  return filas;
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
  const char* p = idx_str ? idx_str : "";
  for (int i = 0; i < argc && *p; ++i) {
    char* fin = nullptr;
    const int col = int(std::strtol(p, &fin, 10));
    const auto op = static_cast<unsigned char>(std::strtol(fin + 1, &fin, 10));
    p = fin + 1;
    Dato d = dato_de(argv[i]);
    const Tipo tipo = vt->columnas[size_t(col)].tipo;
    // Only same-type comparisons are checked here; SQLite's own rules decide the others.
    const bool mismo = (es_texto(tipo) && std::holds_alternative<std::string>(d)) ||
                       (es_entero(tipo) && std::holds_alternative<int64_t>(d));
    if (i == 0 && idx_num == 1 && mismo && !std::get<std::string>(d).empty()) {
      auto filas = por_tag(vt, vt->columnas[size_t(col)], std::get<std::string>(d));
      if (!filas) return falla(vt, filas.status().message());
      cur->lista = std::move(*filas);
      cur->por_lista = true;
    }
    if (mismo) cur->pruebas.push_back({col, op, std::move(d)});
  }
  return avanza(cur);
}

int x_next(sqlite3_vtab_cursor* c) { return avanza(static_cast<Cursor*>(c)); }
int x_eof(sqlite3_vtab_cursor* c) { return static_cast<Cursor*>(c)->fin; }

int x_column(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
  auto* cur = static_cast<Cursor*>(c);
  dbf::Table& t = *cur->vt->tabla;
  if (t.eof() || t.recno() != cur->fila) {
    // Another cursor over the same table moved it.
    Status s = t.go_to(cur->fila);
    if (!s) {
      const std::string m = mensaje_de(cur->vt, s);
      sqlite3_result_error(ctx, m.c_str(), int(m.size()));
      return SQLITE_OK;
    }
  }
  auto v = valor(cur->vt, cur->vt->columnas[size_t(i)]);
  if (!v) {
    const std::string m = v.status().message();
    sqlite3_result_error(ctx, m.c_str(), int(m.size()));
    return SQLITE_OK;
  }
  if (const auto* n = std::get_if<int64_t>(&*v)) {
    sqlite3_result_int64(ctx, *n);
  } else if (const auto* s = std::get_if<std::string>(&*v)) {
    sqlite3_result_text(ctx, s->data(), int(s->size()), SQLITE_TRANSIENT);
  } else if (const auto* r = std::get_if<double>(&*v)) {
    sqlite3_result_double(ctx, *r);
  } else {
    sqlite3_result_null(ctx);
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

Status error_sql(sqlite3* db) { return Status::io(sqlite3_errmsg(db)); }

struct Sentencia {
  sqlite3_stmt* st = nullptr;
  ~Sentencia() { sqlite3_finalize(st); }
};

// Prepares exactly one statement and binds its parameters in order.
Status prepara(sqlite3* db, std::string_view sql, const std::vector<Dato>& params, Sentencia& s) {
  const char* resto = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &s.st, &resto) != SQLITE_OK) return error_sql(db);
  if (!s.st) return Status::invalid("empty statement");
  for (const char* q = resto; q && q < sql.data() + sql.size(); ++q)
    if (!std::isspace(static_cast<unsigned char>(*q)) && *q != ';') return Status::invalid("one statement at a time");
  if (int(params.size()) != sqlite3_bind_parameter_count(s.st))
    return Status::invalid("the statement takes " + std::to_string(sqlite3_bind_parameter_count(s.st)) +
                           " parameters, " + std::to_string(params.size()) + " given");
  for (size_t i = 0; i < params.size(); ++i) {
    const int n = int(i) + 1;
    int rc = SQLITE_OK;
    if (const auto* e = std::get_if<int64_t>(&params[i])) rc = sqlite3_bind_int64(s.st, n, *e);
    else if (const auto* r = std::get_if<double>(&params[i])) rc = sqlite3_bind_double(s.st, n, *r);
    else if (const auto* t = std::get_if<std::string>(&params[i]))
      rc = sqlite3_bind_text(s.st, n, t->data(), int(t->size()), SQLITE_TRANSIENT);
    else rc = sqlite3_bind_null(s.st, n);
    if (rc != SQLITE_OK) return error_sql(db);
  }
  return Status::ok();
}

}  // namespace

bool nombre_valido(std::string_view nombre) {
  if (nombre.empty() || std::isdigit(static_cast<unsigned char>(nombre[0]))) return false;
  return std::all_of(nombre.begin(), nombre.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The connection owns the registry the module reads; it lives in the module's client data.
Result<std::unique_ptr<Conexion>> Conexion::abre() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Status s = Status::io(db ? sqlite3_errmsg(db) : "cannot open SQLite");
    sqlite3_close(db);
    return s;
  }
  auto* registro = new Registro;
  if (sqlite3_create_module_v2(db, "qvdbf", &kModulo, registro,
                               [](void* p) { delete static_cast<Registro*>(p); }) != SQLITE_OK) {
    Status s = error_sql(db);
    sqlite3_close(db);
    return s;
  }
  return std::unique_ptr<Conexion>(new Conexion(db, registro));
}

Conexion::Conexion(sqlite3* db, Registro* registro) : db_(db), registro_(registro) {}
Conexion::~Conexion() { sqlite3_close_v2(db_); }

Status Conexion::expone(std::string_view nombre, dbf::Table& tabla) {
  if (!nombre_valido(nombre)) return Status::invalid(std::string(nombre) + ": not a table name");
  QV_TRY(ejecuta("DROP TABLE IF EXISTS temp." + comillas(nombre)));
  (*registro_)[std::string(nombre)] = &tabla;
  return ejecuta("CREATE VIRTUAL TABLE temp." + comillas(nombre) + " USING qvdbf");
}

Status Conexion::ejecuta(std::string_view sql, const std::vector<Dato>& params) {
  Sentencia s;
  QV_TRY(prepara(db_, sql, params, s));
  int rc;
  while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? Status::ok() : error_sql(db_);
}

Status Conexion::crea_resultado(std::string_view nombre, std::string_view select, const std::vector<Dato>& params) {
  if (!nombre_valido(nombre)) return Status::invalid(std::string(nombre) + ": not a result set name");
  QV_TRY(ejecuta("DROP TABLE IF EXISTS temp." + comillas(nombre)));
  return ejecuta("CREATE TEMP TABLE " + comillas(nombre) + " AS " + std::string(select), params);
}

Result<Filas> Conexion::consulta(std::string_view sql, const std::vector<Dato>& params) {
  Sentencia s;
  QV_TRY(prepara(db_, sql, params, s));
  Filas f;
  const int n = sqlite3_column_count(s.st);
  for (int i = 0; i < n; ++i) f.columnas.emplace_back(sqlite3_column_name(s.st, i));
  int rc;
  while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    std::vector<Dato> fila;
    fila.reserve(size_t(n));
    for (int i = 0; i < n; ++i) fila.push_back(dato_de(sqlite3_column_value(s.st, i)));
    f.filas.push_back(std::move(fila));
  }
  if (rc != SQLITE_DONE) return error_sql(db_);
  return f;
}

Result<Filas> Conexion::lee(std::string_view nombre) {
  if (!nombre_valido(nombre)) return Status::invalid(std::string(nombre) + ": not a result set name");
  return consulta("SELECT * FROM temp." + comillas(nombre) + " ORDER BY rowid");
}

}  // namespace qv::sql
