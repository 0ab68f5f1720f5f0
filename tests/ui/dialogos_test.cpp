// The real standard boxes behind the dialog seam: what a user reads on their buttons and labels.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "ui_testing.h"

namespace qv::test {
namespace {

// A standard box blocks its caller until it is closed, so each test queues the code that reads and
// closes the box before opening it.
struct DialogosQtTest : PantallaTest {
  // Reads the texts of the box that opens next, then closes it with Esc.
  void textos_al_abrir() {
    // Each call gets a fresh list, so no text of an earlier box is left in it, and the queued
    // lambda holds its own reference to it.
    auto textos = std::make_shared<QStringList>();
    textos_ = textos;
    luego([textos] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_TRUE(box);
      // Hidden children are skipped: a text the user cannot see would make the checks meaningless.
      for (auto* b : box->findChildren<QPushButton*>())
        if (b->isVisible()) *textos << b->text();
      for (auto* l : box->findChildren<QLabel*>())
        if (l->isVisible()) *textos << l->text();
      QTest::keyClick(box, Qt::Key_Escape);
    }, 50);
  }
  std::shared_ptr<QStringList> textos_;
};

// A question shows the icon it is asked with: the question mark unless it warns.
TEST_F(DialogosQtTest, AQuestionShowsTheIconAskedFor) {
  DialogosQt real(s_);
  Dialogos& seam = real;
  using I = Dialogos::Icono;
  const std::vector<std::pair<std::function<bool()>, QMessageBox::Icon>> casos = {
      {[&] { return seam.pregunta("T", "Desea continuar?"); }, QMessageBox::Question},
      {[&] { return seam.pregunta("T", "Desea continuar?", I::Pregunta); }, QMessageBox::Question},
      {[&] { return seam.pregunta("T", "Desea continuar?", I::Advertencia); }, QMessageBox::Warning},
  };
  for (const auto& [pregunta, esperado] : casos) {
    // Reset on each turn, so a box that was never read fails the comparison instead of passing
    // with the icon of the case before.
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    luego([&icono] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_TRUE(box);
      icono = box->icon();
      QTest::keyClick(box, Qt::Key_Escape);
    }, 20);
    // Esc counts as not confirming, so the question returns false.
    EXPECT_FALSE(pregunta());
    EXPECT_EQ(icono, esperado);
  }
}

TEST_F(DialogosQtTest, TheStandardBoxesSpeakSpanish) {
  DialogosQt real(s_);
  const std::vector<std::pair<const char*, std::function<void()>>> casos = {
      {"entrada", [&] { EXPECT_FALSE(real.entrada("T", "Dato:", {})); }},
      {"clave", [&] { EXPECT_FALSE(real.clave("T", "Nueva Clave de Seguridad:")); }},
      {"elige", [&] { EXPECT_EQ(real.elige("T", "Modelo:", {"A", "B"}), -1); }},
      {"carpeta", [&] { EXPECT_FALSE(real.elige_carpeta("RECUPERAR DATOS", "Seleccione la carpeta origen", dir_.c_str())); }},
      {"archivo", [&] { EXPECT_FALSE(real.elige_archivo("Seleccione DBF", "Seleccionar", "*.dbf")); }},
  };
  for (const auto& [nombre, abre] : casos) {
    SCOPED_TRACE(nombre);
    textos_al_abrir();
    abre();
    // The list is already filled here, because abre() returns only after the queued lambda has
    // read the box and closed it.
    const QStringList& t = *textos_;
    EXPECT_TRUE(t.contains("Cancelar")) << t.join('|').toStdString();
    // The list's contains() compares whole entries, so a caption must be named both with and
    // without its access-key mark: "Cancel" would not match "&Cancel".
    for (const char* ingles : {"Cancel", "&Cancel", "OK", "&OK", "&Open", "&Choose", "Look in:", "File &name:",
                               "Files of type:", "Directory:"})
      EXPECT_FALSE(t.contains(ingles)) << ingles << " in " << t.join('|').toStdString();
  }
}

}  // namespace
}  // namespace qv::test
