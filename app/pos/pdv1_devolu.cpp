/*
 * Collects the customer and the details of the affected receipt, then passes the sale in progress
 * on as a return. The constructor fixes the captions and enabled buttons from totales_, and
 * eventFilter resets fiscal fields on a click. imprimir() checks the receipt date, builds a
 * pos::Documento and leaves the rest to imprime() in the base class. With a total of zero the same
 * left-hand button leads to the void screen instead.
 */
#include "pos/pdv1_devolu.h"

#include <QDate>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/caja_fecha.h"
#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/seguridad.h"
#include "frame/session.h"

namespace qv::ui {

pdv1_devolu::pdv1_devolu(Session& s, Datos& db, Dialogos& d, pos::EstadoVenta& estado, QWidget* parent)
    : PantallaDocumento(s, db, d, estado, QStringLiteral("pdv1_devolu"),
                        QStringLiteral("PUNTO DE VENTA - Devolución"), parent) {
  resize(640, 520);
  auto* lay = new QVBoxLayout(cuerpo());
  auto* rejilla = new QGridLayout;
  // The four totals take grid rows 0 to 3, which is why the customer fields start at row 4.
  pon_totales(rejilla, 0,
              {{QStringLiteral("Base:"), totales_.base},
               {QStringLiteral("I.V.A.:"), totales_.iva},
               {QStringLiteral("Exento:"), totales_.exento},
               {QStringLiteral("Nota de Crédito:"), totales_.venta}});
  pon_cliente(rejilla, 4);
  rejilla->setColumnStretch(1, 1);
  lay->addLayout(rejilla);

  auto* fiscales = new QGroupBox(QStringLiteral("DATOS FISCALES - IMPORTANTE"), cuerpo());
  auto* rf = new QGridLayout(fiscales);
  // Builds one labelled fiscal box per row. The event filter installed here is what brings the
  // clicks to eventFilter(), so a box made without this helper would not be reset.
  auto caja = [&](const char* nombre, const QString& etiqueta, int fila) {
    auto* c = new QLineEdit(fiscales);
    c->setObjectName(QString::fromLatin1(nombre));
    auto* e = new QLabel(etiqueta, fiscales);
    e->setBuddy(c);
    rf->addWidget(e, fila, 0);
    rf->addWidget(c, fila, 1);
    c->installEventFilter(this);
    solo_imprimibles(c);
    return c;
  };
  maquina_ = caja("maquina", QStringLiteral("Máquina Fiscal:"), 0);
  maquina_->setMaxLength(10);
  fuerza_mayusculas(maquina_);
  factura_ = caja("factura", QStringLiteral("Número Factura Afectada:"), 1);
  // The mask goes in before any text, so later texts are fitted to its eight digit positions.
  factura_->setInputMask(QStringLiteral("99999999"));
  fecha_ = caja("fecha", QStringLiteral("Fecha Factura Afectada:"), 2);
  pon_caja_fecha(fecha_);
  fecha_->setText(date_text(QDate::currentDate()));
  hora_ = caja("hora", QStringLiteral("Hora Factura Afectada:"), 3);
  hora_->setInputMask(QStringLiteral("99:99"));
  hora_->setText(QStringLiteral("99:99"));
  rf->setColumnStretch(1, 1);
  lay->addWidget(fiscales);
  lay->addStretch();

  // Compared after rounding to cents, so a leftover such as 0.004 counts as an empty ticket: the
  // button reads "ANULAR ULTIMO" and "IMPRIMIR" is disabled.
  const bool hay_total = !totales_.venta.round(2).is_zero();
  auto* botones = new QHBoxLayout;
  auto* divisas = pon_boton(QStringLiteral("en_divisas"),
                            hay_total ? QStringLiteral("EN DIVISAS") : QStringLiteral("ANULAR ULTIMO"));
  auto* imprimir = pon_boton(QStringLiteral("imprimir"), QStringLiteral("IMPRIMIR"));
  imprimir->setEnabled(hay_total);
  botones->addWidget(divisas);
  botones->addStretch();
  botones->addWidget(imprimir);
  lay->addLayout(botones);
  connect(divisas, &QPushButton::clicked, this, &pdv1_devolu::divisas_o_anula);
  connect(imprimir, &QPushButton::clicked, this, &pdv1_devolu::imprimir);
  rif()->setFocus();
}

// Runs before the box handles the press itself. Only mouse presses reset a field; reaching it with
// the keyboard keeps its text, and the hour is never reset here.
bool pdv1_devolu::eventFilter(QObject* o, QEvent* e) {
  // A click into a fiscal field starts it afresh: the machine empty, the number at zeros, the
  // date at today.
  if (e->type() == QEvent::MouseButtonPress) {
    if (o == maquina_) maquina_->clear();
    else if (o == factura_) factura_->setText(QStringLiteral("00000000"));
    else if (o == fecha_) fecha_->setText(date_text(QDate::currentDate()));
  }
  return PantallaDocumento::eventFilter(o, e);
}

void pdv1_devolu::divisas_o_anula() {
  // Must stay the same test as the one that chose the caption in the constructor, or the button
  // would do something other than it says.
  if (!totales_.venta.round(2).is_zero()) {
    en_divisas(totales_.venta.round(2));
    return;
  }
  if (anula_) anula_(this);
  reject();  // the returns screen closes with the void screen
}

void pdv1_devolu::imprimir() {
  // Checked before the document is built, since *fecha below is valid only for a parsed date. On
  // refusal the screen stays open with the other fields as typed.
  const std::optional<QDate> fecha = parse_date_text(fecha_->text());
  if (!fecha) {
    d_.aviso(s_.c_aviso, QStringLiteral("La Fecha Factura Afectada no es una fecha válida: ") + fecha_->text(),
             Dialogos::Icono::Advertencia);
    fecha_->setFocus();
    return;
  }
  pos::Documento doc;
  doc.clase = pos::Documento::Clase::Devolucion;
  // A return has no payment reference and no choice of payment form, hence the empty text and the
  // 0.
  doc.comprador = {rif()->text(), nombre()->text(), {}, 0};
  doc.afectada = {maquina_->text(), factura_->text(), *fecha, hora_->text()};
  doc.hoy = QDate::currentDate();
  doc.cambio = s_.c_cambiodeldia;
  imprime(doc, false);  // a return always goes to the fiscal printer
}

}  // namespace qv::ui
