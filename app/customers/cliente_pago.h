// "PAGOS DEL CLIENTE": the balances and the account statement of one customer (rules in
// customers/estado_cuenta.h), built again every time the screen gains the focus; "PAGO NUEVO"
// opens the payment entry.
#pragma once

#include <cstdint>

#include "frame/titulo_ventana.h"

class QLineEdit;
class QPlainTextEdit;

namespace qv::ui {

// objectName "cliente_pago"; boxes "nombre", "saldo", "divisas", the statement "estado", the
// button "nuevo".
class cliente_pago : public Pantalla {
  Q_OBJECT
 public:
  cliente_pago(Session& s, Datos& db, Dialogos& d, uint32_t fila, QWidget* parent = nullptr);

  void muestra();
  void pago_nuevo();
  QLineEdit* campo(const QString& nombre) const;
  QString estado() const;
  uint32_t fila() const { return fila_; }

 protected:
  void changeEvent(QEvent* e) override;

 private:
  uint32_t fila_;
  QPlainTextEdit* estado_;
};

}  // namespace qv::ui
