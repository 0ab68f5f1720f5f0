/*
 * Shows one customer's balances with the account statement as text, and opens the payment entry.
 * Everything on the screen is filled by muestra, which reads the database afresh on each call. The
 * flag al_dia_ decides whether a read is due: muestra raises it, while losing the activation or
 * opening a payment entry lowers it. The constructor calls muestra itself, so the first activation
 * finds the flag up and reads nothing.
 */
#include "customers/cliente_pago.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "customers/cliente_pago2.h"
#include "customers/estado_cuenta.h"
#include "customers/formulario.h"
#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/session.h"

namespace qv::ui {

cliente_pago::cliente_pago(Session& s, Datos& db, Dialogos& d, uint32_t fila, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("cliente_pago"), QStringLiteral("PAGOS DEL CLIENTE"), {}, parent), fila_(fila) {
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(16, 12, 16, 16);
  auto* rejilla = new QGridLayout;
  const std::pair<const char*, const char*> campos[] = {
      {"nombre", "CLIENTE:"}, {"saldo", "SALDO"}, {"divisas", "DIVISAS"}};
  int r = 0;
  for (const auto& [nombre, caption] : campos) {
    QLineEdit* caja = caja_con_etiqueta(rejilla, r, nombre, QString::fromLatin1(caption), cuerpo(), true);
    if (r > 0) caja->setAlignment(Qt::AlignRight);
    ++r;
  }
  lay->addLayout(rejilla);
  estado_ = new QPlainTextEdit(cuerpo());
  estado_->setObjectName(QStringLiteral("estado"));
  estado_->setAccessibleName(QStringLiteral("Estado de cuenta"));
  estado_->setReadOnly(true);
  estado_->setTabChangesFocus(true);
  estado_->setLineWrapMode(QPlainTextEdit::NoWrap);
  const QFont fijo = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  estado_->setFont(fijo);
  // Tab stops and minimum width are measured in the fixed font: if a space is 7 pixels wide, tabs
  // fall every 56 pixels and the box is at least 770 wide, room for 110 characters. With wrapping
  // off, longer lines scroll and the columns stay aligned.
  estado_->setTabStopDistance(QFontMetrics(fijo).horizontalAdvance(u' ') * 8);
  estado_->setMinimumSize(QFontMetrics(fijo).horizontalAdvance(QString(110, u' ')), 320);
  lay->addWidget(estado_, 1);
  auto* nuevo = boton_pantalla(QStringLiteral("PAGO NUEVO"), "nuevo", cuerpo());
  lay->addWidget(nuevo);
  connect(nuevo, &QPushButton::clicked, this, &cliente_pago::pago_nuevo);
  muestra();
  nuevo->setFocus();
}

QLineEdit* cliente_pago::campo(const QString& nombre) const { return cuerpo()->findChild<QLineEdit*>(nombre); }
QString cliente_pago::estado() const { return estado_->toPlainText(); }

// The customer is looked up again by row each time, so a changed balance shows up; if the row no
// longer gives a customer, the three boxes are emptied rather than left with old values.
void cliente_pago::muestra() {
  const auto c = clientes::cliente_en(db_, fila_);
  auto monto = [this](Decimal v) { return masked_text(v, kXpic1, s_.marcas()).trimmed(); };
  campo(QStringLiteral("nombre"))->setText(c ? c->nombre : QString());
  campo(QStringLiteral("saldo"))->setText(c ? monto(c->saldo) : QString());
  campo(QStringLiteral("divisas"))->setText(c ? monto(c->divisas) : QString());
  const clientes::EstadoCuenta e = clientes::estado_cuenta(db_, c ? c->rif : QString());
  estado_->setPlainText(clientes::texto_estado(e, s_.marcas()));
  al_dia_ = true;
  if (!e.error.isEmpty()) d_.aviso(s_.c_aviso, e.error, Dialogos::Icono::Critico);
}

void cliente_pago::changeEvent(QEvent* e) {
  Pantalla::changeEvent(e);
  if (e->type() != QEvent::ActivationChange) return;
  if (!isActiveWindow()) al_dia_ = false;
  else if (!al_dia_) muestra();
}

void cliente_pago::pago_nuevo() {
  // The customer may have gone since the screen was built; then no payment entry opens.
  if (!clientes::cliente_en(db_, fila_)) return;
  cliente_pago2 p(s_, db_, d_, QStringLiteral("NUEVO"), fila_, this);
  // Lowered before exec so that one rebuild is certain after the entry closes. If the activation
  // comes back first, changeEvent calls muestra and the test below skips a second read; if not,
  // the test does the rebuild.
  al_dia_ = false;
  p.exec();
  if (!al_dia_) muestra();  // unless the focus coming back has built it already
}

}  // namespace qv::ui
