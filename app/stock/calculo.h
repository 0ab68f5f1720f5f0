// The keypad's and the calculator's working: an expression built key by key, its value shown at
// once (the last valid value stays while the expression is not valid), the two memories and the
// history of expressions in the table `calculadora`.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {

class Calculo {
 public:
  const QString& expresion() const { return expresion_; }
  // The value shown: the last valid expression's, 0 for an empty one.
  Decimal resultado() const { return resultado_; }
  // The result as a number of two decimals (what the keypad returns and the memories add).
  Decimal valor() const { return resultado_.round(2); }

  // A digit, "00", ".", or an operator appended; any other text is ignored.
  void tecla(QStringView t);
  void borra_ultimo();  // "<", "B", Backspace
  void limpia();        // "C"
  // A different expression (the one picked from the history), evaluated.
  void pon_expresion(const QString& e);
  // "=": the valid expression is replaced by its value ("2.50") and answered, for the history;
  // an invalid or empty one changes nothing and answers an empty text.
  QString igual();

  void m_mas() { mas_ += valor(); }
  void m_menos() { menos_ += valor(); }
  void mr() { resultado_ = mas_ - menos_; }
  void mc() { mas_ = menos_ = Decimal(); }
  bool memoria_activa() const { return !mas_.is_zero() || !menos_.is_zero(); }

 private:
  void evalua();

  QString expresion_;
  Decimal resultado_, mas_, menos_;
};

// The history: appends one expression (cut to the field's 200 characters), lists them in stored
// order, deletes them all for good. The table is created empty where it is missing. The message
// when the table cannot be used.
std::optional<QString> agrega_historial(Datos& db, const QString& expresion);
QStringList historial(Datos& db);
std::optional<QString> borra_historial(Datos& db);

}  // namespace qv
