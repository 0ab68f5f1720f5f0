// The rate re-assignment screen from the options screen, driven by keys: the first day without a
// rate found, rate 37 given to its four sales and one return, an empty rate refused.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "admin/retasas_pantalla.h"
#include "frame/tablas.h"
#include "opciones_testing.h"

namespace qv::test {
namespace {

// Selecting and erasing first makes the typed text replace what the box holds: without it, 37
// would be added to the starting 0,00. Real key events are used instead of setText, so the input
// goes the way an operator's does.
void escribe(QLineEdit* e, const QString& texto) {
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, texto);
}

struct RetasasPantallaTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    // Rows 1 to 5 share a day and row 6 is on the next one, all without a rate. Row 5 is negative,
    // the return, and must be counted and rated like the sales.
    const char* filas[][3] = {{"1", "20261205", "100"}, {"2", "20261205", "50"}, {"3", "20261205", "20"},
                              {"4", "20261205", "10"},  {"5", "20261205", "-10"}, {"6", "20261206", "30"}};
    for (const auto& f : filas) pon_fila(*db_, "facturas", {{"numero", f[0]}, {"fecha", f[1]}, {"venta", f[2]}});
    // Row 7 has the earliest day but already carries a rate, so the search has to pass over it and
    // its fields must end unchanged.
    pon_fila(*db_, "facturas", {{"numero", "7"}, {"fecha", "20261204"}, {"venta", "5"}, {"cambio", "36.5"}});
    db_->cerrar_todo();
  }
  // Reads the table back after the screen has closed, as numero -> "cambio/tasa" with two
  // decimals, so a row with only one of the two fields written shows up.
  std::map<QString, QString> tasas() {
    std::map<QString, QString> r;
    Prestamo p(*db_, "facturas");
    for (Recorrido w(p); w.valid(); w.next())
      r[p.texto("numero")] = QString::fromStdString(p.numero("cambio").machine_text(2) + "/" + p.numero("tasa").machine_text(2));
    return r;
  }
};

TEST_F(RetasasPantallaTest, TheFirstDayWithoutRateFoundThenItsFiveDocumentsRated) {
  desde_opciones<retasas>(s_, *db_, d_, opciones_qv::Retasas, [&](retasas& w) {
    EXPECT_EQ(w.windowTitle(), "REASIGNAR TASAS DE CAMBIO");
    EXPECT_EQ(QApplication::focusWidget(), w.dia());
    EXPECT_EQ(w.dia()->text(), QDate::currentDate().toString("dd.MM.yyyy"));
    EXPECT_EQ(w.tasa()->text(), "0,00");

    pulsa(w.boton("actualizar"));  // rate 0
    EXPECT_EQ(d_.registro.back(), "aviso|Aviso del Sistema|Los parámetros del proceso no pueden estar vacios");
    escribe(w.tasa(), QStringLiteral("abc"));
    pulsa(w.boton("actualizar"));
    EXPECT_EQ(d_.registro.back(), "aviso|Aviso del Sistema|El valor de TASA DEL DIA no es válido.");

    pulsa(w.boton("buscar"));
    EXPECT_EQ(w.dia()->text(), "05.12.2026");
    // The 37 must reach five rows, 1 to 5, and leave row 6 for the second round.
    escribe(w.tasa(), QStringLiteral("37"));
    pulsa(w.boton("actualizar"));
    EXPECT_EQ(d_.registro.back(), "aviso|Aviso del Sistema|Se actualizaron 5 Registros...");
    EXPECT_TRUE(w.isVisible()) << "it stays open for the next day";

    // The next day without a rate, picked on the calendar this time.
    w.pon_calendario([](QWidget*) { return QDate(2026, 12, 6); });
    pulsa(w.boton("calendario"));
    EXPECT_EQ(w.dia()->text(), "06.12.2026");
    escribe(w.tasa(), QStringLiteral("37,5"));
    pulsa(w.boton("actualizar"));
    // Emptied so that the next check can compare the whole log and prove the search gave just one
    // message.
    d_.registro.clear();
    pulsa(w.boton("buscar"));
    EXPECT_EQ(d_.registro, QStringList{"aviso|Aviso del Sistema|No hay registros sin Tasa para actualizar, puede sin "
                                       "embargo, corregir la tasa de las facturas de una fecha específica"});
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  EXPECT_EQ(tasas(), (std::map<QString, QString>{{"1", "37.00/37.00"}, {"2", "37.00/37.00"}, {"3", "37.00/37.00"},
                                                 {"4", "37.00/37.00"}, {"5", "37.00/37.00"}, {"6", "37.50/37.50"},
                                                 {"7", "36.50/0.00"}}));
  EXPECT_TRUE(db_->abiertas().empty());
}

}  // namespace
}  // namespace qv::test
