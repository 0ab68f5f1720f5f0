/*
 * Edits one supplier and hands the texts to guarda_proveedor, which decides whether they are
 * stored. fila_ says who is being edited, 0 while the supplier is new, and goes into the checks so
 * that a supplier's own row does not count as a duplicate. Leaving the code or id box runs early
 * the same checks that saving repeats. The record closes by saving, by a confirmed cancel or by
 * losing activation, and en_aviso_ holds off the last while a message of its own is open.
 */
#include "stock/provee_ficha.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/session.h"
#include "stock/almacen_ficha.h"

namespace qv::ui {

provee_ficha::provee_ficha(Session& s, Datos& db, Dialogos& d, const QString& modo, uint32_t fila, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("provee_ficha"), QStringLiteral("FICHA DEL PROVEEDOR"), {}, parent),
      fila_(modo.contains(QStringLiteral("NUEVO")) ? 0 : fila) {
  Proveedor p;
  if (fila_ != 0) {
    // A row that cannot be read turns the form into a new supplier, so saving appends a record
    // instead of writing to that row.
    if (auto leido = lee_proveedor(db_, fila_)) p = *leido;
    else fila_ = 0;
  }
  if (fila_ == 0) p = proveedor_nuevo(db_);
  auto* lay = new QVBoxLayout(cuerpo());
  auto* g = new QGridLayout;
  lay->addLayout(g);
  codigo_ = caja_texto(cuerpo(), QStringLiteral("codigo"), 10);
  rif_ = caja_texto(cuerpo(), QStringLiteral("rif"), 12);
  nombre_ = caja_texto(cuerpo(), QStringLiteral("nombre"), 100);
  contacto_ = caja_texto(cuerpo(), QStringLiteral("contacto"), 50);
  telefonos_ = caja_texto(cuerpo(), QStringLiteral("telefonos"), 50);
  direccion_ = caja_texto(cuerpo(), QStringLiteral("direccion"), 200);
  // A usual company name, contact, telephone list or address is read whole, not scrolled.
  for (QLineEdit* caja : {nombre_, contacto_, telefonos_, direccion_})
    caja->setMinimumWidth(caja->fontMetrics().horizontalAdvance(QString(50, u'N')));
  int r = 0;
  for (auto [rotulo, caja] : {std::pair{QStringLiteral("CODIGO:"), codigo_}, std::pair{QStringLiteral("CEDULA/RIF:"), rif_},
                              std::pair{QStringLiteral("NOMBRE:"), nombre_}, std::pair{QStringLiteral("CONTACTO:"), contacto_},
                              std::pair{QStringLiteral("TELEFONOS:"), telefonos_},
                              std::pair{QStringLiteral("DIRECCION:"), direccion_}})
    pon_caja(g, r++, 0, rotulo, caja, cuerpo());

  auto* botones = new QHBoxLayout;
  lay->addLayout(botones);
  grabar_ = new QPushButton(QStringLiteral("GRABAR DATOS"), cuerpo());
  grabar_->setObjectName(QStringLiteral("grabar"));
  anular_ = new QPushButton(QStringLiteral("ANULAR CAMBIOS"), cuerpo());
  anular_->setObjectName(QStringLiteral("anular"));
  for (QPushButton* b : {grabar_, anular_}) {
    // In a dialog an auto-default button is pressed by Enter in a text box, so Enter in a field
    // would save or cancel.
    b->setAutoDefault(false);
    botones->addWidget(b);
  }

  codigo_->setText(p.codigo);
  rif_->setText(p.rif);
  nombre_->setText(p.nombre);
  contacto_->setText(p.contacto);
  telefonos_->setText(p.telefonos);
  direccion_->setText(p.direccion);
  auto habilita = [this] { grabar_->setEnabled(!rif_->text().trimmed().isEmpty()); };
  // The texts are set before the signal is connected, so the first state of the button needs this
  // direct call.
  habilita();
  connect(rif_, &QLineEdit::textChanged, this, habilita);
  codigo_->installEventFilter(this);
  rif_->installEventFilter(this);
  connect(grabar_, &QPushButton::clicked, this, &provee_ficha::guarda);
  connect(anular_, &QPushButton::clicked, this, &provee_ficha::anula);
  codigo_->setFocus();
}

bool provee_ficha::eventFilter(QObject* o, QEvent* e) {
  // Leaving the code or id box by the keyboard or the mouse checks it; the focus stays on a refusal.
  if ((o == codigo_ || o == rif_) && e->type() == QEvent::FocusOut) {
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    // Switching to another window or opening a popup menu has a different reason and runs no
    // check, so a click outside closes the record without a message about a blank box.
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
        r == Qt::ShortcutFocusReason) {
      auto* caja = static_cast<QLineEdit*>(o);
      auto aviso = caja == codigo_ ? revisa_codigo_proveedor(db_, caja->text(), fila_) : revisa_rif(db_, caja->text(), fila_);
      if (aviso) {
        avisa(QStringLiteral("Aviso"), *aviso);
        // Focus is still on its way to the next widget during FocusOut, so it is taken back from
        // the event loop. The box is the timer's context: if it is destroyed first, nothing runs.
        QTimer::singleShot(0, caja, [caja] { caja->setFocus(); });
      }
    }
  }
  return Pantalla::eventFilter(o, e);
}

void provee_ficha::guarda() {
  const Proveedor p{codigo_->text(), rif_->text(),       nombre_->text(),
                    contacto_->text(), telefonos_->text(), direccion_->text()};
  Guardado g = guarda_proveedor(db_, p, fila_);
  // A refusal leaves the form open with its texts as typed.
  if (!g.ok()) {
    avisa(s_.c_aviso, g.error);
    return;
  }
  // For a new supplier this is the appended row, which the caller can read through fila() after
  // the close.
  fila_ = g.fila;
  guardado_ = true;
  accept();
}

void provee_ficha::avisa(const QString& titulo, const QString& texto) {
  // Set before the message opens, because the message deactivates this window and changeEvent
  // would reject the record.
  en_aviso_ = true;
  d_.aviso(titulo, texto, Dialogos::Icono::Advertencia);
  en_aviso_ = false;
}

void provee_ficha::changeEvent(QEvent* e) {
  Pantalla::changeEvent(e);
  if (e->type() != QEvent::ActivationChange) return;
  // Only a window that has once been active can close this way, so a deactivation while it is
  // still opening is ignored.
  if (isActiveWindow()) fue_activa_ = true;
  else if (fue_activa_ && !en_aviso_ && isVisible()) reject();  // a click outside: nothing stored
}

void provee_ficha::anula() {
  en_aviso_ = true;
  const bool si = d_.pregunta(QStringLiteral("AVISO"), QStringLiteral("Desea abandonar los cambios?"));
  en_aviso_ = false;
  if (si) reject();
}

}  // namespace qv::ui
