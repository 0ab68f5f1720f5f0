// The one report renderer: any layout over any result set, page by page, with QPainter. Pages
// are drawn in points (A4, portrait or landscape as the layout says) on whatever the painter is
// mapped to: the preview, a printer or a PDF file. Each page carries the company and its RIF,
// the print date, the title, the request's parameter lines and the column headings; the last
// page ends with the totals of the columns the layout sums and the row count "Renglones: n" (on
// a page of their own when they no longer fit); every page is numbered "Página n de m". Rows
// are shaded every other one, and a text cut to its column ends in an ellipsis. Fonts are set
// by pixel size, so the same drawing maps alike onto every device; a PDF is drawn at 300 dpi.
#pragma once

#include <filesystem>
#include <vector>

#include <QSizeF>
#include <QString>
#include <QStringList>

#include "frame/decimal.h"
#include "reports/formato.h"
#include "reports/resultado.h"

class QPainter;
class QPagedPaintDevice;

namespace qv::reports {

struct Encabezado {
  QString empresa, rif, titulo, fecha;
  QStringList parametros;
};

class Informe {
 public:
  // `filas` are the rows shown, in order (indexes into `r`). The layout must have passed
  // revisa_formato against `r`.
  Informe(Formato f, const Resultado& r, std::vector<size_t> filas, Encabezado e, Marcas m = {});

  QSizeF pagina() const;  // in points
  int paginas() const { return paginas_; }
  // Draws page `n` (0-based) with page coordinates in points on `p` as it is mapped.
  void dibuja(QPainter& p, int n) const;
  // Every page onto a paged device (its page size and orientation are set to the layout's);
  // false when the device could not be painted on.
  bool imprime(QPagedPaintDevice& dev) const;

  const Formato& formato() const { return f_; }
  const Resultado& resultado() const { return r_; }
  const Encabezado& encabezado() const { return e_; }
  // The text of the cell of shown row `fila` under layout column `col` (what the page shows).
  QString celda(size_t fila, size_t col) const;

 private:
  double alto_cabeza() const;
  std::vector<double> anchos() const;

  Formato f_;
  const Resultado& r_;
  std::vector<size_t> filas_;
  std::vector<int> indices_;  // the result column of each layout column
  Encabezado e_;
  Marcas m_;
  std::vector<std::optional<Decimal>> totales_;
  int por_pagina_ = 1;
  int paginas_ = 1;
};

// Writes the report to a PDF file; "" when the file exists afterwards, else the reason.
QString escribe_pdf(const Informe& inf, const std::filesystem::path& archivo);

}  // namespace qv::reports
