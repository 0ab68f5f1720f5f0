/*
 * Builds the title strip, the frameless frame that carries it, and three dialogs on that frame:
 * the help text, the support lines and the system message. The strip decides nothing itself: its
 * buttons emit cerrar and ayuda, which the frame turns into reject() and a help dialog. A derived
 * screen lays its controls in cuerpo(), which exists once the frame's constructor has run.
 * Session, tables and dialogs are held by reference, so they must outlive the screen.
 */
#include <QCoreApplication>
#include <QLineEdit>
#include "frame/titulo_ventana.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/ayuda.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/errores.h"
#include "frame/session.h"

namespace qv::ui {

titulo_ventana::titulo_ventana(const QString& caption, bool con_ayuda, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("titulo_ventana"));
  // Without this attribute a QWidget subclass does not paint the background its style sheet gives
  // it.
  setAttribute(Qt::WA_StyledBackground, true);
  setMinimumHeight(30);
  setStyleSheet(QStringLiteral("#titulo_ventana { background: %1; } QLabel { color: %2; font-weight: bold;"
                               " font-size: 13px; letter-spacing: 0.5px; }"
                               " QToolButton { color: %2; background: transparent; border: none; font-weight: bold;"
                               " min-width: 28px; min-height: 24px; }"
                               " QToolButton:hover { background: rgba(255,255,255,40); }"
                               // Tab reaches both buttons: the one it is on shows it.
                               " QToolButton:focus { background: rgba(255,255,255,40); border: 1px solid %2; }")
                    .arg(QLatin1String(colores::kTitulo), QLatin1String(colores::kTituloTexto)));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(10, 2, 2, 2);
  caption_ = new QLabel(caption, this);
  caption_->setObjectName(QStringLiteral("caption"));
  ayuda_ = new QToolButton(this);
  ayuda_->setObjectName(QStringLiteral("ayuda"));
  ayuda_->setText(QStringLiteral("?"));
  ayuda_->setAccessibleName(QStringLiteral("Ayuda"));
  ayuda_->setToolTip(QStringLiteral("Ayuda"));
  ayuda_->setFocusPolicy(Qt::TabFocus);
  ayuda_->setVisible(con_ayuda);
  ayuda_->setEnabled(con_ayuda);
  cerrar_ = new QToolButton(this);
  cerrar_->setObjectName(QStringLiteral("cerrar"));
  cerrar_->setText(QStringLiteral("X"));
  cerrar_->setAccessibleName(QStringLiteral("Cerrar"));
  cerrar_->setToolTip(QStringLiteral("Cerrar (Esc)"));
  cerrar_->setFocusPolicy(Qt::TabFocus);
  lay->addWidget(caption_, 1);
  lay->addWidget(ayuda_);
  lay->addWidget(cerrar_);
  connect(ayuda_, &QToolButton::clicked, this, &titulo_ventana::ayuda);
  connect(cerrar_, &QToolButton::clicked, this, &titulo_ventana::cerrar);
}

void titulo_ventana::pon_caption(const QString& caption) { caption_->setText(caption); }

void titulo_ventana::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    arrastra_ = true;
    // Keeps the pointer's offset from the window's corner. Pressed at (500, 300) on a window at
    // (420, 280) it is (80, 20); a move to (510, 305) then puts the window at (430, 285), so it
    // follows the pointer without a jump.
    desde_ = e->globalPosition().toPoint() - window()->frameGeometry().topLeft();
  }
  QWidget::mousePressEvent(e);
}

void titulo_ventana::mouseMoveEvent(QMouseEvent* e) {
  // The button is checked again besides the flag, so a release this widget never received cannot
  // leave the window stuck to the pointer.
  if (arrastra_ && (e->buttons() & Qt::LeftButton)) window()->move(e->globalPosition().toPoint() - desde_);
  QWidget::mouseMoveEvent(e);
}

void titulo_ventana::mouseReleaseEvent(QMouseEvent* e) {
  arrastra_ = false;
  QWidget::mouseReleaseEvent(e);
}

Pantalla::Pantalla(Session& s, Datos& db, Dialogos& d, const QString& nombre, const QString& caption,
                   const QString& tag, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), s_(s), db_(db), d_(d) {
  setObjectName(nombre);
  setWindowTitle(caption);
  setProperty("tag", tag);
  setModal(true);
  setAttribute(Qt::WA_StyledBackground, true);
  // The selector uses the screen's own name, so the border and background stay on this dialog and
  // do not pass to dialogs opened under it. The name must therefore be a valid style sheet
  // identifier.
  setStyleSheet(QStringLiteral("QDialog#%1 { background: %2; border: 1px solid %3; }")
                    .arg(nombre, QLatin1String(colores::kFondo), QLatin1String(colores::kTitulo)));
  // The tag is tested first, so a "sin-ayuda" screen never looks for the help table.
  const bool ayuda = !tag.contains(QStringLiteral("sin-ayuda")) && hay_ayuda(db.zudat());
  auto* lay = new QVBoxLayout(this);
  // The one-pixel margin leaves the border of the sheet visible; with none the strip and the body
  // would cover it.
  lay->setContentsMargins(1, 1, 1, 1);
  lay->setSpacing(0);
  titulo_ = new titulo_ventana(caption, ayuda, this);
  cuerpo_ = new QWidget(this);
  cuerpo_->setObjectName(QStringLiteral("cuerpo"));
  lay->addWidget(titulo_);
  lay->addWidget(cuerpo_, 1);
  // reject() is virtual, so a screen that overrides it to clean up also gets the strip's close
  // button.
  connect(titulo_, &titulo_ventana::cerrar, this, &QDialog::reject);
  connect(titulo_, &titulo_ventana::ayuda, this,
          [this] { abre_ayuda(s_, db_, d_, objectName().toUpper(), this); });
}

// Asks whether the button would show once the screen does, so the answer is already right before
// the screen is shown; isVisible() would be false until then.
bool Pantalla::tiene_ayuda() const { return titulo_->boton_ayuda()->isVisibleTo(const_cast<Pantalla*>(this)); }

ayuda01::ayuda01(Session& s, Datos& db, Dialogos& d, const QString& pantalla, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("ayuda01"), QStringLiteral("Instrucciones del Sistema"),
               QStringLiteral("sin-ayuda"), parent),
      pantalla_(pantalla) {
  resize(620, 420);
  auto* lay = new QVBoxLayout(cuerpo());
  area_ = new QPlainTextEdit(cuerpo());
  area_->setAccessibleName(QStringLiteral("Instrucciones"));
  area_->setReadOnly(!ayuda_editable(db.zubica()));
  // Tab leaves the text for the buttons, also while it is editable: help texts take no tabs.
  area_->setTabChangesFocus(true);
  // With no text to load the area is empty and read-only, even where help may be edited.
  if (auto t = lee_ayuda(db, pantalla)) {
    area_->setPlainText(*t);
  } else {
    area_->setPlainText(QString());
    area_->setReadOnly(true);
  }
  lay->addWidget(area_);
  auto* fila = new QHBoxLayout;
  auto* soporte = new QPushButton(QStringLiteral("Soporte"), cuerpo());
  auto* aceptar = new QPushButton(QStringLiteral("&Aceptar"), cuerpo());
  aceptar->setDefault(true);
  fila->addWidget(soporte);
  fila->addStretch();
  fila->addWidget(aceptar);
  lay->addLayout(fila);
  connect(aceptar, &QPushButton::clicked, this, &ayuda01::aceptar);
  connect(soporte, &QPushButton::clicked, this, [this] {
    contacto c(s_, db_, d_, this);
    c.exec();
  });
  area_->setFocus();
}

QString ayuda01::texto() const { return area_->toPlainText(); }
void ayuda01::pon_texto(const QString& t) { area_->setPlainText(t); }

void ayuda01::aceptar() {
  // The dialog closes as accepted whether or not the text was stored; a failed save only adds the
  // warning.
  if (!guarda_ayuda(db_, pantalla_, area_->toPlainText()))
    d_.aviso(s_.c_aviso, QStringLiteral("No se pudo guardar el texto de ayuda."), Dialogos::Icono::Advertencia);
  accept();
}

bool abre_ayuda(Session& s, Datos& db, Dialogos& d, const QString& pantalla, QWidget* parent) {
  // On the stack although it has a parent: it is destroyed on return, and Qt then takes it off the
  // parent's list, so it is not deleted twice.
  ayuda01 a(s, db, d, pantalla, parent);
  return a.exec() == QDialog::Accepted;
}

contacto::contacto(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("contacto"), QStringLiteral("CONTACTO DE SOPORTE"), QStringLiteral("sin-ayuda"),
               parent) {
  resize(460, 220);
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(24, 16, 24, 16);
  const QStringList lineas = {QStringLiteral("Teléfono: ") + s.c_telsoporte, s.c_soporte_horario,
                              QStringLiteral("Mensajería: ") + s.c_soporte_mensajeria,
                              QStringLiteral("Web: ") + s.c_soporte_web,
                              QStringLiteral("Verifique las actualizaciones de sus sistemas")};
  for (const QString& l : lineas) {
    auto* e = new QLabel(l, cuerpo());
    // Lets the operator select a number or address and copy it.
    e->setTextInteractionFlags(Qt::TextSelectableByMouse);
    e->setStyleSheet(QStringLiteral("font-size: 14px;"));
    lay->addWidget(e);
  }
  lay->addStretch();
}

mensaje01::mensaje01(Session& s, Datos& db, Dialogos& d, const QString& texto, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("mensaje01"), QStringLiteral("Aviso del Sistema - Leer atentamente"),
               QStringLiteral("sin-ayuda"), parent) {
  resize(580, 340);
  auto* lay = new QVBoxLayout(cuerpo());
  area_ = new QPlainTextEdit(texto_mensaje01(texto), cuerpo());
  area_->setReadOnly(true);
  area_->setAccessibleName(QStringLiteral("Mensaje"));
  lay->addWidget(area_);
  auto* fila = new QHBoxLayout;
  auto* soporte = new QPushButton(QStringLiteral("Soporte"), cuerpo());
  auto* aceptar = new QPushButton(QStringLiteral("&Aceptar"), cuerpo());
  aceptar->setObjectName(QStringLiteral("aceptar"));
  aceptar->setDefault(true);
  fila->addWidget(soporte);
  fila->addStretch();
  fila->addWidget(aceptar);
  lay->addLayout(fila);
  connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(soporte, &QPushButton::clicked, this, [this] {
    contacto c(s_, db_, d_, this);
    c.exec();
  });
  // Focus starts on the button instead of the text area, so the keyboard can answer at once.
  aceptar->setFocus();
}

// The text as texto_mensaje01() laid it out, not the bare text given to the constructor.
QString mensaje01::texto() const { return area_->toPlainText(); }

void reporta_error(Session& s, Dialogos& d, const ErrorRuntime& e) {
  // errHandler takes the box to show as a callback and answers what comes next; on any answer but
  // AbreSalida the caller simply goes on.
  if (errHandler(e, s, [&](const QString& t, const QString& x) { return d.error(t, x); }) == TrasError::AbreSalida)
    salida(s, d);
}

// The question runs first, as the argument, and responde_salida() then applies the answer to the
// session. No window is closed here.
void salida(Session& s, Dialogos& d) { responde_salida(s, d.salida(titulo_salida(s), texto_salida(s))); }

void Pantalla::showEvent(QShowEvent* e) {
  // The search goes down through every level, so boxes inside cuerpo() are found too. A box added
  // after showing waits for the next show.
  for (QLineEdit* caja : findChildren<QLineEdit*>()) {
    if (caja->echoMode() == QLineEdit::Normal) continue;
    QEvent estilo(QEvent::StyleChange);
    // sendEvent delivers before it returns, which lets the event live on the stack; postEvent
    // would need one on the heap.
    QCoreApplication::sendEvent(caja, &estilo);
  }
  QDialog::showEvent(e);
}

}  // namespace qv::ui
