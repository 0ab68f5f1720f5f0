/*
 * Takes a report request from its parameters to a preview window that can print it or save it as
 * PDF, CSV or Excel. imp_reporte settles the printer, loads and checks the layout, picks the rows,
 * and builds an Informe that the window and its page view draw from. repwindow turns its buttons
 * into files or print jobs, asking before it overwrites, and HojasVista paints the sheets at the
 * current zoom. The chosen printer and the request's title, layout and condition are also left in
 * the Session.
 */
#include "reports/imp_reporte.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/session.h"
#include "reports/exporta.h"

namespace qv::ui {

namespace {
// Gap in pixels around and between the sheets. It does not scale with the zoom, and sizeHint,
// paintEvent and ajusta_ancho must all count it alike.
constexpr int kEntreHojas = 16;
}

HojasVista::HojasVista(const reports::Informe& inf, QWidget* parent) : QWidget(parent), inf_(inf) {
  setObjectName(QStringLiteral("hojas"));
  setAccessibleName(QStringLiteral("Páginas del reporte"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  pon_escala(escala_);
}

// All zoom changes come through here, which keeps the scale within 0.5 to 3.0. The fixed size has
// to follow the scale, because the scroll area takes its scroll range from the widget's size.
void HojasVista::pon_escala(double e) {
  escala_ = std::clamp(e, 0.5, 3.0);
  setFixedSize(sizeHint());
  update();
}

// There is one more gap than there are sheets: three sheets 800 pixels high need 3 × 816 + 16 =
// 2464. The height is cut to an integer before it is multiplied, exactly as paintEvent does, or
// the last sheets would drift from the reserved space.
QSize HojasVista::sizeHint() const {
  const QSizeF h = inf_.pagina() * escala_;
  return QSize(static_cast<int>(h.width()) + 2 * kEntreHojas,
               inf_.paginas() * (static_cast<int>(h.height()) + kEntreHojas) + kEntreHojas);
}

void HojasVista::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), QColor(0x80, 0x86, 0x8c));
  const QSizeF h = inf_.pagina() * escala_;
  const int alto = static_cast<int>(h.height()) + kEntreHojas;
  // Just the sheets that touch the exposed area are drawn, which keeps scrolling a long report
  // cheap. With alto 816, an area from 1000 to 1500 gives (1000 - 16) / 816 = 1 and 1500 / 816 =
  // 1, so sheet 1 alone, which starts at 16 + 816 = 832.
  const int primera = std::max(0, (e->rect().top() - kEntreHojas) / alto);
  const int ultima = std::min(inf_.paginas() - 1, e->rect().bottom() / alto);
  for (int n = primera; n <= ultima; ++n) {
    p.save();
    p.translate(kEntreHojas, kEntreHojas + n * alto);
    // Painted before p.scale because h is already in screen pixels; after it the shadow would be
    // scaled twice. Its offset stays at 3 pixels for the same reason.
    p.fillRect(QRectF(QPointF(3, 3), h), QColor(0, 0, 0, 60));  // shadow
    p.scale(escala_, escala_);
    inf_.dibuja(p, n);
    p.restore();
  }
}

namespace {

QPushButton* boton(QWidget* padre, const char* nombre, const QString& texto, const QString& que) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setAccessibleName(que);
  b->setToolTip(que);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // one of them, which here could start a print or an export.
  b->setAutoDefault(false);
  return b;
}

QString ruta(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

repwindow::repwindow(Session& s, Dialogos& d, const reports::Informe& inf, const QString& impresora, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      s_(s), d_(d), inf_(inf), impresora_(impresora), imprime_(imprime_en) {
  setObjectName(QStringLiteral("repwindow"));
  setWindowTitle(QStringLiteral(" *** Vista Previa *** ") + inf.encabezado().titulo);
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  resize(s.xanchoven, s.xaltoven);
  // Opening a file goes through this member, as printing goes through imprime_, so either action
  // can be replaced without touching the button handlers.
  abre_ = [](const QString& f) { QDesktopServices::openUrl(QUrl::fromLocalFile(f)); };

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  raiz->setSpacing(0);
  auto* barra = new QWidget(this);
  barra->setObjectName(QStringLiteral("barra"));
  auto* fila = new QHBoxLayout(barra);
  auto* imprimir_b = boton(barra, "imprimir", QStringLiteral("&Imprimir"), QStringLiteral("Imprimir el reporte"));
  auto* pdf_b = boton(barra, "pdf", QStringLiteral("&PDF"), QStringLiteral("Crear un archivo PDF del reporte"));
  auto* csv_b = boton(barra, "csv", QStringLiteral("C&SV"), QStringLiteral("Exportar los datos a un archivo CSV"));
  auto* excel_b = boton(barra, "excel", QStringLiteral("&Excel"), QStringLiteral("Exportar los datos a un libro de Excel"));
  auto* alejar_b = boton(barra, "alejar", QStringLiteral("–"), QStringLiteral("Alejar"));
  auto* acercar_b = boton(barra, "acercar", QStringLiteral("+"), QStringLiteral("Acercar"));
  auto* cerrar_b = boton(barra, "cerrar", QStringLiteral("&Cerrar"), QStringLiteral("Cerrar la vista previa"));
  auto* paginas = new QLabel(QStringLiteral("%1 página(s)").arg(inf.paginas()), barra);
  paginas->setObjectName(QStringLiteral("paginas"));
  for (QPushButton* b : {imprimir_b, pdf_b, csv_b, excel_b}) fila->addWidget(b);
  fila->addSpacing(20);
  fila->addWidget(alejar_b);
  fila->addWidget(acercar_b);
  fila->addSpacing(20);
  fila->addWidget(paginas);
  fila->addStretch(1);
  fila->addWidget(cerrar_b);
  raiz->addWidget(barra);

  auto* area = area_ = new QScrollArea(this);
  area->setObjectName(QStringLiteral("area"));
  area->setAccessibleName(QStringLiteral("Vista previa"));
  area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  area->setBackgroundRole(QPalette::Dark);
  hojas_ = new HojasVista(inf, area);
  area->setWidget(hojas_);
  raiz->addWidget(area, 1);

  connect(imprimir_b, &QPushButton::clicked, this, &repwindow::imprimir);
  connect(pdf_b, &QPushButton::clicked, this, &repwindow::a_pdf);
  connect(csv_b, &QPushButton::clicked, this, &repwindow::a_csv);
  connect(excel_b, &QPushButton::clicked, this, &repwindow::a_excel);
  // Zooming in and out use the same factor and cancel out, except at the limits of pon_escala:
  // from 2.8 a step in stops at 3.0, and the step back gives 2.4.
  connect(acercar_b, &QPushButton::clicked, this, [this] { hojas_->pon_escala(hojas_->escala() * 1.25); });
  connect(alejar_b, &QPushButton::clicked, this, [this] { hojas_->pon_escala(hojas_->escala() / 1.25); });
  connect(cerrar_b, &QPushButton::clicked, this, &QDialog::accept);
  imprimir_b->setFocus();
}

void repwindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The fit to width happens on the first show only, so that hiding and showing the window again
  // keeps the zoom the user chose.
  if (ajustada_) return;
  ajustada_ = true;
  // Once the window has its (maximised) size.
  QTimer::singleShot(0, this, &repwindow::ajusta_ancho);
}

// Finds the scale at which a sheet and its two side gaps fill the viewport, with 4 pixels to
// spare: a viewport of 1036 leaves 1000, and a page 800 wide gets 1.25. The limits of pon_escala
// still apply, so in a very narrow window the sheet can be wider than the view. A width of 0 or
// less leaves the scale alone.
void repwindow::ajusta_ancho() {
  const int ancho = area_->viewport()->width() - 2 * kEntreHojas - 4;
  if (ancho > 0) hojas_->pon_escala(ancho / inf_.pagina().width());
}

// The name comes from the layout, not from the title or the dates, so running the same report
// again leads to the same file; hence the question in puede_escribir.
std::filesystem::path repwindow::archivo(const char* extension) const {
  return s_.zubica / (inf_.formato().nombre.toStdString() + "." + extension);
}

bool repwindow::puede_escribir(const std::filesystem::path& p) {
  if (!std::filesystem::exists(p)) return true;
  return d_.pregunta(s_.c_aviso, QStringLiteral("El archivo ya existe, desea sobreescribirlo?"), Dialogos::Icono::Advertencia);
}

// The choice is stored before printing, so after a failed print the next try starts from the
// printer just picked. Cancelling the selection changes nothing.
void repwindow::imprimir() {
  const std::optional<QString> elegida = d_.elige_impresora(QStringLiteral("Imprimir"), impresora_);
  if (!elegida) return;
  impresora_ = *elegida;
  s_.c_impresora_salida = impresora_;
  if (!imprime_(inf_, impresora_))
    d_.aviso(s_.c_aviso, QStringLiteral("No se pudo imprimir en la impresora \"%1\".").arg(impresora_),
             Dialogos::Icono::Advertencia);
}

void repwindow::a_pdf() {
  const std::filesystem::path p = archivo("pdf");
  if (!puede_escribir(p)) return;
  const QString error = reports::escribe_pdf(inf_, p);
  // Success needs both an empty message from escribe_pdf and the file present on disk.
  if (!error.isEmpty() || !std::filesystem::exists(p)) {
    d_.aviso(s_.c_aviso, QStringLiteral("ERROR AL CREAR AL ARCHIVO PDF!"), Dialogos::Icono::Critico);
    return;
  }
  if (d_.pregunta(QStringLiteral("CREACION EXITOSA!"), QStringLiteral("CREADO ARCHIVO PDF ") + ruta(p) +
                                                           QStringLiteral("\nDesea abrirlo?"))) {
    abre_(ruta(p));
  } else {
    d_.aviso(s_.c_aviso, QStringLiteral("Archivo creado en la Carpeta del Sistema\ncon el nombre de : ") + ruta(p));
  }
}

// Shared course of the CSV and Excel exports. escribe returns "" on success or a message ready for
// the user, which is shown as it comes.
void repwindow::exporta(const char* extension, const std::function<QString(const std::filesystem::path&)>& escribe) {
  const std::filesystem::path p = archivo(extension);
  if (!puede_escribir(p)) return;
  const QString error = escribe(p);
  if (!error.isEmpty()) {
    d_.aviso(s_.c_aviso, error, Dialogos::Icono::Critico);
    return;
  }
  d_.aviso(s_.c_aviso, QStringLiteral("Archivo creado en la Carpeta del Sistema\ncon el nombre de : ") + ruta(p));
}

// Hands over the whole resultado, not the row list given to the Informe. The two agree as long as
// filas_de accepts only conditions that keep every row; a condition that dropped rows would have
// to be applied here and in a_excel too.
void repwindow::a_csv() {
  exporta("csv", [this](const auto& p) { return reports::exporta_csv(inf_.resultado(), &inf_.formato(), p); });
}

void repwindow::a_excel() {
  exporta("xlsx", [this](const auto& p) { return reports::exporta_xlsx(inf_.resultado(), &inf_.formato(), p); });
}

// False covers an unknown printer name, a printer Qt cannot use and a failed print, and the caller
// shows one message for all three. Full page puts the origin at the paper's edge instead of at the
// printable area.
bool imprime_en(const reports::Informe& inf, const QString& impresora) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(impresora);
  if (info.isNull()) return false;
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setDocName(inf.encabezado().titulo);
  return printer.isValid() && inf.imprime(printer);
}

reports::Encabezado encabezado_de(const Session& s, const reports::Peticion& p) {
  reports::Encabezado e;
  e.empresa = s.zempresa.trimmed();
  e.rif = s.zrif.trimmed();
  e.titulo = p.titulo;
  e.parametros = p.parametros;
  // The clock is read once, so date and time belong to the same instant even around midnight. The
  // text is fixed when the Informe is built: a print made later from the preview carries the time
  // the report was prepared.
  const QDateTime ahora = QDateTime::currentDateTime();
  e.fecha = date_text(ahora.date()) + QStringLiteral("  ") + time_12h(ahora.time());
  return e;
}

// Returns Cancelado when the user gives up choosing a printer, Error after showing why the report
// cannot be made, and Mostrado once the preview has closed, whether or not anything was printed.
// The session fields are set first, so they change even when the report is cancelled.
FinReporte imp_reporte(Session& s, Datos& db, Dialogos& d, const reports::Resultado& r, const reports::Peticion& p,
                   QWidget* padre, std::function<void(repwindow&)> muestra) {
  (void)db;
  s.xtitulo1 = p.titulo;
  s.xformato1 = p.formato;
  s.xcondicion1 = p.condicion;

  QString impresora = s.c_impresora.trimmed();
  // Asks until there is a printer name or the user confirms the cancellation; closing the
  // selection or picking a blank name leads to that question, and answering no asks again. The
  // choice goes to c_impresora_salida and not to c_impresora, so while the latter stays empty the
  // next report asks again.
  while (impresora.isEmpty()) {
    const std::optional<QString> elegida = d.elige_impresora(QStringLiteral("Imprimir"), QString());
    if (elegida && !elegida->trimmed().isEmpty()) {
      impresora = elegida->trimmed();
      break;
    }
    if (d.pregunta(QStringLiteral("Aviso"), QStringLiteral("Desea Cancelar el Reporte??"))) {
      d.aviso(s.c_aviso, QStringLiteral("Proceso cancelado por el usuario..."), Dialogos::Icono::Advertencia);
      return FinReporte::Cancelado;
    }
  }
  s.c_impresora_salida = impresora;

  const reports::LecturaFormato l = reports::lee_formato(reports::localiza_formatos(s.zubica), p.formato);
  if (!l.formato) {
    d.aviso(s.c_aviso, l.error, Dialogos::Icono::Critico);
    return FinReporte::Error;
  }
  // Must come before the Informe is built: it ensures that each column the layout names can be
  // found in the result.
  if (const QString no = reports::revisa_formato(*l.formato, r); !no.isEmpty()) {
    d.aviso(s.c_aviso, no, Dialogos::Icono::Critico);
    return FinReporte::Error;
  }
  std::optional<std::vector<size_t>> filas = reports::filas_de(r, p.condicion);
  if (!filas) {
    d.aviso(s.c_aviso, QStringLiteral("La condición del reporte no se entiende: %1").arg(p.condicion),
            Dialogos::Icono::Critico);
    return FinReporte::Error;
  }
  // Declared before the window so that it is destroyed after it, since the window and its sheets
  // draw from it. The row list is moved in, so filas must not be used below this line.
  const reports::Informe inf(*l.formato, r, std::move(*filas), encabezado_de(s, p), s.marcas());
  // repwindow(define true): the preview lives for this call only, and is discarded with it.
  repwindow w(s, d, inf, impresora, padre);
  // A caller that passes muestra gets the window without exec() and decides itself what to do with
  // it; the window still ends when this function returns, so no reference to it may be kept.
  if (muestra) {
    muestra(w);
  } else {
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    w.exec();
  }
  return FinReporte::Mostrado;
}

}  // namespace qv::ui
