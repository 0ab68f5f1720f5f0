// The product lookup as the cashier uses it: typing narrows the list once typing pauses, the
// "from the start" box, moving through the list, the code box, the selection rules and the
// memory of the last search.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "pos/pdv1_buscar.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

class BuscarTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    producto("A1", "7590001", "ARROZ BLANCO", "12.50", "40");
    producto("B2", "", "OZONO LIMPIADOR", "30.00", "3");
    producto("C3", "", "AZUCAR", "9.99", "0");
    // Added last because remove() acts on the current row. Its name would match both kinds of "OZ"
    // search, so a deleted row that leaked into the list would show up.
    producto("D4", "", "OZ BORRADO", "1.00", "1");
    ASSERT_TRUE(db_->tabla("almacen")->remove().is_ok());  // deleted rows never show
    // Leaves no table open from the setup, so the screen has to open what it needs.
    db_->cerrar_todo();
  }
  void producto(const char* codigo, const char* alterno, const char* nombre, const char* precio, const char* existe) {
    pon_fila(*db_, "almacen",
             {{"codigo", codigo}, {"alterno", alterno}, {"nombre", nombre}, {"precio", precio}, {"existe_act", existe}});
  }
  // The first column in row order, so comparing the result checks the sorting as well as the
  // contents.
  static QStringList nombres(pdv1_buscar& b) {
    QStringList out;
    for (int r = 0; r < b.lista()->model()->rowCount(); ++r) out << b.lista()->model()->index(r, 0).data().toString();
    return out;
  }
  // Types `texto` and waits for the rebuild it starts.
  static void busca(pdv1_buscar& b, const QString& texto) {
    // Counted before typing, since the rebuild comes later; the wait is for exactly one more.
    const int antes = b.reconstrucciones();
    b.buscar()->selectAll();
    QTest::keyClicks(b.buscar(), texto);
    QV_ESPERA_IGUAL(b.reconstrucciones(), antes + 1, 10000);
  }
};

TEST_F(BuscarTest, OpensOnEveryProductByNameWithTheFirstRowShown) {
  // A leftover from an earlier lookup, which opening the screen must clear so it can't pass for a
  // new choice.
  s_.xretorno = "VIEJO";
  pdv1_buscar b(s_, *db_, d_);
  b.show();
  EXPECT_EQ(b.objectName(), "pdv1_buscar");
  EXPECT_EQ(b.windowTitle(), "Busqueda de Producto");
  EXPECT_EQ(s_.xretorno, "");
  EXPECT_EQ(b.focusWidget(), b.buscar());
  // Name order, not the order of insertion, which would put OZONO LIMPIADOR before AZUCAR.
  EXPECT_EQ(nombres(b), (QStringList{"ARROZ BLANCO", "AZUCAR", "OZONO LIMPIADOR"}));
  EXPECT_EQ(b.lista()->model()->headerData(0, Qt::Horizontal).toString(), "Nombre Producto");
  EXPECT_EQ(b.lista()->model()->headerData(1, Qt::Horizontal).toString(), "Precio");
  EXPECT_TRUE(b.lista()->isColumnHidden(2));
  EXPECT_EQ(b.codigo()->text(), "A1");
  EXPECT_EQ(b.producto()->text(), "ARROZ BLANCO");
  EXPECT_EQ(b.precio()->text(), "12,50");
  EXPECT_EQ(b.existencia()->text(), "40,000");
  EXPECT_TRUE(b.selecciona()->isEnabled());
  // Moving to a row shows it.
  b.lista()->setCurrentIndex(b.lista()->model()->index(2, 0));
  // Row 2 in name order is OZONO LIMPIADOR, hence B2 although C3 was added after it.
  EXPECT_EQ(b.codigo()->text(), "B2");
  EXPECT_EQ(b.precio()->text(), "30,00");
  b.codigo()->clear();
  EXPECT_FALSE(b.selecciona()->isEnabled());
}

TEST_F(BuscarTest, TypingRebuildsOnceAfterThePause) {
  pdv1_buscar b(s_, *db_, d_);
  b.show();
  const int antes = b.reconstrucciones();
  QElapsedTimer reloj;
  // Started before the first key, so the time measured below covers the typing and the whole
  // pause.
  reloj.start();
  QTest::keyClicks(b.buscar(), "azuca");  // upper case as typed
  EXPECT_EQ(b.buscar()->text(), "AZUCA");
  EXPECT_EQ(b.reconstrucciones(), antes) << "nothing before the pause";
  QV_ESPERA_IGUAL(b.reconstrucciones(), antes + 1, 10000);
  EXPECT_GE(reloj.elapsed(), 500);
  // Longer than the 500 ms checked above, to give an unwanted second rebuild time to happen.
  QTest::qWait(700);
  EXPECT_EQ(b.reconstrucciones(), antes + 1) << "one rebuild for the five keys";
  EXPECT_EQ(nombres(b), (QStringList{"AZUCAR"}));
  EXPECT_EQ(b.focusWidget(), b.buscar());
}

TEST_F(BuscarTest, TheFromTheStartBoxNarrowsToDescriptionsThatBeginWithTheText) {
  pdv1_buscar b(s_, *db_, d_);
  b.show();
  busca(b, "OZ");
  // ARROZ ends in OZ, so it matches anywhere in the name but drops out once the start box is
  // ticked.
  EXPECT_EQ(nombres(b), (QStringList{"ARROZ BLANCO", "OZONO LIMPIADOR"}));
  const int antes = b.reconstrucciones();
  b.desde_inicio()->setChecked(true);
  QV_ESPERA_IGUAL(b.reconstrucciones(), antes + 1, 10000);
  EXPECT_EQ(nombres(b), (QStringList{"OZONO LIMPIADOR"}));
  EXPECT_EQ(b.codigo()->text(), "B2");
  // The clear button empties the box and shows everything again.
  QTest::mouseClick(b.limpiar(), Qt::LeftButton);
  EXPECT_EQ(b.buscar()->text(), "");
  // Counted from before the box was ticked: one rebuild for the tick, one for the clearing.
  QV_ESPERA_IGUAL(b.reconstrucciones(), antes + 2, 10000);
  EXPECT_EQ(nombres(b).size(), 3);
}

TEST_F(BuscarTest, ReopeningRestoresTheLastSearchSelectedAndNarrowed) {
  {
    pdv1_buscar b(s_, *db_, d_);
    b.show();
    busca(b, "OZ");
    // Closed right after the tick without waiting for the list; the reopened screen must still
    // find the box ticked.
    b.desde_inicio()->setChecked(true);
    b.close();  // the title strip's close: no result, memory saved
    EXPECT_EQ(b.resultado(), "");
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "mem_pdv1_buscar"));
  pdv1_buscar b(s_, *db_, d_);
  b.show();
  EXPECT_EQ(b.buscar()->text(), "OZ");
  EXPECT_TRUE(b.desde_inicio()->isChecked());
  // The second rebuild of this new screen is awaited before looking at the list narrowed by the
  // remembered text.
  QV_ESPERA_IGUAL(b.reconstrucciones(), 2, 10000);
  EXPECT_EQ(nombres(b), (QStringList{"OZONO LIMPIADOR"}));
  EXPECT_EQ(b.buscar()->selectedText(), "OZ");
  // Typing replaces the remembered text; later rebuilds leave the typing alone.
  QTest::keyClicks(b.buscar(), "AZ");
  EXPECT_EQ(b.buscar()->text(), "AZ");
  QV_ESPERA_IGUAL(b.reconstrucciones(), 3, 10000);
  // Selecting the text again after this rebuild would make the next key wipe what the user is
  // typing.
  EXPECT_EQ(b.buscar()->selectedText(), "");
}

TEST_F(BuscarTest, CodeBoxLooksUpMainThenAlternativeCodes) {
  pdv1_buscar b(s_, *db_, d_);
  b.show();
  // The alternative code of A1, accepted by the lookup in the box though selecting with it is
  // refused in the cases below.
  b.codigo()->setText("7590001");
  QTest::keyClick(b.codigo(), Qt::Key_Return);
  EXPECT_EQ(b.producto()->text(), "ARROZ BLANCO");
  EXPECT_EQ(b.precio()->text(), "12,50");
  EXPECT_TRUE(d_.registro.isEmpty());
  b.codigo()->setText("ZZZ");
  QTest::keyClick(b.codigo(), Qt::Key_Return);
  // An unknown code clears the product shown and disables the selection, but the screen stays open
  // for another try.
  EXPECT_EQ(d_.registro, (QStringList{"aviso||Producto no encontrado"}));
  EXPECT_EQ(b.producto()->text(), "");
  EXPECT_FALSE(b.selecciona()->isEnabled());
  EXPECT_TRUE(b.isVisible());
}

// An empty `resultado` means the screen closes without a product.
struct SeleccionCase {
  const char* name;
  const char* codigo;
  const char* resultado;
  const char* aviso;  // "" none
};
class SeleccionTest : public BuscarTest, public ::testing::WithParamInterface<SeleccionCase> {};

TEST_P(SeleccionTest, SelectingClosesWithAMainCodeOrNothing) {
  const SeleccionCase& c = GetParam();
  pdv1_buscar b(s_, *db_, d_);
  b.show();
  // Set without Return, so seleccionar() judges the code as it stands, with no lookup in the box
  // before it.
  b.codigo()->setText(QString::fromUtf8(c.codigo));
  b.seleccionar();
  // The screen closes in the refused cases too, so the caller has to go by the result and not by
  // the closing.
  EXPECT_FALSE(b.isVisible());
  EXPECT_EQ(b.resultado(), c.resultado);
  EXPECT_EQ(s_.xretorno, c.resultado);
  QStringList avisos;
  if (*c.aviso) avisos << QStringLiteral("aviso|Aviso del Sistema|") + QString::fromUtf8(c.aviso);
  EXPECT_EQ(d_.registro, avisos);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "mem_pdv1_buscar"));
}

// The case name becomes part of the test name, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SeleccionTest, ::testing::Values(
    SeleccionCase{"main_code", "B2", "B2", ""},
    SeleccionCase{"alternative_code_refused", "7590001", "", "Codigo no encontrado..."},
    SeleccionCase{"unknown_code", "ZZZ", "", "Codigo no encontrado..."},
    SeleccionCase{"blank_code", "", "", "El codigo a buscar está en blanco..."}),
  [](const auto& i) { return std::string(i.param.name); });

TEST_F(BuscarTest, TheFirstClickOnlyMovesAndTheNextSelects) {
  pdv1_buscar b(s_, *db_, d_);
  b.show();
  QTableView* l = b.lista();
  // Row 1 is AZUCAR, code C3, and the screen opens on row 0, so the first click has a move to
  // make. The rectangle is in viewport coordinates, which is why the clicks go to the viewport.
  const QRect fila = l->visualRect(l->model()->index(1, 0));
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, fila.center());
  EXPECT_TRUE(b.isVisible());
  EXPECT_EQ(b.codigo()->text(), "C3");
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, fila.center());
  EXPECT_FALSE(b.isVisible());
  EXPECT_EQ(b.resultado(), "C3");
}

// The hint asks for a double click on the product: the very first one selects too.
TEST_F(BuscarTest, TheFirstDoubleClickSelects) {
  pdv1_buscar b(s_, *db_, d_);
  b.show();
  QTableView* l = b.lista();
  const QRect fila = l->visualRect(l->model()->index(1, 0));
  // What the window system sends for a double click: press, release, double click, release.
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, fila.center());
  QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, fila.center());
  // The double click may already have closed the screen, so the last release is sent only while it
  // is open.
  if (b.isVisible()) QTest::mouseRelease(l->viewport(), Qt::LeftButton, {}, fila.center());
  EXPECT_FALSE(b.isVisible());
  // An empty log shows that the extra mouse events brought up no notice along with the selection.
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
  EXPECT_EQ(b.resultado(), "C3");
}


}  // namespace
}  // namespace qv::test
