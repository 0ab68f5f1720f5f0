#include "reports/informe.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace qv::reports {

namespace {

// Page geometry, in points.
constexpr double kMargen = 36;
constexpr double kRenglon = 11.5;     // one row of the body
constexpr double kLetra = 8;          // body text, pixel size in points
constexpr double kRelleno = 3;        // inside a cell, left and right
constexpr double kPie = 22;           // the page number strip
constexpr int kRenglonesCierre = 3;   // totals, count and the gap before them

QFont letra(double tam, bool negrita = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(tam))));
  f.setBold(negrita);
  return f;
}

Qt::Alignment alineacion(const ColumnaFormato& c, TipoColumna tipo) {
  const Alineacion a = c.alinea ? *c.alinea : (tipo == TipoColumna::Numero ? Alineacion::Derecha : Alineacion::Izquierda);
  switch (a) {
    case Alineacion::Centro: return Qt::AlignHCenter | Qt::AlignVCenter;
    case Alineacion::Derecha: return Qt::AlignRight | Qt::AlignVCenter;
    case Alineacion::Izquierda: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Text in a cell, cut with an ellipsis when wider than the cell.
void en_celda(QPainter& p, const QRectF& r, const QString& t, Qt::Alignment a) {
  const QRectF dentro = r.adjusted(kRelleno, 0, -kRelleno, 0);
  const QString corto = QFontMetricsF(p.font()).elidedText(t, Qt::ElideRight, dentro.width());
  p.drawText(dentro, static_cast<int>(a), corto);
}

}  // namespace

Informe::Informe(Formato f, const Resultado& r, std::vector<size_t> filas, Encabezado e, Marcas m)
    : f_(std::move(f)), r_(r), filas_(std::move(filas)), e_(std::move(e)), m_(m) {
  for (const ColumnaFormato& c : f_.columnas) indices_.push_back(r_.columna(c.campo));
  totales_ = totales(f_, r_, filas_);
  const double cuerpo = pagina().height() - 2 * kMargen - alto_cabeza() - kPie;
  por_pagina_ = std::max(1, static_cast<int>(std::floor(cuerpo / kRenglon)));
  const int n = static_cast<int>(filas_.size());
  paginas_ = std::max(1, (n + por_pagina_ - 1) / por_pagina_);
  const int en_ultima = n - (paginas_ - 1) * por_pagina_;
  if (en_ultima + kRenglonesCierre > por_pagina_) ++paginas_;
}

QSizeF Informe::pagina() const { return f_.horizontal ? QSizeF(842, 595) : QSizeF(595, 842); }

double Informe::alto_cabeza() const {
  // Company, RIF, title, the parameter lines, a gap, the column headings.
  return 16 + 12 + 22 + e_.parametros.size() * 11.0 + 6 + 16;
}

std::vector<double> Informe::anchos() const {
  double suma = 0;
  for (const ColumnaFormato& c : f_.columnas) suma += c.ancho;
  const double util = pagina().width() - 2 * kMargen;
  std::vector<double> a;
  for (const ColumnaFormato& c : f_.columnas) a.push_back(util * c.ancho / suma);
  return a;
}

QString Informe::celda(size_t fila, size_t col) const {
  const int k = indices_[col];
  const size_t i = filas_[fila];
  if (k < 0 || i >= r_.filas.size() || static_cast<size_t>(k) >= r_.filas[i].size()) return {};
  return texto_celda(r_.filas[i][k], r_.columnas[k], &f_.columnas[col], m_);
}

void Informe::dibuja(QPainter& p, int n) const {
  const QSizeF hoja = pagina();
  const double izq = kMargen, der = hoja.width() - kMargen, ancho = der - izq;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(QRectF(QPointF(0, 0), hoja), Qt::white);
  p.setPen(Qt::black);

  // Heading: company and RIF on the left, the date on the right, then the title and parameters.
  double y = kMargen;
  p.setFont(letra(11, true));
  p.drawText(QRectF(izq, y, ancho * 0.7, 16), Qt::AlignLeft | Qt::AlignVCenter, e_.empresa);
  p.setFont(letra(kLetra));
  p.drawText(QRectF(izq + ancho * 0.7, y, ancho * 0.3, 16), Qt::AlignRight | Qt::AlignVCenter, e_.fecha);
  y += 16;
  p.drawText(QRectF(izq, y, ancho, 12), Qt::AlignLeft | Qt::AlignVCenter,
             e_.rif.trimmed().isEmpty() ? QString() : QStringLiteral("RIF: %1").arg(e_.rif.trimmed()));
  y += 12;
  p.setFont(letra(13, true));
  p.drawText(QRectF(izq, y, ancho, 22), Qt::AlignHCenter | Qt::AlignVCenter, e_.titulo);
  y += 22;
  p.setFont(letra(kLetra));
  for (const QString& l : e_.parametros) {
    p.drawText(QRectF(izq, y, ancho, 11), Qt::AlignLeft | Qt::AlignVCenter, l);
    y += 11;
  }
  y += 6;

  // Column headings between two rules.
  const std::vector<double> a = anchos();
  p.setFont(letra(kLetra, true));
  p.fillRect(QRectF(izq, y, ancho, 16), QColor(0xe4, 0xea, 0xf1));
  double x = izq;
  for (size_t c = 0; c < f_.columnas.size(); ++c) {
    const TipoColumna tipo = indices_[c] >= 0 ? r_.columnas[indices_[c]].tipo : TipoColumna::Texto;
    en_celda(p, QRectF(x, y, a[c], 16), f_.columnas[c].titulo, alineacion(f_.columnas[c], tipo));
    x += a[c];
  }
  p.setPen(QPen(Qt::black, 0.8));
  p.drawLine(QPointF(izq, y), QPointF(der, y));
  p.drawLine(QPointF(izq, y + 16), QPointF(der, y + 16));
  y += 16;

  // The rows of this page, every other one shaded.
  p.setFont(letra(kLetra));
  const size_t desde = static_cast<size_t>(n) * static_cast<size_t>(por_pagina_);
  const size_t hasta = std::min(filas_.size(), desde + static_cast<size_t>(por_pagina_));
  for (size_t i = desde; i < hasta; ++i) {
    if ((i - desde) % 2 == 1) p.fillRect(QRectF(izq, y, ancho, kRenglon), QColor(0xf4, 0xf6, 0xf9));
    x = izq;
    for (size_t c = 0; c < f_.columnas.size(); ++c) {
      const TipoColumna tipo = indices_[c] >= 0 ? r_.columnas[indices_[c]].tipo : TipoColumna::Texto;
      en_celda(p, QRectF(x, y, a[c], kRenglon), celda(i, c), alineacion(f_.columnas[c], tipo));
      x += a[c];
    }
    y += kRenglon;
  }

  // The last page closes with the totals and the count.
  if (n == paginas_ - 1) {
    y += kRenglon * 0.5;
    bool hay = std::any_of(totales_.begin(), totales_.end(), [](const auto& t) { return t.has_value(); });
    if (hay) {
      p.setPen(QPen(Qt::black, 0.8));
      p.drawLine(QPointF(izq, y), QPointF(der, y));
      p.setFont(letra(kLetra, true));
      x = izq;
      bool rotulado = false;
      for (size_t c = 0; c < f_.columnas.size(); ++c) {
        const ColumnaFormato& col = f_.columnas[c];
        if (totales_[c]) {
          const Columna& rc = r_.columnas[indices_[c]];
          en_celda(p, QRectF(x, y, a[c], kRenglon), texto_numero(*totales_[c], decimales_de(rc, &col), m_),
                   Qt::AlignRight | Qt::AlignVCenter);
        } else if (!rotulado && c + 1 < f_.columnas.size() && totales_[c + 1]) {
          // The label sits in the widest stretch of columns without a total, left of the first sum.
          double w = 0;
          for (size_t k = 0; k <= c; ++k) w += a[k];
          en_celda(p, QRectF(izq, y, w, kRenglon), f_.rotulo_total, Qt::AlignRight | Qt::AlignVCenter);
          rotulado = true;
        } else if (col.total) {
          en_celda(p, QRectF(x, y, a[c], kRenglon), QStringLiteral("***"), Qt::AlignRight | Qt::AlignVCenter);
        }
        x += a[c];
      }
      y += kRenglon;
    }
    if (f_.cuenta) {
      p.setFont(letra(kLetra));
      p.drawText(QRectF(izq, y, ancho, kRenglon), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("Renglones: %1").arg(filas_.size()));
    }
  }

  // Page number.
  p.setPen(QPen(Qt::black, 0.5));
  const double pie = hoja.height() - kMargen - kPie + 6;
  p.drawLine(QPointF(izq, pie), QPointF(der, pie));
  p.setFont(letra(7));
  p.drawText(QRectF(izq, pie + 2, ancho, kPie - 8), Qt::AlignLeft | Qt::AlignVCenter, e_.titulo);
  p.drawText(QRectF(izq, pie + 2, ancho, kPie - 8), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Página %1 de %2").arg(n + 1).arg(paginas_));
  p.restore();
}

bool Informe::imprime(QPagedPaintDevice& dev) const {
  dev.setPageSize(QPageSize(QPageSize::A4));
  dev.setPageOrientation(f_.horizontal ? QPageLayout::Landscape : QPageLayout::Portrait);
  dev.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p;
  if (!p.begin(&dev)) return false;
  const QSizeF hoja = pagina();
  for (int n = 0; n < paginas_; ++n) {
    if (n > 0 && !dev.newPage()) return false;
    p.resetTransform();
    p.setViewport(0, 0, dev.width(), dev.height());
    p.setWindow(0, 0, static_cast<int>(hoja.width()), static_cast<int>(hoja.height()));
    dibuja(p, n);
  }
  return p.end();
}

QString escribe_pdf(const Informe& inf, const std::filesystem::path& archivo) {
  const QString ruta = QString::fromStdString(archivo.string());
  {
    QPdfWriter pdf(ruta);
    pdf.setCreator(QStringLiteral("Quelvo"));
    pdf.setTitle(inf.encabezado().titulo);
    pdf.setResolution(300);
    if (!inf.imprime(pdf)) return QStringLiteral("No se pudo escribir el archivo %1.").arg(ruta);
  }
  if (!QFile::exists(ruta)) return QStringLiteral("No se creó el archivo %1.").arg(ruta);
  return {};
}

}  // namespace qv::reports
