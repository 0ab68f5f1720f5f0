// "PAGO": a new payment of one customer (rules in customers/pagos.h): date (today, or from the
// date picker), concept and the two amounts, entered independently. A date or an amount that
// does not read is named and the entry stays open.
#pragma once

#include <cstdint>
#include <functional>

#include <QDate>

#include "frame/titulo_ventana.h"

class QLineEdit;

namespace qv::ui {

// objectName "cliente_pago2"; boxes "rif", "nombre" (read-only), "fecha", "concepto", "monto",
// "divisas"; buttons "calendario", "grabar", "anular".
class cliente_pago2 : public Pantalla {
  Q_OBJECT
 public:
  cliente_pago2(Session& s, Datos& db, Dialogos& d, const QString& modo, uint32_t fila, QWidget* parent = nullptr);

  QLineEdit* campo(const QString& nombre) const;
  // The date picker; replaceable for tests.
  void pon_calendario(std::function<QDate(QWidget*)> f) { calendario_ = std::move(f); }
  void calendario();
  void grabar();
  void anular();
  bool grabado() const { return grabado_; }

 private:
  uint32_t fila_;
  std::function<QDate(QWidget*)> calendario_;
  bool grabado_ = false;
};

}  // namespace qv::ui
