#include "frame/seguridad.h"

#include <QValidator>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/errores.h"
#include "frame/fechahora.h"
#include "frame/rutinas.h"
#include "frame/session.h"

namespace qv::ui {

void fuerza_mayusculas(QLineEdit* e) {
  // Works on textEdited, which setText does not emit, so the replacement does not call this
  // function again. setText also moves the cursor to the end, hence the saved position: typing b
  // between A and C leaves the cursor after B, not after C.
  QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
    const QString u = t.toUpper();
    if (u == t) return;
    const int pos = e->cursorPosition();
    e->setText(u);
    e->setCursorPosition(pos);
  });
}

namespace {

class SinControl : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& texto, int&) const override { return tiene_control(texto) ? Invalid : Acceptable; }
};

}  // namespace

void solo_imprimibles(QLineEdit* e) { e->setValidator(new SinControl(e)); }

namespace {

constexpr int kAncho = 460;
constexpr int kAlto = 312;

// The padlock of the header band, drawn in the colours of the splash's emblem.
QPixmap candado(int lado) {
  // The measures of the shapes are fractions of lado, so the drawing scales with it. At 52 the
  // body is about 24 wide and 18 high, and starts about 24 below the top.
  QPixmap pm(lado, lado);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r(0, 0, lado, lado);
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor(0x2e, 0x86, 0xc1));
  g.setColorAt(1, QColor(0x1a, 0x4f, 0x7a));
  p.setPen(QPen(QColor(255, 255, 255, 90), 1));
  p.setBrush(g);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), lado * 0.2, lado * 0.2);
  const qreal w = lado * 0.46, h = lado * 0.34;
  const QRectF cuerpo(r.center().x() - w / 2, r.top() + lado * 0.46, w, h);
  p.setPen(QPen(QColor(255, 255, 255, 235), lado * 0.07, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const qreal arco = w * 0.62;
  // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock: 180 * 16 is
  // the upper half of the ellipse. The two lines continue its ends down to the body.
  p.drawArc(QRectF(r.center().x() - arco / 2, r.top() + lado * 0.22, arco, arco * 1.05), 0, 180 * 16);
  p.drawLine(QPointF(r.center().x() - arco / 2, r.top() + lado * 0.22 + arco * 0.52),
             QPointF(r.center().x() - arco / 2, cuerpo.top()));
  p.drawLine(QPointF(r.center().x() + arco / 2, r.top() + lado * 0.22 + arco * 0.52),
             QPointF(r.center().x() + arco / 2, cuerpo.top()));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 240));
  p.drawRoundedRect(cuerpo, lado * 0.05, lado * 0.05);
  p.setBrush(QColor(0x1a, 0x4f, 0x7a));
  const QPointF ojo(cuerpo.center().x(), cuerpo.center().y() - h * 0.1);
  p.drawEllipse(ojo, lado * 0.045, lado * 0.045);
  p.drawRect(QRectF(ojo.x() - lado * 0.018, ojo.y(), lado * 0.036, h * 0.3));
  return pm;
}

// The look of the body, in the main menu's colours: a dark band with the clock over a light
// form, buttons like the menu's (dark blue, "Cancelar" in the red of its "SALIR").
QString estilo_cuerpo() {
  // Focus widens the border of the key box from 1 to 2 pixels and cuts the padding by 1 (4 to 3,
  // 12 to 11), so the text does not jump. Character 42 is the asterisk. The # selectors depend on
  // the object names given in the constructor; a renamed widget loses its style without an error.
  return QStringLiteral(
             "#cabecera { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #0f2a44, stop:0.6 #1d4e78,"
             " stop:1 #2f7fa8); border-bottom: 2px solid #7fe0ff; }"
             " #cabecera QLabel { color: white; font-size: 13px; background: transparent; }"
             " QLabel#etiqueta_clave { color: %1; font-size: 14px; font-weight: bold; letter-spacing: 1px; }"
             " QLineEdit#clave { lineedit-password-character: 42; background: white; color: #0f2a44;"
             " border: 1px solid #9fb3c8; border-radius: 6px; padding: 4px 12px; font-size: 22px;"
             " font-weight: bold; letter-spacing: 3px; min-height: 34px; }"
             " QLineEdit#clave:focus { border: 2px solid #2e86c1; padding: 3px 11px; }"
             " QPushButton { color: white; background: #1f3b5c; border: 1px solid #13283f; border-radius: 8px;"
             " font-size: 15px; font-weight: bold; padding: 8px 18px; min-width: 120px; min-height: 22px; }"
             " QPushButton:hover { background: #2e86c1; }"
             " QPushButton:pressed { background: #16324f; }"
             " QPushButton:focus { border: 2px solid #7fe0ff; }"
             " QPushButton#cancelar { background: #963030; border-color: #6e2020; }"
             " QPushButton#cancelar:hover { background: #b54040; }"
             " QLabel#version { color: #5b7089; font-size: 11px; }")
      .arg(QLatin1String(colores::kTitulo));
}

}  // namespace

seguridad::seguridad(Session& s, Datos& db, Dialogos& d, CostoClave costo, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("seguridad"), titulo_seguridad(s), QStringLiteral("sin-ayuda"), parent),
      acceso_(s, db, costo) {
  // The system's own title bar with the caption and no buttons: nothing on it closes the login
  // (closeEvent refuses the rest). The other screens' strip would repeat the caption.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  titulo()->boton_cerrar()->hide();
  titulo()->hide();
  resize(kAncho, kAlto);
  // Centred over the stage screen, which fills the whole screen (not only its free area).
  if (QScreen* sc = QGuiApplication::primaryScreen()) {
    QRect r(QPoint(0, 0), size());
    r.moveCenter(sc->geometry().center());
    move(r.topLeft());
  }

  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);

  // The band: the padlock on the left, the date and clock on the right.
  auto* cabecera = new QWidget(cuerpo());
  cabecera->setObjectName(QStringLiteral("cabecera"));
  cabecera->setAttribute(Qt::WA_StyledBackground, true);
  auto* cl = new QHBoxLayout(cabecera);
  cl->setContentsMargins(18, 8, 12, 8);
  auto* icono = new QLabel(cabecera);
  icono->setObjectName(QStringLiteral("candado"));
  icono->setPixmap(candado(52));
  auto* reloj = new solohora(cabecera);
  cl->addWidget(icono, 0, Qt::AlignVCenter);
  cl->addStretch();
  cl->addWidget(reloj, 0, Qt::AlignVCenter | Qt::AlignRight);
  lay->addWidget(cabecera);

  // The form: the key box with its label, then the buttons, then the version.
  auto* forma = new QVBoxLayout;
  forma->setContentsMargins(30, 22, 30, 10);
  forma->setSpacing(8);
  auto* etiqueta = new QLabel(QStringLiteral("INGRESE SU CLAVE"), cuerpo());
  etiqueta->setObjectName(QStringLiteral("etiqueta_clave"));
  clave_ = new QLineEdit(cuerpo());
  clave_->setObjectName(QStringLiteral("clave"));
  clave_->setAccessibleName(QStringLiteral("INGRESE SU CLAVE"));
  clave_->setEchoMode(QLineEdit::Password);
  clave_->setAlignment(Qt::AlignCenter);
  clave_->setMaxLength(kLargoClaveLogin);
  clave_->setAttribute(Qt::WA_InputMethodEnabled, false);
  fuerza_mayusculas(clave_);
  etiqueta->setBuddy(clave_);
  forma->addWidget(etiqueta);
  forma->addWidget(clave_);
  forma->addSpacing(22);

  auto* botones = new QHBoxLayout;
  botones->setSpacing(14);
  confirmar_ = new QPushButton(QStringLiteral("CONFIRMAR"), cuerpo());
  confirmar_->setObjectName(QStringLiteral("confirmar"));
  confirmar_->setDefault(true);
  confirmar_->setAutoDefault(true);
  confirmar_->setCursor(Qt::PointingHandCursor);
  cancelar_ = new QPushButton(QStringLiteral("Cancelar"), cuerpo());
  cancelar_->setObjectName(QStringLiteral("cancelar"));
  cancelar_->setAutoDefault(false);
  cancelar_->setCursor(Qt::PointingHandCursor);
  botones->addStretch();
  botones->addWidget(confirmar_);
  botones->addWidget(cancelar_);
  botones->addStretch();
  forma->addLayout(botones);
  forma->addStretch();

  auto* version = new QLabel(QStringLiteral("Ver.: ") + s.mi_version, cuerpo());
  version->setObjectName(QStringLiteral("version"));
  forma->addWidget(version, 0, Qt::AlignRight);
  lay->addLayout(forma, 1);

  cuerpo()->setStyleSheet(estilo_cuerpo());

  connect(confirmar_, &QPushButton::clicked, this, &seguridad::on_confirmar_clicked);
  connect(cancelar_, &QPushButton::clicked, this, &seguridad::on_cancelar_clicked);
  setFocusProxy(clave_);
  clave_->setFocus();
}

bool seguridad::event(QEvent* e) {
  // The check runs again each time the window becomes active, for instance on return from another
  // window.
  if (e->type() == QEvent::WindowActivate) revisa_acceso_automatico();
  return QDialog::event(e);
}

void seguridad::showEvent(QShowEvent* e) {
  Pantalla::showEvent(e);  // also gives the key box its '*' mask
  // Centred with its title bar, now that the window has one.
  if (QScreen* sc = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(sc->geometry().center());
    move(r.topLeft());
  }
  clave_->setFocus();
  // Not every platform activates the window it shows; the check then runs once shown.
  QTimer::singleShot(0, this, [this] { revisa_acceso_automatico(); });
}

void seguridad::closeEvent(QCloseEvent* e) {
  // The title bar cannot close the login: only a login, "Cancelar" or a third wrong key do.
  if (terminado_) QDialog::closeEvent(e);
  else e->ignore();
}

void seguridad::revisa_acceso_automatico() {
  // Activation and the timer of showEvent can both lead here for one showing. The first success
  // sets terminado_, so a second run stops at this test; a window not yet visible is left for a
  // later run.
  if (terminado_ || !isVisible()) return;
  if (acceso_.acceso_automatico()) termina();
}

void seguridad::on_confirmar_clicked() {
  if (terminado_) return;
  const Intento r = acceso_.confirma(clave_->text());
  switch (r.resultado) {
    case Intento::Resultado::EnBlanco:
      d_.aviso(s_.c_aviso1, r.aviso, Dialogos::Icono::Critico);
      // A blank entry only needs the focus back, while a wrong key is also cleared for the next
      // try.
      vuelve_a_la_clave(false);
      break;
    case Intento::Resultado::Entra:
      termina();
      break;
    case Intento::Resultado::Invalida:
      d_.aviso(s_.c_aviso1, r.aviso);
      vuelve_a_la_clave(true);
      break;
    case Intento::Resultado::Agotada:
      d_.aviso(s_.c_aviso1, r.aviso);
      termina();
      break;
    case Intento::Resultado::SinTabla:
      // errHandler gets the function that shows the error and answers what comes next: AbreSalida
      // brings up the exit question and then ends the login, any other answer returns to an
      // emptied box for another try.
      if (errHandler(r.error, s_, [this](const QString& t, const QString& x) { return d_.error(t, x); }) ==
          TrasError::AbreSalida) {
        responde_salida(s_, d_.salida(titulo_salida(s_), texto_salida(s_)));
        termina();  // swsalida is set: the program ends
      } else {
        vuelve_a_la_clave(true);
      }
      break;
  }
}

void seguridad::on_cancelar_clicked() {
  if (terminado_) return;
  acceso_.cancela();
  termina();
}

// QDialog calls reject() on Esc; routing it through the cancel button's method lets acceso_ learn
// of the cancel, which the plain reject() would skip.
void seguridad::reject() { on_cancelar_clicked(); }

void seguridad::vuelve_a_la_clave(bool vaciar) {
  if (vaciar) clave_->clear();
  clave_->setFocus();
}

void seguridad::termina() {
  // Set first, so whatever the following calls set off finds the login over. la_etapa is read
  // last, after cierra(): 4 gives Accepted, any other value Rejected.
  terminado_ = true;
  clave_->clear();
  acceso_.cierra();
  done(s_.la_etapa == 4 ? QDialog::Accepted : QDialog::Rejected);
}

std::unique_ptr<QDialog> crea_seguridad(Session& s, Datos& db, Dialogos& d) {
  return std::make_unique<seguridad>(s, db, d);
}

PreguntasPermiso preguntas_permiso(QWidget* padre) {
  PreguntasPermiso p;
  p.pide_clave = [padre](const QString& titulo, const QString& etiqueta) { return pide_clave_qt(padre, titulo, etiqueta); };
  p.avisa = [padre](const QString& titulo, const QString& texto, int segundos) {
    aviso_temporal_qt(padre, titulo, texto, segundos);
  };
  return p;
}

}  // namespace qv::ui
