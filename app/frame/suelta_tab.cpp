#include "frame/suelta_tab.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace qv::ui {
namespace {

constexpr char kPropiedad[] = "qv_suelta_tab";

bool es_tab(const QKeyEvent* k) {
  if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  return k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
}

// The grid whose open cell editor `w` is (or lies inside), if that grid lets go of Tab.
QAbstractItemView* rejilla_del_editor(QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
    auto* v = qobject_cast<QAbstractItemView*>(p);
    if (v && v->property(kPropiedad).toBool() && v->viewport()->isAncestorOf(w)) return v;
  }
  return nullptr;
}

// The cell editor's delegate takes Tab before any filter of the editor's own could see it (and
// moves to the next cell), so the key is caught here, at the application, first. Only key presses
// of Tab inside a marked grid's editor are touched; the grid itself lets go of Tab by its
// tabKeyNavigation switch.
class SueltaTab : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !o->isWidgetType()) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (!es_tab(k)) return false;
    auto* w = static_cast<QWidget*>(o);
    QAbstractItemView* v = rejilla_del_editor(w);
    if (!v) return false;
    const QModelIndex i = v->currentIndex();
    QWidget* editor = v->indexWidget(i);
    if (editor && (editor == w || editor->isAncestorOf(w))) {
      QAbstractItemDelegate* d = v->itemDelegateForIndex(i);
      emit d->commitData(editor);
      emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // The grid has the focus back (or keeps it): the same key from there leaves it.
    QPointer<QAbstractItemView> guarda(v);
    v->setFocus(Qt::TabFocusReason);
    QKeyEvent otra(QEvent::KeyPress, k->key(), k->modifiers(), k->text());
    if (guarda) QCoreApplication::sendEvent(v, &otra);
    return true;
  }
};

}  // namespace

void suelta_tab(QAbstractItemView* rejilla) {
  // One filter for every grid, owned by the application (made again for a new application).
  static QPointer<SueltaTab> filtro;
  if (!filtro) {
    filtro = new SueltaTab(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filtro);
  }
  rejilla->setTabKeyNavigation(false);
  rejilla->setProperty(kPropiedad, true);
}

}  // namespace qv::ui
