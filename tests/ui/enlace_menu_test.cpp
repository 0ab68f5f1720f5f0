// The main menu binds the printer library of the settings, once per run.
#include "fiscal/enlace.h"
#include "program/inicio.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using EnlaceMenuTest = PantallaTest;

TEST_F(EnlaceMenuTest, TheMenuBindsTheConfiguredLibraryOnce) {
  struct Caso {
    const char* modelo;
    const char* tipo;
    fiscal::Familia familia;
    const char* biblioteca;
  };
  for (const Caso& c : {Caso{"1", "1", fiscal::Familia::Pnp, "libPNPDLL.so"},
                        Caso{"2", "1", fiscal::Familia::Vantor, "libfpbridge_usb.so"},
                        Caso{"2", "2", fiscal::Familia::Vantor, "libfpbridge_ser.so"}}) {
    s_.enlace_fiscal.reset();
    s_.c_modelo = QString::fromLatin1(c.modelo);
    s_.c_tipo = QString::fromLatin1(c.tipo);
    { class inicio m(s_, *db_, d_); }
    ASSERT_TRUE(s_.enlace_fiscal) << c.modelo << c.tipo;
    EXPECT_EQ(s_.enlace_fiscal->familia(), c.familia);
    EXPECT_EQ(s_.enlace_fiscal->biblioteca(), c.biblioteca);
  }
  // Not repeated while the program runs: a changed setting waits for the next start.
  auto primero = s_.enlace_fiscal;
  s_.c_modelo = QStringLiteral("1");
  { class inicio m(s_, *db_, d_); }
  EXPECT_EQ(s_.enlace_fiscal, primero);
  EXPECT_TRUE(d_.registro.isEmpty());  // nothing is reported while binding
}

}  // namespace
}  // namespace qv::test
