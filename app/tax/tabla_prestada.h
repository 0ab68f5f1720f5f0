// Borrowing a table for a look-up that walks it in stored order: the table is used where it
// already is open (its row is put back afterwards) or opened and closed again, and the caller's
// selected table is selected again either way. Rows are read by physical number, so the table's
// order and filter do not matter and are left alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QDate>
#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {

class TablaPrestada {
 public:
  TablaPrestada(Datos& db, std::string_view nombre);
  ~TablaPrestada();
  TablaPrestada(const TablaPrestada&) = delete;
  TablaPrestada& operator=(const TablaPrestada&) = delete;

  // Physical rows, deleted ones included; 0 when the table could not be opened.
  uint32_t filas() const;
  // Moves to physical row `recno` (1-based): true when it is a live, readable row.
  bool lee(uint32_t recno);
  // Fields of the current row: a blank, damaged or missing number reads as 0, a blank or
  // damaged date as the empty date, text without its blank padding.
  Decimal numero(std::string_view campo) const;
  QDate fecha(std::string_view campo) const;
  QString texto(std::string_view campo) const;
  dbf::Table* tabla() const { return tabla_; }

 private:
  Datos& db_;
  std::string nombre_, seleccion_;
  dbf::Table* tabla_ = nullptr;
  bool abierta_antes_ = false;
  uint32_t fila_antes_ = 0;
};

// Date order with the empty (null) date before every date.
inline bool en_o_antes(QDate a, QDate b) {
  if (a.isNull()) return true;
  if (b.isNull()) return false;
  return a <= b;
}

}  // namespace qv
