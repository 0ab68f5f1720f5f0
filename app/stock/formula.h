// The price formula and the calculators' expressions: a recursive-descent parser over Decimal
// that knows numbers, + - * /, unary minus, parentheses and, for the price formula, the names
// xcosto xmoneda xcambio xfactor xfecha xiva and the function f_cambio(fecha, desde, hacia).
// The text is parsed, never run as code; every failure is a value with a Spanish message.
#pragma once

#include <functional>
#include <optional>

#include <QDate>
#include <QString>
#include <QStringView>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {

// The named values of the price formula for one product.
struct ValoresFormula {
  Decimal xcosto;        // the product's cost
  QString xmoneda;       // its cost currency
  QString xcambio;       // its display currency
  Decimal xfactor;       // profit margin in percent
  QDate xfecha;          // today
  Decimal xiva = Decimal(1);  // 1 + r/100 (multiplicador_iva)
};

// The factor f_cambio(fecha, desde, hacia) stands for; the caller binds the currency table.
using FuncionCambio = std::function<Decimal(QDate, const QString&, const QString&)>;

// The value of an expression, or why there is none (`error`, a text for the user).
struct Evaluacion {
  std::optional<Decimal> valor;
  QString error;
  bool ok() const { return valor.has_value(); }
};

// Nesting deeper than this (parentheses, unary minus, function arguments) is refused.
inline constexpr int kProfundidadMaxima = 64;

// Evaluates a price formula. Names and `f_cambio` are case-insensitive. Errors: an empty
// formula, a character or token out of place, an unknown name, a text or date where a number
// is needed (or the reverse in f_cambio's arguments), a division by zero, an overflow, nesting
// beyond kProfundidadMaxima. Never throws for any input.
Evaluacion evalua_formula(QStringView formula, const ValoresFormula& valores, const FuncionCambio& cambio);

// The price of a product by the formula, today: xiva from eliva(hoy, iva) and f_cambio bound to
// the currency table of `db`.
struct DatosPrecio {
  Decimal costo;
  QString moneda, cambio;
  Decimal factor;
  QString iva;   // the VAT letter
};
Evaluacion calcula_precio(Datos& db, QStringView formula, const DatosPrecio& producto, QDate hoy);

// A calculator expression: digits, ".", + - * / only, an optional leading minus, never two
// operators in a row and no division by zero. The value when the expression is valid, none
// otherwise (the empty text included: the caller shows 0 for it).
std::optional<Decimal> valor_expresion(QStringView expresion);

}  // namespace qv
