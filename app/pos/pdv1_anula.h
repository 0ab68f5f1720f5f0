// "PUNTO DE VENTA - Anula Ticket": shows the document whose number is in the sale counter and
// voids it with "ANULAR ULTIMO TICKET" (rules in pos/anula.h). Reached from the returns screen's
// "ANULAR ULTIMO"; the returns screen closes after it.
#pragma once

#include "frame/titulo_ventana.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

// objectName "pdv1_anula". The shown fields are read-only boxes named "numero", "rif",
// "nombre", "base", "iva", "exento", "venta"; the button is "anular". A void a stop left half
// done (pos::DocumentoAnulable::pendiente) is shown by its document with the notice
// "pendiente" (aviso_pendiente), and the button then only finishes it.
class pdv1_anula : public Pantalla {
  Q_OBJECT
 public:
  pdv1_anula(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // Reads the counter's document again and shows it; the button is enabled only when there is one.
  void muestra();
  // "ANULAR ULTIMO TICKET": asks first (pregunta_anula, "No" preselected; pregunta_pendiente for
  // a pending void); "No" leaves everything as it was and the screen open. "Si" voids the
  // document (or finishes the pending void), reports "Nada que anular..." or a failure, closes.
  void anula();
  // True once a document was voided.
  bool anulado() const { return anulado_; }

  QLineEdit* campo(const QString& nombre) const;
  QPushButton* boton() const { return anular_; }
  QLabel* aviso() const { return pendiente_; }

 private:
  QLabel* pendiente_;
  QPushButton* anular_;
  bool anulado_ = false;
};

// The void's question, naming the document's number and its amount as the screen shows them.
QString pregunta_anula(const QString& numero, const QString& venta);
// The notice of a pending void of document `numero` (empty when its mark does not read), and the
// question that finishes it.
QString aviso_pendiente(const QString& numero);
QString pregunta_pendiente(const QString& numero);

// Opens the void screen modally over `padre`; true when a document was voided. Fits the returns
// screen's "ANULAR ULTIMO" hook: pdv1_devolu::pon_anula.
bool abre_pdv1_anula(Session& s, Datos& db, Dialogos& d, QWidget* padre);

}  // namespace qv::ui
