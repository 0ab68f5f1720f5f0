// "PAGOS DEL CLIENTE": the balances and the account statement of one customer (rules in
// customers/estado_cuenta.h), built again every time the screen gains the focus after losing
// it; "PAGO NUEVO" opens the payment entry and builds them again once it closes. What was built
// stands until the screen loses the focus or a payment entry opens: the focus that comes with
// opening, or back from the payment entry after its rebuild, reads nothing twice (a long
// statement walks the whole of `facturas`).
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
  bool al_dia_ = false;  // built since the screen last lost the focus or opened a payment entry
};

}  // namespace qv::ui
