// Report output timings over large result sets. The rows are made here, shaped as the best
// sellers (repmas_01) and the stock movements (repmalm_02) leave them; the queries themselves are
// measured elsewhere. Usage: informebench [output dir] (default: a temporary folder, removed).
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "frame/decimal.h"
#include "reports/exporta.h"
#include "reports/formato.h"
#include "reports/informe.h"

namespace {

namespace fs = std::filesystem;
using qv::Decimal;
using qv::reports::Celda;
using qv::reports::Columna;
using qv::reports::Resultado;
using qv::reports::TipoColumna;

using Reloj = std::chrono::steady_clock;
double ms_desde(Reloj::time_point t) { return std::chrono::duration<double, std::milli>(Reloj::now() - t).count(); }

// Xorshift step that advances the caller's state in place and returns it, so a fixed seed gives
// the same rows on every run. The seed must not be zero: zero shifts and xors to zero again, and
// the sequence would stay there.
uint32_t siguiente(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Thirteen digits: the prefix and p padded to ten, so 90 gives 7590000000090.
QString codigo(uint32_t p) { return QStringLiteral("759%1").arg(p, 10, 10, QLatin1Char('0')); }
QString nombre(uint32_t p) { return QStringLiteral("PRODUCTO DE PRUEBA %1").arg(p, 6, 10, QLatin1Char('0')); }

// Builds n rows with distinct products, numbered 0, 10, 20 and so on. ganado is 30% of vendido
// rounded to two decimals, so the columns agree with each other.
Resultado mas_vendido(int n) {
  Resultado r;
  r.nombre = QStringLiteral("repmas_01");
  r.columnas = {{QStringLiteral("codigo"), TipoColumna::Texto, 0},  {QStringLiteral("nombre"), TipoColumna::Texto, 0},
                {QStringLiteral("sumado"), TipoColumna::Numero, 3}, {QStringLiteral("vendido"), TipoColumna::Numero, 2},
                {QStringLiteral("ganado"), TipoColumna::Numero, 2}};
  uint32_t x = 0x9E3779B9;
  for (int i = 0; i < n; ++i) {
    // Drawn before the row is built, so vendido takes the first number of the pair and sumado the
    // second. The cast comes before the multiplication because 49'999'999 * 10'000 does not fit in
    // 32 bits.
    const auto v = Decimal::from_raw(static_cast<int64_t>(siguiente(x) % 50'000'000) * 10'000);
    r.filas.push_back({codigo(i * 10), nombre(i * 10), Decimal::from_raw(int64_t(siguiente(x) % 9000) * 1000), v,
                       (v * *Decimal::parse("0.3")).round(2)});
  }
  return r;
}

// Builds n rows in date order, with products repeating at random among 10000 codes. Five
// consecutive rows share a numero: rows 0 to 4 get 1, rows 5 to 9 get 2.
Resultado movimientos(int n) {
  Resultado r;
  r.nombre = QStringLiteral("repmalm_02");
  r.columnas = {{QStringLiteral("fecha"), TipoColumna::Fecha, 0},     {QStringLiteral("codigo"), TipoColumna::Texto, 0},
                {QStringLiteral("nombre"), TipoColumna::Texto, 0},    {QStringLiteral("numero"), TipoColumna::Texto, 0},
                {QStringLiteral("cantidad"), TipoColumna::Numero, 3}, {QStringLiteral("precio"), TipoColumna::Numero, 2},
                {QStringLiteral("compra"), TipoColumna::Numero, 2},   {QStringLiteral("venta"), TipoColumna::Numero, 2}};
  uint32_t x = 0x00C0FFEE;
  const QDate inicio(2022, 1, 1);
  r.filas.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const uint32_t p = siguiente(x) % 10000 * 10;
    // The price depends on p alone, so a product costs the same in all its rows. For p = 10, 79190
    // % 49900 + 100 gives 29390 before scaling.
    const auto precio = Decimal::from_raw(int64_t(100 + p * 7919 % 49900) * 10'000);
    const auto cantidad = Decimal(1 + static_cast<int>(siguiente(x) % 4));
    const bool compra = i % 20 == 0;
    // Spreads the rows evenly over 1096 days, from 2022-01-01 for row 0 to 2024-12-31 for the last
    // row when n is at least 1096. The amount goes to compra in one row of twenty and to venta in
    // the rest, with zero in the other column.
    r.filas.push_back({inicio.addDays(int64_t(i) * 1096 / n), codigo(p), nombre(p),
                       QStringLiteral("%1").arg(i / 5 + 1, 10, 10, QLatin1Char('0')), cantidad, precio,
                       compra ? precio * cantidad : Decimal(0), compra ? Decimal(0) : precio * cantidad});
  }
  return r;
}

// Times one result through building, preview and export. The layout follows from r.nombre:
// repmas_01 has its own, and other names get rep_movalma. Without a layout it prints the reason
// and skips the remaining measurements.
void mide(const char* que, const Resultado& r, const fs::path& formatos, const fs::path& salida, bool pdf_entero) {
  std::printf("%s: %zu rows\n", que, r.filas.size());
  // Started before the layout is read, so the first figure covers reading it, choosing the rows
  // and building the report.
  auto t = Reloj::now();
  const qv::reports::LecturaFormato l = qv::reports::lee_formato(formatos, r.nombre == QLatin1String("repmas_01")
                                                                                 ? QStringLiteral("rep_masvendido")
                                                                                 : QStringLiteral("rep_movalma"));
  if (!l.formato) {
    std::printf("  layout: %s\n", qPrintable(l.error));
    return;
  }
  std::vector<size_t> filas = *qv::reports::filas_de(r, QString());
  const qv::reports::Informe inf(*l.formato, r, std::move(filas),
                                 {QStringLiteral("BODEGA LA ESQUINA, C.A."), QStringLiteral("J-30123456-7"),
                                  QStringLiteral("Reporte"), QStringLiteral("30.12.2026"), {}});
  std::printf("  report built (layout, totals, %d pages): %.1f ms\n", inf.paginas(), ms_desde(t));
  // The first and last pages; a one-page report draws the same page twice.
  for (int n : {0, inf.paginas() - 1}) {
    // The image is made before the clock starts, and its size uses the same 1.3 factor as the
    // painter's scale, so the page fills it. Change both together.
    QImage img((inf.pagina() * 1.3).toSize(), QImage::Format_RGB32);
    t = Reloj::now();
    QPainter p(&img);
    p.scale(1.3, 1.3);
    inf.dibuja(p, n);
    // Ends the painting before the clock is read, so the time covers the finished page.
    p.end();
    std::printf("  preview page %d drawn: %.2f ms\n", n + 1, ms_desde(t));
  }
  if (pdf_entero) {
    t = Reloj::now();
    const QString e = qv::reports::escribe_pdf(inf, salida / "informe.pdf");
    // Taken before the file size is looked up, to keep that out of the figure. The existence check
    // below matters because file_size throws on a missing file.
    const double ms = ms_desde(t);
    std::printf("  whole PDF (%d pages, %.1f MB): %.0f ms, %.2f ms a page%s\n", inf.paginas(),
                fs::exists(salida / "informe.pdf") ? fs::file_size(salida / "informe.pdf") / 1e6 : 0.0, ms,
                ms / inf.paginas(), e.isEmpty() ? "" : " FAILED");
  }
  // The exports start from the result and the layout, not from the built report, so their times
  // stand apart from the paging above.
  t = Reloj::now();
  const QString c = qv::reports::exporta_csv(r, &*l.formato, salida / "informe.csv");
  std::printf("  CSV export: %.0f ms%s\n", ms_desde(t), c.isEmpty() ? "" : " FAILED");
  t = Reloj::now();
  const QString x = qv::reports::exporta_xlsx(r, &*l.formato, salida / "informe.xlsx");
  std::printf("  Excel export: %.0f ms%s\n", ms_desde(t), x.isEmpty() ? "" : " FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when constructed. Offscreen needs no
  // display, and a platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool temporal = argc < 2;
  fs::path salida = temporal ? fs::temp_directory_path() / "informebench" : fs::path(argv[1]);
  fs::create_directories(salida);
  const fs::path formatos = qv::reports::localiza_formatos(fs::current_path());
  // The whole PDF is written for this smaller set; the million movements are measured without it.
  mide("best sellers", mas_vendido(9900), formatos, salida, true);
  mide("stock movements", movimientos(1'000'000), formatos, salida, false);
  // A folder named on the command line is kept with its output.
  if (temporal) fs::remove_all(salida);
  return 0;
}
