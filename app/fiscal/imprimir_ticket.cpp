#include "fiscal/imprimir_ticket.h"

#include <QCoreApplication>
#include <QFrame>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "fiscal/impresion.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/errores.h"
#include "frame/session.h"

namespace qv::ui {

namespace {

// Fixed pitch keeps the columns of the ticket aligned on the strip.
QFont letra_papel() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(9);
  return f;
}

}  // namespace

TiraPapel::TiraPapel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("papel"));
  setAccessibleName(QStringLiteral("Papel"));
  for (int i = 0; i < kLineasPapel; ++i) lineas_ << QString();
  setFont(letra_papel());
}

// Cuts or pads to exactly kLineasPapel lines, so painting and lineas() can count on that number.
void TiraPapel::pon_lineas(const QStringList& lineas) {
  lineas_ = lineas.mid(0, kLineasPapel);
  while (lineas_.size() < kLineasPapel) lineas_ << QString();
  update();
}

QSize TiraPapel::sizeHint() const {
  const QFontMetrics fm(font());
  // The height matches paintEvent(). With a line spacing of 15 it is 507: the newest line starts
  // at y 485 and the 33rd at 485 - 32 * 15 = 5, just inside the top.
  return {fm.horizontalAdvance(QLatin1Char('M')) * 44 + 24, fm.lineSpacing() * kLineasPapel + 12};
}

void TiraPapel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x5a, 0x64, 0x6e));
  const QRect hoja = rect().adjusted(10, 0, -10, 0);
  p.fillRect(hoja, QColor(0xfd, 0xfc, 0xf6));
  p.setPen(QColor(0xd8, 0xd4, 0xc4));
  p.drawLine(hoja.topLeft(), hoja.bottomLeft());
  p.drawLine(hoja.topRight(), hoja.bottomRight());
  p.setPen(QColor(0x20, 0x20, 0x20));
  const QFontMetrics fm(font());
  const int alto = fm.lineSpacing();
  // Line 1 sits at the bottom, at the printer's mouth; older lines go up.
  int y = hoja.bottom() - 6 - alto;
  for (const QString& l : lineas_) {
    p.drawText(QRect(hoja.left() + 8, y, hoja.width() - 16, alto), Qt::AlignLeft | Qt::AlignVCenter, l);
    y -= alto;
  }
}

ImpresoraAnimada::ImpresoraAnimada(QWidget* parent) : QWidget(parent), reloj_(new QTimer(this)) {
  setObjectName(QStringLiteral("impresora"));
  setAccessibleName(QStringLiteral("Impresora"));
  // Twelve phases of 90 ms make a cycle of about 1.1 s.
  reloj_->setInterval(90);
  connect(reloj_, &QTimer::timeout, this, [this] {
    fase_ = (fase_ + 1) % 12;
    update();
  });
}

void ImpresoraAnimada::anima(bool si) {
  if (si) {
    reloj_->start();
  } else {
    // Back to phase 0 and repainted, so the picture rests in the same position with its light dim.
    reloj_->stop();
    fase_ = 0;
    update();
  }
}

bool ImpresoraAnimada::animando() const { return reloj_->isActive(); }

QSize ImpresoraAnimada::sizeHint() const { return {120, 84}; }

void ImpresoraAnimada::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width(), h = height();
  const int cx = w / 2;
  // The paper coming out of the top, moving while it prints.
  const QRectF hoja(cx - 26, 4, 52, h * 0.45);
  p.fillRect(hoja, QColor(0xfd, 0xfc, 0xf6));
  p.setPen(QColor(0x90, 0x90, 0x90));
  for (int i = 0; i < 5; ++i) {
    // The marks climb one pixel per tick. They are 6 apart and wrap at 30, so after 12 ticks they
    // fall on the same heights again and the jump from phase 11 to 0 doesn't show: the first mark
    // goes from offset 1 to 12, while others take 0 and 6.
    const double y = hoja.top() + 4 + ((i * 6 + (12 - fase_)) % 30);
    if (y < hoja.bottom()) p.drawLine(QPointF(hoja.left() + 6, y), QPointF(hoja.right() - 6 - (i % 3) * 8, y));
  }
  // The body, its slot and its light.
  const QRectF cuerpo(cx - 48, h * 0.4, 96, h * 0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2e, 0x3b, 0x4e));
  p.drawRoundedRect(cuerpo, 8, 8);
  p.setBrush(QColor(0x11, 0x18, 0x22));
  p.drawRect(QRectF(cx - 32, cuerpo.top() + 4, 64, 5));
  // Lit for two ticks out of four, in phases 0, 1, 4, 5, 8 and 9, and only while the timer runs.
  const bool encendida = animando() && fase_ % 4 < 2;
  p.setBrush(encendida ? QColor(0x4c, 0xe0, 0x6a) : QColor(0x2a, 0x70, 0x3a));
  p.drawEllipse(QPointF(cuerpo.right() - 14, cuerpo.bottom() - 12), 4, 4);
}

imprimir_ticket::imprimir_ticket(Session& s, Datos& db, Dialogos& d, QWidget* parent, int retardo_ms,
                                 std::function<void(double)> pausa)
    : Pantalla(s, db, d, QStringLiteral("imprimir_ticket"), QStringLiteral("Documento..."), {}, parent),
      run_(new fiscal::Impresion(s, db, d)),
      retardo_ms_(retardo_ms),
      pausa_(std::move(pausa)) {
  abierta_ = run_->abre();
  titulo()->pon_caption(run_->titulo());
  setWindowTitle(run_->titulo());

  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(10, 10, 10, 10);
  panel_ = new QFrame(cuerpo());
  panel_->setObjectName(QStringLiteral("panel"));
  static_cast<QFrame*>(panel_)->setFrameShape(QFrame::StyledPanel);
  panel_->installEventFilter(this);
  auto* pl = new QHBoxLayout(panel_);
  impresora_ = new ImpresoraAnimada(panel_);
  impresora_->installEventFilter(this);
  auto* textos = new QVBoxLayout;
  estado_ = new QLabel(panel_);
  estado_->setObjectName(QStringLiteral("estado"));
  estado_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #1f3b5c;"));
  // The window keeps the size it opens with: room for the run's longest caption.
  estado_->ensurePolished();
  estado_->setMinimumWidth(estado_->fontMetrics().horizontalAdvance(QString::fromUtf16(fiscal::kAbriendoPuerto)) + 4);
  auto* hint = new QLabel(QStringLiteral("  (ESC) = Cancela el proceso"), panel_);
  progreso_ = new QLabel(panel_);
  progreso_->setObjectName(QStringLiteral("progreso"));
  progreso_->setStyleSheet(QStringLiteral("font-size: 14px;"));
  for (QLabel* l : {estado_, hint, progreso_}) {
    l->installEventFilter(this);
    textos->addWidget(l);
  }
  pl->addWidget(impresora_);
  pl->addLayout(textos, 1);
  // The paper comes out above the printer: the strip's newest line, at its bottom, meets it.
  papel_ = new TiraPapel(cuerpo());
  lay->addWidget(papel_, 1);
  lay->addWidget(panel_);
  muestra();
  adjustSize();
}

imprimir_ticket::~imprimir_ticket() { delete run_; }

QString imprimir_ticket::estado() const { return estado_->text(); }
QString imprimir_ticket::progreso() const { return progreso_->text(); }
QStringList imprimir_ticket::papel() const { return papel_->lineas(); }
bool imprimir_ticket::animando() const { return impresora_->animando(); }

void imprimir_ticket::muestra() {
  const bool otro = estado_->text() != run_->estado();
  estado_->setText(run_->estado());
  progreso_->setText(run_->progreso());
  papel_->pon_lineas(run_->tira());
  // A new caption is painted now: the step after it may block without any wait (opening the
  // port), and a repaint waiting for the event loop would show only once it is over.
  if (otro && isVisible()) estado_->repaint();
  emit mostrado();
}

void imprimir_ticket::showEvent(QShowEvent* e) {
  Pantalla::showEvent(e);
  // A window can be shown more than once, for example after being hidden; the job must be sent
  // only the first time.
  if (empezado_) return;
  empezado_ = true;
  // Tied to this window, so the timer's call is dropped if the window is destroyed first.
  QTimer::singleShot(retardo_ms_, this, &imprimir_ticket::corre);
}

// Doesn't return until the run is over. Events handled during the waits may ask the window to
// close, which is why the closing methods test terminado_.
void imprimir_ticket::corre() {
  if (!abierta_) {
    // Nothing was sent: the job or the work list could not be opened.
    d_.aviso(s_.c_aviso, run_->error(), Dialogos::Icono::Advertencia);
    // Set before done(), which would otherwise return at once and leave the window open.
    terminado_ = true;
    done(QDialog::Rejected);
    return;
  }
  impresora_->anima(true);
  try {
    run_->imprime([this] { muestra(); }, pausa_);
  } catch (const std::exception& e) {
    // Reported here rather than at the event loop: the run must still end and the window
    // close, or it would stay up for good with Escape held back.
    reporta_error(s_, d_, error_de(e, QStringLiteral("imprimir_ticket"), db_));
  }
  impresora_->anima(false);
  muestra();
  // Must be set before the Escape is delivered, or reject() would swallow it. The key is posted,
  // not sent, so corre() finishes first; a run ended by an exception closes the same way.
  terminado_ = true;
  // The window closes on Escape, as the run ends.
  QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

void imprimir_ticket::reject() {
  // Escape and the close button wait for the end of the run: a document is never cut short.
  if (terminado_) Pantalla::reject();
}

// Every way of closing ends here, so the session is closed whichever one is used.
void imprimir_ticket::done(int r) {
  if (!terminado_) return;
  if (!cerrada_) {
    // Marked before cierra(), which can show messages: a second done() arriving meanwhile won't
    // close the session again. A job that never opened skips cierra() and leaves no log.
    cerrada_ = true;
    if (abierta_) run_->cierra();
  }
  Pantalla::done(r);
}

bool imprimir_ticket::eventFilter(QObject* o, QEvent* e) {
  // Dragging the panel moves the window.
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) {
        arrastra_ = true;
        // Keeps the grip point relative to the window's corner. Pressed at (500, 400) with the
        // window at (450, 300), it is (50, 100); moving to (520, 410) then puts the window at
        // (470, 310).
        desde_ = m->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      // The button is tested as well as the flag, so a release that went unnoticed doesn't leave
      // the window stuck to the pointer.
      if (arrastra_ && (m->buttons() & Qt::LeftButton)) {
        move(m->globalPosition().toPoint() - desde_);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      arrastra_ = false;
      break;
    default:
      break;
  }
  return Pantalla::eventFilter(o, e);
}

void imprime_trabajo(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  // The window lives only for this call: exec() returns when it closes, and the session is
  // destroyed with it.
  imprimir_ticket w(s, db, d, padre);
  w.exec();
}

}  // namespace qv::ui
