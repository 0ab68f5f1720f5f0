// "PUNTO DE VENTA - Anula Ticket": shows the document whose number is in the sale counter and
// voids it with "ANULAR ULTIMO TICKET" (rules in pos/anula.h). Reached from the returns screen's
// "ANULAR ULTIMO"; the returns screen closes after it.
#pragma once

#include "frame/titulo_ventana.h"

class QLineEdit;
class QPushButton;

namespace qv::ui {

// objectName "pdv1_anula". The shown fields are read-only boxes named "numero", "rif",
// "nombre", "base", "iva", "exento", "venta"; the button is "anular".
class pdv1_anula : public Pantalla {
  Q_OBJECT
 public:
  pdv1_anula(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // Reads the counter's document again and shows it; the button is enabled only when there is one.
  void muestra();
  // "ANULAR ULTIMO TICKET": asks first (pregunta_anula, "No" preselected); "No" leaves everything
  // as it was and the screen open. "Si" voids the document, reports "Nada que anular..." or a
  // failure, closes.
  void anula();
  // True once a document was voided.
  bool anulado() const { return anulado_; }

  QLineEdit* campo(const QString& nombre) const;
  QPushButton* boton() const { return anular_; }

 private:
  QPushButton* anular_;
  bool anulado_ = false;
};

// The void's question, naming the document's number and its amount as the screen shows them.
QString pregunta_anula(const QString& numero, const QString& venta);

// Opens the void screen modally over `padre`; true when a document was voided. Fits the returns
// screen's "ANULAR ULTIMO" hook: pdv1_devolu::pon_anula.
bool abre_pdv1_anula(Session& s, Datos& db, Dialogos& d, QWidget* padre);

}  // namespace qv::ui
