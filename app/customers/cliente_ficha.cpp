/*
 * Edits one customer record in a modal screen and stores it only through grabar. The constructor
 * fills the boxes from the row in fila_, where 0 stands for a new customer, and the same row goes
 * to the id check and to the save. The id box is watched through eventFilter, which queues revisa
 * once the focus has moved on, while changeEvent rejects the record when its window stops being
 * active. Both would misfire on the screen's own message boxes, so en_aviso_ is raised around each
 * of them.
 */
#include "customers/cliente_ficha.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include "customers/ficha.h"
#include "customers/formulario.h"
#include "frame/dialogos.h"
#include "frame/session.h"
#include "frame/vistas.h"

namespace qv::ui {
namespace {

// The id box takes one letter, upper-cased, then up to nine digits.
class MascaraRif : public QValidator {
 public:
  using QValidator::QValidator;
  // Corrects the text in place instead of refusing keys, which is why the answer is Acceptable
  // whatever was typed. The cursor is pulled back when the text gets shorter: position 5 in a text
  // cut to 4 characters becomes 4.
  State validate(QString& texto, int& pos) const override {
    texto = clientes::rif_tecleado(texto);
    pos = std::min<int>(pos, int(texto.size()));
    return Acceptable;
  }
};

}  // namespace

cliente_ficha::cliente_ficha(Session& s, Datos& db, Dialogos& d, const QString& modo, uint32_t fila, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("cliente_ficha"), QStringLiteral("FICHA DEL CLIENTE"), {}, parent),
      fila_(modo.contains(u"NUEVO") ? 0 : fila) {
  const clientes::Ficha f = clientes::lee_ficha(db_, fila_);
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(16, 12, 16, 16);
  auto* rejilla = new QGridLayout;
  const std::tuple<const char*, const char*, int, QString> campos[] = {
      {"rif", "RIF:", 10, f.rif},                {"nombre", "NOMBRE:", 100, f.nombre},
      {"contacto", "CONTACTO:", 50, f.contacto}, {"telefonos", "TELEFONOS:", 50, f.telefonos},
      {"direccion", "DIRECCION:", 200, f.direccion}};
  int r = 0;
  for (const auto& [nombre, caption, largo, valor] : campos) {
    QLineEdit* caja = caja_con_etiqueta(rejilla, r, nombre, QString::fromLatin1(caption), cuerpo());
    caja->setMaxLength(largo);
    // Row 0 is the id box, so "rif" must stay first in campos; the tests on r give it its own
    // validator and leave its stored value without toUpper.
    if (r == 0) caja->setValidator(new MascaraRif(caja));
    else caja->setValidator(new Mayusculas(caja));
    caja->setText(r == 0 ? valor : valor.toUpper());
    if (r > 0) caja->setMinimumWidth(420);
    ++r;
  }
  lay->addLayout(rejilla);
  rif_ = campo(QStringLiteral("rif"));
  rif_->installEventFilter(this);

  QPushButton* anular;
  std::tie(grabar_, anular) = botones_grabar(lay, cuerpo());
  connect(grabar_, &QPushButton::clicked, this, &cliente_ficha::grabar);
  connect(anular, &QPushButton::clicked, this, &cliente_ficha::anular);
  auto habilita = [this] { grabar_->setEnabled(!rif_->text().trimmed().isEmpty()); };
  connect(rif_, &QLineEdit::textChanged, this, habilita);
  // The boxes were filled before textChanged was connected, so the button's first state is set by
  // hand. An id of spaces alone counts as empty.
  habilita();
  rif_->setFocus();
}

QLineEdit* cliente_ficha::campo(const QString& nombre) const { return cuerpo()->findChild<QLineEdit*>(nombre); }

// Also called by grabar, so a refused id stops the save as well. The flag must be up before the
// message opens: the message takes the activation from this window, and changeEvent would
// otherwise close the record.
bool cliente_ficha::revisa() {
  const auto e = clientes::revisa_rif(db_, rif_->text(), fila_);
  if (!e) return true;
  en_aviso_ = true;
  d_.aviso(QStringLiteral("Aviso"), *e, Dialogos::Icono::Advertencia);
  en_aviso_ = false;
  rif_->setFocus();
  return false;
}

bool cliente_ficha::eventFilter(QObject* o, QEvent* e) {
  // Holds whether the last key pressed in the id box was Esc; any other key there clears it, so
  // the check on leaving works again.
  if (o == rif_ && e->type() == QEvent::KeyPress) escape_ = static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
  if (o == rif_ && e->type() == QEvent::FocusOut && !en_aviso_ && !escape_) {
    const Qt::FocusReason razon = static_cast<QFocusEvent*>(e)->reason();
    // Another window taking the focus is the record closing, not the box being left.
    if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
      QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, after the focus change is complete. By then the record may be
        // closed or the focus back in the box, and in both cases there is nothing to check.
        if (isVisible() && !rif_->hasFocus()) revisa();
      });
  }
  return Pantalla::eventFilter(o, e);
}

// Losing the activation counts only after the window has had it once, so changes while it is still
// opening do not close it.
void cliente_ficha::changeEvent(QEvent* e) {
  Pantalla::changeEvent(e);
  if (e->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) fue_activa_ = true;
  else if (fue_activa_ && !en_aviso_ && isVisible()) reject();  // a click outside: nothing stored
}

void cliente_ficha::grabar() {
  if (rif_->text().trimmed().isEmpty() || !revisa()) return;
  const clientes::Grabado g = clientes::graba_ficha(
      db_, {rif_->text(), campo(QStringLiteral("nombre"))->text(), campo(QStringLiteral("contacto"))->text(),
            campo(QStringLiteral("telefonos"))->text(), campo(QStringLiteral("direccion"))->text()},
      fila_);
  // A failed save keeps the record open with everything typed, so the user can correct it and try
  // again; accept is reached only with an empty error.
  if (!g.error.isEmpty()) {
    en_aviso_ = true;
    d_.aviso(s_.c_aviso, g.error, Dialogos::Icono::Critico);
    en_aviso_ = false;
    return;
  }
  accept();
}

void cliente_ficha::anular() {
  // Without the flag, the question taking the activation would reject the record before the user
  // had answered.
  en_aviso_ = true;
  const bool si = d_.pregunta(QStringLiteral("AVISO"), QStringLiteral("Desea abandonar los cambios?"));
  en_aviso_ = false;
  if (si) reject();
}

}  // namespace qv::ui
