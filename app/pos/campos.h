// Field reading shared by the point-of-sale rules: a blank, damaged or missing number reads as
// 0 and text comes without its blank padding, so one bad cell never stops a sale.
#pragma once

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

}  // namespace qv::pos
