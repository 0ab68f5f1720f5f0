/*
 * Drives the pop-up calendar with a fixed "today", so the expected cells and week numbers do not
 * depend on the clock. The month is laid out on 42 numbered buttons, and the tests reach buttons
 * and labels by object name. Picking a day closes the calendar and leaves the date both in its
 * result and, as text, in the shared session field wfecha1; leaving without a pick empties both.
 * One test goes through the function form and therefore uses the real current date.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "frame/fechas.h"
#include "frame/calendario2.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

class Calendario2Test : public PantallaTest {
 protected:
  // Cells run row by row from Monday, 0 to 41. A day sits at the weekday offset of the 1st plus
  // the day minus one: January 2021 starts on a Friday, offset 4, so the 15th is cell 18.
  static QPushButton* celda(calendario2& c, int i) { return c.findChild<QPushButton*>(QStringLiteral("dia_%1").arg(i)); }
  static QString texto(calendario2& c, const char* nombre) {
    return c.findChild<QLabel*>(QString::fromLatin1(nombre))->text();
  }
  // Looks for the common button base class, so push buttons and tool buttons are both found. A
  // failed assertion here leaves this helper but not the calling test.
  static void pulsa(calendario2& c, const char* nombre) {
    auto* b = c.findChild<QAbstractButton*>(QString::fromLatin1(nombre));
    ASSERT_NE(b, nullptr) << nombre;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Week numbers of the six rows as shown.
  static QStringList semanas(calendario2& c) {
    QStringList l;
    for (int r = 0; r < 6; ++r) l << texto(c, QStringLiteral("semana_%1").arg(r).toLatin1().constData());
    return l;
  }
};

TEST_F(Calendario2Test, OpensOnTodaysMonthFramelessWithTodayHighlighted) {
  calendario2 c(s_, QDate(2021, 1, 15));
  EXPECT_EQ(c.objectName(), "calendario2");
  EXPECT_TRUE(c.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(c.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(c.isModal());
  EXPECT_EQ(texto(c, "mes"), "Enero");
  EXPECT_EQ(texto(c, "anio"), "2021");
  // ISO weeks: 1 January 2021 still belongs to week 53 of 2020. The sixth row holds no day of
  // January yet still shows its number, 5.
  EXPECT_EQ(semanas(c), (QStringList{"53", "1", "2", "3", "4", "5"}));
  // January 2021 begins on a Friday: cells 0..3 are empty and disabled.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(celda(c, i)->isEnabled()) << i;
    EXPECT_EQ(celda(c, i)->text(), "") << i;
  }
  EXPECT_EQ(celda(c, 4)->text(), "1");
  EXPECT_EQ(celda(c, 18)->text(), "15");
  // Cells 17 and 18 are both plain weekdays, a Thursday and a Friday, so the highlight is the
  // difference between them.
  EXPECT_NE(celda(c, 18)->styleSheet(), celda(c, 17)->styleSheet()) << "today has its own background";
  // Cell 20 is Sunday the 17th and cell 19 the Saturday before it.
  EXPECT_NE(celda(c, 20)->styleSheet(), celda(c, 19)->styleSheet()) << "Sundays have red digits";
  EXPECT_EQ(celda(c, 13)->styleSheet(), celda(c, 20)->styleSheet()) << "every plain Sunday looks alike";
}

TEST_F(Calendario2Test, ArrowsMoveMonthAndYearAndTodayComesBack) {
  calendario2 c(s_, QDate(2022, 1, 10));
  // Going back from January has to turn the year as well: 2022-01 becomes 2021-12.
  pulsa(c, "mes_anterior");
  EXPECT_EQ(c.mostrado(), (AnioMes{2021, 12}));
  EXPECT_EQ(texto(c, "mes"), "Diciembre");
  EXPECT_EQ(texto(c, "anio"), "2021");
  EXPECT_EQ(celda(c, 2)->text(), "1") << "1 December 2021 is a Wednesday";
  pulsa(c, "mes_siguiente");
  pulsa(c, "mes_siguiente");
  EXPECT_EQ(c.mostrado(), (AnioMes{2022, 2}));
  pulsa(c, "anio_siguiente");
  EXPECT_EQ(c.mostrado(), (AnioMes{2023, 2}));
  pulsa(c, "anio_anterior");
  pulsa(c, "anio_anterior");
  EXPECT_EQ(c.mostrado(), (AnioMes{2021, 2}));
  // February 2024 (leap) shows 29 days.
  c.muestra({2024, 2});
  int llenas = 0;
  // Days of the month are the enabled cells, so counting those counts the days.
  for (int i = 0; i < 42; ++i) llenas += celda(c, i)->isEnabled();
  EXPECT_EQ(llenas, 29);
  // Returns to the month of the date given to the constructor, not to that of the system clock.
  pulsa(c, "hoy");
  EXPECT_EQ(c.mostrado(), (AnioMes{2022, 1}));
  EXPECT_EQ(celda(c, 5)->text(), "1") << "1 January 2022 is a Saturday";
}

TEST_F(Calendario2Test, EscLeavesWithTheEmptyDate) {
  // Filled beforehand, so the empty text at the end proves that Esc clears an earlier date instead
  // of leaving it.
  s_.wfecha1 = QStringLiteral("01.02.2020");
  calendario2 c(s_, QDate(2021, 1, 15));
  c.open();
  QTest::keyClick(&c, Qt::Key_Escape);
  EXPECT_FALSE(c.isVisible());
  EXPECT_EQ(c.resultado(), QDate());
  EXPECT_EQ(s_.wfecha1, "");
}

TEST_F(Calendario2Test, AbandonAreaLeavesWithTheEmptyDate) {
  calendario2 c(s_, QDate(2021, 1, 15));
  c.open();
  pulsa(c, "abandonar");
  EXPECT_FALSE(c.isVisible());
  EXPECT_EQ(c.resultado(), QDate());
  EXPECT_EQ(s_.wfecha1, "");
}

TEST_F(Calendario2Test, ClickOnADaySetsWfecha1AndClosesEmptyCellsDoNothing) {
  calendario2 c(s_, QDate(2021, 1, 15));
  c.open();
  // Cell 0 lies before the 1st of January 2021, so choosing it must neither close the calendar nor
  // set a date.
  c.elige(0);  // empty cell
  EXPECT_TRUE(c.isVisible());
  pulsa(c, "mes_anterior");
  // December 2020 has offset 1, so its first day is cell 1. The pick must follow the month shown,
  // not the one the calendar opened on.
  QTest::mouseClick(celda(c, 1), Qt::LeftButton);  // 1 December 2020 is a Tuesday
  EXPECT_FALSE(c.isVisible());
  EXPECT_EQ(c.resultado(), QDate(2020, 12, 1));
  EXPECT_EQ(s_.wfecha1, "01.12.2020");
}

TEST_F(Calendario2Test, AsAFunctionAnswersThePick) {
  // Scheduled first because abre_calendario2 holds the test until the calendar closes. The step
  // then finds the calendar as the active modal window and clicks the first enabled cell, which is
  // the 1st of the current month.
  luego([] {
    auto* c = qobject_cast<calendario2*>(QApplication::activeModalWidget());
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 42; ++i) {
      auto* b = c->findChild<QPushButton*>(QStringLiteral("dia_%1").arg(i));
      // Returns right after the click, since the pick closes the calendar and its cells should not
      // be touched again.
      if (b->isEnabled()) { b->click(); return; }
    }
  });
  const QDate d = abre_calendario2(s_);
  const QDate hoy = QDate::currentDate();
  EXPECT_EQ(d, QDate(hoy.year(), hoy.month(), 1));
  EXPECT_EQ(s_.wfecha1, date_text(d));
}

TEST_F(Calendario2Test, DraggingTheBackgroundMovesTheWindow) {
  calendario2 c(s_, QDate(2021, 1, 15));
  c.show();
  c.move(100, 100);
  const QPoint antes = c.pos();
  QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(3, 3));
  // Built by hand so that the event states the left button as held during the move. The pointer
  // goes from (3,3) to (43,23), so the window must shift by (40,20).
  QMouseEvent mueve(QEvent::MouseMove, QPointF(43, 23), c.mapToGlobal(QPointF(43, 23)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&c, &mueve);
  QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(43, 23));
  EXPECT_EQ(c.pos() - antes, QPoint(40, 20));
}

TEST_F(Calendario2Test, TheKeyboardStartsOnTodayAndTabThenSpacePicksTheNextDay) {
  calendario2 c(s_, QDate(2021, 1, 15));
  c.show();
  c.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
  // Today, the 15th, has the focus on opening; Tab goes on to cell 19, the 16th, and Space presses
  // it like a click.
  EXPECT_EQ(QApplication::focusWidget(), celda(c, 18));
  QTest::keyClick(celda(c, 18), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), celda(c, 19));
  QTest::keyClick(celda(c, 19), Qt::Key_Space);
  EXPECT_EQ(c.resultado(), QDate(2021, 1, 16));
  EXPECT_EQ(s_.wfecha1, "16.01.2021");
}

}  // namespace
}  // namespace qv::test
