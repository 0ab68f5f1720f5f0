// The program's command line and the choice of its program directory; with the program built,
// the real qv answers --version, --help and a wrong line without a display.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "frame/orden.h"
#include "frame_testing.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using A = Orden::Accion;

// In resto each number is an index into argv, so 0 is the program's own name, which stays in each
// accepted row. In {"qv", "-platform", "offscreen", "--dir", "d"} the indexes 0, 1 and 2 stay and
// the two words of --dir are taken out.
struct Caso {
  std::vector<std::string> argv;
  A accion;
  const char* dir;             // --dir's folder, "" none
  std::vector<size_t> resto;   // the arguments left for Qt
  const char* error;           // part of the message when Uso
};

TEST(Orden, ReadsTheCommandLine) {
  const std::vector<Caso> casos = {
      {{"qv"}, A::Corre, "", {0}, ""},
      {{"qv", "--dir", "/srv/tienda2"}, A::Corre, "/srv/tienda2", {0}, ""},
      {{"qv", "--dir=otra tienda"}, A::Corre, "otra tienda", {0}, ""},
      {{"qv", "-platform", "offscreen", "--dir", "d"}, A::Corre, "d", {0, 1, 2}, ""},
      {{"qv", "--version"}, A::Version, "", {0}, ""},
      {{"qv", "--version", "--help"}, A::Ayuda, "", {0}, ""},
      {{"qv", "-h"}, A::Ayuda, "", {0}, ""},
      {{"qv", "--dir"}, A::Uso, "", {0}, "falta la carpeta"},
      {{"qv", "--dir="}, A::Uso, "", {0}, "vacía"},
      {{"qv", "--dir", "a", "--dir", "b"}, A::Uso, "", {0}, "una sola vez"},
      {{"qv", "--dirr", "a"}, A::Uso, "", {0}, "opción desconocida: --dirr"},
      {{"qv", "--version", "--bogus"}, A::Uso, "", {0}, "--bogus"},
  };
  // linea joins the arguments into one text, so that a failed row names the command line that
  // caused it.
  for (const Caso& c : casos) {
    std::string linea;
    for (const auto& a : c.argv) linea += a + " ";
    const Orden o = lee_orden(c.argv);
    EXPECT_EQ(o.accion, c.accion) << linea;
    // A refused line is judged by its message alone; dir and resto in the Uso rows are fillers
    // that nothing compares.
    if (c.accion == A::Uso) {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << linea << ": " << o.error;
      continue;
    }
    // An absent dir is turned into an empty path, so "" in the table stands for no --dir at all.
    EXPECT_EQ(o.dir.value_or(fs::path()).string(), c.dir) << linea;
    EXPECT_EQ(o.resto, c.resto) << linea;
  }
}

// A new temporary folder for each test, removed in the destructor, which also runs after a failed
// ASSERT. sin_dir is left as constructed and serves as the command line without --dir.
struct Carpetas : ::testing::Test {
  fs::path raiz = test::make_temp_dir("qvorden");
  ~Carpetas() override { fs::remove_all(raiz); }
  Orden sin_dir;
};

TEST_F(Carpetas, TheShopFolderFollowsXdgThenHome) {
  EXPECT_EQ(carpeta_de_la_tienda("/datos/x", "/home/ana"), fs::path("/datos/x/quelvo"));
  // A relative XDG_DATA_HOME is to be ignored.
  EXPECT_EQ(carpeta_de_la_tienda("relativa", "/home/ana"), fs::path("/home/ana/.local/share/quelvo"));
  // An empty XDG_DATA_HOME counts as unset, and the home folder decides.
  EXPECT_EQ(carpeta_de_la_tienda("", "/home/ana"), fs::path("/home/ana/.local/share/quelvo"));
  // With neither variable there is no folder to propose: the result is an empty path, and
  // prepara_carpeta answers that with a message.
  EXPECT_EQ(carpeta_de_la_tienda(nullptr, nullptr), fs::path());
  EXPECT_NE(prepara_carpeta(fs::path(), true), "");
}

TEST_F(Carpetas, TheCurrentFolderWinsOnlyWhenItHoldsDatos) {
  const fs::path actual = raiz / "actual", xdg = raiz / "xdg";
  fs::create_directories(actual);
  // raiz/xdg is not created in this test, so the choice must not depend on that folder existing.
  EXPECT_EQ(carpeta_de_programa(sin_dir, actual, xdg.c_str(), "/home/ana"), xdg / "quelvo");
  test::write_file(actual / "datos", "");  // a file of that name is no data directory
  EXPECT_EQ(carpeta_de_programa(sin_dir, actual, xdg.c_str(), "/home/ana"), xdg / "quelvo");
  // The file has to go first, since a directory cannot be created over a file of the same name.
  fs::remove(actual / "datos");
  fs::create_directory(actual / "datos");
  EXPECT_EQ(carpeta_de_programa(sin_dir, actual, xdg.c_str(), "/home/ana"), actual);
  // --dir wins over both, relative to the current folder.
  Orden o;
  o.dir = "../tienda2";
  // Paths compare part by part, so the result must have its ".." resolved: raiz/actual/../tienda2
  // would not equal raiz/tienda2.
  EXPECT_EQ(carpeta_de_programa(o, actual, xdg.c_str(), "/home/ana"), raiz / "tienda2");
  o.dir = raiz / "tienda3";
  EXPECT_EQ(carpeta_de_programa(o, actual, xdg.c_str(), "/home/ana"), raiz / "tienda3");
}

TEST_F(Carpetas, TheShopFolderIsMadePrivateWithItsDataDirectory) {
  const fs::path tienda = raiz / "xdg" / "quelvo";
  // raiz/xdg does not exist yet either, so the parent folders have to be made too. An empty text
  // means success.
  ASSERT_EQ(prepara_carpeta(tienda, true), "");
  EXPECT_TRUE(fs::is_directory(tienda / "datos"));
  struct stat st{};
  ASSERT_EQ(::stat(tienda.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: all for the owner, none for
  // group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Again: nothing to do, nothing wrong.
  test::write_file(tienda / "datos" / "xcontrol.dbf", "x");
  EXPECT_EQ(prepara_carpeta(tienda, true), "");
  EXPECT_TRUE(fs::exists(tienda / "datos" / "xcontrol.dbf"));
}

TEST_F(Carpetas, AFolderThatCannotBeMadeIsNamed) {
  test::write_file(raiz / "archivo", "");
  // The parent is a plain file, so creation fails whatever the user's permissions, even for root.
  const std::string m = prepara_carpeta(raiz / "archivo" / "tienda", false);
  EXPECT_NE(m.find((raiz / "archivo").string()), std::string::npos) << m;
  EXPECT_NE(m.find("no se puede crear la carpeta"), std::string::npos) << m;
}

#ifdef QV_EXE
// The program itself, with no display at all: these never reach the application object.
TEST_F(Carpetas, TheProgramPrintsAndEndsWithoutADisplay) {
  using qv::testing::run;
  const std::string sin_pantalla = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
  auto qv = [&](const std::string& args) {
    // The shell splits args into words, so a path passed in them must hold no spaces.
    return run({"sh", "-c", sin_pantalla + " " + QV_EXE + " " + args}, raiz);
  };
  const auto version = qv("--version");
  EXPECT_EQ(version.exit, 0) << version.err;
  EXPECT_EQ(version.out, texto_version());
  const auto ayuda = qv("--help");
  EXPECT_EQ(ayuda.exit, 0) << ayuda.err;
  EXPECT_EQ(ayuda.out, texto_ayuda());
  const auto mal = qv("--bogus");
  EXPECT_EQ(mal.exit, kSalidaUso);
  EXPECT_NE(mal.err.find("opción desconocida: --bogus"), std::string::npos) << mal.err;
  EXPECT_EQ(mal.out, "");
  test::write_file(raiz / "archivo", "");
  // This line is well formed and fails only when the folder is made, hence kSalidaFallo and not
  // kSalidaUso.
  const auto sin_carpeta = qv("--dir " + (raiz / "archivo" / "tienda").string());
  EXPECT_EQ(sin_carpeta.exit, kSalidaFallo);
  EXPECT_NE(sin_carpeta.err.find("no se puede crear la carpeta"), std::string::npos) << sin_carpeta.err;
}
#endif

}  // namespace
}  // namespace qv
