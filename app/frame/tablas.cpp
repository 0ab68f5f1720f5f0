/*
 * Reads and writes table rows by field name, lends tables out and walks over their rows. Fila
 * turns a name into a column and a stored value into a Qt or Decimal type, and keeps the first
 * failure in status_, so a caller can make several calls and look at the error once at the end.
 * Prestamo records its own failures the same way; it takes a table that is already open or opens
 * it, and its destructor undoes what the loan changed. Recorrido steps through rows by record
 * number or in the table's order, and asegura_tablas flushes tables to disk.
 */
#include "frame/tablas.h"

#include "frame/fechas.h"

namespace qv {

namespace {

QString nombre_q(std::string_view n) { return QString::fromUtf8(n.data(), qsizetype(n.size())); }

}  // namespace

bool Fila::tiene(std::string_view campo) const { return t_ && t_->field_index(campo) >= 0; }

// Record numbers start at 1, so 0 is refused along with those past the end. A deleted row gives
// false, but the table has already moved to it.
bool Fila::en_fila(uint32_t r) {
  if (!t_ || r == 0 || r > t_->record_count() || !t_->go_to(r).is_ok()) return false;
  return !t_->eof() && !t_->deleted();
}

// Keeps the first failure and ignores later ones, yet returns the status of this step. The
// reference is to the argument itself, so a caller passing a temporary must copy it in the same
// expression, as a return by value does.
const Status& Fila::anota(const Status& s) {
  if (!s && status_) status_ = s;
  return s;
}

QString Fila::error() const { return motivo(status_); }

int Fila::indice(std::string_view campo) {
  const int i = t_ ? t_->field_index(campo) : -1;
  if (i < 0)
    anota(Status::invalid(QStringLiteral("La tabla %1 no tiene el campo %2")
                              .arg(QString::fromStdString(nombre_), nombre_q(campo))
                              .toStdString()));
  return i;
}

// A missing field gives a null value, which the typed readers below turn into their own empty
// result: zero, empty text, an invalid date or false.
dbf::Value Fila::valor(std::string_view campo) {
  const int i = indice(campo);
  return i < 0 ? dbf::Value::null() : t_->get(i);
}

// A value of another kind, or text that does not parse, also reads as zero and is not recorded;
// only a missing field is.
Decimal Fila::numero(std::string_view campo) {
  const dbf::Value v = valor(campo);
  if (v.kind != dbf::Value::Kind::Number) return Decimal();
  return Decimal::parse(v.text, Blank::Zero).value_or(Decimal());
}

QString Fila::texto(std::string_view campo) {
  const dbf::Value v = valor(campo);
  return v.kind == dbf::Value::Kind::Text ? QString::fromStdString(v.text) : QString();
}

QDate Fila::fecha(std::string_view campo) {
  const dbf::Value v = valor(campo);
  if (v.kind != dbf::Value::Kind::Date) return QDate();
  return parse_dbf_date(v.text).value_or(QDate());
}

bool Fila::logico(std::string_view campo) {
  const dbf::Value v = valor(campo);
  return v.kind == dbf::Value::Kind::Logical && v.integer != 0;
}

Status Fila::pon(std::string_view campo, const dbf::Value& v) {
  const int i = indice(campo);
  // status_ is certainly a failure here, since indice has just recorded one, but it may hold the
  // message of an earlier step.
  if (i < 0) return status_;
  return anota(t_->replace(i, v));
}

Status Fila::pon_numero(std::string_view campo, Decimal v) {
  const int i = indice(campo);
  if (i < 0) return status_;
  return anota(t_->replace(i, dbf::Value::of_number(v.machine_text(t_->fields()[size_t(i)].decimals))));
}

Status Fila::pon_texto(std::string_view campo, const QString& v) { return pon(campo, dbf::Value::of_text(v.toStdString())); }

Status Fila::pon_fecha(std::string_view campo, QDate v) { return pon(campo, dbf::Value::of_date(dbf_date(v))); }

Status Fila::pon_logico(std::string_view campo, bool v) { return pon(campo, dbf::Value::of_logical(v)); }

// Adds to what the current row holds; a negative delta subtracts. When the sum is out of range
// nothing is written.
Status Fila::suma(std::string_view campo, Decimal delta) {
  const int i = indice(campo);
  if (i < 0) return status_;
  const std::optional<Decimal> v = numero(campo).checked_add(delta);
  if (!v)
    return anota(Status::invalid(QStringLiteral("%1.%2: el resultado excede el rango de los montos")
                                     .arg(QString::fromStdString(nombre_), nombre_q(campo))
                                     .toStdString()));
  return pon_numero(campo, *v);
}

// Compares the whole written length, sign and decimal point included. In a field of length 8 with
// 2 decimals, 99999.99 fits and 100000.00 does not.
bool Fila::cabe(std::string_view campo, Decimal v) {
  const int i = indice(campo);
  if (i < 0) return false;
  const dbf::FieldDef& f = t_->fields()[size_t(i)];
  return v.machine_text(f.decimals).size() <= f.length;
}

template <class Campos>
std::vector<dbf::Value> Fila::en_orden(const Campos& campos) {
  // One value per column in table order; columns not named keep a default Value. If a name is
  // repeated the last one wins, and an unknown name empties the whole result.
  std::vector<dbf::Value> v(t_ ? t_->fields().size() : 0);
  for (const auto& [nombre, valor] : campos) {
    const int i = indice(nombre);
    if (i < 0) return {};
    v[size_t(i)] = valor;
  }
  return v;
}

std::vector<dbf::Value> Fila::fila(std::initializer_list<std::pair<std::string_view, dbf::Value>> campos) {
  return en_orden(campos);
}

std::vector<dbf::Value> Fila::fila(const Valores& campos) { return en_orden(campos); }

template <class Campos>
Status Fila::agrega_en_orden(const Campos& campos) {
  std::vector<dbf::Value> v = en_orden(campos);
  // Named fields with an empty result mean that a name was not found, so no partly filled row is
  // appended.
  if (v.empty() && campos.size() > 0) return status_;
  return anota(t_->append(v));
}

Status Fila::agrega(std::initializer_list<std::pair<std::string_view, dbf::Value>> campos) {
  return agrega_en_orden(campos);
}

Status Fila::agrega(const Valores& campos) { return agrega_en_orden(campos); }

Prestamo::Prestamo(Datos& db, std::string_view nombre, std::string_view orden, Fin fin)
    : db_(db), seleccion_(db.seleccionada()), fin_(fin) {
  pon_nombre(std::string(nombre));
  // Noted before opening, because the destructor restores a table that was already open and closes
  // only one opened here. A nested loan of the same table thus leaves it open for the outer one.
  ya_abierta_ = db_.abierta(nombre);
  dbf::Table* t = nullptr;
  if (ya_abierta_) {
    t = db_.tabla(nombre);
  } else if (db_.abrir(nombre)) {
    t = db_.tabla(nombre);
  } else {
    anota(Status::io(QStringLiteral("No se puede abrir la tabla %1: %2")
                         .arg(nombre_q(nombre), motivo(db_.ultimo_error()))
                         .toStdString()));
  }
  if (t) {
    orden_antes_ = t->order();
    fila_antes_ = t->recno();
    pon_tabla(t);
    abierta_ = true;
    if (!orden.empty() && orden != orden_antes_) {
      if (Status s = t->set_order(orden); !s) {
        anota(Status::invalid(QStringLiteral("La tabla %1 no tiene el orden %2: %3")
                                  .arg(nombre_q(nombre), nombre_q(orden), motivo(s))
                                  .toStdString()));
        // The loan counts as failed, so seek and primera_fila refuse, but the table was already
        // handed to pon_tabla and the destructor still gives it back.
        abierta_ = false;
      }
    }
  }
  // Opening may change the selection, so it is put back at once and not only when the loan ends.
  if (!seleccion_.empty()) db_.selecciona(seleccion_);
}

Prestamo::~Prestamo() {
  dbf::Table* t = puntero();
  if (t && ya_abierta_) {
    // The order first, then the row: go_to past the last row leaves the table at its end,
    // which is where it was then. A failure here leaves the table usable where it stands.
    if (t->order() != orden_antes_) (void)t->set_order(orden_antes_);
    (void)t->go_to(fila_antes_);
  } else if (t && fin_ == Fin::Cierra) {
    db_.cerrar(nombre());
  }
  if (!seleccion_.empty()) db_.selecciona(seleccion_);
}

bool Prestamo::seek(const QString& clave) { return abierta_ && tabla().seek(clave.toStdString()); }

// Goes by record number whatever the order in use. False with no new failure recorded means there
// is no live row.
bool Prestamo::primera_fila() {
  if (!abierta_) return false;
  for (uint32_t r = 1; r <= tabla().record_count(); ++r) {
    if (!anota(tabla().go_to(r))) return false;
    if (!tabla().deleted()) return true;
  }
  return false;
}

Recorrido::Recorrido(dbf::Table* t, Desde desde) : t_(t), fisico_(desde == Desde::Fisico) {
  if (!t_) return;
  if (fisico_) vivo_desde(1);
  else if (desde == Desde::Principio) status_ = t_->go_top();
}

// With rows 2 and 3 of 4 deleted, a start at 2 stops at 4. A failed move also stops, leaving the
// failure in status_; when no row is left, fila_ ends one past the last record.
void Recorrido::vivo_desde(uint32_t r) {
  for (fila_ = r; fila_ <= t_->record_count(); ++fila_) {
    status_ = t_->go_to(fila_);
    if (!status_ || (!t_->eof() && !t_->deleted())) return;
  }
}

void Recorrido::next() {
  if (!valid()) return;
  // The physical walk goes on from its own fila_, so the loop body may move the table. The ordered
  // walk skips from where the table stands, so there the body must leave it on the same row.
  if (fisico_) vivo_desde(fila_ + 1);
  else status_ = t_->skip(1);
}

// Empty names and names without a table in `db` are passed over. The first failed flush ends the
// loop with its message, and the tables after it are not flushed.
std::optional<QString> asegura_tablas(Datos& db, std::initializer_list<std::string_view> tablas) {
  for (std::string_view nombre : tablas) {
    dbf::Table* t = nombre.empty() ? nullptr : db.tabla(nombre);
    if (!t) continue;
    if (Status s = t->flush(true); !s)
      return QStringLiteral("No se pudo asegurar en disco la tabla %1: %2").arg(nombre_q(nombre), motivo(s));
  }
  return std::nullopt;
}

}  // namespace qv
