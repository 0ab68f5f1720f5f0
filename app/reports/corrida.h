// One run of a report query: the tables it reads opened in the shared set and shown to SQL,
// the program's own SQL functions, the result set made and read back typed as its layout
// reads it. Every failure becomes the text the report screen shows: a query error that names
// one of the tables reads "Error al leer el archivo <table>..." with the engine's detail on the
// next line. Used by consultas.cpp.
//
// SQL functions of the reports (numbers are Decimal millionths, see sql/consulta.h):
//   iguales_corto(a, b)   1 when the texts are equal over the shorter one (an empty text
//                         equals every text), the code-filter rule inside queries
//   rellena(t, n)         t padded with blanks or cut to n characters
//   contiene(t, f)        1 when f is empty or upper(t) contains f (already trimmed, upper)
//   dmul(a, b)            a × b;  porcentaje(a, p)  a × p ÷ 100;  dround(a, n)  a rounded to n
//                         decimals (halves away from zero);  divisas(a, r)  a ÷ r, a rate not
//                         above 0 counting as 1
//   eliva(fecha, letra)   the VAT percentage of a letter on a date (YYYYMMDD)
// An overflow ends the query with an error.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "sql/consulta.h"
#include "frame/datos.h"
#include "frame/tablas.h"
#include "reports/resultado.h"

namespace qv::reports {

// A table a report reads and the message shown when it cannot be opened.
struct TablaReporte {
  const char* nombre;
  const char* aviso;
};

class Corrida {
 public:
  // Borrows every table (opened and left open, or taken where it is open and given back its
  // row and order at the end; the caller's selected table stays selected) and shows it to SQL;
  // on the first that cannot be opened, fallo() holds its message.
  Corrida(Datos& db, std::initializer_list<TablaReporte> tablas);
  ~Corrida();

  const std::optional<QString>& fallo() const { return fallo_; }

  // The width of a field of one of the tables (0 when unknown), for padding codes.
  int64_t ancho(const char* tabla, const char* campo) const;

  // Runs one statement; false (fallo() says why) when it fails.
  bool ejecuta(const std::string& sql, const std::vector<sql::Dato>& params = {});
  // Makes the result set `nombre` from a SELECT; false (fallo() says why) when it fails.
  // The SELECT runs when the set is read (lee), its rows going straight into the Resultado
  // instead of into a temporary table first and out of it again; a statement of ejecuta
  // that comes before that sees the set as a temporary table, made then.
  bool crea(const char* nombre, const std::string& select, const std::vector<sql::Dato>& params = {});
  // Makes the result set `hacia` a copy of `desde`, rows in their order; false as crea.
  bool copia(const char* desde, const char* hacia);
  // Reads the result set back with these columns, which must be the set's own, in order.
  std::optional<Resultado> lee(const char* nombre, std::vector<Columna> columnas);

 private:
  bool falla_sql(const Status& s);
  // Makes every result set still waiting to be read a temporary table.
  bool guarda_pendientes();

  struct Pendiente {
    std::string select;
    std::vector<sql::Dato> params;
  };
  std::map<std::string, Pendiente, std::less<>> pendientes_;

  Datos& db_;
  std::vector<std::unique_ptr<Prestamo>> prestamos_;
  std::unique_ptr<sql::Conexion> con_;
  std::vector<std::string> tablas_;
  std::optional<QString> fallo_;
};

// Parameter helpers: a date bound ("" and "99999999" for open sides, as the blank date is ""),
// a text filter (trimmed, upper case), a typed code (trimmed), a number in millionths.
sql::Dato desde_de(QDate d);
sql::Dato hasta_de(QDate d);
sql::Dato filtro_de(const QString& texto);
sql::Dato codigo_de(const QString& codigo);
sql::Dato numero_de(int unidades);

// The SQL of the two reports the benchmark also runs over native SQLite tables: best sellers
// (?1, ?2 the dates, ?3 the order 0..2) and the stock-movement union (?1, ?2 the dates, ?3 the
// code) into repmalm_01, already in the report's order (repmalm_02 is its copy). Both have the
// module compute their sums and the union (grupos); the _nativa ones give the same rows in
// plain SQL over tables SQLite holds itself (the stock movements taking ?4 and ?5, the widths
// of compra_r.item and movi.codigo, for the code filter).
std::string sql_masvendido();
std::string sql_movalma();
std::string sql_masvendido_nativa();
std::string sql_movalma_nativa();

// Registers the report functions above on a connection; eliva reads `db`.
void registra_funciones(sqlite3* h, Datos& db);

// Column shorthands for the layouts' result sets.
Columna texto(const char* nombre);
Columna numero(const char* nombre, int decimales);
Columna fecha(const char* nombre);

}  // namespace qv::reports
