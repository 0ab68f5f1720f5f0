#include "sql/consulta.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sql/modulo.h"

namespace qv::sql {
namespace {

// Doubles inner quotes, so a"b becomes "a""b". Quoting also lets an SQL keyword such as order
// serve as a table name, which nombre_valido accepts.
std::string comillas(std::string_view nombre) {
  std::string s = "\"";
  for (char c : nombre) s += c == '"' ? std::string("\"\"") : std::string(1, c);
  return s + "\"";
}

Dato dato_de(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return int64_t(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)), size_t(sqlite3_value_bytes(v)));
    // Dato has no blob alternative, so a blob reads back as NULL.
    default: return std::monostate{};
  }
}

// SQLite keeps only the message of its latest call, so build this status before the connection is
// used or closed.
Status error_sql(sqlite3* db) { return Status::io(sqlite3_errmsg(db)); }

// Owns the statement, so an early return still finalizes it; null is harmless. Pass it by
// reference, as a copy would finalize the same statement twice.
struct Sentencia {
  sqlite3_stmt* st = nullptr;
  ~Sentencia() { sqlite3_finalize(st); }
};

// Prepares exactly one statement and binds its parameters in order.
Status prepara(sqlite3* db, std::string_view sql, const std::vector<Dato>& params, Sentencia& s) {
  const char* resto = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &s.st, &resto) != SQLITE_OK) return error_sql(db);
  // Blank or comment-only text prepares without error but yields no statement.
  if (!s.st) return Status::invalid("empty statement");
  // Only blanks and semicolons may follow: "SELECT 1; ;" passes, while "SELECT 1; SELECT 2" is
  // refused, as is a comment after the semicolon.
  for (const char* q = resto; q && q < sql.data() + sql.size(); ++q)
    if (!std::isspace(static_cast<unsigned char>(*q)) && *q != ';') return Status::invalid("one statement at a time");
  // SQLite would read an unbound parameter as NULL without complaint. The count is the highest
  // index used: ?1 written twice needs one value, ?2 alone needs two.
  if (int(params.size()) != sqlite3_bind_parameter_count(s.st))
    return Status::invalid("the statement takes " + std::to_string(sqlite3_bind_parameter_count(s.st)) +
                           " parameters, " + std::to_string(params.size()) + " given");
  for (size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] goes to ?1.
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
  // A connection is used by one thread at a time; SQLite need not count its memory (a lock a
  // block) either, which only the first connection of the process can still say.
  static const int sin_cuentas = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)sin_cuentas;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // The handle can be null when memory runs out; otherwise a failed open still returns one that
    // holds the message and must be closed.
    Status s = Status::io(db ? sqlite3_errmsg(db) : "cannot open SQLite");
    sqlite3_close(db);
    return s;
  }
  auto* registro = new Registro;
  // SQLite owns the registry from this call on and deletes it even if the registration fails, so
  // the error paths only close the connection. "grupos" borrows it without a destructor, or it
  // would be freed twice.
  if (sqlite3_create_module_v2(db, "qvdbf", &modulo_dbf(), registro,
                               [](void* p) { delete static_cast<Registro*>(p); }) != SQLITE_OK ||
      sqlite3_create_module_v2(db, "grupos", &modulo_grupos(), registro, nullptr) != SQLITE_OK) {
    Status s = error_sql(db);
    sqlite3_close(db);
    return s;
  }
  // Result sets live in memory, as the tables shown do: none spills to a temporary file.
  if (sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Status s = error_sql(db);
    sqlite3_close(db);
    return s;
  }
  return std::unique_ptr<Conexion>(new Conexion(db, registro));
}

Conexion::Conexion(sqlite3* db, Registro* registro) : db_(db), registro_(registro) {}
// With statements still unfinalized, sqlite3_close would refuse; the v2 form defers the closing
// until the last one is finalized.
Conexion::~Conexion() { sqlite3_close_v2(db_); }

Status Conexion::expone(std::string_view nombre, dbf::Table& tabla) {
  if (!nombre_valido(nombre)) return Status::invalid(std::string(nombre) + ": not a table name");
  QV_TRY(ejecuta("DROP TABLE IF EXISTS temp." + comillas(nombre)));
  (*registro_)[std::string(nombre)] = &tabla;
  // Creating the table runs x_connect, which looks this name up in the registry, so the entry has
  // to be set first.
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
  // The old set goes before the SELECT runs, so `select` cannot read the set it replaces, and if
  // it fails no set of that name remains.
  QV_TRY(ejecuta("DROP TABLE IF EXISTS temp." + comillas(nombre)));
  return ejecuta("CREATE TEMP TABLE " + comillas(nombre) + " AS " + std::string(select), params);
}

namespace {

// Steps one statement, handing each row to `fila`; the columns' names come back.
Result<std::vector<std::string>> pasa_filas(sqlite3* db, std::string_view sql, const std::vector<Dato>& params,
                                            const std::function<void(sqlite3_stmt*)>& fila) {
  Sentencia s;
  QV_TRY(prepara(db, sql, params, s));
  std::vector<std::string> columnas;
  const int n = sqlite3_column_count(s.st);
  // Copied before stepping, since SQLite's name pointers die with the statement; a query without
  // rows still returns its columns.
  for (int i = 0; i < n; ++i) columnas.emplace_back(sqlite3_column_name(s.st, i));
  int rc;
  while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) fila(s.st);
  // An error can come after some rows have reached `fila`, so callers must discard what they
  // gathered.
  if (rc != SQLITE_DONE) return error_sql(db);
  return columnas;
}

// Rowids grow as rows are inserted, and without ORDER BY SQL promises no order.
std::string sql_de_lectura(std::string_view nombre) { return "SELECT * FROM temp." + comillas(nombre) + " ORDER BY rowid"; }

}  // namespace

Status Conexion::copia_resultado(std::string_view desde, std::string_view hacia) {
  // The names must differ, because crea_resultado drops `hacia` before reading `desde`.
  if (!nombre_valido(desde) || !nombre_valido(hacia)) return Status::invalid(std::string(hacia) + ": not a result set name");
  // Made empty with the same columns first, a plain INSERT ... SELECT * then copies whole rows.
  QV_TRY(crea_resultado(hacia, "SELECT * FROM temp." + comillas(desde) + " WHERE 0"));
  return ejecuta("INSERT INTO temp." + comillas(hacia) + " SELECT * FROM temp." + comillas(desde));
}

Result<Filas> Conexion::consulta(std::string_view sql, const std::vector<Dato>& params) {
  Filas f;
  auto columnas = pasa_filas(db_, sql, params, [&](sqlite3_stmt* st) {
    const int n = sqlite3_column_count(st);
    std::vector<Dato> fila;
    fila.reserve(size_t(n));
    // SQLite's value lasts only until the next step, so dato_de copies it out.
    for (int i = 0; i < n; ++i) fila.push_back(dato_de(sqlite3_column_value(st, i)));
    f.filas.push_back(std::move(fila));
  });
  if (!columnas) return columnas.status();
  f.columnas = std::move(*columnas);
  return f;
}

Result<Filas> Conexion::lee(std::string_view nombre) {
  if (!nombre_valido(nombre)) return Status::invalid(std::string(nombre) + ": not a result set name");
  return consulta(sql_de_lectura(nombre));
}

// `fila` gets the live statement: it may read columns but must not step or finalize it, since
// pasa_filas does both.
Result<std::vector<std::string>> Conexion::recorre(std::string_view nombre,
                                                   const std::function<void(sqlite3_stmt*)>& fila) {
  if (!nombre_valido(nombre)) return Status::invalid(std::string(nombre) + ": not a result set name");
  return pasa_filas(db_, sql_de_lectura(nombre), {}, fila);
}

Result<std::vector<std::string>> Conexion::recorre_consulta(std::string_view sql, const std::vector<Dato>& params,
                                                            const std::function<void(sqlite3_stmt*)>& fila) {
  return pasa_filas(db_, sql, params, fila);
}

}  // namespace qv::sql
