#include "frame/arranque.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "case_name.h"
#include "frame/datos.h"
#include "frame/esquema.h"
#include "frame/testigo.h"
#include "frame_testing.h"
#include "print.h"

// Passed on to the helper so that it sees the XDG_RUNTIME_DIR set by the fixture; otherwise the
// two processes would look for markers in different folders.
extern char** environ;

namespace qv::test {
namespace fs = std::filesystem;
using ::testing::ElementsAre;

// A copy of the start-up helper, its standard streams on pipes.
struct Copia {
  pid_t pid = -1;
  // This side's pipe ends: `in` feeds the helper, the other two are read. fin() closes `in`, and
  // cierra() closes the rest.
  int in = -1, out = -1, err = -1;

  static Copia lanza(const fs::path& dir, const QString& titulo) {
    Copia c;
    int pin[2], pout[2], perr[2];
    // Close-on-exec keeps these ends out of helpers launched later. If a second one inherited the
    // write end of the first one's input, closing it in fin() would not end that input.
    if (::pipe2(pin, O_CLOEXEC) || ::pipe2(pout, O_CLOEXEC) || ::pipe2(perr, O_CLOEXEC)) {
      ADD_FAILURE() << "pipe2";
      return c;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copies made by dup2 do not carry the close-on-exec flag, so the helper keeps streams 0,
    // 1 and 2 and loses the original ends.
    posix_spawn_file_actions_adddup2(&fa, pin[0], 0);
    posix_spawn_file_actions_adddup2(&fa, pout[1], 1);
    posix_spawn_file_actions_adddup2(&fa, perr[1], 2);
    std::string exe = QV_ARRANQUE_HELPER, where = dir.string(), title = titulo.toStdString();
    char* argv[] = {exe.data(), where.data(), title.data(), nullptr};
    if (posix_spawn(&c.pid, exe.c_str(), &fa, nullptr, argv, environ) != 0) ADD_FAILURE() << "posix_spawn " << exe;
    posix_spawn_file_actions_destroy(&fa);
    ::close(pin[0]);
    ::close(pout[1]);
    ::close(perr[1]);
    // The helper's ends are closed on this side by now. If pout[1] were still open here, resto()
    // would never see the end of the output.
    c.in = pin[1];
    c.out = pout[0];
    c.err = perr[0];
    return c;
  }

  // The first line it writes, waiting up to 20 s; "" when it ends or stays silent.
  std::string linea() {
    std::string got;
    char ch;
    // The empty test must come first because back() needs a character. Reading one byte at a time
    // leaves whatever follows the line break in the pipe.
    while (got.empty() || got.back() != '\n') {
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0 || ::read(out, &ch, 1) != 1) break;
      got += ch;
    }
    return got;
  }

  // Reads until the writing side is closed, so call it after fin(), or it waits as long as the
  // helper runs.
  static std::string resto(int fd) {
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    return got;
  }

  // Waits up to 20 s for it to end: its exit code, or -1 (it is then killed).
  int fin() {
    ::close(in);
    // Closing `in` gives the helper the end of input its read loop waits for, so a copy that is
    // running normally exits with 0.
    int status = 0;
    // 2000 rounds of 10 ms make up the 20 s.
    for (int i = 0; i < 2000; ++i) {
      // 128 stands for an end by a signal; the helper's own exit codes are 0, 2 and 3, so they
      // cannot be confused with it.
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }

  void cierra() {
    for (int fd : {out, err}) ::close(fd);
  }
};

// Each test starts in a fresh program directory (its `origen/` made by the shipped code) with
// a private marker folder, so no other run of these tests, and no real program, is in the way.
struct ArranqueTest : ::testing::Test {
  void SetUp() override {
    dir_ = make_temp_dir("qvarranque");
    runtime_ = make_temp_dir("qvtestigo");
    Status st = make_origen(dir_ / "origen");
    ASSERT_TRUE(st.is_ok()) << st.message();
    // Copied into a string because the setenv that follows may invalidate the pointer from getenv.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_runtime_ = old;
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Tables are closed and the working directory is left before the folders are deleted.
    db_.reset();
    fs::current_path(old_cwd_);
    // A variable that was not set before is removed again, not left as an empty string.
    if (old_runtime_) ::setenv("XDG_RUNTIME_DIR", old_runtime_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(dir_);
    fs::remove_all(runtime_);
  }
  // A title of this test alone: the guard, once taken, is held until the test program ends.
  static QString titulo() {
    return QStringLiteral("PRUEBA ") + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  fs::path zudat() const { return dir_ / "datos"; }
  // Opens the table through a Datos of its own, so it counts what is on disk. A table that does
  // not open gives 0, but the failed EXPECT keeps that from passing as an empty one.
  uint32_t filas(const char* tabla) {
    Datos probe(dir_);
    EXPECT_TRUE(probe.abrir(tabla)) << tabla;
    return probe.tabla(tabla) ? probe.tabla(tabla)->count() : 0;
  }
  // The two rows are a trace: 2 found later means fiscal was left alone, 0 means a start made it
  // anew.
  void pon_filas_en_fiscal() {
    Datos pre(dir_);
    ASSERT_TRUE(crea_fiscal(pre).is_ok());
    ASSERT_TRUE(pre.abrir("fiscal"));
    for (const char* linea : {"<FACTURA><RIF V1>", "<FIN>"})
      ASSERT_TRUE(pre.tabla("fiscal")->append({dbf::Value::of_text(linea)}).is_ok());
  }
  // Removes each file with that base name, whatever its extension, so the start cannot make the
  // table from its template.
  void quita_plantilla(const std::string& tabla) {
    for (const auto& f : fs::directory_iterator(dir_ / "origen"))
      if (f.path().stem() == tabla) fs::remove(f.path());
  }

  fs::path dir_, runtime_, old_cwd_;
  std::optional<std::string> old_runtime_;
  Session s_;
  std::optional<Datos> db_;
};

TEST_F(ArranqueTest, StartsInTheCurrentDirectoryWithAnEmptyFiscalAndNoTableOpen) {
  pon_filas_en_fiscal();
  // A leftover value, to show that the start resets the session.
  s_.c_usuario = "DE ANTES";
  const Arranque a = arranque(s_, db_, titulo());
  ASSERT_EQ(a.siguiente, Arranque::Siguiente::Etapas);
  EXPECT_TRUE(a.fallos.empty());
  EXPECT_TRUE(a.avisos.empty());
  ASSERT_TRUE(db_.has_value());
  EXPECT_TRUE(fs::equivalent(db_->zubica(), dir_));
  EXPECT_TRUE(fs::equivalent(s_.zudat, zudat()));
  EXPECT_TRUE(db_->abiertas().empty());
  // Stage 1 is the one for which etapa_tick opens the splash.
  EXPECT_EQ(s_.la_etapa, 1);
  EXPECT_EQ(s_.c_usuario, "");  // every session value starts from its default
  EXPECT_EQ(s_.c_monedalocal, "BS");
  EXPECT_EQ(filas("fiscal"), 0u);
  // The check made every catalogued table that was missing.
  EXPECT_TRUE(fs::exists(zudat() / "clientes.dbf"));
  EXPECT_TRUE(fs::exists(zudat() / "almacen.dbf"));
}

TEST_F(ArranqueTest, FailuresAreReturnedInOrderAndTheStartGoesOn) {
  // Two different troubles: clientes is missing and can no longer be made, while impresora exists
  // but cannot be read.
  quita_plantilla("clientes");
  fs::create_directories(zudat());
  write_file(zudat() / "impresora.dbf", "damaged");
  const Arranque a = arranque(s_, db_, titulo());
  EXPECT_EQ(a.siguiente, Arranque::Siguiente::Etapas);
  ASSERT_EQ(a.fallos.size(), 1u);
  EXPECT_EQ(a.fallos[0].rutina, "var_impresora");
  EXPECT_EQ(a.fallos[0].area, "impresora");
  EXPECT_EQ(s_.c_puerto, "");  // its default
  // Both tables are reported by the check, in either order, but only impresora also gives an entry
  // in fallos, from the routine that reads its settings.
  EXPECT_THAT(a.avisos, ::testing::UnorderedElementsAre(error_verificacion("clientes"), error_verificacion("impresora")));
  EXPECT_TRUE(db_->abiertas().empty());
  EXPECT_EQ(filas("fiscal"), 0u);
}

// With the catalogue unreadable there is one general message instead of one for each table.
TEST_F(ArranqueTest, ADamagedCatalogueIsOneMessage) {
  fs::create_directories(zudat());
  write_file(zudat() / "datos.dbf", "not a table");
  const Arranque a = arranque(s_, db_, titulo());
  EXPECT_EQ(a.siguiente, Arranque::Siguiente::Etapas);
  EXPECT_THAT(a.avisos, ElementsAre(QString::fromUtf16(kErrorIntegridad)));
  EXPECT_TRUE(db_->abiertas().empty());
}

// A catalogue row that names a path is a damaged row: reported, skipped, and nothing outside
// the data directory is opened or made (no index beside a table there).
TEST_F(ArranqueTest, ACatalogueRowNamingAPathIsReportedAndNeverOpened) {
  const fs::path fuera = make_temp_dir("qvf");  // beside the program directory; a short name fits the row
  {
    Datos pre(dir_);
    ASSERT_TRUE(crea_tabla(fuera / "almacen", *tabla_def("almacen")).is_ok());
    fs::remove(fuera / "almacen.qvx");
    const std::vector<std::string> nombres{"../x", "../" + fuera.filename().string() + "/almacen", "almacen.dbf", "/tmp/x", "a b"};
    for (const std::string& nombre : nombres) {
      ASSERT_TRUE(pre.abrir("datos"));
      ASSERT_TRUE(pre.tabla("datos")->append({dbf::Value::of_text(nombre), dbf::Value::of_logical(false)}).is_ok());
    }
  }
  const auto antes = fs::last_write_time(fuera / "almacen.dbf");
  const Arranque a = arranque(s_, db_, titulo());
  EXPECT_EQ(a.siguiente, Arranque::Siguiente::Etapas);
  const QString danado = u'\n' + QString::fromUtf16(kRenglonDanado);
  EXPECT_THAT(a.avisos, ElementsAre(error_verificacion("../x") + danado,
                                    error_verificacion(QString::fromStdString("../" + fuera.filename().string() + "/almacen")) + danado,
                                    error_verificacion("almacen.dbf") + danado, error_verificacion("/tmp/x") + danado,
                                    error_verificacion("a b") + danado));
  EXPECT_FALSE(fs::exists(fuera / "almacen.qvx"));
  EXPECT_EQ(fs::last_write_time(fuera / "almacen.dbf"), antes);
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.dbf"));
  EXPECT_TRUE(fs::exists(zudat() / "almacen.dbf"));  // the good rows were still checked
  fs::remove_all(fuera);
}

// What a stop in the middle of a replacement left is gone at the next start; the files it was
// replacing stay.
TEST_F(ArranqueTest, LeftoverTemporariesAreRemovedAtStart) {
  fs::create_directories(zudat());
  write_file(zudat() / "ticket.guardado.nuevo", "00000000");
  write_file(dir_ / "permiso.mem.nuevo", "");
  write_file(dir_ / "u_factura.nuevo.dbf", "");
  write_file(dir_ / "permiso.mem", "hash\n");
  ASSERT_EQ(arranque(s_, db_, titulo()).siguiente, Arranque::Siguiente::Etapas);
  EXPECT_FALSE(fs::exists(zudat() / "ticket.guardado.nuevo"));
  EXPECT_FALSE(fs::exists(dir_ / "permiso.mem.nuevo"));
  EXPECT_FALSE(fs::exists(dir_ / "u_factura.nuevo.dbf"));
  EXPECT_TRUE(fs::exists(dir_ / "permiso.mem"));
}

TEST_F(ArranqueTest, TheRepairsHandedInRunBeforeAnyTableOpensAndAfterTheSettingsAndTheirFailuresAreReported) {
  std::vector<std::string> orden;
  Reparaciones r;
  r.antes_de_abrir = [&](const fs::path& zudat) {
    // No table has been made or opened yet: the data directory is still as the last run left it.
    orden.push_back(fs::exists(zudat / "fiscal.dbf") ? "antes, con tablas" : "antes");
  };
  r.tras_los_ajustes = [&](Datos&) {
    orden.push_back("tras");
    return std::vector<Fallo>{{QStringLiteral("repara_pago"), QStringLiteral("marca ilegible"), QStringLiteral("pagos")}};
  };
  const Arranque a = arranque(s_, db_, titulo(), r);
  ASSERT_EQ(a.siguiente, Arranque::Siguiente::Etapas);
  EXPECT_EQ(orden, (std::vector<std::string>{"antes", "tras"}));
  ASSERT_FALSE(a.fallos.empty());
  EXPECT_EQ(a.fallos.back().mensaje, QStringLiteral("marca ilegible"));
}

TEST_F(ArranqueTest, ASecondStartInTheSameProcessQuitsAndTouchesNothing) {
  ASSERT_EQ(arranque(s_, db_, titulo()).siguiente, Arranque::Siguiente::Etapas);
  // Filled after the first start, which empties fiscal itself.
  pon_filas_en_fiscal();
  Session otra;
  // A start that went ahead would set this to 1, so a 7 afterwards shows that the second one quit
  // before touching the session.
  otra.la_etapa = 7;
  std::optional<Datos> otra_db;
  const Arranque a = arranque(otra, otra_db, titulo());
  EXPECT_EQ(a.siguiente, Arranque::Siguiente::Salir);
  EXPECT_TRUE(a.fallos.empty());
  EXPECT_TRUE(a.avisos.empty());
  EXPECT_FALSE(otra_db.has_value());
  EXPECT_EQ(otra.la_etapa, 7);
  EXPECT_EQ(filas("fiscal"), 2u);  // not made anew
}

TEST_F(ArranqueTest, ASecondProgramStartingWhileOneRunsExitsSilently) {
  const QString t = titulo();
  Copia primera = Copia::lanza(dir_, t);
  // "ready" comes after the start-up has finished. Filling fiscal earlier would let the first copy
  // wipe the rows that the later count relies on.
  ASSERT_EQ(primera.linea(), "ready\n");
  pon_filas_en_fiscal();

  Copia segunda = Copia::lanza(dir_, t);
  // The helper exits with 3 when arranque answers Salir. Waiting for that first also means both
  // output pipes have ended when resto() reads them.
  EXPECT_EQ(segunda.fin(), 3);
  EXPECT_EQ(Copia::resto(segunda.out), "");
  EXPECT_EQ(Copia::resto(segunda.err), "");
  segunda.cierra();
  EXPECT_EQ(filas("fiscal"), 2u);  // it read and made nothing

  // Another title is another program.
  Copia otra = Copia::lanza(dir_, t + " 2");
  EXPECT_EQ(otra.linea(), "ready\n");
  EXPECT_EQ(otra.fin(), 0);
  otra.cierra();

  // Once the first has ended, the next start runs; a killed one leaves no marker behind.
  EXPECT_EQ(primera.fin(), 0);
  primera.cierra();
  Copia tercera = Copia::lanza(dir_, t);
  ASSERT_EQ(tercera.linea(), "ready\n");
  ::kill(tercera.pid, SIGKILL);
  // The kill signal ended it, so fin() reports 128 and not an exit code.
  EXPECT_EQ(tercera.fin(), 128);
  tercera.cierra();
  Copia cuarta = Copia::lanza(dir_, t);
  EXPECT_EQ(cuarta.linea(), "ready\n");
  EXPECT_EQ(cuarta.fin(), 0);
  cuarta.cierra();
}

TEST_F(ArranqueTest, TheGuardHoldsAgainstThisProcessAndItsChildren) {
  // A title that is empty or only blanks is reported as already open.
  EXPECT_TRUE(ya_abierta(""));
  EXPECT_TRUE(ya_abierta("   "));
  const QString t = titulo();
  EXPECT_FALSE(ya_abierta(t));
  // The guard does not make an exception for its own holder: asking twice in one process gives
  // true the second time.
  EXPECT_TRUE(ya_abierta(t));
  const pid_t child = ::fork();
  // The child must find the parent's title taken and a different one free. _exit ends it without
  // running the test program's exit handlers or flushing its copied output buffers.
  if (child == 0) _exit(ya_abierta(t) && !ya_abierta(t + "X") ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A link planted where the marker goes is never followed: the start runs unguarded instead of
// creating or locking whatever the link points at.
TEST_F(ArranqueTest, ALinkInPlaceOfTheMarkerIsNotFollowed) {
  const QString t = titulo();
  // The target does not exist, so a creating open that followed the link would make it and the
  // last check would find it.
  const fs::path target = runtime_ / "elsewhere";
  fs::create_symlink(target, archivo_testigo(t));
  EXPECT_FALSE(ya_abierta(t));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ArranqueTest, MarkerNames) {
  // Blanks are dropped from the title, and a slash becomes %2F, so the result stays a single file
  // name.
  EXPECT_EQ(identificador_testigo("PUNTO DE VENTA"), "PUNTODEVENTA");
  EXPECT_EQ(marca_testigo("PUNTO DE VENTA"), "_Testigo_PUNTODEVENTA");
  EXPECT_EQ(archivo_testigo("PUNTO DE VENTA"), runtime_ / "_Testigo_PUNTODEVENTA.lock");
  // No title reaches another folder.
  EXPECT_EQ(archivo_testigo("../otra /x"), runtime_ / "_Testigo_..%2Fotra%2Fx.lock");
  // 300 of these letters take 600 bytes in UTF-8, more than the 255 a file name may have, so the
  // name has to be shortened.
  EXPECT_EQ(archivo_testigo(QString(300, u'\u00D1')).parent_path(), runtime_);
  EXPECT_LE(archivo_testigo(QString(300, u'\u00D1')).filename().string().size(), 255u);
  // The titles differ only in their last character, so shortening cannot be a plain cut: both
  // would end up with the same marker.
  EXPECT_NE(archivo_testigo(QString(300, u'A') + "1"), archivo_testigo(QString(300, u'A') + "2"));
  // Without a usable runtime folder the markers go to /tmp, one per user.
  const std::string uid = std::to_string(::geteuid());
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  // A relative path is not accepted as runtime folder. The name then carries the user id, because
  // /tmp is shared between users.
  EXPECT_EQ(archivo_testigo("PUNTO DE VENTA"), fs::path("/tmp/_Testigo_PUNTODEVENTA." + uid + ".lock"));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(carpeta_testigo(), fs::path("/tmp"));
}

struct EtapaCase {
  const char* name;
  int la_etapa;
  AccionEtapa accion;
};
class EtapaTest : public ::testing::TestWithParam<EtapaCase> {};

TEST_P(EtapaTest, TickOpensTheStageScreenDue) {
  Session s;
  s.la_etapa = GetParam().la_etapa;
  EXPECT_EQ(etapa_tick(s), GetParam().accion);
}

// Stages 4 and 5 both close the stage screens; fin_etapas tells them apart afterwards, opening the
// menu for 4 and leaving for 5.
INSTANTIATE_TEST_SUITE_P(Cases, EtapaTest,
                         ::testing::Values(EtapaCase{"screen_up", 0, AccionEtapa::Nada},
                                           EtapaCase{"splash_due", 1, AccionEtapa::AbreSplash},
                                           EtapaCase{"login_due", 2, AccionEtapa::AbreLogin},
                                           EtapaCase{"unused_three", 3, AccionEtapa::Nada},
                                           EtapaCase{"menu_due", 4, AccionEtapa::CierraEtapas},
                                           EtapaCase{"abort", 5, AccionEtapa::CierraEtapas},
                                           EtapaCase{"negative", -1, AccionEtapa::Nada}),
                         CaseName{});

// Two tables are open at the start of each test, so a count of 2 or 0 tells whether the exit
// closed them.
struct SalidaTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("clientes"));
    ASSERT_TRUE(db_->abrir("almacen"));
  }
  Session s_;
};

TEST_F(SalidaTest, ForcedExitClosesEveryTableOnlyWhenSet) {
  EXPECT_FALSE(salida_sistema(s_, *db_));
  EXPECT_EQ(db_->abiertas().size(), 2u);
  s_.swsalida = true;
  EXPECT_TRUE(salida_sistema(s_, *db_));
  EXPECT_TRUE(db_->abiertas().empty());
}

// Stage 4 must leave the tables open for the menu. Any other stage tried here sets swsalida and
// closes them all.
TEST_F(SalidaTest, StagesEndInTheMenuOnlyAfterALogin) {
  s_.la_etapa = 4;
  EXPECT_EQ(fin_etapas(s_, *db_), TrasEtapas::AbreMenu);
  EXPECT_FALSE(s_.swsalida);
  EXPECT_EQ(db_->abiertas().size(), 2u);
  for (int etapa : {5, 0, 2}) {
    // A new session for each stage, because swsalida stays set once an exit has been decided.
    Session s;
    s.la_etapa = etapa;
    EXPECT_EQ(fin_etapas(s, *db_), TrasEtapas::Salir) << etapa;
    EXPECT_TRUE(s.swsalida);
    EXPECT_TRUE(db_->abiertas().empty());
  }
}

}  // namespace qv::test
