// The print session: a job in `fiscal` run through a fake binding, then end to end through the
// real serial library to the printer simulator and through the PNPDLL stand-in.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/enlace.h"
#include "fiscal/impresion.h"
#include "fiscal_testing.h"
#include "frame/session.h"
#include "frame_testing.h"
#include "fiscal/trabajo.h"
#include "pos/venta.h"
#include "print.h"

#ifdef QV_FPBRIDGE_DIR
#include "launch.h"
#endif

namespace qv::fiscal {
namespace {

namespace fs = std::filesystem;
using test::DialogosFiscal;
using test::EnlaceFalso;

// The tests rely on the shape of this job. Its five lines give the five rows logged and copied,
// its three item tags give three different command prefixes, and it becomes eight serial commands
// or six PNP calls. Changing a line here means changing those counts too.
const QStringList kVenta = {
    QStringLiteral("<FACTURA><RIF V-123><RAZON ROD AZARI>"),
    QStringLiteral("<RENGLON><DESCRIPCION PAN><CANTIDAD 2.000><MONTO 3.50>"),
    QStringLiteral("<RENGLON-EXENTO><DESCRIPCION AGUA><CANTIDAD 1.000><MONTO 1.00>"),
    QStringLiteral("<RENGLON-LUJO><DESCRIPCION VINO><CANTIDAD 1.500><MONTO 12.00>"),
    QStringLiteral("<FIN>"),
};
// What kVenta becomes on the serial route. An item is a prefix for its tag ('!', blank or '#'),
// the price in hundredths over ten digits, the quantity in thousandths over eight, then the name:
// 3.50 and 2.000 give 0000000350 and 00002000 before PAN. GRACIAS comes from the footer set in
// SetUp.
const std::vector<std::string> kComandosVenta = {
    "iR*V-123", "iS*ROD AZARI", "!000000035000002000PAN", " 000000010000001000AGUA", "#000000120000001500VINO",
    "i00GRACIAS", "3", "101"};

// What the window saw: every status caption and progress text, in order, without repeats.
struct Vista {
  // Only a repeat of the last entry is dropped, so a caption that comes back later is listed
  // again, as "Imprimiendo..." is around the opening of the port.
  QStringList estados, progresos;
  // The seconds asked for at each pause, recorded instead of waited.
  std::vector<double> pausas;
  void mira(const Impresion& r) {
    if (estados.isEmpty() || estados.back() != r.estado()) estados << r.estado();
    if (progresos.isEmpty() || progresos.back() != r.progreso()) progresos << r.progreso();
  }
};

class ImpresionTest : public test::DatosTest {
 protected:
  // The base set-up runs before dir_ is used for the session. Tests that need another model, port
  // or binding change these fields before they build their Impresion.
  void SetUp() override {
    test::DatosTest::SetUp();
    s = Session::en(dir_);
    s.c_modelo = QStringLiteral("2");
    s.c_tipo = QStringLiteral("2");
    s.c_puerto = QStringLiteral("COM1");
    s.c_pie1 = QStringLiteral("GRACIAS");
  }
  // The session and the caller share the fake, so a test can script replies before the run and
  // read the recorded calls after it. The model is set along with the family because the two must
  // agree: "1" for Pnp, "2" otherwise.
  std::shared_ptr<EnlaceFalso> falso(Familia f) {
    auto e = std::make_shared<EnlaceFalso>(f);
    s.enlace_fiscal = e;
    s.c_modelo = f == Familia::Pnp ? QStringLiteral("1") : QStringLiteral("2");
    return e;
  }
  void trabajo(const QStringList& lineas) {
    std::vector<QString> l(lineas.begin(), lineas.end());
    // ASSERT in a helper leaves only the helper: if the job cannot be written the test is marked
    // failed but still goes on.
    ASSERT_TRUE(fiscal::escribe_trabajo(*db_, l).escrito());
  }
  // Opens, runs and closes a print session as the window does, without waiting.
  Vista corre(Impresion& r) {
    // The look taken between abre and imprime is what catches the first caption and the "00/00"
    // progress. A failed abre does not stop the helper, so tests that expect one call abre
    // themselves.
    Vista v;
    EXPECT_TRUE(r.abre()) << r.error().toStdString();
    v.mira(r);
    r.imprime([&] { v.mira(r); }, [&](double p) { v.pausas.push_back(p); });
    EXPECT_TRUE(r.terminada());
    // The fixed closing time makes the stamp in rreporte predictable: 20261222103005.
    r.cierra(QDateTime(QDate(2026, 12, 22), QTime(10, 30, 5)));
    return v;
  }
  // The rows of a table in the program folder or the data directory, field by field.
  std::vector<std::vector<std::string>> filas(const fs::path& archivo) {
    // A missing file and an empty table both give an empty list; a test that must tell them apart
    // checks fs::exists as well.
    std::vector<std::vector<std::string>> out;
    if (!fs::exists(archivo)) return out;
    auto t = dbf::Table::open(archivo.string());
    EXPECT_TRUE(t) << archivo;
    if (!t) return out;
    // A failed move ends the walk without a message, so a damaged table shows up as too few rows
    // in the caller's comparison.
    for (Status st = t.value()->go_top(); st && !t.value()->eof(); st = t.value()->skip(1)) {
      std::vector<std::string> f;
      for (const auto& campo : t.value()->fields()) f.push_back(t.value()->text(campo.name));
      out.push_back(f);
    }
    return out;
  }
  // The tables held by db_ are closed first, because a table that is open in one place can be
  // refused to a second opener.
  size_t filas_rreporte() {
    db_->cerrar_todo();
    return filas(zudat() / "rreporte.dbf").size();
  }
  // Leaves the commands alone: port calls are dropped and the function name is cut, so "SendCmd|3"
  // becomes "3". A call without '|' stays whole, since npos + 1 wraps to 0.
  static std::vector<std::string> sin_puerto(const std::vector<std::string>& llamadas) {
    std::vector<std::string> out;
    for (const auto& l : llamadas)
      if (l.rfind("OpenFpctrl", 0) != 0 && l.rfind("CloseFpctrl", 0) != 0) out.push_back(l.substr(l.find('|') + 1));
    return out;
  }

#ifdef QV_FPBRIDGE_DIR
  // Starts the simulator, logging to `log`, and points the session at it through the serial library.
  void al_simulador(fpsim::SimProcess& sim, const fs::path& log) {
    // The port is known only once the simulator runs, so it is started before the session is
    // pointed at it. A failure here leaves only this helper, not the test.
    ASSERT_TRUE(sim.start(QV_FPSIM_EXE, {"--log", log.string()})) << sim.error();
    s.c_puerto = QString::fromStdString(sim.port());
    s.enlace_fiscal = enlaza(s.c_modelo, s.c_tipo, {QV_FPBRIDGE_DIR});
  }
#endif

  Session s;
  // Stands in for the dialogs and keeps each one in registro as kind, title and text joined by
  // '|'. An empty registro means the user was shown nothing.
  DialogosFiscal d;
};

TEST_F(ImpresionTest, AnInvoiceRunsItsCallsOneByOneAndKeepsItsRecords) {
  auto e = falso(Familia::Vantor);
  trabajo(kVenta);
  Impresion r(s, *db_, d);
  // While each command is on the wire, the strip shows its text and the progress its place.
  // While the port opens (seconds, with a real printer) the caption says so.
  QStringList al_enviar, al_abrir;
  // The hook reads r in the middle of the run, so it shows that progress and strip were already
  // updated when the command went out. The newest strip line is at index 0, hence [1] before [0]
  // to read them in printing order.
  e->antes = [&](const Llamada& c) {
    if (c.funcion == Funcion::SendCmd) al_enviar << r.progreso() + u' ' + r.tira()[1] + u'/' + r.tira()[0];
    if (c.funcion == Funcion::OpenFpctrl) al_abrir << r.estado();
  };
  Vista v = corre(r);

  EXPECT_EQ(r.titulo(), "FACTURA");
  EXPECT_EQ(al_abrir, QStringList{"Abriendo puerto de la impresora..."});
  EXPECT_EQ(v.estados, (QStringList{"Proceso de Impresión", "Generando...", "Conectando...", "Imprimiendo...",
                                    "Abriendo puerto de la impresora...", "Imprimiendo...", "Finalizado"}));
  EXPECT_EQ(v.progresos, (QStringList{"00/00", "1/8", "2/8", "3/8", "4/8", "5/8", "6/8", "7/8", "8/8"}));
  EXPECT_EQ(e->llamadas.front(), "OpenFpctrl|COM1");
  EXPECT_EQ(sin_puerto(e->llamadas), kComandosVenta);
  // sin_puerto hides the port calls, so the two closes at the end are checked on the raw list.
  EXPECT_EQ(std::vector<std::string>(e->llamadas.end() - 2, e->llamadas.end()),
            (std::vector<std::string>{"CloseFpctrl", "CloseFpctrl"}));
  ASSERT_EQ(al_enviar.size(), 8);
  EXPECT_EQ(al_enviar[0], "1/8 FACTURA/RIF: V-123");
  EXPECT_EQ(al_enviar[1], "2/8 NOMBRE: /ROD AZARI");
  EXPECT_EQ(al_enviar[7], "8/8 Sub-Total/Totalizando...");
  EXPECT_EQ(r.tira(), QStringList(QVector<QString>(kLineasTira)));  // cleared at the end

  // Pauses: 0.2 s after "Conectando..." and after "1/8", each strip line 0.2 s, the 33 blank
  // lines 0.05 s each.
  int lineas_impresas = 0;
  // A text with n line breaks moves the strip n + 1 times: "FACTURA\nRIF: V-123" counts as two
  // lines.
  for (const Trabajo& w : r.trabajos()) lineas_impresas += int(w.imprime.count(u'\n')) + 1;
  // The doubles are compared exactly, so this holds only while the pauses are passed as plain 0.2
  // and 0.05 and not computed. The 2 stands for the two pauses that belong to no strip line.
  EXPECT_EQ(std::count(v.pausas.begin(), v.pausas.end(), 0.2), 2 + lineas_impresas);
  EXPECT_EQ(std::count(v.pausas.begin(), v.pausas.end(), 0.05), kLineasTira);

  auto salida = filas(dir_ / "salida.dbf");
  ASSERT_EQ(salida.size(), 8u);
  // A row holds the call written out with its command in quotes, the strip text with its line
  // break kept, and the bare value.
  EXPECT_EQ(salida[0], (std::vector<std::string>{"SendCmd( @lStatus, @lError, 'iR*V-123')", "FACTURA\nRIF: V-123", "V-123"}));

  // The copy has one field per row and one row per job line, so it must equal kVenta in text and
  // order.
  std::vector<std::vector<std::string>> copia;
  for (const QString& l : kVenta) copia.push_back({l.toStdString()});
  EXPECT_EQ(filas(dir_ / "u_factura.dbf"), copia);
  EXPECT_FALSE(fs::exists(dir_ / "u_devolucion.dbf"));
  EXPECT_TRUE(r.impreso());
  db_->cerrar_todo();
  auto log = filas(zudat() / "rreporte.dbf");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], (std::vector<std::string>{"20261222103005", kVenta[0].toStdString()}));
  EXPECT_TRUE(d.registro.isEmpty()) << d.registro.join('\n').toStdString();
}

TEST_F(ImpresionTest, DeletedRowsOfTheJobAreDroppedBeforeReading) {
  falso(Familia::Vantor);
  trabajo({QStringLiteral("<REPORTE-X>")});
  trabajo({QStringLiteral("<REPORTE-Z>")});  // the writer marks the old job deleted
  Impresion r(s, *db_, d);
  corre(r);
  EXPECT_EQ(r.lineas(), QStringList{"<REPORTE-Z>"});
  EXPECT_EQ(r.titulo(), "REPORTE-Z");
  db_->cerrar_todo();
  EXPECT_EQ(filas(zudat() / "fiscal.dbf").size(), 1u);
  // The record count of a DBF still includes rows that are only marked deleted, so a count of 1
  // shows that the old job was really removed and not just passed over.
  auto t = dbf::Table::open((zudat() / "fiscal.dbf").string());
  ASSERT_TRUE(t);
  EXPECT_EQ(t.value()->record_count(), 1u);  // packed for good
}

TEST_F(ImpresionTest, APortErrorSendsNothingAndStoresNothingButStillLogs) {
  auto e = falso(Familia::Vantor);
  // A 0 as the reply to the opening call is what the session takes as a port that did not open.
  e->responde("OpenFpctrl", {0});
  // Plain text instead of a table: if the session rewrote the copy, the word would be gone.
  test::write_file(dir_ / "u_factura.dbf", "anterior");
  trabajo(kVenta);
  Impresion r(s, *db_, d);
  Vista v = corre(r);
  EXPECT_EQ(v.estados.back(), "Error de Puerto");
  EXPECT_FALSE(v.estados.contains("Finalizado"));
  EXPECT_FALSE(r.puerto_listo());
  EXPECT_TRUE(sin_puerto(e->llamadas).empty());
  EXPECT_EQ(d.registro, QStringList{"aviso|Aviso del Sistema|Error en el estatus de apertura"});
  std::ifstream viejo(dir_ / "u_factura.dbf");
  std::string contenido((std::istreambuf_iterator<char>(viejo)), {});
  EXPECT_EQ(contenido, "anterior");
  // Closing logs the job lines whether or not they were printed, so all five are there.
  EXPECT_EQ(filas_rreporte(), 5u);
}

// A quantity the printer's field would cut (100000 would print as 0) stops the whole document
// before the port is opened, even in test mode; the last copy stays and the lines are logged.
TEST_F(ImpresionTest, AnItemThePrinterCannotCarrySendsNothingOfTheDocument) {
  auto e = falso(Familia::Vantor);
  // Test mode lets the calls run after a failed opening, so setting it here shows that the size
  // check is not relaxed with it.
  s.swprueba = true;
  test::write_file(dir_ / "u_factura.dbf", "anterior");
  // In thousandths 100000.000 is 100000000, nine digits for a field of eight. The item comes after
  // a valid one, so the test also shows that the earlier lines are held back.
  trabajo({kVenta[0], kVenta[1], QStringLiteral("<RENGLON><DESCRIPCION SAL><CANTIDAD 100000.000><MONTO 1.00>"),
           QStringLiteral("<FIN>")});
  Impresion r(s, *db_, d);
  Vista v = corre(r);
  EXPECT_EQ(v.estados.back(), "Documento no impreso");
  EXPECT_TRUE(sin_puerto(e->llamadas).empty());
  // sin_puerto leaves out the opening call, so the line above cannot show that the port was never
  // opened.
  EXPECT_EQ(std::count(e->llamadas.begin(), e->llamadas.end(), "OpenFpctrl|COM1"), 0);
  EXPECT_EQ(d.registro, QStringList{"aviso|Aviso del Sistema|El renglón SAL no cabe en la impresora fiscal (monto "
                                    "1.00, cantidad 100000.000).\nNo se imprime el documento."});
  std::ifstream viejo(dir_ / "u_factura.dbf");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(viejo)), {}), "anterior");
  EXPECT_EQ(filas_rreporte(), 4u);
}

TEST_F(ImpresionTest, TestModeRunsTheCallsEvenWhenThePortDidNotOpen) {
  auto e = falso(Familia::Vantor);
  e->responde("OpenFpctrl", {0});
  // The sends get the same 0 as the opening, and the run must still reach the end and store its
  // copy.
  e->responde("SendCmd", {0});
  s.swprueba = true;
  trabajo(kVenta);
  Impresion r(s, *db_, d);
  Vista v = corre(r);
  EXPECT_EQ(v.estados.back(), "Finalizado");
  EXPECT_EQ(sin_puerto(e->llamadas), kComandosVenta);
  EXPECT_TRUE(d.registro.isEmpty());
  EXPECT_TRUE(fs::exists(dir_ / "u_factura.dbf"));
}

TEST_F(ImpresionTest, AZReportStoresItsTimeAndAnXReportDoesNot) {
  falso(Familia::Vantor);
  // One instant is used for the reminder check and for the session's clock, so the result does not
  // depend on how long the test takes.
  const QDateTime ahora = QDateTime::currentDateTime();
  s.swimprimez = pos::revisa_z(*db_, s, ahora);
  ASSERT_TRUE(s.swimprimez);  // never printed

  trabajo({QStringLiteral("<REPORTE-X>")});
  {
    Impresion x(s, *db_, d);
    corre(x);
    EXPECT_EQ(x.titulo(), "REPORTE-X");
  }
  // The reminder is still due after an X report; only the Z run below may turn it off.
  EXPECT_TRUE(pos::revisa_z(*db_, s, ahora));

  trabajo({QStringLiteral("<REPORTE-Z>")});
  Impresion z(s, *db_, d);
  z.pon_reloj([&] { return ahora; });
  corre(z);
  EXPECT_EQ(z.trabajos().size(), 1u);
  EXPECT_FALSE(pos::revisa_z(*db_, s, ahora.addSecs(60)));  // the reminder stays off
  EXPECT_FALSE(fs::exists(dir_ / "u_factura.dbf"));
}

TEST_F(ImpresionTest, AnOverdueZAsksToWaitWhenTheWindowCloses) {
  falso(Familia::Vantor);
  // The message on closing depends on this flag. The Z report printed in the previous test without
  // it set on purpose shows no such check, so the flag is set by hand here.
  s.swimprimez = true;
  trabajo({QStringLiteral("<REPORTE-Z>")});
  Impresion r(s, *db_, d);
  corre(r);
  EXPECT_EQ(d.registro,
            QStringList{"mensaje01||Por favor, presione Aceptar,\ncuando el Reporte Z finalice completamente..."});
  // The second close must neither ask again nor log again, which is why rreporte still has one row
  // below.
  r.cierra();  // once only
  EXPECT_EQ(d.registro.size(), 1);
  EXPECT_EQ(filas_rreporte(), 1u);
}

TEST_F(ImpresionTest, AReturnThroughPnpKeepsItsCopyApart) {
  auto e = falso(Familia::Pnp);
  trabajo({QStringLiteral("<DEVOLUCION><RIF J-1><RAZON ANA><COMPROBANTE 0000000012><MAQUINA Z1><FECHA "
                          "05.03.2024><HORA 1030>"),
           QStringLiteral("<RENGLON-EXENTO><DESCRIPCION AGUA><CANTIDAD 1.000><MONTO 1.00>"), QStringLiteral("<FIN>")});
  Impresion r(s, *db_, d);
  Vista v = corre(r);
  EXPECT_EQ(r.titulo(), "DEVOLUCION");
  // The fields arrive as the job wrote them except the date, where 05.03.2024 is passed as
  // 0503.24. The four calls between PFSerial and the closes are the ones the progress counts.
  EXPECT_EQ(e->llamadas, (std::vector<std::string>{"PFSerial", "PFDevolucion|ANA|J-1|0000000012|Z1|0503.24|1030",
                                                   "PFrenglon|AGUA|1.000|1.00|0", "PFTfiscal|GRACIAS", "PFtotal",
                                                   "PFcierrapuerto", "PFcierrapuerto"}));
  EXPECT_EQ(v.progresos.back(), "4/4");
  EXPECT_EQ(filas(dir_ / "u_devolucion.dbf").size(), 3u);
  EXPECT_FALSE(fs::exists(dir_ / "u_factura.dbf"));
}

TEST_F(ImpresionTest, AnEmptyJobConnectsAndEndsWithoutProgress) {
  auto e = falso(Familia::Vantor);
  // A line without a tag yields no call. The title falls back to "Documento...", the progress
  // never leaves "00/00", and the port is still opened and closed.
  trabajo({QStringLiteral("texto suelto")});
  Impresion r(s, *db_, d);
  Vista v = corre(r);
  EXPECT_EQ(r.titulo(), "Documento...");
  EXPECT_EQ(v.progresos, QStringList{"00/00"});
  EXPECT_EQ(v.estados.back(), "Finalizado");
  EXPECT_EQ(e->llamadas, (std::vector<std::string>{"OpenFpctrl|COM1", "CloseFpctrl", "CloseFpctrl"}));
}

TEST_F(ImpresionTest, AJobThatCannotBeOpenedIsReportedAndNothingIsSent) {
  auto e = falso(Familia::Vantor);
  trabajo(kVenta);
  // db_ must let go of the table first, or the second opener below could not take it. `otro` then
  // has to stay alive until abre has been tried.
  db_->cerrar_todo();
  auto otro = dbf::Table::open((zudat() / "fiscal.dbf").string());  // another program holds it
  ASSERT_TRUE(otro);
  Impresion r(s, *db_, d);
  EXPECT_FALSE(r.abre());
  EXPECT_TRUE(r.error().startsWith("No se puede abrir el trabajo de impresión (fiscal)")) << r.error().toStdString();
  // After a failed abre there is no step to run, so a caller that keeps asking still sends
  // nothing.
  EXPECT_FALSE(r.paso().has_value());
  EXPECT_TRUE(e->llamadas.empty());
}

// End to end ---------------------------------------------------------------------------------

TEST_F(ImpresionTest, ThroughThePnpStandInADocumentIsSixCalls) {
  const std::string log = (dir_ / "pnp.log").string();
  // The variable is process-wide, so it is set before the library is loaded and removed after the
  // run to keep later tests out of this log.
  ASSERT_EQ(::setenv("QV_PNPDLL_LOG", log.c_str(), 1), 0);
  s.c_modelo = QStringLiteral("1");
  s.enlace_fiscal = enlaza(s.c_modelo, s.c_tipo, {QV_PNPDLL_DIR});
  trabajo(kVenta);
  Impresion r(s, *db_, d);
  Vista v = corre(r);
  ::unsetenv("QV_PNPDLL_LOG");
  EXPECT_EQ(v.progresos.back(), "6/6");
  std::vector<std::string> documento;
  for (const auto& fila : test::lee_log_pnp(log)) {
    std::string l = fila[0];
    for (size_t i = 1; i < fila.size(); ++i) l += "|" + fila[i];
    // The serial query and the port closes frame the document and are not counted in the progress,
    // so they are left out to match "6/6".
    if (l != "PFSerial" && l != "PFcierrapuerto") documento.push_back(l);
  }
  // Six calls instead of eight: PFabrefiscal carries name and RIF together, and PFtotal does the
  // work of the two last serial commands. The last field of an item follows its tag: 1 for
  // RENGLON, 0 for RENGLON-EXENTO, 3 for RENGLON-LUJO.
  EXPECT_EQ(documento, (std::vector<std::string>{"PFabrefiscal|ROD AZARI|V-123", "PFrenglon|PAN|2.000|3.50|1",
                                                 "PFrenglon|AGUA|1.000|1.00|0", "PFrenglon|VINO|1.500|12.00|3",
                                                 "PFTfiscal|GRACIAS", "PFtotal"}));
  EXPECT_TRUE(fs::exists(dir_ / "u_factura.dbf"));
  EXPECT_TRUE(d.registro.isEmpty()) << d.registro.join('\n').toStdString();
}

#ifdef QV_FPBRIDGE_DIR

// A product whose name (written by another program) carries frame and command bytes: the
// simulator receives the invoice's commands and nothing else, no report inside it.
TEST_F(ImpresionTest, ControlBytesInANameSendNoCommandBeyondTheInvoice) {
  const fs::path log = dir_ / "fpsim.log";
  fpsim::SimProcess sim;
  al_simulador(sim, log);
  QStringList venta = kVenta;
  // A hex escape in C++ runs on as long as hex digits follow, so the characters after \x03 and
  // \x02 matter: '!', 'I' and a blank all end it.
  venta[1] = QStringLiteral("<RENGLON><DESCRIPCION PAN\x03!\x02I0Z\x03 X><CANTIDAD 2.000><MONTO 3.50>");
  trabajo(venta);
  Impresion r(s, *db_, d);
  Vista v = corre(r);
  sim.stop();
  EXPECT_EQ(v.estados.back(), "Finalizado");
  std::vector<std::string> esperados = kComandosVenta;
  // Only the control bytes are gone. The printable characters stay as part of the name, so they
  // travel inside the item command and not as one of their own.
  esperados[2] = "!000000035000002000PAN!I0Z X";
  EXPECT_EQ(test::comandos_fpsim(log.string()), esperados);
}

TEST_F(ImpresionTest, ThroughTheSerialLibraryToTheSimulator) {
  const fs::path log = dir_ / "fpsim.log";
  fpsim::SimProcess sim;
  al_simulador(sim, log);
  trabajo(kVenta);
  // Counting from the rows already there keeps the checks below independent of what the table
  // starts with.
  const size_t antes = filas_rreporte();
  Impresion r(s, *db_, d);
  Vista v = corre(r);
  sim.stop();
  EXPECT_EQ(v.progresos, (QStringList{"00/00", "1/8", "2/8", "3/8", "4/8", "5/8", "6/8", "7/8", "8/8"}));
  EXPECT_EQ(v.estados.back(), "Finalizado");
  EXPECT_EQ(test::comandos_fpsim(log.string()), kComandosVenta);
  EXPECT_EQ(filas(dir_ / "u_factura.dbf").size(), kVenta.size());
  EXPECT_EQ(filas_rreporte(), antes + size_t(kVenta.size()));
  EXPECT_TRUE(d.registro.isEmpty()) << d.registro.join('\n').toStdString();

  // With the simulator gone the port cannot open: the message, "Error de Puerto", and the
  // copy of the last invoice stays as it was.
  // The stopped simulator's terminal number may already belong to another test's simulator: a
  // path in this test's own folder is gone the same way and can be nobody else's.
  s.c_puerto = QString::fromStdString((dir_ / "puerto-apagado").string());
  // The copy is read before the second job so that its rows, and not just their number, can be
  // compared afterwards.
  const auto copia = filas(dir_ / "u_factura.dbf");
  trabajo({kVenta[0], QStringLiteral("<RENGLON><DESCRIPCION OTRO><CANTIDAD 1.000><MONTO 9.99>"), QStringLiteral("<FIN>")});
  Impresion sin(s, *db_, d);
  Vista w = corre(sin);
  EXPECT_EQ(w.estados.back(), "Error de Puerto");
  EXPECT_EQ(d.registro, QStringList{"aviso|Aviso del Sistema|Error en el estatus de apertura"});
  EXPECT_EQ(filas(dir_ / "u_factura.dbf"), copia);
  // The three lines of the job that failed are logged on top of the five that printed.
  EXPECT_EQ(filas_rreporte(), antes + size_t(kVenta.size()) + 3);
}

#endif

}  // namespace
}  // namespace qv::fiscal
