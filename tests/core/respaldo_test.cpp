// Backups and restores of the data directory: what is copied, what is kept, what is refused, and
// that a copy killed at any point leaves the data directory and the target as they were.
#include "admin/respaldo.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "frame/tablas.h"
#include "frame_testing.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Carpeta = std::map<std::string, size_t>;  // every file of a folder (hidden ones too) and a hash of its bytes

std::string lee(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Carpeta lee_carpeta(const fs::path& dir) {
  Carpeta r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) r[e.path().filename().string()] = std::hash<std::string>{}(lee(e.path()));
  return r;
}

// The folders directly in `dir` (hidden ones too) that a restore would take as a backup, with
// their files.
std::map<std::string, Carpeta> respaldos_en(const fs::path& dir) {
  std::map<std::string, Carpeta> r;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory() && es_respaldo(e.path())) r[e.path().filename().string()] = lee_carpeta(e.path());
  return r;
}

const QDate kHoy(2026, 12, 30);

struct RespaldoTest : test::DatosTest {
  void SetUp() override {
    test::DatosTest::SetUp();
    test::pon_fila(*db_, "xcontrol", {{"nombre", "BODEGA LA ESQUINA"}, {"rif", "J-12345678-9"}});
    for (const char* codigo : {"1001", "1002", "1003"}) test::pon_fila(*db_, "almacen", {{"codigo", codigo}});
    ASSERT_TRUE(db_->abrir("movi"));
    test::write_file(zudat() / "notas.txt", "una nota");
    test::write_file(zudat() / ".oculto", "no se copia");
    fs::create_directory(zudat() / "sub");
    copias_ = dir_ / "copias";
    fs::create_directory(copias_);
  }
  // The rows of a table of the data directory, opened through the shared set.
  uint32_t filas(std::string_view tabla) {
    Prestamo p(*db_, tabla);
    EXPECT_TRUE(p) << p.error().toStdString();
    return p ? p.filas() : 0;
  }
  fs::path copias_;
};

TEST_F(RespaldoTest, BackupCopiesEveryOrdinaryFileAndRecordsTheDay) {
  const fs::path destino = carpeta_respaldo(copias_, kHoy);
  EXPECT_EQ(destino.filename(), "Resp_20261230");
  fs::create_directory(destino);
  test::write_file(destino / "viejo.txt", "de otro respaldo");
  std::vector<Avance> avances;
  const Copia c = respalda(*db_, destino, kHoy, [&](const Avance& a) { avances.push_back(a); });
  ASSERT_TRUE(c) << c.error->toStdString();
  EXPECT_TRUE(db_->abiertas().empty());

  Carpeta datos = lee_carpeta(zudat());
  datos.erase(".oculto");
  Carpeta copia = lee_carpeta(destino);
  EXPECT_EQ(lee(destino / "viejo.txt"), "de otro respaldo");
  copia.erase("viejo.txt");
  EXPECT_EQ(copia, datos);
  EXPECT_TRUE(es_respaldo(destino));
  EXPECT_FALSE(fs::exists(destino / "sub"));
  EXPECT_EQ(c.archivos, int(datos.size()));

  uint64_t total = 0;
  for (const ArchivoCopia& a : lista_archivos(zudat())) total += a.bytes;
  EXPECT_EQ(c.bytes, total);
  ASSERT_FALSE(avances.empty());
  EXPECT_EQ(avances.back().i, c.archivos);
  EXPECT_EQ(avances.back().copiados, total);
  for (size_t k = 1; k < avances.size(); ++k) EXPECT_GE(avances[k].copiados, avances[k - 1].copiados);
  EXPECT_EQ(lee(dir_ / kRespaldoUlt), "20261230");

  // The same dated folder a second time takes the newer rows.
  test::pon_fila(*db_, "almacen", {{"codigo", "1004"}});
  ASSERT_TRUE(respalda(*db_, destino, kHoy));
  EXPECT_EQ(lee(destino / "almacen.dbf"), lee(zudat() / "almacen.dbf"));
  EXPECT_EQ(lee(destino / "viejo.txt"), "de otro respaldo");
  EXPECT_TRUE(lee_carpeta(copias_).empty()) << "no hidden folder left beside the backup";
}

TEST_F(RespaldoTest, BackupOfAnEmptyDataDirectoryCopiesNothing) {
  db_->cerrar_todo();
  fs::remove_all(zudat());
  fs::create_directory(zudat());
  const fs::path destino = carpeta_respaldo(copias_, kHoy);
  const Copia c = respalda(*db_, destino, kHoy);
  ASSERT_TRUE(c) << c.error->toStdString();
  EXPECT_EQ(c.archivos, 0);
  EXPECT_TRUE(fs::is_directory(destino));
  EXPECT_FALSE(es_respaldo(destino));
}

TEST_F(RespaldoTest, ADamagedTableStopsTheBackupAndTouchesNothing) {
  db_->cerrar_todo();
  test::write_file(zudat() / "movi.dbf", std::string(40, 'x'));
  const Carpeta antes = lee_carpeta(zudat());
  const fs::path destino = carpeta_respaldo(copias_, kHoy);
  const Copia c = respalda(*db_, destino, kHoy);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error->contains("movi.dbf")) << c.error->toStdString();
  EXPECT_FALSE(fs::exists(destino));
  EXPECT_TRUE(lee_carpeta(copias_).empty());
  EXPECT_EQ(lee_carpeta(zudat()), antes);
  EXPECT_FALSE(fs::exists(dir_ / kRespaldoUlt));
}

TEST_F(RespaldoTest, RestoreIsRefusedWithoutTheCompanyTable) {
  const fs::path vacia = copias_ / "nada";
  fs::create_directory(vacia);
  test::write_file(vacia / "almacen.dbf", "no es un respaldo");
  db_->cerrar_todo();
  const Carpeta antes = lee_carpeta(zudat());
  const Copia c = recupera(*db_, vacia);
  EXPECT_FALSE(c);
  EXPECT_EQ(lee_carpeta(zudat()), antes);
}

TEST_F(RespaldoTest, RestorePutsTheBackupBackAndKeepsNewerTables) {
  const fs::path destino = carpeta_respaldo(copias_, kHoy);
  ASSERT_TRUE(respalda(*db_, destino, kHoy));
  const std::string ult = lee(dir_ / kRespaldoUlt);
  test::pon_fila(*db_, "almacen", {{"codigo", "2001"}});
  test::pon_fila(*db_, "clientes", {{"rif", "V-1"}});  // a table made after the backup
  test::write_file(destino / "notas.txt", "nota del respaldo");
  ASSERT_EQ(filas("almacen"), 4u);

  ASSERT_TRUE(db_->abrir("almacen"));  // left open by a screen: closed by the restore
  const Copia c = recupera(*db_, destino);
  ASSERT_TRUE(c) << c.error->toStdString();
  EXPECT_TRUE(db_->abiertas().empty());
  EXPECT_EQ(filas("almacen"), 3u);
  EXPECT_EQ(filas("clientes"), 1u);
  EXPECT_EQ(lee(zudat() / "notas.txt"), "nota del respaldo");
  EXPECT_EQ(lee(dir_ / kRespaldoUlt), ult);
  for (const auto& [n, b] : lee_carpeta(dir_)) EXPECT_NE(n[0], '.') << n;
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().filename().string()[0], '.');
}

// A copy killed from its progress callback, in a child process, after `llamadas` calls; or, with
// `gancho`, killed from it.
enum class Que { Respaldo, Recuperacion };
void mata_en(Datos& db, Que que, const fs::path& carpeta, int llamadas, const GanchoCopia& gancho = {}) {
  db.cerrar_todo();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int vistas = 0;
    AlAvanzar muere = [&](const Avance&) {
      if (++vistas == llamadas) _exit(9);
    };
    if (que == Que::Respaldo) respalda(db, carpeta, kHoy, muere, gancho);
    else recupera(db, carpeta, muere, gancho);
    _exit(0);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 9) << "the copy ended before the kill";
}

TEST_F(RespaldoTest, ABackupKilledAnywhereLeavesNoFolderThatLooksComplete) {
  const fs::path destino = carpeta_respaldo(copias_, kHoy);
  fs::create_directory(destino);
  db_->cerrar_todo();
  const Carpeta datos = lee_carpeta(zudat());
  const int n = int(lista_archivos(zudat()).size());
  for (int k : {1, n / 2, n}) {
    SCOPED_TRACE(k);
    mata_en(*db_, Que::Respaldo, destino, k);
    EXPECT_EQ(lee_carpeta(zudat()), datos);
    EXPECT_TRUE(lee_carpeta(destino).empty());
    EXPECT_FALSE(fs::exists(dir_ / kRespaldoUlt));
    EXPECT_TRUE(respaldos_en(copias_).empty()) << "the hidden half copy passes for a backup";
  }
  // An older backup in the folder stays whole through a killed one, and the leftovers go at start.
  ASSERT_TRUE(respalda(*db_, destino, kHoy));
  const Carpeta viejo = lee_carpeta(destino);
  test::pon_fila(*db_, "almacen", {{"codigo", "3001"}});
  mata_en(*db_, Que::Respaldo, destino, n / 2);
  EXPECT_EQ(lee_carpeta(destino), viejo);
  limpia_copias_truncas(destino);
  EXPECT_TRUE(lee_carpeta(copias_).empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(copias_), fs::directory_iterator()), 1);
}

TEST_F(RespaldoTest, ARestoreKilledAnywhereLeavesThePreviousDataDirectoryUsable) {
  const fs::path destino = carpeta_respaldo(copias_, kHoy);
  ASSERT_TRUE(respalda(*db_, destino, kHoy));
  test::pon_fila(*db_, "almacen", {{"codigo", "4001"}});
  db_->cerrar_todo();
  const Carpeta datos = lee_carpeta(zudat());
  const int n = int(lista_archivos(destino).size());
  for (int k : {1, n / 2, n}) {
    SCOPED_TRACE(k);
    mata_en(*db_, Que::Recuperacion, destino, k);
    EXPECT_EQ(lee_carpeta(zudat()), datos);
    limpia_copias_truncas(zudat());
    EXPECT_EQ(filas("almacen"), 4u);
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().filename().string()[0], '.');
  }
}

// Killed at each step after the files are written: while the copy is checked, while the target's
// other files are kept, just before the swap and, where the swap takes two renames, between them.
using Paso = GanchoCopia::Paso;
struct PasoCaso {
  std::string name;
  Paso paso;
  bool sin_intercambio;
};
struct TrasLaCopiaTest : RespaldoTest, ::testing::WithParamInterface<PasoCaso> {
  GanchoCopia gancho() const {
    GanchoCopia g;
    g.sin_intercambio = GetParam().sin_intercambio;
    g.en_paso = [p = GetParam().paso](Paso visto) {
      if (visto == p) _exit(9);
    };
    return g;
  }
};

TEST_P(TrasLaCopiaTest, ARestoreKilledLeavesThePreviousDataDirectoryUsable) {
  const fs::path destino = carpeta_respaldo(copias_, kHoy);
  ASSERT_TRUE(respalda(*db_, destino, kHoy));
  test::pon_fila(*db_, "almacen", {{"codigo", "5001"}});
  db_->cerrar_todo();
  const Carpeta datos = lee_carpeta(zudat());
  mata_en(*db_, Que::Recuperacion, destino, -1, gancho());
  limpia_copias_truncas(zudat());  // as the program does at start
  EXPECT_EQ(lee_carpeta(zudat()), datos);
  EXPECT_EQ(filas("almacen"), 4u);
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  ASSERT_TRUE(recupera(*db_, destino)) << "the backup still restores";
  EXPECT_EQ(filas("almacen"), 3u);
}

TEST_P(TrasLaCopiaTest, ABackupKilledLeavesTheDataAndNoFolderThatLooksComplete) {
  const fs::path destino = carpeta_respaldo(copias_, kHoy);
  fs::create_directory(destino);  // as the folder chooser makes it
  db_->cerrar_todo();
  const Carpeta datos = lee_carpeta(zudat());
  mata_en(*db_, Que::Respaldo, destino, -1, gancho());
  EXPECT_EQ(lee_carpeta(zudat()), datos);
  EXPECT_TRUE(respaldos_en(copias_).empty());
  EXPECT_FALSE(fs::exists(dir_ / kRespaldoUlt));

  // Over an older backup: the only folders that pass for one hold the older backup whole.
  ASSERT_TRUE(respalda(*db_, destino, kHoy));
  const Carpeta viejo = lee_carpeta(destino);
  test::pon_fila(*db_, "almacen", {{"codigo", "6001"}});
  mata_en(*db_, Que::Respaldo, destino, -1, gancho());
  const auto respaldos = respaldos_en(copias_);
  EXPECT_FALSE(respaldos.empty());
  for (const auto& [nombre, archivos] : respaldos) EXPECT_EQ(archivos, viejo) << nombre;

  // The next backup into the folder puts right what the killed one left.
  ASSERT_TRUE(respalda(*db_, destino, kHoy));
  EXPECT_EQ(lee(destino / "almacen.dbf"), lee(zudat() / "almacen.dbf"));
  EXPECT_EQ(std::distance(fs::directory_iterator(copias_), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Pasos, TrasLaCopiaTest,
                         ::testing::Values(PasoCaso{"verifica", Paso::Verifica, false},
                                           PasoCaso{"conserva", Paso::Conserva, false},
                                           PasoCaso{"cambia", Paso::Cambia, false},
                                           PasoCaso{"cambia_sin_intercambio", Paso::Cambia, true},
                                           PasoCaso{"entre_nombres", Paso::EntreNombres, true}),
                         [](const auto& i) { return i.param.name; });

}  // namespace
}  // namespace qv
