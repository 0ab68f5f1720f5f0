/*
 * Prints the slip of the stored sale and mirrors it on screen. showEvent starts corre once through
 * a timer; corre reads the slip, opens the output, passes the lines to the printer and to eco,
 * closes the output, clears the panel and accepts the dialog. SalidaImpresora expects the order
 * abre, linea, cierra and reports errors as text, with nullopt for success. corre keeps such an
 * error in fallo_ and goes on showing the slip.
 */
#include "pos/imprimir_comanda.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/espera.h"
#include "frame/session.h"

namespace qv::ui {

// Defined here because the header only forward-declares QPrinter and QPainter, and unique_ptr
// needs the full types to destroy them.
SalidaImpresora::SalidaImpresora() = default;
SalidaImpresora::~SalidaImpresora() {
  if (painter_ && painter_->isActive()) painter_->end();
}

std::optional<QString> SalidaImpresora::abre(const QString& impresora, const QString& fuente, int tamano,
                                             const QString& estilo) {
  const QString nombre = impresora.trimmed();
  const QPrinterInfo info = nombre.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(nombre);
  if (info.isNull())
    return nombre.isEmpty() ? QStringLiteral("No hay una impresora predeterminada en el sistema.")
                            : QStringLiteral("No se encuentra la impresora \"%1\".").arg(nombre);
  nombre_ = info.printerName();
  printer_ = std::make_unique<QPrinter>(info, QPrinter::ScreenResolution);
  printer_->setDocName(QStringLiteral("COMANDA"));
  painter_ = std::make_unique<QPainter>();
  // A failed begin drops both objects, so a null painter_ means "not open", which linea and cierra
  // test.
  if (!painter_->begin(printer_.get())) {
    painter_.reset();
    printer_.reset();
    return QStringLiteral("No se pudo abrir la impresora \"%1\".").arg(nombre_);
  }
  QFont f(fuente.isEmpty() ? QStringLiteral("Courier") : fuente, tamano > 0 ? tamano : 8);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  // The style is read by letter, in either case and any order: "bi" gives bold italic, "N" gives
  // neither.
  f.setBold(estilo.contains(u'B', Qt::CaseInsensitive));
  f.setItalic(estilo.contains(u'I', Qt::CaseInsensitive));
  painter_->setFont(f);
  y_ = 0;
  return std::nullopt;
}

void SalidaImpresora::linea(const QString& texto) {
  if (!painter_) return;
  const QFontMetrics m = painter_->fontMetrics();
  const int alto = printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
  // Breaks before a line that would not fit. With 100 pixels of height, font height 12 and spacing
  // 13, seven lines start at 0 to 78; the eighth, at 91, would end at 103, so it opens a new page.
  // The y_ > 0 test keeps a line taller than the page from leaving a blank page before it.
  if (y_ > 0 && y_ + m.height() > alto) {
    printer_->newPage();
    y_ = 0;
  }
  // drawText takes the baseline, so the ascent is added to keep the first line inside the page.
  painter_->drawText(0, y_ + m.ascent(), texto);
  y_ += m.lineSpacing();
}

std::optional<QString> SalidaImpresora::cierra() {
  if (!painter_) return std::nullopt;
  const bool ok = painter_->end();
  painter_.reset();
  printer_.reset();
  if (!ok) return QStringLiteral("La impresora \"%1\" no recibió la comanda.").arg(nombre_);
  return std::nullopt;
}

imprimir_comanda::imprimir_comanda(Session& s, Datos& db, Dialogos& d, QWidget* parent,
                                   std::unique_ptr<pos::SalidaTexto> salida, std::function<void(double)> pausa)
    : Pantalla(s, db, d, QStringLiteral("imprimir_comanda"), QStringLiteral("Imprimiendo..."),
               QStringLiteral("sin-ayuda"), parent),
      salida_(std::move(salida)),
      pausa_(std::move(pausa)) {
  titulo()->pon_caption(QStringLiteral("COMANDA"));
  if (!salida_) salida_ = std::make_unique<SalidaImpresora>();
  if (!pausa_) pausa_ = [](double segundos) { espera(segundos); };
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(12, 8, 12, 12);
  estado_ = new QLabel(QStringLiteral("Imprimiendo..."), cuerpo());
  estado_->setObjectName(QStringLiteral("estado"));
  QFont negrita = estado_->font();
  negrita.setBold(true);
  estado_->setFont(negrita);
  progreso_ = new QLabel(cuerpo());
  progreso_->setObjectName(QStringLiteral("progreso"));
  texto_ = new QPlainTextEdit(cuerpo());
  texto_->setObjectName(QStringLiteral("panel"));
  texto_->setAccessibleName(QStringLiteral("Comanda"));
  texto_->setReadOnly(true);
  texto_->setFocusPolicy(Qt::NoFocus);
  texto_->setLineWrapMode(QPlainTextEdit::NoWrap);
  texto_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics m(texto_->font());
  texto_->setMinimumSize(m.horizontalAdvance(QString(48, u'M')), m.lineSpacing() * pos::PanelEco::kLineas + 12);
  lay->addWidget(estado_);
  lay->addWidget(progreso_);
  lay->addWidget(texto_, 1);
}

imprimir_comanda::~imprimir_comanda() = default;

QString imprimir_comanda::estado() const { return estado_->text(); }
QString imprimir_comanda::progreso() const { return progreso_->text(); }

void imprimir_comanda::showEvent(QShowEvent* e) {
  Pantalla::showEvent(e);
  // A window can be shown more than once, but the slip must be started only once.
  if (empezado_) return;
  empezado_ = true;
  QTimer::singleShot(500, this, &imprimir_comanda::corre);
}

// corre closes through accept(), which does not pass here, so this only holds back Escape or the
// close button.
void imprimir_comanda::reject() {
  if (terminado_) Pantalla::reject();
}

void imprimir_comanda::eco(const QString& linea) {
  panel_.empuja(linea);
  QStringList filas;
  for (const QString& f : panel_.filas()) filas << f;
  texto_->setPlainText(filas.join(u'\n'));
  pausa_(pos::pausa_eco(linea));
}

void imprimir_comanda::corre() {
  if (terminado_) return;
  empezado_ = true;
  const std::optional<pos::Comanda> comanda = pos::lee_comanda(db_);
  // Without a stored sale an empty slip stands in, so the echo, the message and the closing below
  // still run.
  const pos::Comanda c = comanda.value_or(pos::Comanda{});
  const int renglones = int(c.renglones.size());
  estado_->setText(QStringLiteral("Imprimiendo..."));
  progreso_->setText(QStringLiteral("1/%1").arg(renglones));

  if (!comanda) fallo_ = QStringLiteral("No se encuentra la venta guardada para la comanda.");
  bool abierta = false;
  if (comanda) {
    if (auto error = salida_->abre(s_.c_tiquera, s_.c_fuente, s_.c_tamano, s_.c_estilo)) fallo_ = *error;
    else abierta = true;
  }
  const std::vector<QString> lineas = pos::lineas_comanda(pos::FormatoComanda::de(s_), c);
  const size_t primera = 5;  // header, dashes, name, dashes come first
  for (size_t i = 0; i < lineas.size(); ++i) {
    if (i >= primera && i < primera + size_t(renglones))
      progreso_->setText(QStringLiteral("%1/%2").arg(i - primera + 1).arg(renglones));
    // Empty lines reach the panel but not the printer, so they use no paper.
    if (abierta && !lineas[i].isEmpty()) salida_->linea(lineas[i]);
    eco(lineas[i]);
  }
  if (abierta)
    if (auto error = salida_->cierra()) fallo_ = *error;
  estado_->setText(QStringLiteral("Finalizado"));
  if (!fallo_.isEmpty())
    d_.aviso(s_.c_aviso,
             QStringLiteral("La comanda no se imprimió: %1\nLa venta quedó guardada.").arg(fallo_),
             Dialogos::Icono::Advertencia);
  // One empty line for each panel row pushes the slip out of view.
  for (int i = 0; i < pos::PanelEco::kLineas; ++i) eco(QString());
  terminado_ = true;
  accept();
}

void abre_imprimir_comanda(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  // exec() blocks until the dialog closes, so the screen can live on the stack.
  imprimir_comanda c(s, db, d, padre);
  c.exec();
}

}  // namespace qv::ui
