// "PUNTO DE VENTA - Devolución": the sale in progress stored as a return (credit note) against a
// fiscal receipt. It shows the totals, takes the customer and the data of the affected receipt,
// (masked boxes that refuse control characters), and "IMPRIMIR" stores the return and hands over
// to the fiscal print window; an impossible receipt date is refused first. With an empty
// ticket "EN DIVISAS" reads "ANULAR ULTIMO" and opens the void of the last document instead;
// this screen closes when that one does.
#pragma once

#include <functional>

#include "pos/pantalla_documento.h"

namespace qv::ui {

class pdv1_devolu : public PantallaDocumento {
  Q_OBJECT
 public:
  pdv1_devolu(Session& s, Datos& db, Dialogos& d, pos::EstadoVenta& estado, QWidget* parent = nullptr);

  // The void screen "ANULAR ULTIMO" opens, plugged in by the program.
  void pon_anula(std::function<void(QWidget* padre)> f) { anula_ = std::move(f); }

  QLineEdit* maquina() const { return maquina_; }
  QLineEdit* factura() const { return factura_; }
  QLineEdit* fecha() const { return fecha_; }
  QLineEdit* hora() const { return hora_; }

  void divisas_o_anula();  // "EN DIVISAS" / "ANULAR ULTIMO"
  void imprimir();         // "IMPRIMIR"

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QLineEdit* maquina_;
  QLineEdit* factura_;
  QLineEdit* fecha_;
  QLineEdit* hora_;
  std::function<void(QWidget*)> anula_;
};

}  // namespace qv::ui
