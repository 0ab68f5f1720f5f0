// Field reading shared by the point-of-sale rules: a blank, damaged or missing number reads as
// 0 and text comes without its blank padding, so one bad cell never stops a sale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv::pos {

inline QString texto(const dbf::Table& t, std::string_view campo) {
  dbf::Value v = t.get(campo);
  return v.kind == dbf::Value::Kind::Text ? QString::fromStdString(v.text) : QString();
}

inline Decimal numero(const dbf::Table& t, std::string_view campo) {
  dbf::Value v = t.get(campo);
  if (v.kind != dbf::Value::Kind::Number) return Decimal();
  return Decimal::parse(v.text, Blank::Zero).value_or(Decimal());
}

// Opens (or selects) a table with an order; nullptr when it cannot be opened.
inline dbf::Table* abre(Datos& db, std::string_view nombre, std::string_view orden = {}) {
  return db.abrir(nombre, orden) ? db.tabla(nombre) : nullptr;
}

// Opens (or selects) a table and selects the caller's table again; nullptr when it cannot be
// opened.
inline dbf::Table* abre_sin_seleccionar(Datos& db, std::string_view nombre) {
  const std::string antes = db.seleccionada();
  dbf::Table* t = abre(db, nombre);
  if (!antes.empty()) db.selecciona(antes);
  return t;
}

// Walks a table in one of its tags for the life of the object, then puts its order and row
// back, so a screen that has the table open finds it as it left it. ok() is false when the
// table has no such tag (its order is then unchanged).
class EnOrden {
 public:
  EnOrden(dbf::Table& t, std::string_view tag) : t_(t), orden_(t.order()), fila_(t.recno()) {
    ok_ = t_.set_order(tag).is_ok();
  }
  ~EnOrden() {
    (void)t_.set_order(orden_);
    if (fila_ >= 1 && fila_ <= t_.record_count()) (void)t_.go_to(fila_);
  }
  EnOrden(const EnOrden&) = delete;
  EnOrden& operator=(const EnOrden&) = delete;
  bool ok() const { return ok_; }

 private:
  dbf::Table& t_;
  std::string orden_;
  uint32_t fila_;
  bool ok_ = false;
};

// Flushes the named open tables durably (tables not open are skipped). The first failure, as
// a message naming the table, or nothing when all went to disk.
inline std::optional<QString> asegura_tablas(Datos& db, std::initializer_list<std::string_view> tablas) {
  for (std::string_view nombre : tablas) {
    dbf::Table* t = db.tabla(nombre);
    if (!t || nombre.empty()) continue;
    if (Status s = t->flush(true); !s)
      return QStringLiteral("No se pudo asegurar en disco la tabla %1: %2")
          .arg(QString::fromUtf8(nombre.data(), qsizetype(nombre.size())), QString::fromStdString(s.message()));
  }
  return std::nullopt;
}

}  // namespace qv::pos
