// A grid that lets go of Tab: Tab and Shift+Tab leave it for the controls around it, from the
// grid and from an open cell editor (whose text is written first); arrows and Enter stay on the
// cells.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "frame/suelta_tab.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

struct ConApp {
  ConApp() { app(); }
};

struct Ventana : ConApp {
  QWidget w;
  QLineEdit* antes = new QLineEdit(&w);
  QTableWidget* grilla = new QTableWidget(3, 2, &w);
  QPushButton* despues = new QPushButton(QStringLiteral("Nuevo"), &w);

  explicit Ventana(bool suelta) {
    auto* lay = new QVBoxLayout(&w);
    for (QWidget* c : {static_cast<QWidget*>(antes), static_cast<QWidget*>(grilla), static_cast<QWidget*>(despues)})
      lay->addWidget(c);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) grilla->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1,%2").arg(r).arg(c)));
    if (suelta) suelta_tab(grilla);
    w.show();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    grilla->setFocus();
    grilla->setCurrentCell(0, 0);
  }
  // Opens the current cell's editor and types `texto` over its text.
  QLineEdit* edita(const QString& texto) {
    grilla->editItem(grilla->currentItem());
    auto* e = grilla->viewport()->findChild<QLineEdit*>();
    EXPECT_NE(e, nullptr);
    if (!e) return nullptr;
    e->selectAll();
    QTest::keyClicks(e, texto);
    return e;
  }
};

TEST(SueltaTab, TabAndShiftTabLeaveTheGridBothWays) {
  Ventana v(true);
  QTest::keyClick(v.grilla, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), v.despues);
  QTest::keyClick(v.despues, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), v.grilla);
  QTest::keyClick(v.grilla, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), v.antes);
  // The cell did not move on the way out.
  EXPECT_EQ(v.grilla->currentRow(), 0);
  EXPECT_EQ(v.grilla->currentColumn(), 0);
}

TEST(SueltaTab, ArrowsAndEnterStayOnTheCells) {
  Ventana v(true);
  QTest::keyClick(v.grilla, Qt::Key_Right);
  QTest::keyClick(v.grilla, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), v.grilla);
  EXPECT_EQ(v.grilla->currentRow(), 1);
  EXPECT_EQ(v.grilla->currentColumn(), 1);
  QLineEdit* e = v.edita(QStringLiteral("X"));
  ASSERT_NE(e, nullptr);
  QTest::keyClick(e, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(v.grilla->item(1, 1)->text(), "X");
  EXPECT_EQ(QApplication::focusWidget(), v.grilla);
}

TEST(SueltaTab, TabFromAnOpenEditorWritesTheCellThenLeaves) {
  for (const Qt::Key tecla : {Qt::Key_Tab, Qt::Key_Backtab}) {
    SCOPED_TRACE(tecla == Qt::Key_Tab ? "Tab" : "Shift+Tab");
    Ventana v(true);
    QLineEdit* e = v.edita(QStringLiteral("NUEVO"));
    ASSERT_NE(e, nullptr);
    QTest::keyClick(e, tecla);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(v.grilla->item(0, 0)->text(), "NUEVO");
    EXPECT_EQ(v.grilla->item(0, 1)->text(), "0,1");  // no editor moved on to the next cell
    EXPECT_EQ(QApplication::focusWidget(), tecla == Qt::Key_Tab ? static_cast<QWidget*>(v.despues) : v.antes);
    EXPECT_EQ(v.grilla->viewport()->findChild<QLineEdit*>(), nullptr);  // the editor is gone
  }
}

// Without it a grid keeps Tab: what the screens had before, and what the helper is for.
TEST(SueltaTab, AGridLeftAloneKeepsTab) {
  Ventana v(false);
  QTest::keyClick(v.grilla, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), v.grilla);
  EXPECT_EQ(v.grilla->currentColumn(), 1);
}

}  // namespace
}  // namespace qv::test
