// The order slip screen: what reaches the printer, what the panel shows with its pauses, and a
// missing printer reported without losing the slip.
#include <QLabel>
#include <QTest>

#include "pos/imprimir_comanda.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

// Records what would be printed.
struct SalidaPrueba : pos::SalidaTexto {
  // These point at lists owned by the fixture, so a test can still read what was recorded after
  // the recorder has been moved into the screen.
  QStringList* impreso;
  QStringList* abierta;
  // Empty means the printer succeeded. A test that wants a failure sets one of these before
  // handing the recorder over, because the screen owns it from then on.
  std::optional<QString> error_abre, error_cierra;
  SalidaPrueba(QStringList* i, QStringList* a) : impreso(i), abierta(a) {}
  // The call is flattened into four entries in argument order, with the size as text, so one
  // opening with size 9 leaves TIQUERA, Courier New, 9, B. It is recorded even when an error is
  // returned.
  std::optional<QString> abre(const QString& impresora, const QString& fuente, int tamano,
                              const QString& estilo) override {
    *abierta << impresora << fuente << QString::number(tamano) << estilo;
    return error_abre;
  }
  void linea(const QString& t) override { *impreso << t; }
  std::optional<QString> cierra() override { return error_cierra; }
};

class ComandaPantallaTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("facturas"));
    // The number here and the one in xcontrol must agree: the slip is expected to show both
    // 0000000007 and this row's date, 20240305, as 05.03.2024.
    ASSERT_TRUE(db_->tabla("facturas")->append({Value::of_text("0000000007"), Value::of_date("20240305")}).is_ok());
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(db_->tabla("xcontrol")->append_blank().is_ok());
    ASSERT_TRUE(db_->tabla("xcontrol")->replace("factura", Value::of_text("0000000007")).is_ok());
    ASSERT_TRUE(db_->abrir("ticket"));
    // The figures agree with each other: 100 + 16 = 116, and 2 x 116 = 232, which the slip shows
    // on the item line and again as the total.
    ASSERT_TRUE(db_->tabla("ticket")->append({Value::of_text("P1"), Value::of_text("CAFE"), Value::of_number("2"),
                                              Value::of_number("116"), Value::of_number("100"),
                                              Value::of_number("16"), Value::of_number("232")}).is_ok());
    // The expected slips depend on these: c_ancho 40 matches the rules of 40 dashes and a total
    // ending in column 40, and c_avance 4 matches the four closing dots.
    s_.c_ancho = 40, s_.c_an_01 = 20, s_.c_an_02 = 8, s_.c_an_03 = 3, s_.c_an_04 = 12, s_.c_an_05 = 2, s_.c_avance = 4;
    s_.c_tiquera = QStringLiteral("TIQUERA");
    s_.c_fuente = QStringLiteral("Courier New"), s_.c_tamano = 9, s_.c_estilo = QStringLiteral("B");
  }
  // Builds the screen with a pause that samples it instead of waiting. Each pause adds one entry
  // to all three lists, so the same index in pausas_, arriba_ and progreso_ describes the same
  // moment. The lambda reads w_, which is set only after construction, so no pause may run inside
  // the constructor.
  std::unique_ptr<imprimir_comanda> pantalla(std::unique_ptr<pos::SalidaTexto> salida) {
    auto w = std::make_unique<imprimir_comanda>(s_, *db_, d_, nullptr, std::move(salida), [this](double p) {
      pausas_ << p;
      arriba_ << w_->panel().filas().front();
      progreso_ << w_->progreso();
    });
    w_ = w.get();
    return w;
  }
  imprimir_comanda* w_ = nullptr;
  QList<double> pausas_;
  QStringList arriba_, progreso_;
  QStringList impreso_, abierta_;
};

TEST_F(ComandaPantallaTest, PrintsTheSlipEchoesItAndCloses) {
  auto w = pantalla(std::make_unique<SalidaPrueba>(&impreso_, &abierta_));
  w->show();
  EXPECT_EQ(w->windowTitle(), "Imprimiendo...");
  EXPECT_EQ(w->objectName(), "imprimir_comanda");
  QV_ESPERA_CIERTO(w->terminado(), 10000);  // starts by itself half a second after showing
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(abierta_, (QStringList{"TIQUERA", "Courier New", "9", "B"}));
  const QString raya(40, u'-');
  const QStringList slip{"COMANDA: 0000000007", "FECHA: 05.03.2024", raya, raya,
                         "CAFE                     2.000      232.00", raya,
                         QString(28, u' ') + "      232.00", ".", ".", ".", "."};
  EXPECT_EQ(impreso_, slip);  // the empty name line is never printed
  // The panel showed every line on top, the name's empty line too, then 33 empty lines.
  QStringList mostrado = slip;
  // Position 3 comes after the number, the date and the first rule. That makes 12 lines, and the
  // 33 empty ones bring the pauses to 45: 11 of 0.2 and 34 of 0.05.
  mostrado.insert(3, QString());
  for (int i = 0; i < 33; ++i) mostrado << QString();
  EXPECT_EQ(arriba_, mostrado);
  ASSERT_EQ(pausas_.size(), mostrado.size());
  for (int i = 0; i < pausas_.size(); ++i) EXPECT_EQ(pausas_[i], mostrado[i].isEmpty() ? 0.05 : 0.2) << i;
  EXPECT_EQ(progreso_[0], "1/1");
  EXPECT_EQ(w->estado(), "Finalizado");
  // The 33 empty lines have pushed the slip off the panel, so no row still holds text.
  for (const QString& f : w->panel().filas()) EXPECT_TRUE(f.isEmpty());
  EXPECT_TRUE(d_.registro.isEmpty());
  EXPECT_TRUE(w->fallo().isEmpty());
}

TEST_F(ComandaPantallaTest, ATicketWithoutLinesPrintsHeaderDashesAndAZeroTotal) {
  dbf::Table& t = *db_->tabla("ticket");
  // remove() acts on the current record, so the table is first placed on the only row SetUp added.
  ASSERT_TRUE(t.go_top().is_ok());
  ASSERT_TRUE(t.remove().is_ok());
  auto w = pantalla(std::make_unique<SalidaPrueba>(&impreso_, &abierta_));
  // Runs the slip directly, without show() and its timer, so the results can be checked on the
  // next line.
  w->corre();
  const QString raya(40, u'-');
  EXPECT_EQ(impreso_, (QStringList{"COMANDA: 0000000007", "FECHA: 05.03.2024", raya, raya, raya,
                                   QString(36, u' ') + "0.00", ".", ".", ".", "."}));
  ASSERT_FALSE(progreso_.isEmpty());
  EXPECT_EQ(progreso_.front(), "1/0");  // the counter starts at 1 whatever the count
  EXPECT_TRUE(d_.registro.isEmpty());
}

TEST_F(ComandaPantallaTest, APrinterThatFailsIsReportedAndTheSlipStillShown) {
  auto salida = std::make_unique<SalidaPrueba>(&impreso_, &abierta_);
  // Only closing fails, so all 11 lines have already been handed to the printer when the error
  // arrives, and one message must report it.
  salida->error_cierra = QStringLiteral("sin papel");
  auto w = pantalla(std::move(salida));
  w->corre();
  EXPECT_EQ(impreso_.size(), 11);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains(QStringLiteral("sin papel")));
  EXPECT_TRUE(d_.registro[0].contains(QStringLiteral("La venta quedó guardada")));
}

TEST_F(ComandaPantallaTest, ANamedPrinterThatDoesNotExistPrintsNothingAndSaysSo) {
  s_.c_tiquera = QStringLiteral("IMPRESORA-QUE-NO-EXISTE");
  auto w = pantalla({});  // Qt's printing
  w->corre();
  EXPECT_TRUE(w->fallo().contains(QStringLiteral("IMPRESORA-QUE-NO-EXISTE"))) << w->fallo().toStdString();
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains(QStringLiteral("No se encuentra la impresora")));
  // Nothing reached a printer, yet the item line still passed over the panel and the run came to
  // its end.
  EXPECT_TRUE(arriba_.contains("CAFE                     2.000      232.00"));
  EXPECT_TRUE(w->terminado());
}

}  // namespace
}  // namespace qv::test
