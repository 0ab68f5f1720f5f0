/*
 * Runs one report's SQL over tables borrowed for as long as the run lasts, and reads the rows back
 * as typed cells. The constructor borrows the tables, opens a connection, registers the functions
 * below and exposes the tables to it. A select given to crea is only noted; lee then runs it
 * straight into a Resultado, while ejecuta, or a copy from a set not pending, first builds the
 * pending ones as stored sets. The first failure stays in fallo_ and turns later calls into
 * no-ops, so a caller may chain them and look once at the end.
 */
#include "reports/corrida.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>

#include "frame/decimal.h"
#include "frame/fechas.h"
#include "frame/rutinas.h"
#include "tax/iva.h"

namespace qv::reports {
namespace {

QString texto_de(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

void devuelve_texto(sqlite3_context* ctx, const QString& s) {
  const QByteArray u = s.toUtf8();
  // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the byte array dies on return.
  sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

Decimal decimal_de(sqlite3_value* v) { return Decimal::from_raw(sqlite3_value_int64(v)); }

// An empty result from checked arithmetic becomes a query error, so the report fails instead of
// showing a wrong figure.
void devuelve(sqlite3_context* ctx, std::optional<Decimal> d) {
  if (d) sqlite3_result_int64(ctx, d->raw());
  else sqlite3_result_error(ctx, "desbordamiento numerico", -1);
}

bool hay_nulo(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  return false;
}

// Every function gives NULL for a NULL argument, as SQL's own do.
template <void (*F)(sqlite3_context*, sqlite3_value**)>
void sin_nulos(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (hay_nulo(argc, argv)) {
    sqlite3_result_null(ctx);
    return;
  }
  // SQLite calls this from C code, which an exception must not unwind through; it is turned into a
  // query error.
  try {
    F(ctx, argv);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

void f_iguales_corto(sqlite3_context* ctx, sqlite3_value** a) {
  sqlite3_result_int(ctx, iguales_corto(texto_de(a[0]), texto_de(a[1])));
}

void f_rellena(sqlite3_context* ctx, sqlite3_value** a) {
  // The clamp keeps the width valid for the cast to int. Longer text is cut as well as shorter
  // text padded: width 4 turns "ABCDE" into "ABCD" and "AB" into "AB" plus two spaces.
  const auto n = std::max<sqlite3_int64>(0, std::min<sqlite3_int64>(sqlite3_value_int64(a[1]), 4096));
  devuelve_texto(ctx, texto_de(a[0]).leftJustified(int(n), u' ', true));
}

void f_contiene(sqlite3_context* ctx, sqlite3_value** a) {
  const QString filtro = texto_de(a[1]);
  // Only the column is upper-cased here; the filter must arrive in upper case already, as
  // filtro_de makes it.
  sqlite3_result_int(ctx, filtro.isEmpty() || texto_de(a[0]).toUpper().contains(filtro));
}

// Amounts reach SQL as integers in millionths, so a plain SQL product would be off by that scale:
// 2.5 × 3 comes in as 2500000 and 3000000 and must give 7500000.
void f_dmul(sqlite3_context* ctx, sqlite3_value** a) { devuelve(ctx, decimal_de(a[0]).checked_mul(decimal_de(a[1]))); }

void f_porcentaje(sqlite3_context* ctx, sqlite3_value** a) {
  // Multiplies first, then divides: 200 at 16 gives 3200, then 32. A product that overflows ends
  // as a query error.
  auto p = decimal_de(a[0]).checked_mul(decimal_de(a[1]));
  devuelve(ctx, p ? p->checked_div(Decimal(100)) : std::nullopt);
}

void f_dround(sqlite3_context* ctx, sqlite3_value** a) {
  const auto n = sqlite3_value_int64(a[1]);
  if (n < 0 || n > 6) {
    sqlite3_result_error(ctx, "dround: de 0 a 6 decimales", -1);
    return;
  }
  sqlite3_result_int64(ctx, decimal_de(a[0]).round(int(n)).raw());
}

void f_divisas(sqlite3_context* ctx, sqlite3_value** a) {
  const Decimal tasa = decimal_de(a[1]);
  // A rate of zero or less counts as 1, so 500 at rate 0 stays 500, while at rate 50 it gives 10.
  devuelve(ctx, decimal_de(a[0]).checked_div(tasa > Decimal(0) ? tasa : Decimal(1)));
}

void f_eliva(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (hay_nulo(argc, argv)) {
    sqlite3_result_null(ctx);
    return;
  }
  auto* db = static_cast<Datos*>(sqlite3_user_data(ctx));
  const auto texto = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // A date that cannot be parsed goes on to the rate look-up as a null QDate.
  const QDate fecha = parse_dbf_date(texto ? texto : "").value_or(QDate());
  sqlite3_result_int64(ctx, eliva(*db, fecha, texto_de(argv[1])).raw());
}

// A value read back as the layout's column type has it; anything else is an empty cell.
Celda celda_de(sqlite3_stmt* st, int i, TipoColumna tipo) {
  const int clase = sqlite3_column_type(st, i);
  auto texto = [&] {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return std::string_view(p ? p : "", size_t(sqlite3_column_bytes(st, i)));
  };
  // The stored class must fit the column type; nothing is converted. The integer 1500000 in a
  // Numero column reads as 1.5, but a REAL there leaves the cell empty.
  switch (tipo) {
    case TipoColumna::Numero:
      if (clase == SQLITE_INTEGER) return Decimal::from_raw(sqlite3_column_int64(st, i));
      break;
    case TipoColumna::Fecha:
      if (clase == SQLITE_TEXT) {
        const QDate f = parse_dbf_date(texto()).value_or(QDate());
        if (f.isValid()) return f;
      }
      break;
    case TipoColumna::Logico:
      if (clase == SQLITE_INTEGER) return sqlite3_column_int64(st, i) != 0;
      break;
    case TipoColumna::Texto:
      if (clase == SQLITE_TEXT) {
        const std::string_view t = texto();
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
      }
      break;
  }
  return std::monostate{};
}

}  // namespace

void registra_funciones(sqlite3* h, Datos& db) {
  struct F {
    const char* nombre;
    int args;
    void (*f)(sqlite3_context*, int, sqlite3_value**);
  };
  const F funciones[] = {
      {"iguales_corto", 2, sin_nulos<f_iguales_corto>}, {"rellena", 2, sin_nulos<f_rellena>},
      {"contiene", 2, sin_nulos<f_contiene>},           {"dmul", 2, sin_nulos<f_dmul>},
      {"porcentaje", 2, sin_nulos<f_porcentaje>},       {"dround", 2, sin_nulos<f_dround>},
      {"divisas", 2, sin_nulos<f_divisas>},
  };
  for (const F& f : funciones)
    sqlite3_create_function_v2(h, f.nombre, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.f, nullptr,
                               nullptr, nullptr);
  // Not marked deterministic, unlike the others, because its answer depends on table data. SQLite
  // keeps only the pointer to db, so the Datos must outlive the connection.
  sqlite3_create_function_v2(h, "eliva", 2, SQLITE_UTF8, &db, f_eliva, nullptr, nullptr, nullptr);
}

Corrida::Corrida(Datos& db, std::initializer_list<TablaReporte> tablas) : db_(db) {
  for (const TablaReporte& t : tablas) {
    auto p = std::make_unique<Prestamo>(db_, t.nombre, std::string_view{}, Prestamo::Fin::Deja);
    if (!*p) {
      fallo_ = QString::fromUtf8(t.aviso);
      return;
    }
    // Both lists grow together, so one index finds a table's name and its borrow when they are
    // exposed below.
    prestamos_.push_back(std::move(p));
    tablas_.emplace_back(t.nombre);
  }
  auto con = sql::Conexion::abre();
  if (!con) {
    falla_sql(con.status());
    return;
  }
  con_ = std::move(*con);
  registra_funciones(con_->handle(), db_);
  for (size_t i = 0; i < tablas_.size(); ++i)
    if (!falla_sql(con_->expone(tablas_[i], prestamos_[i]->tabla()))) return;
}

// The connection goes first: nothing reads the tables after their borrows end.
Corrida::~Corrida() { con_.reset(); }

int64_t Corrida::ancho(const char* tabla, const char* campo) const {
  const dbf::Table* t = db_.tabla(tabla);
  const int i = t ? t->field_index(campo) : -1;
  return i < 0 ? 0 : t->fields()[size_t(i)].length;
}

// A query error names the table it could not read when the engine gave one ("movi: ...").
bool Corrida::falla_sql(const Status& s) {
  if (s) return true;
  const std::string& m = s.message();
  for (const std::string& t : tablas_) {
    // Matches only at the start of the message: "movi: bad header" names movi and shows "bad
    // header" as the detail.
    if (m.rfind(t + ": ", 0) == 0) {
      fallo_ = QStringLiteral("Error al leer el archivo %1...\n%2")
                   .arg(QString::fromStdString(t), QString::fromStdString(m.substr(t.size() + 2)));
      return false;
    }
  }
  fallo_ = QStringLiteral("Error en la consulta del reporte...\n%1").arg(QString::fromStdString(m));
  return false;
}

bool Corrida::guarda_pendientes() {
  auto pendientes = std::move(pendientes_);
  // A moved-from container has no promised content, so it is emptied explicitly before crea can
  // add to it again.
  pendientes_.clear();
  for (const auto& [nombre, p] : pendientes)
    if (!falla_sql(con_->crea_resultado(nombre, p.select, p.params))) return false;
  return true;
}

// Pending sets are built first, so the statement can read any set named by an earlier crea.
bool Corrida::ejecuta(const std::string& sql, const std::vector<sql::Dato>& params) {
  return !fallo_ && guarda_pendientes() && falla_sql(con_->ejecuta(sql, params));
}

// True means noted, not run: an error in the SQL shows up only when the set is read or built. A
// second select under the same name replaces the first.
bool Corrida::crea(const char* nombre, const std::string& select, const std::vector<sql::Dato>& params) {
  if (fallo_) return false;
  if (!sql::nombre_valido(nombre)) return falla_sql(Status::invalid(std::string(nombre) + ": not a result set name"));
  pendientes_[nombre] = {select, params};
  return true;
}

bool Corrida::copia(const char* desde, const char* hacia) {
  if (fallo_) return false;
  if (auto it = pendientes_.find(std::string_view(desde)); it != pendientes_.end() && sql::nombre_valido(hacia)) {
    // Both names stay pending, so in rep_movalma lee runs only repmalm_02 and the select under
    // repmalm_01 is never run.
    pendientes_[hacia] = it->second;  // the same rows in the same order, read once
    return true;
  }
  return guarda_pendientes() && falla_sql(con_->copia_resultado(desde, hacia));
}

std::optional<Resultado> Corrida::lee(const char* nombre, std::vector<Columna> columnas) {
  if (fallo_) return std::nullopt;
  Resultado r;
  r.nombre = QString::fromUtf8(nombre);
  r.columnas = std::move(columnas);
  const size_t n = r.columnas.size();
  bool iguales = true;
  // A text equal to the one above it in its column (sorted sets repeat codes and names row
  // after row) shares that row's cell instead of making its own.
  struct Anterior {
    bool hay = false;
    std::string texto;
    Celda celda;
  };
  std::vector<Anterior> anteriores(n);
  auto fila = [&](sqlite3_stmt* st) {
    // The cell loop below indexes by the expected columns, so a row of another width is skipped
    // and the mismatch reported after the walk.
    iguales = iguales && size_t(sqlite3_column_count(st)) == n;
    if (!iguales) return;
    std::vector<Celda> celdas;
    celdas.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const int c = int(i);
      if (sqlite3_column_type(st, c) != SQLITE_TEXT) {
        celdas.push_back(celda_de(st, c, r.columnas[i].tipo));
        continue;
      }
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      const std::string_view t(p ? p : "", size_t(sqlite3_column_bytes(st, c)));
      Anterior& a = anteriores[i];
      // The flag tells "no text yet" from an empty text; without it an empty first value would
      // match the blank default and push a cell that was never read. Codes A1, A1, B2 build two
      // cells for three rows.
      if (!a.hay || a.texto != t) {
        a.hay = true;
        a.texto.assign(t);
        a.celda = celda_de(st, c, r.columnas[i].tipo);
      }
      celdas.push_back(a.celda);
    }
    r.filas.push_back(std::move(celdas));
  };
  const auto pendiente = pendientes_.find(std::string_view(nombre));
  // A pending select streams its rows without a stored set; a table filled through ejecuta, such
  // as rep_resumen, is read by name.
  auto nombres = pendiente != pendientes_.end()
                     ? con_->recorre_consulta(pendiente->second.select, pendiente->second.params, fila)
                     : con_->recorre(nombre, fila);
  if (!falla_sql(nombres.status())) return std::nullopt;
  // With no rows the row check never ran, so the names are what catch a wrong layout. The count is
  // compared first to keep the index below in range.
  iguales = iguales && nombres->size() == n;
  for (size_t i = 0; iguales && i < n; ++i) iguales = QString::fromStdString((*nombres)[i]) == r.columnas[i].nombre;
  if (!iguales) {
    fallo_ = QStringLiteral("Error en la consulta del reporte...\n%1: columnas inesperadas").arg(nombre);
    return std::nullopt;
  }
  // No rows is still a success here; the caller turns it into its own message.
  return r;
}

// Bounds compare as text: an open start is the empty string, which sorts before every date, and an
// open end is all nines, which sorts after.
sql::Dato desde_de(QDate d) { return d.isValid() ? dbf_date(d) : std::string(); }
sql::Dato hasta_de(QDate d) { return d.isValid() ? dbf_date(d) : std::string("99999999"); }
sql::Dato filtro_de(const QString& texto) { return texto.trimmed().toUpper().toStdString(); }
// Unlike filtro_de, the letter case is kept as typed.
sql::Dato codigo_de(const QString& codigo) { return codigo.trimmed().toStdString(); }
// Scales to the stored form, so payment form 4 is bound as 4000000.
sql::Dato numero_de(int unidades) { return Decimal(unidades).raw(); }

Columna texto(const char* nombre) { return {QString::fromUtf8(nombre), TipoColumna::Texto, 0}; }
// The decimals only travel with the column; lee keeps each value unrounded.
Columna numero(const char* nombre, int decimales) { return {QString::fromUtf8(nombre), TipoColumna::Numero, decimales}; }
Columna fecha(const char* nombre) { return {QString::fromUtf8(nombre), TipoColumna::Fecha, 0}; }

}  // namespace qv::reports
