// A report as the user runs it, over real queries and a small data folder: from the reports menu
// to the parameter screen filled with the keyboard, "Imprimir", the printer chooser, the
// maximised preview and the files it writes (CSV, Excel and PDF, read back). A damaged or missing
// table ends on the screen with a message naming it, with no preview.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

#include "../core/hoja_testing.h"
#include "fiscal/trabajo.h"
#include "frame/registro_pantallas.h"
#include "program/programa.h"
#include "reports/formato.h"
#include "reports/imp_reporte.h"
#include "reports/rep_parametros.h"
#include "reports/reportes.h"
#include "ui_testing.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;

// Runs `f` on the first visible T under `padre` as soon as it shows. When none shows within
// `ms`, the test fails and whatever modal window is up is closed, so the test ends.
template <class T>
void al_abrir(QObject* padre, std::function<void(T&)> f, int ms = 5000) {
  auto* reloj = new QTimer;
  QPointer<QObject> p(padre);
  QElapsedTimer desde;
  desde.start();
  QObject::connect(reloj, &QTimer::timeout, [reloj, p, f, desde, ms] {
    T* w = p ? p->findChild<T*>() : nullptr;
    const bool visto = w && w->isVisible();
    if (!visto && p && desde.elapsed() < ms) return;
    reloj->stop();
    reloj->deleteLater();
    if (visto) {
      f(*w);
      return;
    }
    ADD_FAILURE() << T::staticMetaObject.className() << " did not open";
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
  });
  reloj->start(20);
}

// Presses Tab until the focus is on the control called `nombre`; false when a whole round
// does not reach it.
bool tab_hasta(const char* nombre) {
  for (int i = 0; i < 30; ++i) {
    QWidget* w = QApplication::focusWidget();
    if (!w) return false;
    if (w->objectName() == QLatin1String(nombre)) return true;
    QTest::keyClick(w, Qt::Key_Tab);
  }
  return false;
}

QString pdf_a_texto(const fs::path& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The days since 30.12.1899: how a workbook stores a date.
std::string serie(QDate d) { return std::to_string(QDate(1899, 12, 30).daysTo(d)); }

const char kHipervinculo[] = "=HYPERLINK(\"http://x.example/premio\")";

struct ReporteCompletoTest : test::PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    s_.zempresa = QStringLiteral("BODEGA LA ESQUINA");
    s_.zrif = QStringLiteral("J-12345678-9");
    s_.c_impresora.clear();  // "Imprimir" asks for the printer
    const QDate hoy = QDate::currentDate();
    primero_ = QDate(hoy.year(), hoy.month(), 1).addMonths(-1);
    ultimo_ = QDate(hoy.year(), hoy.month(), 1).addDays(-1);
  }
  void factura(const char* numero, QDate fecha, const char* rif, const char* nombre, const char* venta,
               const char* iva, const char* forma, const char* cambio) {
    const std::string f = fecha.toString(QStringLiteral("yyyyMMdd")).toStdString();
    test::pon_fila(*db_, "facturas",
                   {{"numero", numero}, {"fecha", f.c_str()}, {"rif", rif}, {"nombre", nombre}, {"venta", venta},
                    {"base", venta}, {"iva", iva}, {"formapago", forma}, {"cambio", cambio}});
  }
  void producto(const char* codigo, const char* nombre, const char* existe, const char* costo) {
    test::pon_fila(*db_, "almacen", {{"codigo", codigo}, {"nombre", nombre}, {"existe_act", existe}, {"costo_act", costo}});
  }
  // The menu as the user meets it, with the family of `e` unrolled, and the entry pressed.
  // `en_pantalla` runs on the report's parameter screen while it is up; the screen is closed after.
  void abre_desde_el_menu(Entrada e, reportes::Familia familia, std::function<void(ParametrosReporte&)> en_pantalla) {
    db_->cerrar_todo();  // the reports open the tables from the folder
    reportes m(s_, *db_, d_);
    m.show();
    QApplication::setActiveWindow(&m);
    m.despliega(familia, false);
    bool visto = false;
    al_abrir<ParametrosReporte>(&m, [&](ParametrosReporte& p) {
      visto = true;
      QApplication::setActiveWindow(&p);
      en_pantalla(p);
      p.reject();
    });
    QTest::mouseClick(m.entrada(e), Qt::LeftButton);
    EXPECT_TRUE(visto);
    m.reject();
  }
  // Presses "Imprimir" with the keyboard; `en_vista` runs on the preview while it is up (it is
  // closed after). False when no preview showed.
  bool imprime(ParametrosReporte& p, std::function<void(repwindow&)> en_vista) {
    bool visto = false;
    al_abrir<repwindow>(&p, [&](repwindow& w) {
      visto = true;
      en_vista(w);
      QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cerrar")), Qt::LeftButton);
    }, 3000);
    EXPECT_TRUE(tab_hasta("imprimir"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    return visto;
  }
  QDate primero_, ultimo_;
};

TEST_F(ReporteCompletoTest, SalesReportFromTheMenuToPreviewCsvExcelAndPdf) {
  factura("0000000011", primero_, "V12345678", "MARÍA PÉREZ", "1234.5", "197.52", "1", "1");
  factura("0000000012", ultimo_, "V12999999", kHipervinculo, "10", "1.6", "2", "4");
  factura("0000000013", primero_, "J40000000", "OTRO CLIENTE", "500", "80", "1", "1");    // another customer
  factura("0000000014", ultimo_.addDays(1), "V12345678", "MARÍA PÉREZ", "77", "0", "1", "1");  // this month
  d_.impresoras = {QStringLiteral("Oficina")};

  reports::Informe const* visto = nullptr;
  QString titulo;
  bool maximizada = false;
  std::vector<QStringList> filas;
  QStringList parametros;
  abre_desde_el_menu(Entrada::Facturas, reportes::Ventas, [&](ParametrosReporte& p) {
    ASSERT_EQ(QApplication::focusWidget(), p.caja("desde"));
    ASSERT_TRUE(tab_hasta("rango"));
    for (int i = 0; i < static_cast<int>(reports::Preset::MesAnterior); ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(p.caja("desde")->text(), primero_.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(p.caja("hasta")->text(), ultimo_.toString(QStringLiteral("dd.MM.yyyy")));
    ASSERT_TRUE(tab_hasta("cliente"));
    QTest::keyClicks(QApplication::focusWidget(), "v12");
    EXPECT_TRUE(imprime(p, [&](repwindow& w) {
      titulo = w.windowTitle();
      maximizada = w.windowState() & Qt::WindowMaximized;
      const reports::Informe& inf = w.informe();
      visto = &inf;
      parametros = inf.encabezado().parametros;
      for (size_t i = 0; i < inf.resultado().filas.size(); ++i) {
        QStringList f;
        for (size_t c = 0; c < inf.formato().columnas.size(); ++c) f << inf.celda(i, c);
        filas.push_back(f);
      }
      QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("csv")), Qt::LeftButton);
      QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("excel")), Qt::LeftButton);
      d_.respuestas = {false};  // do not open the PDF
      QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("pdf")), Qt::LeftButton);
    }));
  });
  ASSERT_NE(visto, nullptr);

  EXPECT_EQ(titulo, QStringLiteral(" *** Vista Previa *** Reporte de Facturas"));
  EXPECT_TRUE(maximizada);
  EXPECT_EQ(d_.registro.value(0), QStringLiteral("impresora|Imprimir|"));
  EXPECT_EQ(s_.c_impresora_salida, QStringLiteral("Oficina"));
  const QString desde = primero_.toString(QStringLiteral("dd.MM.yyyy"));
  const QString hasta = ultimo_.toString(QStringLiteral("dd.MM.yyyy"));
  EXPECT_EQ(parametros.value(0), QStringLiteral("Desde el: %1   Hasta el: %2").arg(desde, hasta));
  EXPECT_TRUE(parametros.value(1).startsWith(QStringLiteral("Cliente: V12"))) << parametros.value(1).toStdString();
  // The preview shows the query's rows: the customer prefix and the month, in invoice order.
  EXPECT_EQ(filas, (std::vector<QStringList>{
                       {QStringLiteral("0000000011"), desde, QStringLiteral("V12345678"), QStringLiteral("MARÍA PÉREZ"),
                        QStringLiteral("1.234,50"), QStringLiteral("197,52"), QStringLiteral("Efectivo"),
                        QStringLiteral("1.234,50")},
                       {QStringLiteral("0000000012"), hasta, QStringLiteral("V12999999"), QString::fromUtf8(kHipervinculo),
                        QStringLiteral("10,00"), QStringLiteral("1,60"), QStringLiteral("Punto de Venta"),
                        QStringLiteral("2,50")}}));

  // CSV: the same rows as a spreadsheet reads them; the formula-like name is plain text.
  const auto csv = test::lineas_csv(dir_ / "rep_facturas.csv");
  using L = std::vector<std::string>;
  const std::string d1 = primero_.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  const std::string d2 = ultimo_.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  EXPECT_EQ(csv, (std::vector<L>{
                     {"Número", "Fecha", "Cédula/RIF", "Cliente", "Venta", "I.V.A.", "Forma de Pago", "Divisas"},
                     {"0000000011", d1, "V12345678", "MARÍA PÉREZ", "1234,50", "197,52", "1", "1234,50"},
                     {"0000000012", d2, "V12999999", std::string("'") + kHipervinculo, "10,00", "1,60", "2", "2,50"}}));

  // Excel: a header row, numbers and dates as such, every text a string cell, no formula.
  const auto hoja = test::celdas_xlsx(dir_ / "rep_facturas.xlsx");
  ASSERT_FALSE(hoja.empty());
  const auto es = [&](const char* ref, const char* tipo, const std::string& valor) {
    ASSERT_TRUE(hoja.count(ref)) << ref;
    EXPECT_EQ(hoja.at(ref).tipo, tipo) << ref;
    EXPECT_EQ(hoja.at(ref).valor, valor) << ref;
  };
  es("A1", "s", "Número");
  es("A2", "s", "0000000011");
  es("B2", "n", serie(primero_));
  es("E2", "n", "1234.5");
  es("D3", "s", kHipervinculo);
  es("H3", "n", "2.5");
  EXPECT_FALSE(hoja.count("A4")) << "only the two rows";
  for (const auto& [ref, c] : hoja) EXPECT_NE(c.tipo, "f") << ref;

  // PDF: the pages hold the rows and the totals.
  const fs::path pdf = dir_ / "rep_facturas.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_GT(fs::file_size(pdf), 1000u);
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    GTEST_LOG_(INFO) << "pdftotext not installed: the PDF's text is not read back";
  } else {
    const QString texto = pdf_a_texto(pdf);
    for (const char* t : {"BODEGA LA ESQUINA", "RIF: J-12345678-9", "Reporte de Facturas", "0000000011", "MARÍA PÉREZ",
                          "0000000012", "1.244,50", "199,12", "Página 1 de 1"})
      EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("0000000013")));
    EXPECT_FALSE(texto.contains(QStringLiteral("0000000014")));
  }
  const QString archivo = QString::fromStdString(pdf.string());
  EXPECT_EQ(d_.registro.filter(QStringLiteral("con el nombre de")).size(), 3) << d_.registro.join(u'\n').toStdString();
  EXPECT_TRUE(d_.registro.last().endsWith(archivo));
}

TEST_F(ReporteCompletoTest, InventoryReportFiltersByNameAndStockAndPrintsToPdf) {
  producto("A1", "ARROZ TIPO I", "10", "2.5");
  producto("A2", "ARROZ INTEGRAL", "0", "3");       // no stock
  producto("A3", "ARROZ PARBOILED", "-2", "3");     // owed stock counts as stock
  producto("B1", "AZÚCAR REFINADA", "5", "1");      // another name
  // No printer first: the chooser is cancelled, "No" to cancelling the report, then a printer.
  d_.impresoras = {std::nullopt, QStringLiteral("Depósito")};
  d_.respuestas = {false};

  std::vector<QStringList> filas;
  abre_desde_el_menu(Entrada::Existencias, reportes::Almacen, [&](ParametrosReporte& p) {
    ASSERT_EQ(QApplication::focusWidget(), p.caja("nombre"));
    QTest::keyClicks(QApplication::focusWidget(), "arroz");
    ASSERT_TRUE(tab_hasta("seleccion_0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(p.findChild<QRadioButton*>(QStringLiteral("seleccion_1"))->isChecked());
    EXPECT_TRUE(imprime(p, [&](repwindow& w) {
      EXPECT_EQ(w.windowTitle(), QStringLiteral(" *** Vista Previa *** Reporte de Existencias"));
      const reports::Informe& inf = w.informe();
      for (size_t i = 0; i < inf.resultado().filas.size(); ++i) {
        QStringList f;
        for (size_t c = 0; c < inf.formato().columnas.size(); ++c) f << inf.celda(i, c);
        filas.push_back(f);
      }
      d_.respuestas = {false};
      w.a_pdf();
    }));
  });
  EXPECT_EQ(filas, (std::vector<QStringList>{
                       {QStringLiteral("A1"), QStringLiteral("ARROZ TIPO I"), QStringLiteral("10,000"),
                        QStringLiteral("2,50"), QStringLiteral("25,00")},
                       {QStringLiteral("A3"), QStringLiteral("ARROZ PARBOILED"), QStringLiteral("-2,000"),
                        QStringLiteral("3,00"), QStringLiteral("-6,00")}}));
  EXPECT_EQ(d_.registro.mid(0, 3), (QStringList{QStringLiteral("impresora|Imprimir|"),
                                                QStringLiteral("pregunta|Aviso|Desea Cancelar el Reporte??"),
                                                QStringLiteral("impresora|Imprimir|")}));
  EXPECT_EQ(s_.c_impresora_salida, QStringLiteral("Depósito"));
  const fs::path pdf = dir_ / "rep_existencias.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    const QString texto = pdf_a_texto(pdf);
    for (const char* t : {"Reporte de Existencias", "QUE EL NOMBRE CONTENGA: ARROZ", "Seleccionar: Con Existencia",
                          "ARROZ TIPO I", "ARROZ PARBOILED", "19,00"})
      EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("INTEGRAL")));
    EXPECT_FALSE(texto.contains(QStringLiteral("AZÚCAR")));
  }
}

// The menu as the program builds it: REPORTE X and REPORTE Z each leave their one line as the
// print job and open the fiscal print window over the menu.
TEST_F(ReporteCompletoTest, TheProgramsFiscalEntriesOpenThePrintWindow) {
  RegistroPantallas registro;
  registra_pantallas(registro);
  PantallaConstruida c = registro.construye(QStringLiteral("reportes"), s_, *db_, d_);
  auto* m = qobject_cast<reportes*>(&c.pantalla());
  ASSERT_NE(m, nullptr);
  m->show();
  for (Entrada e : {Entrada::ReporteX, Entrada::ReporteZ}) {
    SCOPED_TRACE(static_cast<int>(e));
    QString ventana;
    std::vector<QString> trabajo;
    al_abrir<QDialog>(m, [&](QDialog& w) {
      ventana = w.objectName();
      trabajo = fiscal::lee_trabajo(*db_);
      w.reject();
    });
    m->despliega(reportes::Fiscales, false);
    QTest::mouseClick(m->entrada(e), Qt::LeftButton);
    EXPECT_EQ(ventana, QStringLiteral("imprimir_ticket"));
    EXPECT_EQ(trabajo, std::vector<QString>{e == Entrada::ReporteX ? QStringLiteral("<REPORTE-X>")
                                                                   : QStringLiteral("<REPORTE-Z>")});
  }
}

// A table that is missing or not a table, or one with a damaged row: the screen shows the
// message naming it, asks for no printer (so shows no preview) and stays for another go.
TEST_F(ReporteCompletoTest, ADamagedOrMissingTableEndsWithAMessageNamingIt) {
  producto("A1", "ARROZ", "1", "1");
  producto("A2", "AZÚCAR", "2", "1");
  db_->cerrar_todo();
  test::estropea_campo(dir_ / "datos" / "almacen.dbf", "existe_act", 1, "  3x.5");
  test::write_file(dir_ / "datos" / "facturas.dbf", "no es una tabla");
  // The suppliers' table is gone, and so is the template it would be made again from.
  for (const fs::path& carpeta : {dir_ / "datos", dir_ / "origen"})
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) fs::remove(carpeta / (std::string("provee") + ext));

  struct Caso {
    Entrada entrada;
    reportes::Familia familia;
    const char* aviso;  // how the message starts
  };
  const Caso casos[] = {
      {Entrada::Facturas, reportes::Ventas, "Error al abrir el archivo de Facturas..."},
      {Entrada::ResuVen, reportes::Ventas, "Error al abrir el archivo de Facturas..."},
      {Entrada::Existencias, reportes::Almacen, "Error al leer el archivo almacen..."},
      {Entrada::Proveedores, reportes::Compras, "Error al abrir el archivo de Proveedores..."},
  };
  // Had the report reached the printer chooser, it would be recorded and then cancelled.
  d_.por_defecto = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.aviso);
    d_.registro.clear();
    bool sigue = false;
    abre_desde_el_menu(c.entrada, c.familia, [&](ParametrosReporte& p) {
      if (auto* r = p.findChild<QComboBox*>(QStringLiteral("rango"))) emit r->activated(static_cast<int>(reports::Preset::Todo));
      QTest::mouseClick(p.boton_imprimir(), Qt::LeftButton);
      sigue = p.isVisible();
    });
    EXPECT_TRUE(sigue);
    ASSERT_EQ(d_.registro.size(), 1) << d_.registro.join(u'\n').toStdString();
    EXPECT_TRUE(d_.registro[0].startsWith(QStringLiteral("aviso|Aviso del Sistema|") + QString::fromUtf8(c.aviso)))
        << d_.registro[0].toStdString();
  }
}

}  // namespace
}  // namespace qv::ui
