// Queries over DBF tables with SQLite: a connection in memory where open tables are shown as
// virtual tables (module "qvdbf"), read through the table engine's public interface, and where
// a query's rows go into a named temporary result set (CREATE TEMP TABLE repfac_01 AS ...).
//
// How a table looks from SQL: one column per field, named in lower case. C and M fields are
// TEXT without their blank padding; N, F and Y fields are INTEGER in millionths (the units of
// the program's Decimal), I fields plain INTEGER; D fields TEXT "YYYYMMDD", the blank date
// being "" (so it sorts before every date); T fields TEXT "YYYYMMDDHHMMSS"; L fields 0 or 1.
// Rows marked deleted are never seen; rows are read by their physical number, so the table's
// own order and filter hide none. An equality on a field that is a whole index tag is
// answered through the tag; other comparisons are checked while the rows are read.
//
// Each call runs exactly one statement (a second one is refused), and its parameters are always
// bound (?1, ?2, ...), never put into the SQL text, as many as the statement takes. A table
// that cannot be read ends the statement with an error whose message begins with the table's
// name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dbf/status.h"
#include "dbf/table.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv::sql {

// A bound parameter or a value read back: NULL, an integer, a real or a UTF-8 text.
using Dato = std::variant<std::monostate, int64_t, double, std::string>;

// Rows read back from a result set, columns by name in their order.
struct Filas {
  std::vector<std::string> columnas;
  std::vector<std::vector<Dato>> filas;
};

class Conexion {
 public:
  // A new connection in memory with the DBF module registered; Io when SQLite refuses.
  static Result<std::unique_ptr<Conexion>> abre();
  ~Conexion();
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;

  // Shows `tabla` to SQL as `nombre` (letters, digits and '_' only; Invalid otherwise). The
  // table stays the caller's and must stay open while the connection may read it; a query
  // moves its current row and order but puts both back when it ends. Its fields and tags are
  // taken now; show it again after changing them.
  Status expone(std::string_view nombre, dbf::Table& tabla);

  // Runs one statement with its parameters bound; rows it gives are dropped.
  Status ejecuta(std::string_view sql, const std::vector<Dato>& params = {});
  // Makes the temporary result set `nombre` from one SELECT with its parameters bound,
  // replacing a result set of that name.
  Status crea_resultado(std::string_view nombre, std::string_view select, const std::vector<Dato>& params = {});
  // Makes the result set `hacia` a copy of the result set `desde`, rows in the order they
  // were put in (replacing a result set of that name). The rows go across as SQLite stores
  // them, without being read value by value.
  Status copia_resultado(std::string_view desde, std::string_view hacia);
  // Every row of one statement, in the order it gives them.
  Result<Filas> consulta(std::string_view sql, const std::vector<Dato>& params = {});
  // The rows of a result set in the order they were put in.
  Result<Filas> lee(std::string_view nombre);
  // The same, each row handed to `fila` as it is read (its columns through sqlite3_column_*,
  // valid until `fila` returns), with no copy in between; the columns' names come back.
  Result<std::vector<std::string>> recorre(std::string_view nombre, const std::function<void(sqlite3_stmt*)>& fila);
  // The rows of one statement with its parameters bound, handed to `fila` as they come (no
  // result set kept); the columns' names come back.
  Result<std::vector<std::string>> recorre_consulta(std::string_view sql, const std::vector<Dato>& params,
                                                    const std::function<void(sqlite3_stmt*)>& fila);

  // The SQLite handle, to register functions of the caller's own.
  sqlite3* handle() const { return db_; }

  // Tables shown to SQL by name; the DBF module reads it.
  using Registro = std::map<std::string, dbf::Table*, std::less<>>;

 private:
  Conexion(sqlite3* db, Registro* registro);
  sqlite3* db_;
  Registro* registro_;  // owned by the module registration, freed when the connection closes
};

// Whether `nombre` can name a table or result set: [A-Za-z_][A-Za-z0-9_]*.
bool nombre_valido(std::string_view nombre);

}  // namespace qv::sql
