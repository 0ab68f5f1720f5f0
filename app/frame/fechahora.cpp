/*
 * Draws a running clock from six seven-segment tiles, with a date line above and an optional hint
 * line below. The constructor builds the child widgets, fills them once and starts the timer;
 * after that each timeout passes the current time to tick(), which hands one character to each
 * tile and updates the labels. A tile stores its character, and paintEvent() derives the lit
 * strokes from it.
 */
#include "frame/fechahora.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "frame/fechas.h"

namespace qv::ui {

namespace {

// Segments a..g of a seven-segment digit, one bit each.
int segmentos(QChar c) {
  static const int kTabla[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  if (c >= u'0' && c <= u'9') return kTabla[c.unicode() - u'0'];
  return 0;
}

}  // namespace

digito_reloj::digito_reloj(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  // Qt no longer clears the background before painting, so paintEvent() must cover the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

bool digito_reloj::pon(QChar digito) {
  if (digito == digito_) return false;
  digito_ = digito;
  ++cambios_;
  update();
  return true;
}

void digito_reloj::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = rect();
  p.fillRect(r, QColor(0x14, 0x1e, 0x2b));
  const qreal w = r.width(), h = r.height();
  const qreal t = 2.6, m = 3.5;  // segment thickness and margin
  const qreal x0 = m, x1 = w - m, y0 = m, y1 = h / 2, y2 = h - m;
  // The order must match the bits of segmentos(): bit i lights seg[i]. For '1' the mask 0x06 has
  // bits 1 and 2, the two right-hand strokes.
  const QLineF seg[7] = {{x0 + t, y0, x1 - t, y0}, {x1, y0 + t, x1, y1 - t}, {x1, y1 + t, x1, y2 - t},
                         {x0 + t, y2, x1 - t, y2}, {x0, y1 + t, x0, y2 - t}, {x0, y0 + t, x0, y1 - t},
                         {x0 + t, y1, x1 - t, y1}};
  const int on = segmentos(digito_);
  for (int i = 0; i < 7; ++i) {
    const bool lit = on & (1 << i);
    QPen pen(lit ? QColor(0x7f, 0xe0, 0xff) : QColor(0x24, 0x33, 0x44), t, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(seg[i]);
  }
}

fechahora::fechahora(QWidget* parent, const QString& hint) : fechahora(parent, hint, QStringLiteral("fechahora")) {}

fechahora::fechahora(QWidget* parent, const QString& hint, const QString& nombre) : QWidget(parent) {
  setObjectName(nombre);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(6, 4, 6, 4);
  lay->setSpacing(2);
  fecha_ = new QLabel(this);
  fecha_->setObjectName(QStringLiteral("fecha"));
  fecha_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* fila = new QHBoxLayout;
  fila->setSpacing(2);
  fila->addStretch();
  for (int i = 0; i < 6; ++i) {
    tiles_[i] = new digito_reloj(this);
    fila->addWidget(tiles_[i]);
    if (i == 1 || i == 3) {
      auto* sep = new QLabel(QStringLiteral(":"), this);
      sep->setStyleSheet(QStringLiteral("font-weight: bold;"));
      fila->addWidget(sep);
    }
  }
  sufijo_ = new QLabel(this);
  sufijo_->setObjectName(QStringLiteral("sufijo"));
  sufijo_->setStyleSheet(QStringLiteral("font-weight: bold;"));
  fila->addWidget(sufijo_);
  lay->addWidget(fecha_);
  lay->addLayout(fila);
  hint_ = new QLabel(hint, this);
  hint_->setObjectName(QStringLiteral("hint"));
  hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  hint_->setVisible(!hint.isEmpty());
  lay->addWidget(hint_);
  // Must come after the labels and all six tiles exist, since tick() dereferences them; it also
  // spares an empty clock until the first timeout.
  tick(QDateTime::currentDateTime());
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(QDateTime::currentDateTime()); });
  timer_.start();
}

void fechahora::tick(const QDateTime& ahora) {
  const QTime hora = ahora.time();
  const QString d = clock_digits(hora);
  // An invalid time gives no digits, so every tile gets a blank, which lights no segment.
  for (int i = 0; i < 6; ++i) tiles_[i]->pon(i < d.size() ? d[i] : QChar(u' '));
  sufijo_->setText(clock_suffix(hora));
  // Midnight is second 0, and 0 % 900 is 0, so the new day's date appears then; primera_ fills the
  // line at any other starting time.
  if (primera_ || hora.msecsSinceStartOfDay() / 1000 % 900 == 0) fecha_->setText(date_line(ahora.date()));
  primera_ = false;
}

QString fechahora::fecha() const { return fecha_->text(); }
QString fechahora::sufijo() const { return sufijo_->text(); }
void fechahora::pon_hint(const QString& hint) {
  hint_->setText(hint);
  hint_->setVisible(!hint.isEmpty());
}

// isVisible() would be false until the window is shown; isVisibleTo() asks only whether the label
// itself was hidden, so a hint set earlier is still reported.
QString fechahora::hint() const { return hint_->isVisibleTo(const_cast<fechahora*>(this)) ? hint_->text() : QString(); }

QString fechahora::digitos() const {
  QString s;
  for (auto* t : tiles_) s += t->digito();
  return s;
}

solohora::solohora(QWidget* parent) : fechahora(parent, QString(), QStringLiteral("solohora")) {}

}  // namespace qv::ui
