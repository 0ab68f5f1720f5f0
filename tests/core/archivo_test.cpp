// Files replaced in one step, their modes, and the leftovers a stop leaves.
#include "frame/archivo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "frame_testing.h"

namespace qv::test {
namespace {
namespace fs = std::filesystem;

std::string lee(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

mode_t modo(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

struct ArchivoTest : ::testing::Test {
  void SetUp() override { dir_ = make_temp_dir("qvarchivo"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ArchivoTest, ReplacesWholeWithTheModeAskedForWhateverTheUmask) {
  const fs::path p = dir_ / "marca";
  const mode_t antes = ::umask(0);  // would leave a plain create readable by everyone
  EXPECT_TRUE(escribe_atomico(p, "uno\n").is_ok());
  EXPECT_EQ(modo(p), kModoDatos);
  EXPECT_TRUE(escribe_atomico(p, "dos\n", kModoClaves).is_ok());
  ::umask(antes);
  EXPECT_EQ(lee(p), "dos\n");
  EXPECT_EQ(modo(p), kModoClaves);
  EXPECT_FALSE(fs::exists(temporal_de(p)));
}

// A link someone put where the temporary goes is removed, never written through; a leftover
// temporary from a stop is no obstacle either.
TEST_F(ArchivoTest, ALinkOrALeftoverAtTheTemporaryIsNotFollowed) {
  const fs::path fuera = dir_ / "ajeno";
  write_file(fuera, "intacto");
  const fs::path p = dir_ / "permiso.mem";
  fs::create_symlink(fuera, temporal_de(p));
  ASSERT_TRUE(escribe_atomico(p, "clave\n", kModoClaves).is_ok());
  EXPECT_EQ(lee(fuera), "intacto");
  EXPECT_EQ(lee(p), "clave\n");
  EXPECT_FALSE(fs::is_symlink(p));

  write_file(temporal_de(p), "a medias");
  ASSERT_TRUE(escribe_atomico(p, "otra\n", kModoClaves).is_ok());
  EXPECT_EQ(lee(p), "otra\n");
}

TEST_F(ArchivoTest, AFailedReplacementKeepsTheOldFile) {
  const fs::path p = dir_ / "destino";
  write_file(p, "viejo");
  fs::create_directory(dir_ / "sub");
  // Renaming a file over a non-empty folder fails after the temporary is written.
  write_file(dir_ / "sub" / "x", "");
  EXPECT_FALSE(escribe_atomico(dir_ / "sub", "nuevo").is_ok());
  EXPECT_FALSE(fs::exists(temporal_de(dir_ / "sub")));
  EXPECT_FALSE(escribe_atomico(dir_ / "no" / "existe", "nuevo").is_ok());
  EXPECT_EQ(lee(p), "viejo");
}

TEST_F(ArchivoTest, LeftoverTemporariesAndCopiesGoOthersStay) {
  for (const char* nombre : {"ticket.guardado.nuevo", "permiso.mem.nuevo", "u_factura.nuevo.dbf", "ticket.guardado",
                             "nuevo", ".nuevo", "almacen.dbf", "u_factura.dbf"})
    write_file(dir_ / nombre, "x");
  quita_temporales(dir_);
  std::set<std::string> quedan;
  for (const auto& e : fs::directory_iterator(dir_)) quedan.insert(e.path().filename().string());
  EXPECT_EQ(quedan, (std::set<std::string>{"ticket.guardado", "nuevo", ".nuevo", "almacen.dbf", "u_factura.dbf"}));
}

}  // namespace
}  // namespace qv::test
