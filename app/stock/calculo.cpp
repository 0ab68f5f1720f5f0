/*
 * Runs a calculator that holds an expression as text and its latest value, evaluating again after
 * each accepted change. Separate functions add to, list and empty the history kept in the
 * `calculadora` table.
 */
#include "stock/calculo.h"

#include "frame/tablas.h"
#include "stock/formula.h"

namespace qv {

// Takes one or two characters, all from the key set, or nothing at all: "00" is added, while "5x"
// is ignored whole.
void Calculo::tecla(QStringView t) {
  static const QString kTeclas = QStringLiteral("0123456789.+-*/");
  if (t.isEmpty() || t.size() > 2) return;
  for (QChar c : t)
    if (!kTeclas.contains(c)) return;
  expresion_ += t;
  evalua();
}

void Calculo::borra_ultimo() {
  expresion_.chop(1);
  evalua();
}

void Calculo::limpia() {
  expresion_.clear();
  resultado_ = Decimal();
}

void Calculo::pon_expresion(const QString& e) {
  expresion_ = e.trimmed();
  evalua();
}

// Returns the finished expression and puts its value in its place, so the next key continues from
// the result. An expression without a value returns an empty text and stays.
QString Calculo::igual() {
  const std::optional<Decimal> v = valor_expresion(expresion_);
  if (expresion_.isEmpty() || !v) return {};
  QString hecha = expresion_;
  expresion_ = QString::fromStdString(v->machine_text(2));
  evalua();
  return hecha;
}

void Calculo::evalua() {
  if (expresion_.isEmpty()) {
    resultado_ = Decimal();
    return;
  }
  // Text that has no value leaves the last result standing.
  if (std::optional<Decimal> v = valor_expresion(expresion_)) resultado_ = *v;
}

std::optional<QString> agrega_historial(Datos& db, const QString& expresion) {
  Prestamo h(db, "calculadora");
  if (!h) return h.error();
  if (Status s = h.agrega({{"calculo", dbf::Value::of_text(expresion.left(200).toStdString())}}); !s) return motivo(s);
  if (Status s = h->flush(true); !s) return motivo(s);
  return std::nullopt;
}

QStringList historial(Datos& db) {
  QStringList l;
  Prestamo h(db, "calculadora");
  for (Recorrido r(h); r.valid(); r.next()) l << h.texto("calculo").trimmed();
  return l;
}

std::optional<QString> borra_historial(Datos& db) {
  Prestamo h(db, "calculadora");
  if (!h) return h.error();
  if (Status s = h->zap(); !s) return motivo(s);
  return std::nullopt;
}

}  // namespace qv
