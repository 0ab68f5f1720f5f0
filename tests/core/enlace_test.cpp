// The printer library binding, the PNPDLL stand-in seen through it, and the port routines.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "fiscal/enlace.h"
#include "fiscal/puerto.h"
#include "fiscal_testing.h"
#include "frame/session.h"
#include "frame_testing.h"
#include "print.h"

namespace qv::fiscal {
namespace {

namespace fs = std::filesystem;
using test::DialogosFiscal;
using test::EnlaceFalso;

// The destructor removes the folder even when an ASSERT leaves the test early. Tests declare it
// before the binding, so the folder goes only after the binding is destroyed.
struct Temporal {
  fs::path dir = test::make_temp_dir("qvenlace");
  ~Temporal() { fs::remove_all(dir); }
};

TEST(Enlace, TheSettingsNameTheLibrary) {
  EXPECT_EQ(nombre_biblioteca("1", "1"), "libPNPDLL.so");
  EXPECT_EQ(nombre_biblioteca("1", "2"), "libPNPDLL.so");
  EXPECT_EQ(nombre_biblioteca("2", "1"), "libfpbridge_usb.so");
  EXPECT_EQ(nombre_biblioteca("2", "2"), "libfpbridge_ser.so");
  // For the second setting only "1" selects the USB library; a blank or empty value falls to the
  // serial one.
  EXPECT_EQ(nombre_biblioteca("2", " "), "libfpbridge_ser.so");
  EXPECT_EQ(nombre_biblioteca("", ""), "libfpbridge_ser.so");
  EXPECT_EQ(nombre_biblioteca("9", "1"), "libfpbridge_usb.so");  // any model but "1" is Vantor
  // No folders are given here: the family follows from the model setting alone, without a library
  // having to be found.
  EXPECT_EQ(enlaza("1", "1", {})->familia(), Familia::Pnp);
  EXPECT_EQ(enlaza("2", "1", {})->familia(), Familia::Vantor);
}

// Every PNPDLL function, called through the binding with awkward bytes, arrives in the stand-in
// with exactly its arguments, and answers "OK".
TEST(Enlace, TheStandInLogsEveryCallWithItsExactArguments) {
  Temporal t;
  const std::string log = (t.dir / "pnp.log").string();
  ASSERT_EQ(::setenv("QV_PNPDLL_LOG", log.c_str(), 1), 0);
  auto e = enlaza("1", "", {QV_PNPDLL_DIR});
  std::vector<std::vector<std::string>> esperado;
  int i = 0;
  // Walking the function table means that a newly bound PNP function is exercised without touching
  // this loop; only the expected count below has to follow.
  for (const FuncionDef& d : funciones()) {
    if (d.familia != Familia::Pnp) continue;
    Llamada c{d.funcion, {}};
    // The running number makes every argument unique, so swapped or repeated arguments show up.
    // Even positions carry a Latin-1 byte and control characters, odd ones the characters the log
    // has to escape; the literal text \x41 would turn into "A" if it were unescaped twice. The
    // string is split after \xD1 because the following "A" would otherwise be read as part of the
    // hex escape.
    for (int a = 0; a < d.textos; ++a)
      c.argumentos.push_back("a" + std::to_string(++i) + (a % 2 ? "\t\\x41\n\r\"," : "PA\xD1" "AL') \x01\x7f"));
    Respuesta r = e->llama(c);
    EXPECT_FALSE(r.falta.has_value()) << d.nombre << ": " << r.falta.value_or(QString()).toStdString();
    EXPECT_EQ(r.texto, "OK") << d.nombre;
    std::vector<std::string> fila{d.nombre};
    fila.insert(fila.end(), c.argumentos.begin(), c.argumentos.end());
    esperado.push_back(fila);
  }
  ::unsetenv("QV_PNPDLL_LOG");
  // Without a fixed count, an empty function table would compare equal to an empty log and the
  // test would pass without checking anything.
  EXPECT_EQ(esperado.size(), 36u);
  EXPECT_EQ(test::lee_log_pnp(log), esperado);
}

TEST(Enlace, TheStandInExportsExactlyTheBoundNames) {
  const fs::path lib = fs::path(QV_PNPDLL_DIR) / "libPNPDLL.so";
  std::set<std::string> esperados, exportados;
  for (const FuncionDef& d : funciones())
    if (d.familia == Familia::Pnp) esperados.insert(d.nombre);
  // Every symbol the library defines in its dynamic table, as the loader sees them.
  FILE* nm = ::popen(("nm -D --defined-only '" + lib.string() + "'").c_str(), "r");
  ASSERT_NE(nm, nullptr);
  char buf[512];
  while (std::fgets(buf, sizeof buf, nm)) {
    std::istringstream in(buf);
    std::string valor, tipo, nombre;
    // A defined symbol is printed as value, type and name; a line with fewer than three fields is
    // skipped.
    if (in >> valor >> tipo >> nombre) exportados.insert(nombre);
  }
  // A non-zero status means nm itself failed, which would otherwise look like a library with
  // missing symbols.
  ASSERT_EQ(::pclose(nm), 0);
  EXPECT_EQ(exportados, esperados);
}

TEST(Enlace, AMissingLibraryIsReportedAtItsFirstCallOnly) {
  Temporal t;
  auto e = enlaza("1", "", {t.dir});  // neither there nor on the system's path
  Respuesta r = e->llama({Funcion::PFSerial, {}});
  ASSERT_TRUE(r.falta.has_value());
  EXPECT_TRUE(r.falta->contains("libPNPDLL.so")) << r.falta->toStdString();
  EXPECT_EQ(r.texto, "");
  // A different function, yet no second report: a library that does not load is reported once for
  // the whole binding, while a missing function is reported once per function (see the next test).
  EXPECT_FALSE(e->llama({Funcion::PFtotal, {}}).falta.has_value());
  EXPECT_EQ(e->llama({Funcion::PFtotal, {}}).texto, "");
}

TEST(Enlace, TheProgramFolderComesFirstAndMissingFunctionsAreReportedOnceEach) {
  // A library of the right file name in the first folder that lacks the Vantor functions.
  Temporal t;
  // The copy loads under the serial library's name but exports only PNP functions, so each Vantor
  // lookup fails on the function and not on the file.
  fs::copy_file(fs::path(QV_PNPDLL_DIR) / "libPNPDLL.so", t.dir / "libfpbridge_ser.so");
  auto e = enlaza("2", "2", {t.dir, QV_PNPDLL_DIR});
  Respuesta r = e->llama({Funcion::OpenFpctrl, {"COM1"}});
  ASSERT_TRUE(r.falta.has_value());
  EXPECT_EQ(*r.falta, "La biblioteca libfpbridge_ser.so no tiene la función OpenFpctrl");
  EXPECT_EQ(r.resultado, 0);
  EXPECT_FALSE(e->llama({Funcion::OpenFpctrl, {"COM1"}}).falta.has_value());
  // SendCmd gets its own report although OpenFpctrl has already been reported on the same binding.
  EXPECT_TRUE(e->llama({Funcion::SendCmd, {"101"}}).falta.has_value());
  // SendCmd needs one text. A wrong argument count is a programming error and throws, even though
  // this function is missing from the library and its absence was already reported.
  EXPECT_THROW(e->llama({Funcion::SendCmd, {}}), std::logic_error);
}

// Installed, a printer library has its versioned name only; found by it, the library is bound
// (here one without the Vantor functions, so its first call names what it lacks).
TEST(Enlace, APrinterLibraryIsFoundByItsVersionedName) {
  Temporal t;
  fs::copy_file(fs::path(QV_PNPDLL_DIR) / "libPNPDLL.so", t.dir / "libfpbridge_usb.so.1");
  // Placed here for the negative half of the test: the PNP binding below must not pick up this
  // versioned name.
  fs::copy_file(fs::path(QV_PNPDLL_DIR) / "libPNPDLL.so", t.dir / "libPNPDLL.so.1");
  // The empty path in front checks that the search passes over a useless entry and goes on to the
  // next folder.
  Respuesta r = enlaza("2", "1", {fs::path(), t.dir})->llama({Funcion::OpenFpctrl, {"COM1"}});
  ASSERT_TRUE(r.falta.has_value());
  // The message gives the plain library name although the file found was libfpbridge_usb.so.1.
  EXPECT_EQ(*r.falta, "La biblioteca libfpbridge_usb.so no tiene la función OpenFpctrl");
  // The vendor library keeps its one name.
  r = enlaza("1", "", {t.dir})->llama({Funcion::PFSerial, {}});
  ASSERT_TRUE(r.falta.has_value());
  EXPECT_TRUE(r.falta->startsWith("No se pudo cargar")) << r.falta->toStdString();
}

// Port routines ----------------------------------------------------------------------------

struct Puerto : ::testing::Test {
  Session s;
  DialogosFiscal d;
  // Shared with the session, so a test can script answers and read the calls while the port
  // routines use the same object.
  std::shared_ptr<EnlaceFalso> e;
  // Each use installs a new double with an empty call log and no scripted answers. The dialog
  // double d is not reset, so tests that run twice clear it themselves.
  void usa(Familia f, const char* puerto = "COM3") {
    s.c_modelo = f == Familia::Pnp ? QStringLiteral("1") : QStringLiteral("2");
    s.c_puerto = QString::fromLatin1(puerto);
    e = std::make_shared<EnlaceFalso>(f);
    s.enlace_fiscal = e;
  }
};

TEST_F(Puerto, VantorOpensAtOnceOrAfterOneCloseAndRetry) {
  usa(Familia::Vantor);
  Conexion c(s, d, "imprimir_ticket");
  EXPECT_TRUE(c.f_abrirpuerto());
  EXPECT_EQ(e->llamadas, std::vector<std::string>{"OpenFpctrl|COM3"});

  usa(Familia::Vantor);
  // An open result of 0 is a failure and 1 a success, so the trace is: open gives 0, close, open
  // gives 1, and the routine returns true.
  e->responde("OpenFpctrl", {0, 1});
  Conexion c2(s, d, "imprimir_ticket");
  EXPECT_TRUE(c2.f_abrirpuerto());
  EXPECT_EQ(e->llamadas, (std::vector<std::string>{"OpenFpctrl|COM3", "CloseFpctrl", "OpenFpctrl|COM3"}));
  EXPECT_TRUE(d.registro.isEmpty());
}

TEST_F(Puerto, VantorFailingTwiceShowsTheMessageUnlessInTestMode) {
  for (bool prueba : {false, true}) {
    usa(Familia::Vantor);
    s.swprueba = prueba;
    d.registro.clear();
    d.iconos.clear();
    // A single scripted answer repeats, so both attempts at opening fail.
    e->responde("OpenFpctrl", {0});
    Conexion c(s, d, "imprimir_ticket");
    // In test mode the routine reports success after the same three calls and shows no box;
    // otherwise it returns false.
    EXPECT_EQ(c.f_abrirpuerto(), prueba);
    EXPECT_EQ(e->llamadas, (std::vector<std::string>{"OpenFpctrl|COM3", "CloseFpctrl", "OpenFpctrl|COM3"}));
    if (prueba) EXPECT_TRUE(d.registro.isEmpty());
    else EXPECT_EQ(d.registro, QStringList{"aviso|Aviso del Sistema|Error en el estatus de apertura"});
    // The count constructor builds an empty list in test mode and a single critical icon
    // otherwise.
    EXPECT_EQ(d.iconos, std::vector<Dialogos::Icono>(prueba ? 0 : 1, Dialogos::Icono::Critico));
  }
}

TEST_F(Puerto, PnpProbesThenOpensThePortByItsNumber) {
  usa(Familia::Pnp);
  Conexion c(s, d, "imprimir_ticket");
  EXPECT_TRUE(c.f_abrirpuerto());
  // The double answers "OK" by default; a probe answered like that means the port is usable, and
  // no open call follows.
  EXPECT_EQ(e->llamadas, std::vector<std::string>{"PFSerial"});

  usa(Familia::Pnp, "COM3");
  e->responde("PFSerial", {"ER"});
  Conexion c2(s, d, "imprimir_ticket");
  EXPECT_TRUE(c2.f_abrirpuerto());
  // Only the number of "COM3" goes to the printer library, as the text "3".
  EXPECT_EQ(e->llamadas, (std::vector<std::string>{"PFSerial", "PFabrepuerto|3"}));

  usa(Familia::Pnp, "COM2");
  e->responde("PFSerial", {"ER"});
  // The first open answers E1, so the port is closed and opened once more, which gives "OK"; no
  // box is shown for the failed first try.
  e->responde("PFabrepuerto", {"E1", "OK"});
  Conexion c3(s, d, "imprimir_ticket");
  EXPECT_TRUE(c3.f_abrirpuerto());
  EXPECT_EQ(e->llamadas, (std::vector<std::string>{"PFSerial", "PFabrepuerto|2", "PFcierrapuerto", "PFabrepuerto|2"}));
  EXPECT_TRUE(d.registro.isEmpty());
}

TEST_F(Puerto, PnpFailingShowsTheThreeAnswersUnlessInTestMode) {
  for (bool prueba : {false, true}) {
    usa(Familia::Pnp);
    s.swprueba = prueba;
    d.registro.clear();
    d.iconos.clear();
    e->responde("PFSerial", {"NO"});
    // The message joins the answers of the first open, the close and the second open: E1, C2 and
    // E3 become "(E1C2E3)". The probe's "NO" is not part of it.
    e->responde("PFabrepuerto", {"E1", "E3"});
    e->responde("PFcierrapuerto", {"C2"});
    Conexion c(s, d, "imprimir_ticket");
    EXPECT_EQ(c.f_abrirpuerto(), prueba);
    if (prueba) EXPECT_TRUE(d.registro.isEmpty());
    else EXPECT_EQ(d.registro, QStringList{"aviso|Aviso del Sistema|Error en el estatus de apertura (E1C2E3)"});
    EXPECT_EQ(d.iconos, std::vector<Dialogos::Icono>(prueba ? 0 : 1, Dialogos::Icono::Critico));
  }
}

TEST_F(Puerto, ClosingCallsTheFamilysCloseAndReturnsNothing) {
  usa(Familia::Pnp);
  EXPECT_EQ(Conexion(s, d, "x").f_cerrarpuerto(), "");
  EXPECT_EQ(e->llamadas, std::vector<std::string>{"PFcierrapuerto"});
  usa(Familia::Vantor);
  // Even a close that answers 0 gives an empty text and no retry.
  e->responde("CloseFpctrl", {0});
  EXPECT_EQ(Conexion(s, d, "x").f_cerrarpuerto(), "");
  EXPECT_EQ(e->llamadas, std::vector<std::string>{"CloseFpctrl"});
}

TEST_F(Puerto, AMissingLibraryGoesToTheErrorReportOnceAndCancelOffersTheWayOut) {
  Temporal t;
  s.c_modelo = QStringLiteral("2");
  s.c_puerto = QStringLiteral("COM1");
  s.enlace_fiscal = enlaza("2", "2", {t.dir});
  // The dialog double hands these out in order: the first goes to the error box, the second to the
  // exit dialog it leads to.
  d.respuestas = {false, false};  // Cancel the report, "No" in the exit dialog
  Conexion c(s, d, "imprimir_ticket");
  EXPECT_FALSE(c.f_abrirpuerto());
  // Three boxes in all: the error report, the exit dialog and the usual opening notice. The retry
  // inside the same opening adds no second error report.
  ASSERT_EQ(d.registro.size(), 3);
  EXPECT_TRUE(d.registro[0].startsWith("error|Aviso del Sistema|COMUNIQUESE CON SOPORTE"));
  EXPECT_TRUE(d.registro[0].contains("libfpbridge_ser.so"));
  EXPECT_TRUE(d.registro[0].contains("Error ubicado en: imprimir_ticket"));
  EXPECT_TRUE(d.registro[1].startsWith("salida|"));
  EXPECT_TRUE(d.registro[1].endsWith("Debe salir del Sistema!!"));
  // Cancel sets swsalida, which marks the exit as forced; swsalir stays false because the exit
  // dialog was answered "No".
  EXPECT_TRUE(s.swsalida);
  EXPECT_FALSE(s.swsalir);
  EXPECT_EQ(d.registro[2], "aviso|Aviso del Sistema|Error en el estatus de apertura");

  // No binding at all: the same, once.
  s.enlace_fiscal.reset();
  d.registro.clear();
  // This time the report is answered with OK, so no exit dialog is needed and one answer is
  // enough.
  d.respuestas = {true};
  Conexion sin(s, d, "imprimir_ticket");
  EXPECT_FALSE(sin.f_abrirpuerto());
  EXPECT_EQ(d.registro.filter("error|").size(), 1);
}

}  // namespace
}  // namespace qv::fiscal
