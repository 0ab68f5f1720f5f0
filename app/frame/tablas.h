// Reaching tables from the rules and the screens: the one way to borrow a table from the shared
// Datos, read and write the fields of its current row, and walk its rows.
//
//   Prestamo p(db, "almacen", "codigo");          // opened, or taken where it already is open
//   if (!p) return p.error();                      // "No se puede abrir la tabla almacen: ..."
//   for (Recorrido r(p); r.valid(); r.next())      // every visible row in the borrow's order
//     total += p.numero("existe_act");
//   if (!r.status()) ...                           // a step that failed ended the walk
//   if (p.seek("1001")) p.suma("acu_sal", cantidad);
//   if (!p.status()) return p.error();             // the first failed read or write, named
//
// The borrow. A table already open is used as it stands and, when the borrow ends, gets back its
// order and its row; a table the borrow opened is closed again (Fin::Cierra, the default) or left
// open for the next caller (Fin::Deja: the point of sale keeps its tables open during a sale). The
// caller's selected table is selected again either way, so a rule never changes what a screen
// has selected. A non-empty order is set for the life of the borrow; a tag the table lacks makes
// the borrow fail like a table that cannot be opened.
//
// Fields. Reads never stop a rule on one bad cell: a blank or damaged number reads as 0, a blank
// or damaged date as the empty date, text comes without its blank padding, a blank logical as
// false. A field name the table does not have is a fault of the caller: the read gives the blank
// value and the write changes nothing, and both keep the error "La tabla T no tiene el campo C"
// in status() (the first error stays; later ones do not replace it). Numbers are written at the
// field's own decimals. suma() is the one checked way to add to a stored figure: a result outside
// the range of amounts is refused, reported and never thrown, and the field keeps its value.
//
// The walk. Recorrido starts at the first visible row (or where the table stands) and steps one
// row at a time in the table's order and filter; Desde::Fisico walks the live rows by physical
// number instead, whatever the order and filter (a look-up that must see every row). valid() is
// false at the end of the table or after a failed step, and status() keeps that step's error for
// the caller. A walk never spins on a step that fails.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDate>
#include <QString>

#include "dbf/status.h"
#include "dbf/table.h"
#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {

// Named field values, in the order given: a row to append or the fields to set.
using Valores = std::vector<std::pair<std::string, dbf::Value>>;

// The current row of a table, read and written by field name. It does not own the table.
class Fila {
 public:
  Fila(dbf::Table& t, std::string nombre) : t_(&t), nombre_(std::move(nombre)) {}

  dbf::Table& tabla() const { return *t_; }
  dbf::Table* operator->() const { return t_; }
  const std::string& nombre() const { return nombre_; }

  bool tiene(std::string_view campo) const;
  // Physical rows, deleted ones included (0 without a table).
  uint32_t filas() const { return t_ ? t_->record_count() : 0; }
  // Moves to physical row `r` (1-based): true when it is a live, readable row.
  bool en_fila(uint32_t r);

  Decimal numero(std::string_view campo);
  QString texto(std::string_view campo);  // without its blank padding at the end
  QDate fecha(std::string_view campo);
  bool logico(std::string_view campo);
  dbf::Value valor(std::string_view campo);

  Status pon(std::string_view campo, const dbf::Value& v);
  Status pon_numero(std::string_view campo, Decimal v);  // at the field's decimals
  Status pon_texto(std::string_view campo, const QString& v);
  Status pon_fecha(std::string_view campo, QDate v);
  Status pon_logico(std::string_view campo, bool v);
  // Adds `delta` to a number field; refused (the field unchanged) when the sum leaves the range.
  Status suma(std::string_view campo, Decimal delta);
  // Whether `v`, at the field's decimals, fits the width of a number field (false for a field
  // the table lacks, kept as the error). Checked before a row is written, so nothing is half stored.
  bool cabe(std::string_view campo, Decimal v);

  // A whole row in the table's field order from named values, the others blank, for one append.
  // A name the table lacks is kept as the error and the row comes back empty.
  std::vector<dbf::Value> fila(std::initializer_list<std::pair<std::string_view, dbf::Value>> campos);
  std::vector<dbf::Value> fila(const Valores& campos);
  // Appends one row of named values (as fila() lays it out).
  Status agrega(std::initializer_list<std::pair<std::string_view, dbf::Value>> campos);
  Status agrega(const Valores& campos);

  // The first error a read or write of this row met (ok when none), and it as a message for the
  // operator.
  const Status& status() const { return status_; }
  QString error() const;
  // Keeps `s` as the error when none is kept yet; answers `s`.
  const Status& anota(const Status& s);

 protected:
  Fila() = default;
  void pon_tabla(dbf::Table* t) { t_ = t; }
  dbf::Table* puntero() const { return t_; }
  void pon_nombre(std::string n) { nombre_ = std::move(n); }

 private:
  int indice(std::string_view campo);
  template <class Campos>
  std::vector<dbf::Value> en_orden(const Campos& campos);
  template <class Campos>
  Status agrega_en_orden(const Campos& campos);

  dbf::Table* t_ = nullptr;
  std::string nombre_;
  Status status_;
};

// A borrow of one table of the shared Datos for the life of the object (see above).
class Prestamo : public Fila {
 public:
  enum class Fin { Cierra, Deja };
  Prestamo(Datos& db, std::string_view nombre, std::string_view orden = {}, Fin fin = Fin::Cierra);
  ~Prestamo();
  Prestamo(const Prestamo&) = delete;
  Prestamo& operator=(const Prestamo&) = delete;

  explicit operator bool() const { return abierta_; }
  bool ok() const { return abierta_; }

  // Keyed look-up in the borrow's order: true on the first match, false at end of table.
  bool seek(const QString& clave);
  // The first live row in stored order made current: false when there is none.
  bool primera_fila();

 private:
  Datos& db_;
  std::string seleccion_;
  Fin fin_;
  bool abierta_ = false, ya_abierta_ = false;
  std::string orden_antes_;
  uint32_t fila_antes_ = 0;
};

// A walk over the visible rows of a table in its order.
class Recorrido {
 public:
  enum class Desde { Principio, Aqui, Fisico };
  explicit Recorrido(dbf::Table& t, Desde desde = Desde::Principio) : Recorrido(&t, desde) {}
  // A borrow that could not open its table walks no row.
  explicit Recorrido(const Fila& f, Desde desde = Desde::Principio) : Recorrido(f.operator->(), desde) {}

  bool valid() const {
    return t_ && status_.is_ok() && (fisico_ ? fila_ <= t_->record_count() : !t_->eof());
  }
  void next();
  const Status& status() const { return status_; }

 private:
  Recorrido(dbf::Table* t, Desde desde);
  void vivo_desde(uint32_t r);  // Fisico: on the first live row from `r` on

  dbf::Table* t_;
  Status status_;
  bool fisico_ = false;
  uint32_t fila_ = 0;
};

// Flushes the named open tables durably (tables not open are skipped). The first failure, as a
// message naming the table, or nothing when all went to disk.
std::optional<QString> asegura_tablas(Datos& db, std::initializer_list<std::string_view> tablas);

// The table engine's message for the operator.
inline QString motivo(const Status& s) { return QString::fromStdString(s.message()); }

}  // namespace qv
