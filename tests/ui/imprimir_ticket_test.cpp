// The fiscal print window: a job run through a fake binding (what the window shows, Escape
// held back until the end, the port error), then end to end through the real serial library
// to the printer simulator: a sale rung up and checked out on the sale screen, Z and X reports,
// and the simulator stopped; and the PNP family through the PNPDLL stand-in.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "../core/fiscal_testing.h"
#include "fiscal/enlace.h"
#include "fiscal/impresion.h"
#include "fiscal/imprimir_ticket.h"
#include "pos/pdv1.h"
#include "pos/pdv1_ticket.h"
#include "fiscal/trabajo.h"
#include "pos/venta.h"
#include "ui_testing.h"

#ifdef QV_FPBRIDGE_DIR
#include "launch.h"
#endif

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Header, three items and the end mark. The items use three different tags, so each gets its own
// mark in the command sent. The printer of family 2 needs eight commands for this job: two for the
// customer, three items, the footer, and the two closing ones.
const QStringList kVenta = {
    QStringLiteral("<FACTURA><RIF V-123><RAZON ROD AZARI>"),
    QStringLiteral("<RENGLON><DESCRIPCION PAN><CANTIDAD 2.000><MONTO 3.50>"),
    QStringLiteral("<RENGLON-EXENTO><DESCRIPCION AGUA><CANTIDAD 1.000><MONTO 1.00>"),
    QStringLiteral("<RENGLON-LUJO><DESCRIPCION VINO><CANTIDAD 1.500><MONTO 12.00>"),
    QStringLiteral("<FIN>"),
};

// What the window showed, change by change.
struct Vista {
  // Only changes are kept, by comparing with the last entry. A caption that returns after another
  // one is therefore listed again, as "Imprimiendo..." is around the opening of the port.
  QStringList estados, progresos, primeras;  // captions, progress texts, the strip's newest line
  bool animaba = false;
  bool impreso = false;  // the print session was closed (its job logged)
  // Called once before the run and then on each mostrado signal. Blank strip lines are skipped, so
  // the closing blanks do not end up in primeras, and animaba stays true once any sample saw the
  // animation.
  void mira(const imprimir_ticket& w) {
    if (estados.isEmpty() || estados.back() != w.estado()) estados << w.estado();
    if (progresos.isEmpty() || progresos.back() != w.progreso()) progresos << w.progreso();
    const QString l = w.papel().value(0);
    if (!l.isEmpty() && (primeras.isEmpty() || primeras.back() != l)) primeras << l;
    animaba = animaba || w.animando();
  }
};

// The texts expected for a run of n steps, starting with the idle one: for n = 2 they are 00/00,
// 1/2, 2/2.
QStringList progresos_hasta(int n) {
  QStringList p{QStringLiteral("00/00")};
  for (int k = 1; k <= n; ++k) p << QStringLiteral("%1/%2").arg(k).arg(n);
  return p;
}

// The rows of a table of one field `linea` in the program folder; nothing when it is missing.
std::optional<QStringList> filas(const fs::path& dbf) {
  // A missing or unreadable table gives nullopt, while a table without rows gives an empty list,
  // so a test can tell the two apart.
  if (!fs::exists(dbf)) return std::nullopt;
  auto t = dbf::Table::open(dbf.string(), {.exclusive = false, .read_only = true});
  if (!t.is_ok()) return std::nullopt;
  QStringList out;
  // Ends at the end of the table or at the first failed move, so a read error cannot loop for
  // ever.
  for (Status st = (*t)->go_top(); st.is_ok() && !(*t)->eof(); st = (*t)->skip())
    out << QString::fromStdString((*t)->text("linea"));
  return out;
}

class ImprimirTicketTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    s_.c_modelo = QStringLiteral("2");
    s_.c_tipo = QStringLiteral("2");
    s_.c_puerto = QStringLiteral("COM1");
    // The footer is printed too: it shows up as the command i00GRACIAS and as a line on the strip,
    // and so counts as one of the eight steps.
    s_.c_pie1 = QStringLiteral("GRACIAS");
    s_.c_maquina = QStringLiteral("Z1F0000001");
  }
  // The binding is shared between the session and the test, which can script its answers
  // beforehand and read its calls after the window is gone.
  std::shared_ptr<EnlaceFalso> falso() {
    auto e = std::make_shared<EnlaceFalso>(fiscal::Familia::Vantor);
    s_.enlace_fiscal = e;
    return e;
  }
  // Can be called again in the same test to give the next window another job. The assertion inside
  // leaves only this helper, not the test that called it.
  void trabajo(const QStringList& lineas) {
    ASSERT_TRUE(fiscal::escribe_trabajo(*db_, std::vector<QString>(lineas.begin(), lineas.end())).escrito());
  }
  // Opens the window as the program does and waits until it has closed by itself; `pausa`
  // replaces the real waits (fast runs) unless empty.
  Vista corre(std::function<void(imprimir_ticket&)> durante = {}, bool rapido = true) {
    // The window lives only inside this function, so what the tests check later is copied into the
    // returned Vista or into the fixture's fields.
    Vista v;
    // The fast pause still processes events, so keys and repaints are handled between steps
    // although no time is spent. An empty function leaves the window its own waits.
    auto pausa = rapido ? std::function<void(double)>([](double) { QCoreApplication::processEvents(); })
                        : std::function<void(double)>();
    imprimir_ticket w(s_, *db_, d_, nullptr, 20, pausa);
    // Taken before exec() so that the idle caption and "00/00" come first in the lists, ahead of
    // any signal.
    v.mira(w);
    // The lambda holds v and durante by reference. Both outlive the window, which is declared
    // after them and destroyed first.
    QObject::connect(&w, &imprimir_ticket::mostrado, &w, [&] {
      v.mira(w);
      if (durante) durante(w);
    });
    titulo_ = w.windowTitle();
    w.exec();
    EXPECT_TRUE(w.terminado());
    EXPECT_FALSE(w.animando());
    v.impreso = w.impresion().impreso();
    papel_final_ = w.papel();
    return v;
  }
  // Tests compare this with a count taken before the run, so rows already in the log do not
  // matter. The table is closed again after counting.
  int filas_rreporte() {
    EXPECT_TRUE(db_->abrir("rreporte"));
    const int n = int(db_->tabla("rreporte")->count());
    db_->cerrar("rreporte");
    return n;
  }
  // The stored time as 14 digits, yyyyMMddHHmmss, or empty while no Z report has been printed.
  QString fecha_z() {
    EXPECT_TRUE(db_->abrir("impresora"));
    dbf::Table* t = db_->tabla("impresora");
    EXPECT_TRUE(t->go_top().is_ok());
    const QString f = QString::fromStdString(t->text("fecha"));
    db_->cerrar("impresora");
    return f;
  }
  // A previous receipt's copy, to see that a failed print leaves it alone.
  void u_factura_vieja() {
    // The old row names a customer, VIEJA, that kVenta does not contain, so a receipt overwritten
    // by a failed run would be noticed.
    auto t = dbf::Table::create((dir_ / "u_factura.dbf").string(), {{"linea", 'C', 200}});
    ASSERT_TRUE(t.is_ok());
    ASSERT_TRUE((*t)->append({dbf::Value::of_text("<FACTURA><RIF V-1><RAZON VIEJA>")}).is_ok());
    ASSERT_TRUE((*t)->close().is_ok());
  }

  QString titulo_;
  QStringList papel_final_;
};

TEST_F(ImprimirTicketTest, ShowsEachCallOnTheStripWithItsProgressThenKeepsTheReceiptAndClosesItself) {
  auto enlace = falso();
  // The window itself shows the opening of the port while it waits on it.
  QString al_abrir;
  // The hook runs inside the binding's call, at the moment the window waits on the port. The
  // window is found as the active modal widget because exec() made it modal.
  enlace->antes = [&](const fiscal::Llamada& c) {
    if (c.funcion != fiscal::Funcion::OpenFpctrl) return;
    if (auto* w = qobject_cast<imprimir_ticket*>(QApplication::activeModalWidget())) al_abrir = w->estado();
  };
  trabajo(kVenta);
  const int antes = filas_rreporte();
  {
    // This window is built but never run. It shows the idle state and leaves the job in place for
    // the real run below.
    imprimir_ticket w(s_, *db_, d_);
    EXPECT_EQ(w.objectName(), "imprimir_ticket");
    EXPECT_EQ(w.windowTitle(), "FACTURA");
    EXPECT_EQ(w.estado(), "Proceso de Impresión");
    EXPECT_EQ(w.progreso(), "00/00");
    ASSERT_EQ(w.papel().size(), 33);
    EXPECT_EQ(w.papel().join(QString()), QString());
  }
  bool escape = false;
  const Vista v = corre([&](imprimir_ticket& w) {
    // The signal can come more than once while the progress stays at 3/8, so the flag makes sure
    // the key is typed a single time.
    if (w.progreso() == "3/8" && !escape) {
      escape = true;  // typed in the middle of the document: it does not cut it short
      QTest::keyClick(&w, Qt::Key_Escape);
      EXPECT_TRUE(w.isVisible());
    }
  });
  EXPECT_TRUE(escape);
  EXPECT_TRUE(v.impreso);
  EXPECT_EQ(titulo_, "FACTURA");
  EXPECT_EQ(al_abrir, "Abriendo puerto de la impresora...");
  EXPECT_EQ(v.estados, (QStringList{"Proceso de Impresión", "Generando...", "Conectando...", "Imprimiendo...",
                                    "Abriendo puerto de la impresora...", "Imprimiendo...", "Finalizado"}));
  EXPECT_EQ(v.progresos, progresos_hasta(8));
  EXPECT_TRUE(v.animaba);
  // Every display line reached the strip's first position, in order.
  EXPECT_EQ(v.primeras, (QStringList{"FACTURA", "RIF: V-123", "NOMBRE: ", "ROD AZARI", "PAN-2.000-3.50",
                                     "AGUA-1.000-1.00", "VINO-1.500-12.00", "GRACIAS", "Sub-Total",
                                     "Totalizando..."}));
  // The 33 blank lines at the end cleared the strip.
  EXPECT_EQ(papel_final_.size(), 33);
  EXPECT_EQ(papel_final_.join(QString()), QString());
  // An item is a rate mark, ten digits of price in hundredths, eight of quantity in thousandths,
  // and the name: 3.50 and 2.000 become 0000000350 and 00002000 before PAN. The mark is "!" for
  // RENGLON, a space for RENGLON-EXENTO and "#" for RENGLON-LUJO. The eight SendCmd entries are
  // the eight progress steps; opening and closing the port are not counted.
  const std::vector<std::string> esperadas = {
      "OpenFpctrl|COM1",         "SendCmd|iR*V-123", "SendCmd|iS*ROD AZARI", "SendCmd|!000000035000002000PAN",
      "SendCmd| 000000010000001000AGUA", "SendCmd|#000000120000001500VINO", "SendCmd|i00GRACIAS",
      "SendCmd|3",               "SendCmd|101",      "CloseFpctrl",          "CloseFpctrl"};
  EXPECT_EQ(enlace->llamadas, esperadas);
  // The receipt copy holds the job line by line, exactly as written, and the log grows by the same
  // five lines.
  EXPECT_EQ(filas(dir_ / "u_factura.dbf"), kVenta);
  EXPECT_FALSE(fs::exists(dir_ / "u_devolucion.dbf"));
  EXPECT_EQ(filas_rreporte(), antes + kVenta.size());
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join(u'\n').toStdString();
}

TEST_F(ImprimirTicketTest, APortThatDoesNotOpenShowsErrorDePuertoSendsNothingAndStillLogsTheJob) {
  auto enlace = falso();
  // An answer of 0 from OpenFpctrl counts as a port that did not open. The window tries twice,
  // closing after each attempt, and sends no command.
  enlace->responde("OpenFpctrl", {0});
  u_factura_vieja();
  trabajo(kVenta);
  const int antes = filas_rreporte();
  const Vista v = corre();
  // The job counts as closed and is logged even though nothing was printed; only the receipt copy
  // is held back, so the earlier one survives.
  EXPECT_TRUE(v.impreso);
  EXPECT_EQ(v.estados.back(), "Error de Puerto");
  EXPECT_EQ(enlace->llamadas,
            (std::vector<std::string>{"OpenFpctrl|COM1", "CloseFpctrl", "OpenFpctrl|COM1", "CloseFpctrl"}));
  EXPECT_EQ(d_.registro, (QStringList{"aviso|Aviso del Sistema|Error en el estatus de apertura"}));
  EXPECT_EQ(filas(dir_ / "u_factura.dbf"), QStringList{"<FACTURA><RIF V-1><RAZON VIEJA>"});
  EXPECT_EQ(filas_rreporte(), antes + kVenta.size());
}

TEST_F(ImprimirTicketTest, AJobThatCannotBeOpenedIsReportedNothingIsSentAndTheWindowCloses) {
  auto enlace = falso();
  trabajo(kVenta);
  // The fixture's own tables are closed first, since otherwise the second holder could not open
  // the job. That holder stays alive until the test ends, so the window finds the table taken for
  // its whole run.
  db_->cerrar_todo();
  Datos otro(dir_);  // another holder of the job table (tables are exclusive)
  ASSERT_TRUE(otro.abrir("fiscal"));
  // Unlike a port failure, this leaves the print session unclosed: without a readable job there is
  // nothing to log, to send or to copy.
  EXPECT_FALSE(corre().impreso);
  EXPECT_TRUE(enlace->llamadas.empty());
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].startsWith("aviso|Aviso del Sistema|")) << d_.registro[0].toStdString();
  EXPECT_FALSE(fs::exists(dir_ / "u_factura.dbf"));
}

TEST_F(ImprimirTicketTest, AnErrorInTheMiddleOfTheRunIsReportedAndTheWindowStillClosesAndLogsTheJob) {
  auto enlace = falso();
  // The port opens normally and the exception leaves the binding at the first command, so the run
  // is broken off with the session already started.
  enlace->antes = [](const fiscal::Llamada& c) {
    if (fiscal::definicion(c.funcion).nombre == std::string("SendCmd")) throw std::runtime_error("sin memoria");
  };
  trabajo(kVenta);
  const int antes = filas_rreporte();
  d_.por_defecto = true;  // the error box answered Aceptar: no exit dialog
  const Vista v = corre();  // returns only once the window has closed by itself
  EXPECT_TRUE(v.impreso);
  ASSERT_EQ(d_.registro.size(), 1) << d_.registro.join(u'\n').toStdString();
  EXPECT_TRUE(d_.registro[0].startsWith("error|")) << d_.registro[0].toStdString();
  EXPECT_EQ(filas_rreporte(), antes + kVenta.size());
}

// The window keeps its size through the run: each caption it shows fits whole (the port's was
// cut after "Abriendo puerto de la").
TEST_F(ImprimirTicketTest, EveryCaptionFitsTheWindow) {
  auto enlace = falso();
  QStringList cortados, vistos;
  // Compares the label's width with the width its text needs in its own font, and keeps the
  // captions that need more. An empty cortados at the end means that none was cut.
  auto mira = [&](imprimir_ticket& w) {
    auto* l = w.findChild<QLabel*>(QStringLiteral("estado"));
    ASSERT_TRUE(l);
    vistos << l->text();
    if (l->width() < l->fontMetrics().horizontalAdvance(l->text())) cortados << l->text();
  };
  enlace->antes = [&](const fiscal::Llamada& c) {
    if (c.funcion != fiscal::Funcion::OpenFpctrl) return;
    if (auto* w = qobject_cast<imprimir_ticket*>(QApplication::activeModalWidget())) mira(*w);
  };
  trabajo(kVenta);
  // Passed as the callback, the check runs on each mostrado signal, while the hook above also runs
  // it during the opening of the port.
  corre(mira);
  // Proves that the longest wait caption was really seen; without it the test could pass having
  // measured nothing of interest.
  EXPECT_TRUE(vistos.contains("Abriendo puerto de la impresora...")) << vistos.join(u'|').toStdString();
  EXPECT_EQ(cortados, QStringList{});
}

TEST_F(ImprimirTicketTest, TheTitleNamesTheDocument) {
  falso();
  // The first tag of the job decides the title, and a line with no known tag falls back to
  // "Documento...".
  const std::pair<QStringList, const char*> casos[] = {
      {kVenta, "FACTURA"},
      {{"<DEVOLUCION><RIF V-1><RAZON A><COMPROBANTE 7><MAQUINA Z1><FECHA 01.02.2026><HORA 1015>", "<FIN>"},
       "DEVOLUCION"},
      {{"<REPORTE-Z>"}, "REPORTE-Z"},
      {{"<REPORTE-X>"}, "REPORTE-X"},
      {{"nada que imprimir"}, "Documento..."},
  };
  for (const auto& [lineas, titulo] : casos) {
    SCOPED_TRACE(titulo);
    trabajo(lineas);
    // The window is only built, never run: the title is already there after construction.
    imprimir_ticket w(s_, *db_, d_);
    EXPECT_EQ(w.windowTitle(), titulo);
  }
}

#ifdef QV_FPBRIDGE_DIR

std::vector<std::string> comandos(const fs::path& log) { return comandos_fpsim(log.string()); }

class ImprimirTicketFpsimTest : public ImprimirTicketTest {
 protected:
  void SetUp() override {
    // The base comes first because it provides dir_, where the simulator's log goes, and because
    // its COM1 is replaced below by the port the simulator reports.
    ImprimirTicketTest::SetUp();
    log_ = dir_ / "fpsim.log";
    ASSERT_TRUE(sim_.start(QV_FPSIM_EXE, {"--log", log_.string()})) << sim_.error();
    s_.c_puerto = QString::fromStdString(sim_.port());
    s_.enlace_fiscal = fiscal::enlaza(QStringLiteral("2"), QStringLiteral("2"), {fs::path(QV_FPBRIDGE_DIR)});
  }
  void TearDown() override {
    // The binding is let go before the simulator stops, so the library is not left holding a port
    // whose other end has gone.
    s_.enlace_fiscal.reset();
    sim_.stop();
    ImprimirTicketTest::TearDown();
  }
  void productos() {
    ASSERT_TRUE(db_->abrir("xivas"));
    ASSERT_TRUE(db_->tabla("xivas")
                    ->append({dbf::Value::of_date("20000101"), dbf::Value::of_number("16.00"),
                              dbf::Value::of_number("8.00"), dbf::Value::of_number("31.00"),
                              dbf::Value::of_number("0.00")})
                    .is_ok());
    ASSERT_TRUE(db_->abrir("almacen"));
    // Code, name, four blank fields, the rate letter and the price. An empty letter is the product
    // without tax.
    auto p = [](const char* codigo, const char* nombre, const char* iva, const char* precio) {
      return std::vector<dbf::Value>{dbf::Value::of_text(codigo), dbf::Value::of_text(nombre),
                                     dbf::Value::of_text(""),     dbf::Value::of_text(""),
                                     dbf::Value::of_text(""),     dbf::Value::of_text(""),
                                     dbf::Value::of_text(iva),    dbf::Value::of_number(precio)};
    };
    // The prices include the tax of the row above: 3.50 x 1.16 = 4.06 and 12.00 x 1.31 = 15.72.
    // Without the tax they are the amounts in kVenta.
    ASSERT_TRUE(db_->tabla("almacen")
                    ->append_rows({p("1001", "PAN", "A", "4.06"), p("1002", "AGUA", "", "1.00"),
                                   p("1003", "VINO", "C", "15.72")})
                    .is_ok());
    db_->cerrar_todo();
  }

  fpsim::SimProcess sim_;
  fs::path log_;
};

TEST_F(ImprimirTicketFpsimTest, ASaleRungUpAndCheckedOutPrintsItsEightCommandsThroughTheSerialLibrary) {
  productos();
  const int antes = filas_rreporte();
  Vista v;
  pdv1 venta(s_, *db_, d_);
  // Replaces the sale screen's checkout action with one that opens the same checkout window but
  // observes the printing. It returns whether the sale was saved.
  venta.pon_accion(pdv1::Ticket, [&](Session& s, Datos& db, Dialogos& d, pdv1& p) {
    pdv1_ticket t(s, db, d, p.estado(), &p);
    // Two ways to print are plugged in, the order slip first and the fiscal receipt second. The
    // first must not be called in this setup, so it records a failure.
    t.pon_impresion({[&](QWidget*) { ADD_FAILURE() << "order slip instead of the fiscal receipt"; },
                     [&](QWidget* padre) {
                       // The hook the program plugs in, with a recorder on the window.
                       imprimir_ticket w(s, db, d, padre);
                       QObject::connect(&w, &imprimir_ticket::mostrado, &w, [&] { v.mira(w); });
                       w.exec();
                     }});
    // Has to be arranged before exec(), which does not return until the checkout closes; the
    // fields are filled and the print started from within its event loop.
    luego([&] {
      t.rif()->setText(QStringLiteral("V-123"));
      t.nombre()->setText(QStringLiteral("ROD AZARI"));
      t.imprimir();
    });
    t.exec();
    return t.guardada();
  });
  venta.show();
  for (const char* codigo : {"1001", "1002", "1003"}) venta.agregar(QString::fromLatin1(codigo));
  ASSERT_EQ(venta.lineas().size(), 3u);
  venta.ticket();

  // The checkout and the print window it opens have both finished when ticket() returns, so their
  // results can be read here.
  EXPECT_EQ(v.progresos, progresos_hasta(8));
  EXPECT_EQ(v.estados.back(), "Finalizado");
  const std::vector<std::string> c = comandos(log_);
  ASSERT_EQ(c.size(), 8u) << ::testing::PrintToString(c);
  EXPECT_EQ(c[0], "iR*V-123");
  EXPECT_EQ(c[1], "iS*ROD AZARI");
  // Only the rate mark and the name at the end are compared for items; the digits between them are
  // left unchecked here.
  EXPECT_EQ(c[2].substr(0, 1), "!");
  EXPECT_EQ(c[2].substr(c[2].size() - 3), "PAN");
  EXPECT_EQ(c[3].substr(0, 1), " ");
  EXPECT_EQ(c[3].substr(c[3].size() - 4), "AGUA");
  EXPECT_EQ(c[4].substr(0, 1), "#");
  EXPECT_EQ(c[4].substr(c[4].size() - 4), "VINO");
  EXPECT_EQ(std::vector<std::string>(c.begin() + 5, c.end()), (std::vector<std::string>{"i00GRACIAS", "3", "101"}));
  const auto copia = filas(dir_ / "u_factura.dbf");
  ASSERT_TRUE(copia.has_value());
  EXPECT_EQ(copia->size(), 5);
  EXPECT_TRUE(copia->front().startsWith("<FACTURA><RIF V-123>"));
  EXPECT_EQ(filas_rreporte(), antes + 5);
}

TEST_F(ImprimirTicketFpsimTest, AZReportStoresItsTimeSoTheSaleScreenShowsNoReminderAndAnXReportLeavesIt) {
  trabajo({QStringLiteral("<REPORTE-X>")});
  // Run with the window's real waits, as is the Z report below. A report is a single command, so
  // the progress goes from 00/00 to 1/1.
  Vista x = corre({}, false);
  EXPECT_EQ(x.progresos, progresos_hasta(1));
  EXPECT_EQ(comandos(log_), std::vector<std::string>{"I0X"});
  EXPECT_EQ(fecha_z(), "");
  {
    // The block destroys this sale screen before the Z report runs, and a new one is opened
    // afterwards to look again.
    pdv1 venta(s_, *db_, d_);
    venta.show();
    EXPECT_TRUE(venta.mostrando_aviso_z());  // never a Z report yet
  }

  trabajo({QStringLiteral("<REPORTE-Z>")});
  // The stored time has whole seconds only, so it can lie slightly before the moment the run
  // began. The limits below leave a margin on both sides.
  const QDateTime desde = QDateTime::currentDateTime().addSecs(-1);
  Vista z = corre({}, false);
  EXPECT_EQ(z.progresos, progresos_hasta(1));
  EXPECT_EQ(z.primeras, QStringList{"Imprimiendo Reporte Z"});
  // The log is not emptied between runs, so the X command from the first half is still in front.
  EXPECT_EQ(comandos(log_), (std::vector<std::string>{"I0X", "I0Z"}));
  const QDateTime fecha = QDateTime::fromString(fecha_z(), QStringLiteral("yyyyMMddHHmmss"));
  ASSERT_TRUE(fecha.isValid()) << fecha_z().toStdString();
  EXPECT_GE(fecha, desde.addSecs(-1));
  EXPECT_LE(fecha, QDateTime::currentDateTime().addSecs(1));
  pdv1 venta(s_, *db_, d_);
  venta.show();
  EXPECT_FALSE(venta.mostrando_aviso_z());
  EXPECT_FALSE(s_.swimprimez);
}

TEST_F(ImprimirTicketFpsimTest, WithTheSimulatorStoppedTheRunShowsErrorDePuertoAndKeepsTheOldReceipt) {
  sim_.stop();
  // The stopped simulator's terminal number may already belong to another test's simulator: a
  // path in this test's own folder is gone the same way and can be nobody else's.
  s_.c_puerto = QString::fromStdString((dir_ / "puerto-apagado").string());
  u_factura_vieja();
  trabajo(kVenta);
  const int antes = filas_rreporte();
  const Vista v = corre();
  EXPECT_EQ(v.estados.back(), "Error de Puerto");
  // The first step had been counted when the port failed, so the progress stops there and does not
  // return to 00/00.
  EXPECT_EQ(v.progresos.back(), "1/8");
  EXPECT_EQ(d_.registro, (QStringList{"aviso|Aviso del Sistema|Error en el estatus de apertura"}));
  EXPECT_EQ(filas(dir_ / "u_factura.dbf"), QStringList{"<FACTURA><RIF V-1><RAZON VIEJA>"});
  EXPECT_EQ(filas_rreporte(), antes + kVenta.size());
}

#endif  // QV_FPBRIDGE_DIR

#ifdef QV_PNPDLL_DIR
TEST_F(ImprimirTicketTest, ThePnpFamilyMakesSixCallsIntoTheStandIn) {
  const fs::path log = dir_ / "pnpdll.log";
  ASSERT_EQ(setenv("QV_PNPDLL_LOG", log.c_str(), 1), 0);
  s_.c_modelo = QStringLiteral("1");
  s_.enlace_fiscal = fiscal::enlaza(QStringLiteral("1"), QStringLiteral("2"), {fs::path(QV_PNPDLL_DIR)});
  trabajo(kVenta);
  const Vista v = corre();
  // The binding is released before its log is read, and the variable is removed so that later
  // tests do not inherit it.
  s_.enlace_fiscal.reset();
  unsetenv("QV_PNPDLL_LOG");
  EXPECT_EQ(v.progresos, progresos_hasta(6));
  EXPECT_EQ(v.estados.back(), "Finalizado");
  std::vector<std::string> hechas;
  // Each record is a list whose first field is the function called. The serial number and port
  // calls are dropped, which leaves the six that the progress counts: opening, three items,
  // subtotal and total.
  for (const auto& f : lee_log_pnp(log.string()))
    if (!f.empty() && f[0] != "PFSerial" && f[0] != "PFabrepuerto" && f[0] != "PFcierrapuerto") hechas.push_back(f[0]);
  EXPECT_EQ(hechas, (std::vector<std::string>{"PFabrefiscal", "PFrenglon", "PFrenglon", "PFrenglon", "PFTfiscal",
                                              "PFtotal"}));
  EXPECT_TRUE(fs::exists(dir_ / "u_factura.dbf"));
}
#endif  // QV_PNPDLL_DIR

}  // namespace
}  // namespace qv::test
