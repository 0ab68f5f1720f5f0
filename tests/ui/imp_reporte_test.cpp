// imp_reporte and the preview: the printer choice and its cancel loop, the preview window, its
// print command and its PDF, CSV and Excel exports with their messages.
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "../core/resultados_testing.h"
#include "reports/imp_reporte.h"
#include "ui_testing.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;

// Runs imp_reporte on a sample invoice result with scripted dialogs, whose answers are queued in
// d_ and whose calls are logged in d_.registro. A test changes s_, r_ or p_ first and then calls
// corre().
struct ImpReporteTest : test::PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    // The 40 rows matter to later tests: they fill two pages and give 40 CSV lines after the
    // heading.
    r_ = test::resultado_de_muestra(test::formas_resultado()[1], 40);  // rep_facturas
    p_.titulo = QStringLiteral("Reporte de Facturas");
    p_.formato = QStringLiteral("rep_facturas");
    s_.zempresa = QStringLiteral("BODEGA LA ESQUINA");
    s_.zrif = QStringLiteral("J-12345678-9");
  }
  // Runs the request; the preview, when it shows, is handed to `mira` instead of being shown.
  FinReporte corre(std::function<void(repwindow&)> mira = [](repwindow&) {}) {
    // The callback runs inside imp_reporte, so a test does its work on the window there, and
    // vistas_ tells whether a preview was reached at all.
    return imp_reporte(s_, *db_, d_, r_, p_, nullptr, [&](repwindow& w) {
      vistas_++;
      mira(w);
    });
  }
  reports::Resultado r_;
  reports::Peticion p_;
  int vistas_ = 0;
};

TEST_F(ImpReporteTest, AConfiguredPrinterGoesStraightToThePreview) {
  s_.c_impresora = QStringLiteral("Oficina");
  QString titulo;
  EXPECT_EQ(corre([&](repwindow& w) { titulo = w.windowTitle(); }), FinReporte::Mostrado);
  EXPECT_EQ(vistas_, 1);
  // An empty log proves that the chooser was never opened.
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join(u'\n').toStdString();
  EXPECT_EQ(titulo, QStringLiteral(" *** Vista Previa *** Reporte de Facturas"));
  EXPECT_EQ(s_.c_impresora_salida, QStringLiteral("Oficina"));
  EXPECT_EQ(s_.xformato1, QStringLiteral("rep_facturas"));
  EXPECT_EQ(s_.xtitulo1, QStringLiteral("Reporte de Facturas"));
}

TEST_F(ImpReporteTest, CancellingTheChooserAsksAndNoShowsItAgain) {
  // An empty optional stands for a cancelled chooser. The first cancel is answered No, which
  // brings the chooser back; the second is answered Yes, which ends the report with a notice, so
  // five entries are logged.
  d_.impresoras = {std::nullopt, std::nullopt};
  d_.respuestas = {false, true};  // No: choose again; then Yes: cancel
  EXPECT_EQ(corre(), FinReporte::Cancelado);
  EXPECT_EQ(vistas_, 0);
  EXPECT_EQ(d_.registro, (QStringList{QStringLiteral("impresora|Imprimir|"),
                                      QStringLiteral("pregunta|Aviso|Desea Cancelar el Reporte??"),
                                      QStringLiteral("impresora|Imprimir|"),
                                      QStringLiteral("pregunta|Aviso|Desea Cancelar el Reporte??"),
                                      QStringLiteral("aviso|Aviso del Sistema|Proceso cancelado por el usuario...")}));
}

TEST_F(ImpReporteTest, APrinterPickedInTheChooserBecomesTheOutputPrinter) {
  // The first chooser is cancelled and the question answered No, so "Caja 2" comes from the second
  // one.
  d_.impresoras = {std::nullopt, QStringLiteral("Caja 2")};
  d_.respuestas = {false};
  EXPECT_EQ(corre(), FinReporte::Mostrado);
  EXPECT_EQ(s_.c_impresora_salida, QStringLiteral("Caja 2"));
}

TEST_F(ImpReporteTest, AMissingLayoutOrColumnIsReportedInsteadOfAnIncompleteReport) {
  s_.c_impresora = QStringLiteral("Oficina");
  p_.formato = QStringLiteral("rep_no_existe");
  EXPECT_EQ(corre(), FinReporte::Error);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains(QStringLiteral("rep_no_existe"))) << d_.registro[0].toStdString();
  // Cleared so that the size check below counts only the message of the second failure.
  d_.registro.clear();
  p_.formato = QStringLiteral("rep_clientes");  // asks for saldo, which invoices do not have
  EXPECT_EQ(corre(), FinReporte::Error);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains(QStringLiteral("columna contacto"))) << d_.registro[0].toStdString();
  EXPECT_EQ(vistas_, 0);
}

TEST_F(ImpReporteTest, PreviewPrintsOnThePrinterTheDialogChose) {
  s_.c_impresora = QStringLiteral("Oficina");
  QStringList impresas;
  corre([&](repwindow& w) {
    // Takes the place of real printing: it records the printer and the page count, and returning
    // false for "Rota" plays a printer that fails.
    w.pon_imprime([&](const reports::Informe& inf, const QString& nombre) {
      impresas << nombre + u':' + QString::number(inf.paginas());
      return nombre != QLatin1String("Rota");
    });
    // One entry per click: a cancel, a good printer and a failing one. The third dialog still
    // starts at "Oficina" because that was the pick before it.
    d_.impresoras = {std::nullopt, QStringLiteral("Oficina"), QStringLiteral("Rota")};
    auto* imprimir = w.findChild<QPushButton*>(QStringLiteral("imprimir"));
    for (int i = 0; i < 3; ++i) QTest::mouseClick(imprimir, Qt::LeftButton);
  });
  EXPECT_EQ(impresas, (QStringList{QStringLiteral("Oficina:2"), QStringLiteral("Rota:2")}))
      << "the cancelled dialog prints nothing";
  EXPECT_EQ(d_.registro.count(QStringLiteral("impresora|Imprimir|Oficina")), 3) << "each dialog starts at the output printer";
  EXPECT_TRUE(d_.registro.last().contains(QStringLiteral("No se pudo imprimir en la impresora \"Rota\"")));
  // The pick is kept as the output printer even though printing on it failed.
  EXPECT_EQ(s_.c_impresora_salida, QStringLiteral("Rota"));
}

// On a machine without a printer the system chooser offers printing to a PDF file: accepted, that
// file is the pick (it was taken for a cancel, so no report could be shown), and the preview's
// print command writes the report into it.
TEST_F(ImpReporteTest, PrintingToAFileIsAPickAndWritesThePdf) {
  const fs::path pdf = dir_ / "salida.pdf";
  DialogosQt real(s_);
  const auto elige_archivo = [&](bool a_archivo) {
    // Queued first, because elige_impresora blocks until its dialog closes. The locals captured by
    // reference are still alive while it does.
    luego([&] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dlg);
      auto* impresoras = dlg->findChild<QComboBox*>(QStringLiteral("printers"));
      ASSERT_TRUE(impresoras);
      impresoras->setCurrentIndex(impresoras->count() - 1);  // printing to a file comes last
      auto* archivo = dlg->findChild<QLineEdit*>(QStringLiteral("filename"));
      // The name box being enabled confirms that the entry selected above is the one that prints
      // to a file.
      ASSERT_TRUE(archivo && archivo->isEnabled());
      archivo->setText(QString::fromStdString(pdf.string()));
      dlg->accept();
    }, 50);
    return real.elige_impresora(QStringLiteral("Imprimir"), QString(), a_archivo);
  };
  EXPECT_EQ(elige_archivo(true), QString::fromStdString(pdf.string()));
  EXPECT_EQ(elige_archivo(false), std::nullopt) << "a printer setting takes no file";

  // No printer is configured here, so this pick answers the chooser that comes before the preview.
  // The print button asks again and needs the entry queued inside the callback.
  d_.impresoras = {QString::fromStdString(pdf.string())};
  EXPECT_EQ(corre([&](repwindow& w) {
              d_.impresoras = {QString::fromStdString(pdf.string())};
              QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("imprimir")), Qt::LeftButton);
            }),
            FinReporte::Mostrado);
  EXPECT_EQ(vistas_, 1);
  std::ifstream f(pdf, std::ios::binary);
  // Starts as four zero bytes, so a missing or empty file fails the comparison with the PDF
  // signature.
  std::string cabeza(4, '\0');
  f.read(cabeza.data(), 4);
  EXPECT_EQ(cabeza, "%PDF");
  EXPECT_FALSE(d_.registro.join(u'\n').contains(QStringLiteral("No se pudo imprimir"))) << d_.registro.join(u'\n').toStdString();
}

TEST_F(ImpReporteTest, PdfIsCreatedInTheProgramFolderWithItsQuestions) {
  s_.c_impresora = QStringLiteral("Oficina");
  const fs::path pdf = dir_ / "rep_facturas.pdf";
  QStringList abiertos;
  corre([&](repwindow& w) {
    // Catches the file name instead of starting a viewer.
    w.pon_abre([&](const QString& f) { abiertos << f; });
    EXPECT_EQ(w.archivo("pdf"), pdf);
    // A single answer is enough the first time: the file does not exist yet, so there is no
    // overwrite question.
    d_.respuestas = {true};  // open it
    w.a_pdf();
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_EQ(abiertos, QStringList{QString::fromStdString(pdf.string())});
    // Again: the overwrite question; No leaves the file alone.
    const auto antes = fs::last_write_time(pdf);
    d_.respuestas = {false};
    w.a_pdf();
    // An unchanged write time shows that the refused export did not touch the file.
    EXPECT_EQ(fs::last_write_time(pdf), antes);
    // Yes to overwriting, No to opening: where the file is.
    d_.respuestas = {true, false};
    w.a_pdf();
  });
  const QString nombre = QString::fromStdString(pdf.string());
  // The first run logs one question, the refused one logs one, and the last logs three: overwrite,
  // open, and the notice with the file's location.
  EXPECT_EQ(d_.registro,
            (QStringList{QStringLiteral("pregunta|CREACION EXITOSA!|CREADO ARCHIVO PDF ") + nombre +
                             QStringLiteral("\nDesea abrirlo?"),
                         QStringLiteral("pregunta|Aviso del Sistema|El archivo ya existe, desea sobreescribirlo?"),
                         QStringLiteral("pregunta|Aviso del Sistema|El archivo ya existe, desea sobreescribirlo?"),
                         QStringLiteral("pregunta|CREACION EXITOSA!|CREADO ARCHIVO PDF ") + nombre +
                             QStringLiteral("\nDesea abrirlo?"),
                         QStringLiteral("aviso|Aviso del Sistema|Archivo creado en la Carpeta del Sistema\ncon el "
                                        "nombre de : ") +
                             nombre}));
  EXPECT_EQ(abiertos.size(), 1);
}

TEST_F(ImpReporteTest, PdfThatCannotBeWrittenSaysSo) {
  s_.c_impresora = QStringLiteral("Oficina");
  // Exports go to the session's folder, so pointing it at a directory that does not exist makes
  // the write fail. The error is then the only entry, with no question about opening.
  s_.zubica = dir_ / "no" / "existe";
  corre([&](repwindow& w) { w.a_pdf(); });
  EXPECT_EQ(d_.registro, QStringList{QStringLiteral("aviso|Aviso del Sistema|ERROR AL CREAR AL ARCHIVO PDF!")});
}

TEST_F(ImpReporteTest, ExportButtonsWriteTheResultSet) {
  s_.c_impresora = QStringLiteral("Oficina");
  corre([&](repwindow& w) {
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("csv")), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("excel")), Qt::LeftButton);
  });
  ASSERT_TRUE(fs::exists(dir_ / "rep_facturas.csv"));
  ASSERT_TRUE(fs::exists(dir_ / "rep_facturas.xlsx"));
  std::ifstream in(dir_ / "rep_facturas.csv");
  std::string cabeza;
  std::getline(in, cabeza);
  // The file starts with the UTF-8 byte order mark and separates columns with semicolons. getline
  // removes only the newline, so the trailing "\r" shows that lines end in CR LF.
  EXPECT_EQ(cabeza, "\xEF\xBB\xBFNúmero;Fecha;Cédula/RIF;Cliente;Venta;I.V.A.;Forma de Pago;Divisas\r");
  int filas = 0;
  for (std::string l; std::getline(in, l);) ++filas;
  EXPECT_EQ(filas, 40);
  EXPECT_EQ(d_.registro.size(), 2);
  EXPECT_TRUE(d_.registro[1].endsWith(QStringLiteral("rep_facturas.xlsx")));
}

TEST_F(ImpReporteTest, PreviewShowsEveryPageAndZooms) {
  s_.c_impresora = QStringLiteral("Oficina");
  corre([&](repwindow& w) {
    w.show();
    // Lets the event loop show and lay out the window; the widths compared below depend on its
    // real size.
    QTest::qWait(50);
    const auto* hojas = w.hojas();
    const auto* area = w.findChild<QScrollArea*>(QStringLiteral("area"));
    EXPECT_LE(hojas->width(), area->viewport()->width());
    EXPECT_GT(hojas->width(), area->viewport()->width() * 9 / 10) << "a page opens as wide as the window";
    const int alto = hojas->height();
    // The page height follows from its width: with sheets 874 wide, 874 - 32 = 842 gives 595 per
    // page, so two pages must be taller than 1190.
    EXPECT_GT(alto, 2 * (hojas->width() - 32) * 595 / 842) << "both landscape pages are there";
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("acercar")), Qt::LeftButton);
    // A taller sheet than the height kept before the click shows that the zoom took effect.
    EXPECT_GT(hojas->height(), alto);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cerrar")), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
  });
}

}  // namespace
}  // namespace qv::ui
