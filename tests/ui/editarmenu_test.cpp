// The quick-button editor driven as an operator does: choosing a menu and a button with the
// keyboard, typing codes and names, leaving boxes with Tab, clicking the list and the buttons.
#include "pos/editarmenu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "program/programa.h"
#include "pos/menu_botones.h"
#include "pos/pdv1.h"
#include "pos/pdv1_buscar.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

struct EditarmenuTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("almacen"));
    add("P1", "ARROZ BLANCO");
    add("P2", "CAFE");
    db_->cerrar_todo();
  }
  void TearDown() override {
    w_.reset();
    PantallaTest::TearDown();
  }
  void add(const char* codigo, const char* nombre) {
    ASSERT_TRUE(db_->tabla("almacen")->append({dbf::Value::of_text(codigo), dbf::Value::of_text(nombre)}).is_ok());
  }
  editarmenu& abre() {
    w_.emplace(s_, *db_, d_);
    w_->show();
    QApplication::setActiveWindow(&*w_);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&*w_));
    return *w_;
  }
  template <class W = QLineEdit>
  W* hijo(const char* nombre) {
    W* x = w_->findChild<W*>(QLatin1String(nombre));
    EXPECT_TRUE(x) << nombre;
    return x;
  }
  QString texto(const char* caja) { return hijo(caja)->text(); }
  // Picks an entry of a chooser from the keyboard, as a user tabbing into it does: Home, then
  // Down to the entry (typed letters would depend on the keyboard search's time-out).
  void elige(const char* chooser, const char* entrada) {
    auto* c = hijo<QComboBox>(chooser);
    const int i = c->findText(QString::fromLatin1(entrada));
    ASSERT_GE(i, 0) << entrada;
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Home);
    for (int k = 0; k < i; ++k) QTest::keyClick(c, Qt::Key_Down);
    ASSERT_EQ(c->currentIndex(), i);
  }
  // Types into a box (replacing what it held) and leaves it with Tab.
  void teclea(const char* nombre, const QString& t) {
    QLineEdit* e = hijo(nombre);
    e->setFocus();
    e->selectAll();
    if (t.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
    else QTest::keyClicks(e, t);
    QTest::keyClick(e, Qt::Key_Tab);
  }
  void actualiza() { QTest::mouseClick(hijo<QPushButton>("actualizar"), Qt::LeftButton); }
  // The list as shown, one "menu|digit|code|caption" per row.
  QStringList lista() {
    auto* g = hijo<QTableWidget>("lista");
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) {
      QStringList c;
      for (int k = 0; k < g->columnCount(); ++k) c << (g->item(r, k) ? g->item(r, k)->text() : QString());
      out << c.join(u'|');
    }
    return out;
  }
  size_t filas_vivas(const char* tabla) {
    EXPECT_TRUE(db_->abrir(tabla));
    return db_->tabla(tabla)->count();
  }

  std::optional<editarmenu> w_;
};

TEST_F(EditarmenuTest, OpensOnMenuAButtonOneWithLabelledBoxes) {
  editarmenu& w = abre();
  EXPECT_EQ(w.objectName(), "editarmenu");
  EXPECT_EQ(w.windowTitle(), "EDICION DEL MENU");
  EXPECT_EQ(QApplication::focusWidget(), hijo<QComboBox>("menus"));
  EXPECT_EQ(texto("menu"), "A");
  EXPECT_EQ(texto("opcion"), "1");
  EXPECT_EQ(texto("nombre_menu"), pos::kSinNombre);
  EXPECT_EQ(hijo<QComboBox>("menus")->count(), 26);
  EXPECT_EQ(hijo<QComboBox>("botones")->itemText(9), "0");
  EXPECT_TRUE(lista().isEmpty());
  EXPECT_TRUE(hijo<QPushButton>("buscar")->isEnabled());
  for (QLineEdit* e : w.findChildren<QLineEdit*>()) EXPECT_FALSE(e->accessibleName().isEmpty()) << e->objectName().toStdString();
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

// Tab walks the fields row by row: the menu and its name, then the button and its code. Taken
// in the order they were made, the button chooser came before the name, so a code typed after
// the name went to button 1, whatever button the user meant.
TEST_F(EditarmenuTest, TabGoesFromTheMenuNameToTheButtonAndItsCode) {
  abre();
  QStringList orden;
  for (int i = 0; i < 4; ++i) {
    orden << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(orden.join(u' ').toStdString(), "menus nombre_menu botones codigo");
}

TEST_F(EditarmenuTest, ButtonStoredTwiceKeepsOneRowWithTheSecondCode) {
  abre();
  teclea("codigo", "p1");  // upper case as typed
  EXPECT_EQ(texto("codigo"), "P1");
  EXPECT_EQ(texto("producto"), "ARROZ BLANCO");
  actualiza();
  EXPECT_THAT(lista(), ElementsAre("A|1|P1|ARROZ BLANCO"));
  teclea("codigo", "P2");
  EXPECT_EQ(texto("producto"), "CAFE");
  actualiza();
  EXPECT_THAT(lista(), ElementsAre("A|1|P2|CAFE"));
  EXPECT_EQ(filas_vivas("botones"), 1u);
  EXPECT_EQ(pos::nombres_botones(*db_, "A")[0], "CAFE");
}

TEST_F(EditarmenuTest, CodeTypedAndStoredWithoutLeavingTheBoxGetsItsOwnCaption) {
  abre();
  teclea("codigo", "P1");
  QLineEdit* c = hijo("codigo");
  c->setFocus();
  c->selectAll();
  QTest::keyClicks(c, "P2");
  w_->on_actualizar_clicked();  // e.g. the button's access key: the box was never left
  EXPECT_THAT(lista(), ElementsAre("A|1|P2|CAFE"));
}

TEST_F(EditarmenuTest, EmptyCodeRemovesTheButton) {
  abre();
  elige("botones", "0");
  EXPECT_EQ(texto("opcion"), "0");
  teclea("codigo", "P1");
  actualiza();
  EXPECT_THAT(lista(), ElementsAre("A|0|P1|ARROZ BLANCO"));
  teclea("codigo", "");
  actualiza();
  EXPECT_TRUE(lista().isEmpty());
  EXPECT_EQ(pos::nombres_botones(*db_, "A")[9], "");
  elige("botones", "7");  // a button that never existed: still no row
  actualiza();
  EXPECT_EQ(filas_vivas("botones"), 0u);
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

TEST_F(EditarmenuTest, UnknownCodeIsStoredAsSinDescripcion) {
  abre();
  teclea("codigo", "");  // leaving the empty box looks it up too
  EXPECT_EQ(texto("producto"), pos::kSinDescripcion);
  elige("menus", "C");
  teclea("codigo", "NOEXISTE");
  EXPECT_EQ(texto("producto"), pos::kSinDescripcion);
  actualiza();
  EXPECT_THAT(lista(), ElementsAre("C|1|NOEXISTE|sin descripcion"));
}

TEST_F(EditarmenuTest, NameForALetterWithoutButtons) {
  abre();
  elige("menus", "Q");
  EXPECT_EQ(texto("menu"), "Q");
  EXPECT_EQ(texto("nombre_menu"), pos::kSinNombre);
  teclea("nombre_menu", "bebidas");
  EXPECT_EQ(pos::titulo_menu(*db_, "Q"), "Q - BEBIDAS");
  EXPECT_TRUE(lista().isEmpty());
  elige("menus", "R");
  EXPECT_EQ(texto("nombre_menu"), pos::kSinNombre);
  elige("menus", "Q");
  EXPECT_EQ(texto("nombre_menu"), "BEBIDAS");
  EXPECT_EQ(filas_vivas("mimenu"), 1u);
}

TEST_F(EditarmenuTest, PassingThroughTheNameBoxOfALetterWithoutMenuAddsNone) {
  abre();
  elige("menus", "K");
  QLineEdit* n = hijo("nombre_menu");
  n->setFocus();
  QTest::keyClick(n, Qt::Key_Tab);
  EXPECT_EQ(filas_vivas("mimenu"), 0u);
  EXPECT_EQ(pos::titulo_menu(*db_, "K"), pos::kSinMenu);
}

TEST_F(EditarmenuTest, NameBeingTypedIsStoredWhenTheEditorCloses) {
  abre();
  QLineEdit* n = hijo("nombre_menu");
  n->setFocus();
  n->selectAll();
  QTest::keyClicks(n, "VIVERES");
  QTest::keyClick(n, Qt::Key_Escape);
  EXPECT_FALSE(w_->isVisible());
  EXPECT_EQ(pos::titulo_menu(*db_, "A"), "A - VIVERES");
}

TEST_F(EditarmenuTest, ClickingAMenuCellCopiesTheButtonIntoTheFields) {
  ASSERT_TRUE(pos::actualiza_boton(*db_, "A", "3", "P2", "CAFE"));
  ASSERT_TRUE(pos::actualiza_boton(*db_, "A", "1", "P1", "ARROZ BLANCO"));
  ASSERT_TRUE(pos::actualiza_boton(*db_, "B", "1", "P1", "ARROZ BLANCO"));
  abre();
  EXPECT_THAT(lista(), ElementsAre("A|1|P1|ARROZ BLANCO", "A|3|P2|CAFE"));
  elige("botones", "5");
  auto* g = hijo<QTableWidget>("lista");
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, 0)).center());
  EXPECT_EQ(texto("opcion"), "3");
  EXPECT_EQ(hijo<QComboBox>("botones")->currentText(), "3");
  EXPECT_EQ(texto("codigo"), "P2");
  EXPECT_EQ(texto("producto"), "CAFE");
  // Storing it again under the copied key keeps one row.
  actualiza();
  EXPECT_EQ(filas_vivas("botones"), 3u);
}

TEST_F(EditarmenuTest, BuscarOpensTheProductLookupAndTakesItsPick) {
  abre();
  bool visto = false;
  // Whatever happens in the lookup, it is closed, so a failure never leaves the test waiting.
  std::function<void()> elige_en_busqueda = [&] {
    pdv1_buscar* b = w_->findChild<pdv1_buscar*>();
    if (!b || !b->isVisible()) {
      luego(elige_en_busqueda, 20);
      return;
    }
    visto = true;
    b->codigo()->selectAll();  // moving to the list's first row filled it
    QTest::keyClicks(b->codigo(), "P2");
    QTest::keyClick(b->codigo(), Qt::Key_Return);
    QTest::mouseClick(b->selecciona(), Qt::LeftButton);
    if (b->isVisible()) b->reject();
  };
  luego(elige_en_busqueda);
  QTest::mouseClick(hijo<QPushButton>("buscar"), Qt::LeftButton);
  ASSERT_TRUE(visto);
  EXPECT_EQ(s_.xretorno, "P2");
  EXPECT_EQ(texto("codigo"), "P2");
  EXPECT_EQ(texto("producto"), "CAFE");
  EXPECT_EQ(w_->focusWidget(), hijo<QPushButton>("actualizar"));  // once the editor is active again
  actualiza();
  EXPECT_THAT(lista(), ElementsAre("A|1|P2|CAFE"));
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

TEST_F(EditarmenuTest, BuscarBringsTheCodeAndMovesToActualizar) {
  editarmenu& w = abre();
  std::deque<QString> elegidos{"P2", ""};
  int abiertas = 0;
  w.pon_buscador([&](QWidget* padre) {
    EXPECT_EQ(padre, &w);
    ++abiertas;
    QString c = elegidos.front();
    elegidos.pop_front();
    return c;
  });
  auto* buscar = hijo<QPushButton>("buscar");
  ASSERT_TRUE(buscar->isEnabled());
  QTest::mouseClick(buscar, Qt::LeftButton);
  EXPECT_EQ(texto("codigo"), "P2");
  EXPECT_EQ(texto("producto"), "CAFE");
  EXPECT_EQ(QApplication::focusWidget(), hijo<QPushButton>("actualizar"));
  QTest::mouseClick(buscar, Qt::LeftButton);  // closed without a pick: nothing changes
  EXPECT_EQ(abiertas, 2);
  EXPECT_EQ(texto("codigo"), "P2");
  QTest::keyClick(hijo<QPushButton>("actualizar"), Qt::Key_Space);
  EXPECT_THAT(lista(), ElementsAre("A|1|P2|CAFE"));
  w.pon_buscador({});
  EXPECT_FALSE(buscar->isEnabled());
}

TEST_F(EditarmenuTest, SaleScreensEditarOpensTheEditorAndShowsTheNewCaptionAfter) {
  pdv1 v(s_, *db_, d_);
  conecta_venta(v);
  v.show();
  QApplication::setActiveWindow(&v);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
  QPushButton* editar = v.boton(QStringLiteral("editar"));
  ASSERT_TRUE(editar && editar->isEnabled());
  EXPECT_EQ(v.etiqueta_rapida(1)->text(), "");
  bool visto = false;
  cuando_abra<editarmenu>(&v, [&](editarmenu& e) {
    visto = true;
    auto* codigo = e.findChild<QLineEdit*>(QStringLiteral("codigo"));
    codigo->setFocus();
    QTest::keyClicks(codigo, "P2");
    QTest::keyClick(codigo, Qt::Key_Tab);
    QTest::mouseClick(e.findChild<QPushButton*>(QStringLiteral("actualizar")), Qt::LeftButton);
    e.reject();
  });
  QTest::mouseClick(editar, Qt::LeftButton);
  ASSERT_TRUE(visto);
  EXPECT_EQ(v.etiqueta_rapida(1)->text(), "CAFE");
}

}  // namespace
}  // namespace qv::test
