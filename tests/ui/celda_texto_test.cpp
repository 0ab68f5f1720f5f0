// The list cells that keep their laid-out text: what they draw follows the cell's text and
// width, a long text stays inside its cell and numbers sit on the right.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <QTest>

#include "frame/vistas.h"
#include "ui_testing.h"

namespace qv::ui {
namespace {

// Shows a two-column list in a real window and compares images grabbed from its viewport. The
// tests put rows in the shared model through pinta, which returns what the view then draws, and
// use the image of an empty row as the reference for a cell without text.
struct Fila {
  QString a, b;
};

// As a base class it is built before the fixture's members, so the application object exists when
// vista_, a widget, is created.
struct ConApp {
  ConApp() { test::app(); }
};

class CeldaTextoTest : public ::testing::Test, ConApp {
 protected:
  CeldaTextoTest()
      : modelo_({{QStringLiteral("A"), [](const Fila& f) { return f.a; }},
                 {QStringLiteral("B"), [](const Fila& f) { return f.b; }, true}},
                nullptr),
        vista_(crea_lista(&modelo_, QStringLiteral("lista"), QStringLiteral("Lista"), 1, 2, nullptr)) {
    vista_->resize(300, 120);
    vista_->setColumnWidth(0, 60);
    vista_->show();
    QTest::qWaitForWindowExposed(vista_);
  }
  // This body runs before the members are destroyed, so the view goes while modelo_ still exists.
  ~CeldaTextoTest() override { delete vista_; }

  QImage pinta(std::vector<Fila> filas) {
    modelo_.pon(std::move(filas));
    // Lets the view handle the changed rows before the grab.
    QApplication::processEvents();
    return vista_->viewport()->grab().toImage();
  }
  QRect celda(int col) const { return vista_->visualRect(modelo_.index(0, col)); }

  ModeloLista<Fila> modelo_;
  QTableView* vista_;
};

TEST_F(CeldaTextoTest, WhatIsDrawnFollowsTheText) {
  const QImage uno = pinta({{QStringLiteral("UNO"), {}}});
  const QImage dos = pinta({{QStringLiteral("DOS"), {}}});
  const QImage vacia = pinta({{{}, {}}});
  EXPECT_NE(uno, dos);
  EXPECT_NE(uno, vacia);
  // The first text again after two others: a layout kept from either of them would show here.
  EXPECT_EQ(pinta({{QStringLiteral("UNO"), {}}}), uno);
}

TEST_F(CeldaTextoTest, ALongTextStaysInItsCellAtEveryWidth) {
  // Starts at the initial width, then narrows and widens, so a layout made for the previous width
  // would be wrong both ways.
  for (const int ancho : {60, 30, 90}) {
    SCOPED_TRACE(ancho);
    vista_->setColumnWidth(0, ancho);
    const QImage larga = pinta({{QStringLiteral("UNA DESCRIPCION MUY LARGA QUE NO CABE EN SU CELDA"), {}}});
    const QImage vacia = pinta({{{}, {}}});
    ASSERT_FALSE(celda(1).isEmpty());
    EXPECT_NE(larga.copy(celda(0)), vacia.copy(celda(0)));
    EXPECT_EQ(larga.copy(celda(1)), vacia.copy(celda(1)));
  }
}

TEST_F(CeldaTextoTest, NumbersSitOnTheRight) {
  const QImage numero = pinta({{{}, QStringLiteral("12,50")}});
  const QImage vacia = pinta({{{}, {}}});
  const QRect c = celda(1);
  ASSERT_GT(c.width(), 100);
  const QRect izquierda(c.left(), c.top(), c.width() / 2, c.height());
  // The right half takes the odd pixel: a width of 241 splits into 120 and 121.
  const QRect derecha(c.left() + c.width() / 2, c.top(), c.width() - c.width() / 2, c.height());
  EXPECT_EQ(numero.copy(izquierda), vacia.copy(izquierda));
  EXPECT_NE(numero.copy(derecha), vacia.copy(derecha));
}

}  // namespace
}  // namespace qv::ui
