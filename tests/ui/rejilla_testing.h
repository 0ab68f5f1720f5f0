// Helpers for the tests of the grids edited in place: typing into a cell as a user does and
// reading a stored field back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "frame/datos.h"

namespace qv::test {

// Opens the cell's editor, replaces its text by typing `texto` and confirms with Enter. The
// grid takes the text on its next turn and drops the editor later; both are waited for.
inline void teclea_celda(QTableWidget* g, int r, int c, const QString& texto) {
  g->setCurrentCell(r, c);
  g->editItem(g->item(r, c));
  auto* e = g->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(e, nullptr);
  e->selectAll();
  QTest::keyClicks(e, texto);
  QTest::keyClick(e, Qt::Key_Return);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The stored text of a field of physical row `recno`, opening the table when no screen has it.
inline std::string campo_de(Datos& db, const char* tabla, uint32_t recno, const char* nombre) {
  if (!db.abierta(tabla)) { EXPECT_TRUE(db.abrir(tabla)); }
  dbf::Table& t = *db.tabla(tabla);
  EXPECT_TRUE(t.go_to(recno).is_ok());
  return t.text(nombre);
}

}  // namespace qv::test
