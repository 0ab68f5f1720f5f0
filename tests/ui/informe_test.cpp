// The report renderer: every layout drawn over its result set into a PDF, read back with
// poppler's pdftotext and pdftoppm. The pictures stay in <build>/informes/ to be looked at.
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "../core/resultados_testing.h"
#include "frame/session.h"
#include "reports/imp_reporte.h"
#include "reports/informe.h"
#include "ui_testing.h"

namespace qv::reports {
namespace {

namespace fs = std::filesystem;

// Layouts are read from the source tree, so the test covers the files as they are there, not an
// installed copy.
fs::path carpeta_formatos() { return fs::path(QV_SOURCE_DIR) / "app" / "reports" / "formatos"; }

// Failure is returned as a marker text instead of stopping the test. The marker holds none of the
// words looked for, so the caller's check fails and usually prints which program broke. A program
// that does not start, exceeds 60 seconds or exits with an error ends up the same way.
QString corre(const QString& programa, const QStringList& args) {
  QProcess p;
  p.start(programa, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QStringLiteral("<falló %1>").arg(programa);
  return QString::fromUtf8(p.readAllStandardOutput());
}

struct InformeTest : ::testing::Test {
  // Without one of the tools the test is skipped, not failed. The skip leaves SetUp at once and
  // the test body does not run.
  void SetUp() override {
    for (const char* herramienta : {"pdfinfo", "pdftotext", "pdftoppm"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(herramienta)).isEmpty())
        GTEST_SKIP() << herramienta << " is not installed (poppler-utils, scripts/install-deps.sh)";
    test::app();
    salida_ = fs::path(QV_BINARY_DIR) / "informes";
    fs::create_directories(salida_);
  }
  // A fixed date and company make the heading the same on each run, so its text can be searched
  // for literally.
  static Encabezado cabeza(const QString& titulo, QStringList parametros = {}) {
    return {QStringLiteral("INVERSIONES EL TRÉBOL, C.A."), QStringLiteral("J-30123456-7"), titulo,
            QStringLiteral("18.03.2026  10:15:00 a.m."), std::move(parametros)};
  }
  // An unreadable layout is recorded as a failure with its message, and an empty layout is
  // returned so that the caller can go on without touching a missing value.
  static Formato formato(const char* nombre) {
    LecturaFormato l = lee_formato(carpeta_formatos(), QString::fromLatin1(nombre));
    EXPECT_TRUE(l.formato) << l.error.toStdString();
    return l.formato.value_or(Formato{});
  }
  // The row numbers of the whole result, for reports drawn without a filter. The value is
  // dereferenced unchecked, so filas_de must accept the empty text.
  static std::vector<size_t> todas(const Resultado& r) { return *filas_de(r, QString()); }
  fs::path salida_;
};

TEST_F(InformeTest, EveryLayoutRendersToAPdfWithHeadingRowsTotalsAndPageNumbers) {
  for (const auto& forma : test::formas_resultado()) {
    SCOPED_TRACE(forma.formato);
    const Resultado r = test::resultado_de_muestra(forma, 75);
    const Informe inf(formato(forma.formato), r, todas(r),
                      cabeza(QStringLiteral("Reporte de Prueba"), {QStringLiteral("Desde el: 01.03.2026  Hasta el: 18.03.2026")}));
    ASSERT_GE(inf.paginas(), 2) << "75 rows do not fit on one page";
    const fs::path pdf = salida_ / (std::string(forma.formato) + ".pdf");
    // The pictures and PDFs stay between runs. Removing the old one keeps a leftover from passing
    // for a new one.
    fs::remove(pdf);
    // An empty text means the file was written; otherwise it is the error.
    ASSERT_EQ(escribe_pdf(inf, pdf), QString());

    const QString info = corre(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(inf.paginas())))) << info.toStdString();
    // A4 in points, 595 x 842 upright, with the sides exchanged for a layout marked horizontal.
    EXPECT_TRUE(info.contains(inf.formato().horizontal ? QStringLiteral("842 x 595") : QStringLiteral("595 x 842")))
        << info.toStdString();

    const QString texto = corre(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf.string()),
                                                              QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the last
    // page. That is why the count is checked as at least the number of pages.
    const QStringList hojas = texto.split(u'\f');
    ASSERT_GE(hojas.size(), inf.paginas());
    for (int n = 0; n < inf.paginas(); ++n) {
      const QString& h = hojas[n];
      EXPECT_TRUE(h.contains(QStringLiteral("INVERSIONES EL TRÉBOL, C.A."))) << "page " << n;
      EXPECT_TRUE(h.contains(QStringLiteral("RIF: J-30123456-7"))) << "page " << n;
      EXPECT_TRUE(h.contains(QStringLiteral("Desde el: 01.03.2026"))) << "page " << n;
      EXPECT_TRUE(h.contains(QStringLiteral("Página %1 de %2").arg(n + 1).arg(inf.paginas()))) << "page " << n;
      EXPECT_TRUE(h.contains(inf.formato().columnas.front().titulo)) << "page " << n;
    }
    // The first row and the last row, as the page shows them, and the count at the end.
    EXPECT_TRUE(hojas[0].contains(inf.celda(0, 1).left(12))) << hojas[0].toStdString();
    // Layouts that do not count their rows have no such line, and for them the check passes
    // without looking.
    EXPECT_TRUE(hojas[inf.paginas() - 1].contains(QStringLiteral("Renglones: 75")) || !inf.formato().cuenta);
    // One entry per layout column, empty where the column has no total, so the same index serves
    // both lists.
    const std::vector<std::optional<Decimal>> t = totales(inf.formato(), r, todas(r));
    for (size_t c = 0; c < t.size(); ++c)
      if (t[c]) {
        // The layout names its columns by field and may order them differently from the result, so
        // the result's column is looked up by name to get its decimals.
        const QString suma = texto_numero(*t[c], decimales_de(r.columnas[r.columna(inf.formato().columnas[c].campo)],
                                                               &inf.formato().columnas[c]));
        EXPECT_TRUE(hojas[inf.paginas() - 1].contains(suma)) << "total " << suma.toStdString();
      }

    // The first page as a picture (100 dpi, to be looked at): something drawn in the heading,
    // white paper in the margin.
    const fs::path png = salida_ / forma.formato;
    corre(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QString::number(inf.paginas()),
                                       QString::fromStdString(pdf.string()), QString::fromStdString(png.string())});
    // pdftoppm adds the page number to the name it is given, and this is the first page. If the
    // program failed there is no file and the image is null.
    const QImage img(QString::fromStdString(png.string()) + QStringLiteral("-1.png"));
    ASSERT_FALSE(img.isNull());
    int oscuros = 0;
    // Looks at the top eighth of the page only, where the heading lies, and counts pixels darker
    // than middle grey.
    for (int y = 0; y < img.height() / 8; ++y)
      for (int x = 0; x < img.width(); ++x) oscuros += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(oscuros, 100) << "the heading is drawn";
    EXPECT_EQ(img.pixel(2, 2), qRgb(255, 255, 255)) << "the margin is paper";
  }
}

// The widest values the tables hold show in full on the page: codes at their field's width,
// amounts in the hundred millions, negative quantities, dates, and at least the first 30
// characters of a name (what a sale line keeps), a contact or the phones. Each layout is drawn
// over one such row.
TEST_F(InformeTest, TheWidestValuesShowInFull) {
  // Gives the widest text for a field. The layout matters for codigo, which is a supplier's code
  // in one report and a product's in the others; a field not named here gets the 15-character
  // product code.
  const auto ancho = [](const char* formato, const QString& campo) -> QString {
    if (campo == QLatin1String("codigo") && formato == std::string("rep_proveedores")) return QStringLiteral("PRV-000123");
    if (campo == QLatin1String("rif")) return QStringLiteral("J-30123456-7");
    if (campo == QLatin1String("numero") || campo == QLatin1String("numcom")) return QStringLiteral("0000012345");
    if (campo == QLatin1String("provee") || campo == QLatin1String("ult_prove")) return QStringLiteral("PRV-0001234");
    if (campo == QLatin1String("origen")) return QStringLiteral("D");
    if (campo == QLatin1String("nombre")) return QStringLiteral("HARINA DE MAÍZ PRECOCIDA BLANCA PAN 1 KG X 20 UND");
    if (campo == QLatin1String("contacto")) return QStringLiteral("MARÍA FERNANDA GONZÁLEZ DE PÉREZ");
    if (campo == QLatin1String("telefonos")) return QStringLiteral("0414-1234567 0212-7654321");
    if (campo == QLatin1String("formapago")) return QStringLiteral("PUNTO DE VENTA");
    return QStringLiteral("7591234567890AB");  // a product code: 15 characters
  };
  for (const auto& forma : test::formas_resultado()) {
    SCOPED_TRACE(forma.formato);
    Resultado r;
    r.nombre = QString::fromLatin1(forma.resultado);
    r.columnas = forma.columnas;
    std::vector<Celda> fila;
    // Numbers end in 10 plus the column's position, which makes each one unique in the row. At
    // position 3 a column with three decimals gets -99999.913 and another -99999999.13, so a value
    // found on the page belongs to its own column.
    for (const Columna& c : r.columnas) {
      if (c.tipo == TipoColumna::Fecha) fila.emplace_back(QDate(2026, 12, 28));
      else if (c.nombre == QLatin1String("formapago")) fila.emplace_back(Decimal(5));
      else if (c.tipo == TipoColumna::Numero)  // each column its own value, to be found on the page
        fila.emplace_back(*Decimal::parse(QStringLiteral("%1%2").arg(c.decimales == 3 ? "-99999.9" : "-99999999.")
                                              .arg(10 + fila.size()).toStdString()));
      else fila.emplace_back(ancho(forma.formato, c.nombre));
    }
    r.filas.push_back(std::move(fila));
    const Informe inf(formato(forma.formato), r, todas(r), cabeza(QStringLiteral("Reporte de Prueba")));
    const fs::path pdf = salida_ / (std::string(forma.formato) + "_ancho.pdf");
    ASSERT_EQ(escribe_pdf(inf, pdf), QString());
    const QString texto = corre(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf.string()),
                                                              QStringLiteral("-")});
    for (size_t c = 0; c < inf.formato().columnas.size(); ++c) {
      const QString& campo = inf.formato().columnas[c].campo;
      const bool nombre = campo == QLatin1String("nombre") || campo == QLatin1String("contacto") ||
                          campo == QLatin1String("telefonos");
      const QString celda = nombre ? inf.celda(0, c).left(30) : inf.celda(0, c);
      // A summed column shows its value twice: in the row and, in bold, as the total.
      const int veces = inf.formato().columnas[c].total ? 2 : 1;
      // With a single row the total equals the cell, so a summed column must show the same text at
      // least twice. A value cut on the page would not be found in full.
      EXPECT_GE(texto.count(celda), veces) << campo.toStdString() << ": \"" << celda.toStdString() << "\" cut\n"
                                           << texto.toStdString();
      EXPECT_TRUE(texto.contains(inf.formato().columnas[c].titulo)) << "heading " << campo.toStdString();
    }
  }
}

TEST_F(InformeTest, TotalsThatNoLongerFitTheLastPageGetAPageOfTheirOwn) {
  const auto& forma = test::formas_resultado()[0];  // rep_clientes, with totals
  const Formato f = formato(forma.formato);
  Resultado r = test::resultado_de_muestra(forma, 1);
  // Finds how many rows fit on one page together with the closing lines, by drawing ever longer
  // reports. If 41 rows need a second page the answer is 40; -1 means that no second page appeared
  // below 500 rows, and the check after it then fails.
  const int por_pagina = [&] {
    // Grow the rows until a second page appears: that many minus one fit with the totals.
    for (int n = 1; n < 500; ++n) {
      Resultado x = test::resultado_de_muestra(forma, n);
      if (Informe(f, x, todas(x), cabeza(QStringLiteral("T"))).paginas() == 2) return n - 1;
    }
    return -1;
  }();
  ASSERT_GT(por_pagina, 20);
  // Rows that fill a page exactly leave no room for the closing lines: a second page carries them.
  r = test::resultado_de_muestra(forma, por_pagina + 3);
  const Informe inf(f, r, todas(r), cabeza(QStringLiteral("T")));
  EXPECT_EQ(inf.paginas(), 2);
  const fs::path pdf = salida_ / "cierre.pdf";
  ASSERT_EQ(escribe_pdf(inf, pdf), QString());
  // Read without -layout, since only the presence of words matters here and not their columns.
  const QStringList hojas =
      corre(QStringLiteral("pdftotext"), {QString::fromStdString(pdf.string()), QStringLiteral("-")}).split(u'\f');
  ASSERT_GE(hojas.size(), 2);
  EXPECT_FALSE(hojas[0].contains(QStringLiteral("Renglones:")));
  EXPECT_TRUE(hojas[1].contains(QStringLiteral("Renglones: %1").arg(por_pagina + 3)));
  EXPECT_TRUE(hojas[1].contains(QStringLiteral("Totales:")));
}

TEST_F(InformeTest, AnEmptyResultIsOnePageAndLongTextsAreCut) {
  // Picked by position, so a change in the order of formas_resultado makes this test draw another
  // layout.
  const auto& forma = test::formas_resultado()[11];  // rep_precios
  Resultado r = test::resultado_de_muestra(forma, 1);
  // Far wider than any column of the page, so the second cell of the row has to be shortened.
  r.filas[0][1] = QString(300, u'X');
  const Informe una(formato(forma.formato), r, todas(r), cabeza(QStringLiteral("T")));
  EXPECT_EQ(una.paginas(), 1);
  const fs::path pdf = salida_ / "corto.pdf";
  ASSERT_EQ(escribe_pdf(una, pdf), QString());
  const QString texto = corre(QStringLiteral("pdftotext"), {QString::fromStdString(pdf.string()), QStringLiteral("-")});
  // The cut is marked by an ellipsis, which may come back from the PDF as one character or as
  // three dots. The next check makes sure that no run of 200 letters got through.
  EXPECT_TRUE(texto.contains(QStringLiteral("XXXX…")) || texto.contains(QStringLiteral("XXX...")));
  EXPECT_FALSE(texto.contains(QString(200, u'X')));

  // No rows and an empty list of row numbers still give one page, so an empty report can be shown
  // and printed.
  Resultado vacio = test::resultado_de_muestra(forma, 0);
  EXPECT_EQ(Informe(formato(forma.formato), vacio, {}, cabeza(QStringLiteral("T"))).paginas(), 1);
  // The folders in this path do not exist under salida_, so the write must fail, and it reports
  // that through its text.
  EXPECT_FALSE(escribe_pdf(una, salida_ / "no" / "hay" / "x.pdf").isEmpty());
}

}  // namespace
}  // namespace qv::reports
