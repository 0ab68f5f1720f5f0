// The screens the options screen opens, reached as the user reaches them: its button pressed by
// keys on an options screen wired as the program wires it.
#pragma once

#include <functional>

#include <QTest>

#include "admin/opciones_qv.h"
#include "program/programa.h"
#include "ui_testing.h"

namespace qv::test {

// Presses a button as the keyboard does: the focus on it, then Space.
inline void pulsa(QWidget* w) {
  w->setFocus();
  QTest::keyClick(w, Qt::Key_Space);
}

// Presses `b` and runs `f` on the screen T as soon as it shows (closing it afterwards when `f` left
// it open). Only for a button that opens T: a screen that never shows is waited for forever.
template <class T>
void desde_opciones(Session& s, Datos& db, Dialogos& d, opciones_qv::Boton b, std::function<void(T&)> f) {
  opciones_qv o(s, db, d);
  conecta_opciones(o);
  o.show();
  bool visto = false;
  PantallaTest::cuando_abra<T>(&o, [&](T& w) {
    visto = true;
    f(w);
    if (w.isVisible()) w.reject();
  });
  pulsa(o.boton(b));
  EXPECT_TRUE(visto);
}

}  // namespace qv::test
