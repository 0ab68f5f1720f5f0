// Every screen the program registers, built as the program builds it, walked with the keyboard:
// from the first focus, Tab must come back to where it started after reaching every enabled,
// visible input and button (the options of an exclusive choice share one stop, as the arrow keys
// move among them), and Shift+Tab must walk the same round the other way. Each of those
// controls must have a label buddy or an accessible name. A screen joins by being registered in
// registra_pantallas; nothing here names a screen.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <string>
#include <vector>

#include "program/programa.h"
#include "frame/registro_pantallas.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

const RegistroPantallas& registro() {
  static const RegistroPantallas r = [] {
    RegistroPantallas x;
    registra_pantallas(x);
    return x;
  }();
  return r;
}

std::vector<std::string> nombres() {
  std::vector<std::string> n;
  for (const PantallaRegistrada& p : registro().pantallas()) n.push_back(p.nombre.toStdString());
  return n;
}

// A part of a composite control (a spin box's or a combo box's line, a grid's header or
// editor, a tab bar's scroll arrows, a scroll bar) is reached through that control.
bool es_parte(const QWidget* w, const QWidget* ventana) {
  if (qobject_cast<const QScrollBar*>(w)) return true;
  for (const QWidget* p = w->parentWidget(); p && p != ventana; p = p->parentWidget())
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
        qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p))
      return true;
  return false;
}

// What the user types into or presses: boxes that take typing, buttons, choosers, grids and lists,
// tab bars. A read-only box only shows a value.
bool es_control(const QWidget* w, const QWidget* ventana) {
  if (!w->isVisible() || !w->isEnabled() || es_parte(w, ventana)) return false;
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QAbstractSpinBox*>(w)) return !e->isReadOnly();
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QTabBar*>(w);
}

// What a screen reader says for it: its accessible name, the label whose buddy it is, a
// button's own text or a tab bar's tab texts.
bool tiene_nombre(QWidget* w, const QWidget* ventana) {
  if (!w->accessibleName().trimmed().isEmpty()) return true;
  for (const QLabel* l : ventana->findChildren<QLabel*>())
    if (l->buddy() == w && !l->text().trimmed().isEmpty()) return true;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return !QString(b->text()).remove(u'&').trimmed().isEmpty();
  if (auto* t = qobject_cast<QTabBar*>(w)) {
    for (int i = 0; i < t->count(); ++i)
      if (QString(t->tabText(i)).remove(u'&').trimmed().isEmpty()) return false;
    return t->count() > 0;
  }
  return false;
}

// The options of an exclusive choice share one Tab stop (the arrow keys move among them), so
// reaching one of them reaches them all. Any other control stands alone.
std::vector<const QWidget*> parada(const QWidget* w) {
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  if (b && b->group() && b->group()->exclusive()) {
    const QList<QAbstractButton*> g = b->group()->buttons();
    return {g.begin(), g.end()};
  }
  const auto* r = qobject_cast<const QRadioButton*>(w);
  if (r && r->autoExclusive() && r->parentWidget()) {
    std::vector<const QWidget*> g;
    for (const QRadioButton* o : r->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      if (o->autoExclusive()) g.push_back(o);
    return g;
  }
  return {w};
}

std::string describe(const QWidget* w) {
  if (!w) return "(nada)";
  QString t = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) t += QStringLiteral(" \"") + w->objectName() + u'"';
  QString n = w->accessibleName();
  if (n.isEmpty())
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) n = b->text();
  if (!n.isEmpty()) t += QStringLiteral(" (") + n + u')';
  return t.toStdString();
}

std::string lista(const std::vector<QWidget*>& ws) {
  std::string l;
  for (const QWidget* w : ws) l += (l.empty() ? "" : " -> ") + describe(w);
  return l;
}

// The controls the focus passes on the way from `inicio` with `tecla`, until it is back at
// `inicio` (true) or leaves the screen, or the round runs longer than the screen has widgets.
bool recorre(QWidget& ventana, QWidget* inicio, Qt::Key tecla, std::vector<QWidget*>& camino) {
  camino = {inicio};
  const int limite = int(ventana.findChildren<QWidget*>().size()) + 2;
  for (int i = 0; i < limite; ++i) {
    QTest::keyClick(QApplication::focusWidget(), tecla);
    QWidget* f = QApplication::focusWidget();
    if (f == inicio) return true;
    camino.push_back(f);
    if (!f || f->window() != &ventana) return false;
  }
  return false;
}

// One row in every table a grid shows, a sale in progress, a stored document and the help
// table: a grid that keeps Tab shows it only with cells to move through, and the buttons that need
// a sale, a document or help texts are enabled.
class RecorridoTab : public PantallaTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    const std::string hoy = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    pon_fila(*db_, "xivas", {{"fecha", "20200101"}, {"iva_a", "16"}});
    pon_fila(*db_, "moneda", {{"moneda", "USD"}, {"cambio", "BS"}, {"factor", "36.5"}, {"fecha", "20240101"}});
    pon_fila(*db_, "almacen", {{"codigo", "P10"}, {"nombre", "HARINA"}, {"iva", "A"}, {"precio", "10"}});
    pon_fila(*db_, "mimenu", {{"mimenu", "A"}, {"nombre", "COMIDAS"}});
    pon_fila(*db_, "botones", {{"mimenu", "A"}, {"boton", "1"}, {"codigo", "P10"}, {"nombre", "HARINA PAN"}});
    pon_fila(*db_, "ticket", {{"codigo", "P10"}, {"nombre", "HARINA"}, {"cantidad", "1"}, {"precio", "10"},
                              {"base", "10"}, {"iva", "1.6"}, {"venta", "11.6"}, {"eliva", "A"}});
    pon_fila(*db_, "facturas", {{"numero", "0000000042"}, {"fecha", hoy.c_str()}, {"venta", "11.6"}, {"base", "10"}});
    pon_fila(*db_, "xcontrol", {{"factura", "0000000042"}});
    // The help table shows every help button, and eayuda.txt makes the help text editable.
    ASSERT_TRUE(db_->abrir("ayuda"));
    write_file(dir_ / "eayuda.txt", "");
    db_->cerrar_todo();
  }
};

TEST_P(RecorridoTab, TabReachesEveryControlAndComesBack) {
  const QString nombre = QString::fromStdString(GetParam());
  PantallaConstruida c = registro().construye(nombre, s_, *db_, d_);
  QDialog& ventana = c.pantalla();
  ASSERT_EQ(ventana.objectName(), nombre) << "registered under another name than the screen's";
  ventana.show();
  std::vector<QWidget*> controles;
  for (QWidget* w : ventana.findChildren<QWidget*>())
    if (es_control(w, &ventana)) controles.push_back(w);
  // A screen with nothing to type or press (a splash, a print run) has no round to walk; it is
  // not even activated, so its own timers never run here.
  if (controles.empty()) return;

  ventana.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  for (QWidget* w : controles) EXPECT_TRUE(tiene_nombre(w, &ventana)) << describe(w) << " has no label nor name";

  QWidget* inicio = QApplication::focusWidget();
  ASSERT_NE(inicio, nullptr) << "nothing has the focus when the screen opens";
  ASSERT_EQ(inicio->window(), &ventana) << describe(inicio) << " has the first focus, outside the screen";

  std::vector<QWidget*> ida, vuelta;
  const bool cierra = recorre(ventana, inicio, Qt::Key_Tab, ida);
  EXPECT_TRUE(cierra) << "Tab does not come back to " << describe(inicio) << ": " << lista(ida);
  const auto alcanzado = [&](const QWidget* control) {
    for (const QWidget* w : parada(control))
      if (std::any_of(ida.begin(), ida.end(), [w](const QWidget* f) { return f && (f == w || w->isAncestorOf(f)); }))
        return true;
    return false;
  };
  std::vector<QWidget*> faltan;
  for (QWidget* w : controles)
    if (!alcanzado(w)) faltan.push_back(w);
  EXPECT_TRUE(faltan.empty()) << "not reached by Tab: " << lista(faltan) << "\n  the round: " << lista(ida);

  if (!cierra) return;
  EXPECT_TRUE(recorre(ventana, inicio, Qt::Key_Backtab, vuelta)) << "Shift+Tab does not come back: " << lista(vuelta);
  std::reverse(vuelta.begin() + 1, vuelta.end());
  EXPECT_EQ(vuelta, ida) << "Shift+Tab: " << lista(vuelta) << "\n  Tab: " << lista(ida);
}

INSTANTIATE_TEST_SUITE_P(Pantallas, RecorridoTab, ::testing::ValuesIn(nombres()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace qv::test
