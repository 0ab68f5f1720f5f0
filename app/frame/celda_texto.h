// The cells of a read-only list drawn from laid-out text kept between paints: a cell's text is
// shaped (and cut with "..." when it does not fit its width) once, and every later paint of the
// same text at the same width draws those glyphs again. A grid that repaints on every scan then
// spends its time on the rows that changed, not on shaping the ones that did not.
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace qv::ui {

class CeldaTexto : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& opcion, const QModelIndex& i) const override;

 private:
  const QStaticText& texto(const QString& t, int ancho, const QFont& f) const;

  mutable QHash<QString, QStaticText> hechos_;
  mutable QFont fuente_;
};

}  // namespace qv::ui
