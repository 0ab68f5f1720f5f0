/*
 * Shows the document that can be voided now and, once the cashier confirms, voids it. The
 * constructor builds the boxes, the notice and the button, and muestra fills them from the
 * database. The button's enabled state and the notice's hidden state then carry muestra's finding
 * to anula, which reads them to decide whether to ask and which question to use. The screen closes
 * after any attempt, and only the anulado_ flag tells the caller whether a document was voided.
 */
#include "pos/pdv1_anula.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "pos/anula.h"

namespace qv::ui {

// muestra runs last because it finds the boxes by object name and writes to the notice and the
// button, so all of them must exist by then.
pdv1_anula::pdv1_anula(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("pdv1_anula"), QStringLiteral("PUNTO DE VENTA - Anula Ticket"), {}, parent) {
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(16, 12, 16, 16);
  auto* rejilla = new QGridLayout;
  const std::pair<const char*, QString> campos[] = {
      {"numero", QStringLiteral("NRO. TICKET:")}, {"rif", QStringLiteral("C.I.:/R.I.F.:")},
      {"nombre", QStringLiteral("Nombre / Razón Social:")}, {"base", QStringLiteral("Base:")},
      {"iva", QStringLiteral("I.V.A.:")}, {"exento", QStringLiteral("Exento:")}, {"venta", QStringLiteral("Venta:")}};
  int fila = 0;
  for (const auto& [nombre, caption] : campos) {
    auto* caja = new QLineEdit(cuerpo());
    caja->setObjectName(QLatin1String(nombre));
    caja->setReadOnly(true);
    caja->setFocusPolicy(Qt::ClickFocus);
    // Rows count from 0 in the order of campos: 3 to 6 are the four amounts and 2 is the name. A
    // field inserted above them shifts these numbers.
    if (fila >= 3) caja->setAlignment(Qt::AlignRight);
    if (fila == 2) caja->setMinimumWidth(360);
    auto* etiqueta = new QLabel(caption, cuerpo());
    etiqueta->setBuddy(caja);
    rejilla->addWidget(etiqueta, fila, 0);
    rejilla->addWidget(caja, fila, 1);
    ++fila;
  }
  lay->addLayout(rejilla);
  pendiente_ = new QLabel(cuerpo());
  pendiente_->setObjectName(QStringLiteral("pendiente"));
  pendiente_->setWordWrap(true);
  pendiente_->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
  pendiente_->hide();
  lay->addWidget(pendiente_);
  anular_ = new QPushButton(QStringLiteral("ANULAR ULTIMO TICKET"), cuerpo());
  anular_->setObjectName(QStringLiteral("anular"));
  anular_->setMinimumHeight(36);
  lay->addWidget(anular_);
  connect(anular_, &QPushButton::clicked, this, &pdv1_anula::anula);
  muestra();
  anular_->setFocus();
}

QLineEdit* pdv1_anula::campo(const QString& nombre) const { return cuerpo()->findChild<QLineEdit*>(nombre); }

void pdv1_anula::muestra() {
  const auto doc = pos::documento_anulable(db_);
  // Dereferences doc, so each call below first checks that there is a document. A document with
  // hallado false still shows its number and enables the button, but its amounts stay blank.
  auto monto = [this, &doc](Decimal v) {
    return doc->hallado ? masked_text(v.round(2), kXpic1, s_.marcas()).trimmed() : QString();
  };
  campo(QStringLiteral("numero"))->setText(doc ? doc->numero : QString());
  campo(QStringLiteral("rif"))->setText(doc ? doc->rif : QString());
  campo(QStringLiteral("nombre"))->setText(doc ? doc->nombre : QString());
  campo(QStringLiteral("base"))->setText(doc ? monto(doc->base) : QString());
  campo(QStringLiteral("iva"))->setText(doc ? monto(doc->iva) : QString());
  campo(QStringLiteral("exento"))->setText(doc ? monto(doc->exento) : QString());
  campo(QStringLiteral("venta"))->setText(doc ? monto(doc->venta) : QString());
  anular_->setEnabled(doc.has_value());
  pendiente_->setText(doc && doc->pendiente ? aviso_pendiente(doc->numero) : QString());
  pendiente_->setVisible(doc && doc->pendiente);
}

// Both values go in with one arg call, so a "%2" inside the number would not be replaced by the
// amount.
QString pregunta_anula(const QString& numero, const QString& venta) {
  return QStringLiteral("Desea anular el ticket Nro. %1 por %2?\nEsta operación no se puede deshacer.").arg(numero, venta);
}

QString aviso_pendiente(const QString& numero) {
  const QString cual = numero.isEmpty() ? QStringLiteral("Una anulación") : QStringLiteral("La anulación del ticket Nro. %1").arg(numero);
  return cual + QStringLiteral(" quedó a medias. ANULAR ULTIMO TICKET la termina; no anula otro ticket.");
}

QString pregunta_pendiente(const QString& numero) {
  return aviso_pendiente(numero) + QStringLiteral("\nDesea terminarla ahora?");
}

void pdv1_anula::anula() {
  if (!anular_->isEnabled()) return;
  // Voiding cannot be undone: asked first, naming what goes, with "No" preselected. The document
  // is read again, so the question names the one that would be voided now.
  // A void left half done is what the click finishes, and the question says so.
  muestra();
  if (!anular_->isEnabled()) return;
  const QString numero = campo(QStringLiteral("numero"))->text();
  // Tests isHidden rather than isVisible, because isVisible is also false while the window itself
  // is not on show. Both questions take the number from the boxes that muestra has just refilled.
  if (!pendiente_->isHidden() ? !d_.pregunta(s_.c_aviso, pregunta_pendiente(numero))
                              : !d_.pregunta_no(s_.c_aviso, pregunta_anula(numero, campo(QStringLiteral("venta"))->text())))
    return;
  const pos::Anulacion a = pos::anula_ultimo(db_);
  switch (a.estado) {
    case pos::Anulacion::Estado::Anulado:
      anulado_ = true;
      break;
    case pos::Anulacion::Estado::NadaQueAnular:
      d_.aviso(s_.c_aviso, a.mensaje, Dialogos::Icono::Informacion);
      break;
    case pos::Anulacion::Estado::Fallo:
      d_.aviso(s_.c_aviso, a.mensaje, Dialogos::Icono::Critico);
      break;
  }
  // Reached on success, on nothing to void and on failure alike; only a "No" above returns early
  // and leaves the screen open.
  accept();
}

// The answer comes from the flag and not from exec's result, which is the same after a failed void
// as after a good one.
bool abre_pdv1_anula(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  pdv1_anula p(s, db, d, padre);
  p.exec();
  return p.anulado();
}

}  // namespace qv::ui
