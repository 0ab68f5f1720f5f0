/*
 * Builds the main menu window and runs it from construction to the final close. Screens are
 * plugged in afterwards as callbacks, which enable their buttons; a click or a key then goes
 * through pulsa and abre, which run the screen with the menu's own session, data and dialogs.
 * Whether the menu ends is decided in al_activarse, which looks at swsalir in the shared session
 * when control comes back, and done refuses to close the window without that flag. abriendo_ and
 * cerrado_ keep these steps from re-entering one another.
 */
#include "program/inicio.h"

#include <QDate>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "fiscal/enlace.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/errores.h"
#include "frame/etapas.h"
#include "frame/fechahora.h"
#include "frame/recordatorio.h"
#include "frame/session.h"
#include "frame/titulo_ventana.h"

namespace qv::ui {

namespace {

struct Boton {
  const char* texto;
  Qt::Key tecla;
};

// Indexed by inicio::Opcion, so the rows must keep the order of that enum: Iva is 3 and row 3 is
// "4. I.V.A." with the 4 key. Swapping rows here alone would make a button open another button's
// screen.
constexpr Boton kBotones[inicio::kOpciones] = {
    {"1. Venta", Qt::Key_1},        {"2. Almacén", Qt::Key_2}, {"3. Compras", Qt::Key_3},
    {"4. I.V.A.", Qt::Key_4},       {"5. Moneda/Tasas", Qt::Key_5}, {"6. Reportes", Qt::Key_6},
    {"Opciones", Qt::Key_O},        {"SALIR", Qt::Key_Escape},
};

// nombre doubles as object name and accessible name, because a text such as "_" or "□" says
// nothing to a screen reader. With TabFocus a mouse click does not take the focus away from the
// menu's buttons.
QToolButton* boton_barra(const QString& texto, const QString& nombre, QWidget* padre) {
  auto* b = new QToolButton(padre);
  b->setText(texto);
  b->setObjectName(nombre);
  b->setAccessibleName(nombre);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

QString texto_boton(inicio::Opcion o) { return QString::fromUtf8(kBotones[o].texto); }

// The company data is read first because the labels show it, and al_activarse runs last because it
// uses the labels and the reminder. s, db and d are kept as references and must outlive the menu.
inicio::inicio(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), s_(s), db_(db), d_(d) {
  setObjectName(QStringLiteral("inicio"));
  const QString caption = QStringLiteral("Quelvo ") + s.mi_version;
  setWindowTitle(caption);
  // Loading: the session conventions, swsalir clear, test mode, the company read again.
  los_sets(s_);
  // A flag still true from before would make the al_activarse call at the end of this constructor
  // close the menu before it is shown.
  s_.swsalir = false;
  s_.swprueba = modo_prueba(s_.zubica);
  fiscal::enlaza_una_vez(s_);  // the printer library, once per run
  for (const Fallo& f : datos_empresa(db_, s_)) reporta_error(s_, d_, error_de(f));
  db_.cerrar_todo();

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);

  // The title bar.
  auto* barra = new QWidget(this);
  barra->setObjectName(QStringLiteral("barra_titulo"));
  barra->setAttribute(Qt::WA_StyledBackground, true);
  barra->setStyleSheet(QStringLiteral("#barra_titulo { background: rgba(10,25,40,200); }"
                                      " QLabel { color: white; font-weight: bold; font-size: 14px; }"
                                      " QToolButton { color: white; background: transparent; border: none;"
                                      " min-width: 34px; min-height: 26px; font-weight: bold; }"
                                      " QToolButton:hover { background: rgba(255,255,255,40); }"));
  auto* bl = new QHBoxLayout(barra);
  bl->setContentsMargins(12, 2, 2, 2);
  auto* titulo = new QLabel(caption, barra);
  auto* web = boton_barra(QStringLiteral("Web"), QStringLiteral("web"), barra);
  web->setToolTip(s.c_soporte_web);
  auto* minimiza = boton_barra(QStringLiteral("_"), QStringLiteral("Minimizar"), barra);
  auto* restaura = boton_barra(QStringLiteral("❐"), QStringLiteral("Restaurar"), barra);
  auto* maximiza = boton_barra(QStringLiteral("□"), QStringLiteral("Maximizar"), barra);
  auto* cierra = boton_barra(QStringLiteral("X"), QStringLiteral("Cerrar"), barra);
  bl->addWidget(titulo, 1);
  for (auto* b : {web, minimiza, restaura, maximiza, cierra}) bl->addWidget(b);
  connect(web, &QToolButton::clicked, this, &inicio::abre_web);
  connect(minimiza, &QToolButton::clicked, this, &QWidget::showMinimized);
  connect(restaura, &QToolButton::clicked, this, [this] {
    showNormal();
    resize(1024, 768);
  });
  connect(maximiza, &QToolButton::clicked, this, &QWidget::showMaximized);
  connect(cierra, &QToolButton::clicked, this, &inicio::pide_salida);
  lay->addWidget(barra);

  // The body: company and operator on the left above the buttons, clock at the top right.
  auto* cuerpo = new QWidget(this);
  auto* cl = new QGridLayout(cuerpo);
  cl->setContentsMargins(48, 24, 32, 24);
  empresa_ = new QLabel(cuerpo);
  empresa_->setObjectName(QStringLiteral("empresa"));
  empresa_->setStyleSheet(QStringLiteral("color: white; font-size: 28px; font-weight: bold;"));
  usuario_ = new QLabel(cuerpo);
  usuario_->setObjectName(QStringLiteral("usuario"));
  usuario_->setStyleSheet(QStringLiteral("color: #cfe8ff; font-size: 16px;"));
  reloj_ = new fechahora(cuerpo, QStringLiteral("(ESC)=Salir"));
  reloj_->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 13px; }"));
  auto* cabeza = new QVBoxLayout;
  cabeza->addWidget(empresa_);
  cabeza->addWidget(usuario_);
  cl->addLayout(cabeza, 0, 0, Qt::AlignTop | Qt::AlignLeft);
  cl->addWidget(reloj_, 0, 1, Qt::AlignTop | Qt::AlignRight);

  auto* panel = new QWidget(cuerpo);
  panel->setObjectName(QStringLiteral("panel"));
  panel->setAttribute(Qt::WA_StyledBackground, true);
  panel->setStyleSheet(QStringLiteral(
      "#panel { background: rgba(255,255,255,28); border-radius: 14px; }"
      " QPushButton { color: white; background: rgba(12,35,58,190); border: 1px solid rgba(255,255,255,90);"
      " border-radius: 8px; font-size: 18px; font-weight: bold; text-align: left; padding: 10px 18px;"
      " min-width: 260px; min-height: 34px; }"
      " QPushButton:hover { background: rgba(46,134,193,220); }"
      " QPushButton:focus { border: 2px solid #7fe0ff; }"
      " QPushButton:disabled { color: rgba(255,255,255,90); background: rgba(12,35,58,110); }"
      " QPushButton#SALIR { background: rgba(150,40,40,200); }"));
  auto* pl = new QVBoxLayout(panel);
  pl->setContentsMargins(22, 22, 22, 22);
  pl->setSpacing(10);
  for (int i = 0; i < kOpciones; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(kBotones[i].texto), panel);
    b->setObjectName(i == Salir ? QStringLiteral("SALIR") : QStringLiteral("boton%1").arg(i + 1));
    b->setAccessibleName(b->text());
    // SALIR needs no screen, so it works from the start; the others wait for pon_pantalla.
    b->setEnabled(i == Salir);
    botones_[i] = b;
    pl->addWidget(b);
    const auto o = static_cast<Opcion>(i);
    connect(b, &QPushButton::clicked, this, [this, o] { pulsa(o); });
    // Esc gets no shortcut because keyPressEvent turns it into the exit question. The other keys
    // work even while their button is disabled, so pulsa can arrive with an empty screen, which
    // abre ignores.
    if (kBotones[i].tecla != Qt::Key_Escape) {
      auto* atajo = new QShortcut(QKeySequence(kBotones[i].tecla), this);
      connect(atajo, &QShortcut::activated, this, [this, o] { pulsa(o); });
    }
  }
  cl->addWidget(panel, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
  auto* marca = new QLabel(s.miproyecto, cuerpo);
  marca->setObjectName(QStringLiteral("proyecto"));
  marca->setAlignment(Qt::AlignCenter);
  marca->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 30px; font-weight: bold;"));
  cl->addWidget(marca, 1, 1, Qt::AlignCenter);
  cl->setRowStretch(1, 1);
  cl->setColumnStretch(1, 1);
  lay->addWidget(cuerpo, 1);

  // The bottom bar.
  auto* pie = new QWidget(this);
  pie->setObjectName(QStringLiteral("pie"));
  pie->setAttribute(Qt::WA_StyledBackground, true);
  pie->setStyleSheet(QStringLiteral("#pie { background: rgba(10,25,40,200); } QLabel { color: white; }"));
  auto* fl = new QHBoxLayout(pie);
  fl->setContentsMargins(12, 4, 12, 4);
  fl->addWidget(new QLabel(QStringLiteral("Diseñado por: Corvalia"), pie));
  fl->addStretch();
  recordatorio_ = new QPushButton(QStringLiteral("Se recomienda respaldar los datos del Sistema: Respaldar ahora"), pie);
  recordatorio_->setObjectName(QStringLiteral("recordatorio"));
  recordatorio_->setAccessibleName(recordatorio_->text());
  recordatorio_->setFlat(true);
  recordatorio_->setAutoDefault(false);  // Enter in the menu never starts a backup
  recordatorio_->setCursor(Qt::PointingHandCursor);
  recordatorio_->setStyleSheet(QStringLiteral("QPushButton { color: #ffd27f; border: none; text-decoration: underline; }"
                                              " QPushButton:focus { border: 1px solid #7fe0ff; }"));
  recordatorio_->hide();
  connect(recordatorio_, &QPushButton::clicked, this, [this] { abre(respaldo_); });
  fl->addWidget(recordatorio_);
  lay->addWidget(pie);

  // F3 opens the calculator from any screen while the menu is open, modal screens included
  // (a shortcut of the menu would be blocked by them).
  qApp->installEventFilter(this);

  QScreen* sc = QGuiApplication::primaryScreen();
  setGeometry(sc ? sc->geometry() : QRect(0, 0, 1024, 768));
  refresca();
  al_activarse();
}

// SALIR is handled by pulsa itself, so an opener for it is dropped. Passing an empty function
// takes a screen away again and disables its button.
void inicio::pon_pantalla(Opcion o, AbrePantalla abre) {
  if (o == Salir) return;
  pantallas_[o] = std::move(abre);
  botones_[o]->setEnabled(static_cast<bool>(pantallas_[o]));
}

void inicio::pon_calculadora(std::function<void()> f) {
  calculadora_ = std::move(f);
  reloj_->pon_hint(calculadora_ ? QStringLiteral("F3=Calculadora, (ESC)=Salir") : QStringLiteral("(ESC)=Salir"));
}

// The opener is wrapped in a call without arguments, and the parent is looked up at the key press:
// F3 over the sale screen puts the calculator above that screen, not above the menu.
void inicio::pon_pantalla_calculadora(AbrePantalla abre) {
  pon_calculadora([this, abre = std::move(abre)] { abre(s_, db_, d_, QApplication::activeWindow()); });
}

void inicio::pon_aviso_respaldo(AbrePantalla abre) {
  respaldo_ = std::move(abre);
  recordatorio_->setVisible(respaldo_ && recordar_respaldo(s_.zubica, QDate::currentDate()));
}

void inicio::refresca() {
  empresa_->setText(s_.mi_empresa);
  usuario_->setText(s_.c_usuario.isEmpty() ? QString() : QStringLiteral("Usuario: ") + s_.c_usuario);
}

// isVisibleTo tells whether the reminder would show once the menu does, so the answer holds before
// the menu itself is on screen. It takes a non-const pointer, hence the cast.
bool inicio::recordando_respaldo() const { return recordatorio_->isVisibleTo(const_cast<inicio*>(this)); }

void inicio::pulsa(Opcion o) {
  if (cerrado_ || abriendo_) return;
  if (o == Salir) {
    pide_salida();
    return;
  }
  abre(pantallas_[o]);
}

// swsalir is cleared before the screen runs, so a true value afterwards was set meanwhile, and the
// closing al_activarse then ends the menu. abriendo_ covers the whole call: if the menu's window
// became active during it, al_activarse would otherwise close the tables the screen is using.
void inicio::abre(const AbrePantalla& pantalla) {
  if (cerrado_ || abriendo_ || !pantalla) return;
  s_.swsalir = false;
  abriendo_ = true;
  pantalla(s_, db_, d_, this);
  abriendo_ = false;
  al_activarse();  // the menu is active again
}

// The direct call to al_activarse acts on the answer in swsalir at once, even if no activation
// event arrives. If one did and already closed the menu, cerrado_ makes this second call do
// nothing.
void inicio::pide_salida() {
  if (cerrado_) return;
  salida(s_, d_);
  al_activarse();
}

// Runs when control is back at the menu: after construction, a screen, the exit question or a
// window activation. If the menu stays, tables a screen may have left open are released and the
// reminder is checked against today's date.
void inicio::al_activarse() {
  if (cerrado_ || abriendo_) return;
  if (s_.swsalir) {
    done(QDialog::Accepted);
    return;
  }
  refresca();
  db_.cerrar_todo();
  recordatorio_->setVisible(respaldo_ && recordar_respaldo(s_.zubica, QDate::currentDate()));
}

// Losing the window drops a stale swsalir, but not while abre is running a screen, because that
// screen may set the flag to end the program. The exit dialog takes the activation before it is
// answered, so its answer comes after this reset.
void inicio::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    al_activarse();
  } else if (!abriendo_ && !cerrado_) {
    s_.swsalir = false;
  }
}

void inicio::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The focus starts on the first button that opens something.
  for (QPushButton* b : botones_) {
    if (b->isEnabled()) {
      // SALIR is enabled from construction, so it gets the focus when no other button has a
      // screen.
      b->setFocus();
      break;
    }
  }
}

// Sees the events of the whole application. The widget test leaves out the window object that
// receives the same key first, so one press does not run the calculator twice. Auto-repeated
// presses are passed on, so holding F3 down opens nothing more. Returning true keeps F3 from the
// focused widget, even with no calculator set.
bool inicio::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress && o->isWidgetType() && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F3 &&
      !static_cast<QKeyEvent*>(e)->isAutoRepeat()) {
    if (calculadora_) calculadora_();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void inicio::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    pide_salida();
    return;
  }
  QDialog::keyPressEvent(e);
}

void inicio::done(int r) {
  if (!cerrado_ && !s_.swsalir) return;  // only the exit dialog's "Si" ends the menu
  // Set before QDialog::done hides the window, since the activation change that follows could
  // otherwise reach al_activarse and call done again.
  cerrado_ = true;
  db_.cerrar_todo();
  QDialog::done(r);
}

void inicio::abre_web() {
  if (!QDesktopServices::openUrl(QUrl(s_.c_soporte_web))) {
    // Qt tells only that the system refused; that is reported as result 1.
    d_.aviso(s_.c_aviso, QStringLiteral("ERROR No.: 1"), Dialogos::Icono::Advertencia);
  }
}

void inicio::paintEvent(QPaintEvent*) {
  QPainter p(this);
  pinta_fondo(p, rect(), s_);
}

}  // namespace qv::ui
