/*
 * Paints list cells in two layers: the style draws the background, selection and focus, then the
 * cell's text is drawn over them from a kept layout. paint works out the room left for the text
 * and asks texto for a layout of that text at that width. The kept layouts belong to a single font
 * and are shared by the cells this delegate paints.
 */
#include "frame/celda_texto.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace qv::ui {
namespace {

// Past this many texts the kept layouts are dropped and made again as they are painted.
constexpr qsizetype kMaxTextos = 4096;

}  // namespace

// The returned reference points into hechos_, so use it before the next call, which may clear or
// grow the table.
const QStaticText& CeldaTexto::texto(const QString& t, int ancho, const QFont& f) const {
  // The font is not part of the key, so a change of font has to empty the table.
  if (f != fuente_ || hechos_.size() > kMaxTextos) {
    hechos_.clear();
    fuente_ = f;
  }
  QString clave = t;
  // The zero character keeps text and width apart: without it, "A1" at width 20 and "A" at width
  // 120 would both give "A120".
  clave += QChar(0);
  clave += QString::number(ancho);
  auto it = hechos_.find(clave);
  if (it == hechos_.end()) {
    const QFontMetrics fm(f);
    QStaticText s(fm.horizontalAdvance(t) > ancho ? fm.elidedText(t, Qt::ElideRight, ancho) : t);
    // Left to guess the format, QStaticText could take a text with tags in it for rich text.
    s.setTextFormat(Qt::PlainText);
    s.setPerformanceHint(QStaticText::AggressiveCaching);
    s.prepare(QTransform(), f);
    it = hechos_.insert(clave, s);
  }
  return *it;
}

void CeldaTexto::paint(QPainter* p, const QStyleOptionViewItem& opcion, const QModelIndex& i) const {
  QStyleOptionViewItem o = opcion;
  initStyleOption(&o, i);
  const QString t = o.text;
  // With the text emptied the style draws none, otherwise it would appear twice.
  o.text.clear();
  const QWidget* w = o.widget;
  QStyle* estilo = w ? w->style() : QApplication::style();
  // Background, selection and focus as the style draws them; the text is ours.
  estilo->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
  if (t.isEmpty()) return;
  const int margen = estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
  const QRect caja = o.rect.adjusted(margen, 0, -margen, 0);
  if (caja.width() <= 0) return;
  const QStaticText& s = texto(t, caja.width(), o.font);
  const QSizeF medida = s.size();
  // QRect::right() is left + width - 1, hence the + 1: a box from 10 of width 50 ends at 60, so a
  // text 20 wide starts at 40.
  const qreal x = (o.displayAlignment & Qt::AlignRight) ? caja.right() + 1 - medida.width() : caja.left();
  const qreal y = caja.top() + (caja.height() - medida.height()) / 2;
  const QPalette::ColorGroup grupo = !(o.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (o.state & QStyle::State_Active) ? QPalette::Normal
                                                                        : QPalette::Inactive;
  p->save();
  p->setClipRect(caja, Qt::IntersectClip);
  p->setFont(o.font);
  p->setPen(o.palette.color(grupo, (o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
  p->drawStaticText(QPointF(x, y), s);
  p->restore();
}

}  // namespace qv::ui
