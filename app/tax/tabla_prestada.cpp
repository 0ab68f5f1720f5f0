/*
 * Holds a table open for reading by record number and, on destruction, undoes just what the
 * constructor changed, so the Datos object must outlive it.
 */
#include "tax/tabla_prestada.h"

#include "frame/fechas.h"

namespace qv {

// The selected table is noted in the initializer list, before abrir is called.
TablaPrestada::TablaPrestada(Datos& db, std::string_view nombre)
    : db_(db), nombre_(nombre), seleccion_(db.seleccionada()) {
  abierta_antes_ = db_.abierta(nombre_);
  if (abierta_antes_) {
    tabla_ = db_.tabla(nombre_);
    if (tabla_) fila_antes_ = tabla_->recno();
  } else if (db_.abrir(nombre_)) {
    tabla_ = db_.tabla(nombre_);
  }
}

TablaPrestada::~TablaPrestada() {
  if (tabla_ && abierta_antes_) {
    // go_to past the last row leaves the table at its end, which is where it was then.
    (void)tabla_->go_to(fila_antes_);
  } else if (tabla_) {
    db_.cerrar(nombre_);
  }
  if (!seleccion_.empty()) db_.selecciona(seleccion_);
}

uint32_t TablaPrestada::filas() const { return tabla_ ? tabla_->record_count() : 0; }

// go_to can succeed past the last row and leave the table at its end, so eof is tested as well.
bool TablaPrestada::lee(uint32_t recno) {
  if (!tabla_ || !tabla_->go_to(recno).is_ok()) return false;
  return !tabla_->eof() && !tabla_->deleted();
}

// The kind is checked before parsing, so a field of another type reads as 0 even if its text looks
// like a number.
Decimal TablaPrestada::numero(std::string_view campo) const {
  if (!tabla_) return Decimal();
  dbf::Value v = tabla_->get(campo);
  if (v.kind != dbf::Value::Kind::Number) return Decimal();
  return Decimal::parse(v.text, Blank::Zero).value_or(Decimal());
}

QDate TablaPrestada::fecha(std::string_view campo) const {
  if (!tabla_) return QDate();
  dbf::Value v = tabla_->get(campo);
  if (v.kind != dbf::Value::Kind::Date) return QDate();
  return parse_dbf_date(v.text).value_or(QDate());
}

QString TablaPrestada::texto(std::string_view campo) const {
  if (!tabla_) return QString();
  dbf::Value v = tabla_->get(campo);
  return v.kind == dbf::Value::Kind::Text ? QString::fromStdString(v.text) : QString();
}

}  // namespace qv
