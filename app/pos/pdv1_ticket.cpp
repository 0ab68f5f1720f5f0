/*
 * Takes the customer, payment form and reference for the sale in progress and hands them to
 * imprime() in the base class as a pos::Documento. A customer can come from the search, which puts
 * the chosen id in the box and runs the base look-up. When a customer is found,
 * cliente_encontrado() also selects the payment form stored for them. The totals are read once,
 * when the screen is built.
 */
#include "pos/pdv1_ticket.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/busca.h"
#include "frame/dialogos.h"
#include "frame/seguridad.h"
#include "frame/session.h"

namespace qv::ui {

// The search gives back the field named under RETORNO, here rif; buscar_cliente() puts that value
// straight into the id box, so changing it breaks the look-up.
const char kBuscaClientes[] =
    "<VENTANA Busqueda de Clientes><ALIAS clientes><CAMPOS rif,nombre><TITULOS CEDULA/RIF,NOMBRE DEL CLIENTE>"
    "<FILTRO verdad><RETORNO rif><BUSCANDO nombre><ORDENADO nombre><TITULO BUSCAR  Nombre del Cliente>";

pdv1_ticket::pdv1_ticket(Session& s, Datos& db, Dialogos& d, pos::EstadoVenta& estado, QWidget* parent)
    : PantallaDocumento(s, db, d, estado, QStringLiteral("pdv1_ticket"),
                        QStringLiteral("Imprimir Ticket - Datos del Cliente"), parent) {
  resize(620, 430);
  auto* lay = new QVBoxLayout(cuerpo());
  auto* rejilla = new QGridLayout;
  pon_totales(rejilla, 0,
              {{QStringLiteral("Venta:"), totales_.venta},
               {QStringLiteral("Exento:"), totales_.exento},
               {QStringLiteral("I.V.A.:"), totales_.iva},
               {QStringLiteral("Base:"), totales_.base}});
  pon_cliente(rejilla, 4);
  auto* buscar = pon_boton(QStringLiteral("buscar_cliente"), QStringLiteral("Buscar Cliente"));
  // Shares row 4 with the first customer field, in the third column. The payment form and
  // reference follow in rows 6 and 7.
  rejilla->addWidget(buscar, 4, 2);

  forma_ = new QComboBox(cuerpo());
  forma_->setObjectName(QStringLiteral("forma"));
  forma_->addItems(pos::formas_pago());
  auto* e_forma = new QLabel(QStringLiteral("Forma de Pago:"), cuerpo());
  e_forma->setBuddy(forma_);
  rejilla->addWidget(e_forma, 6, 0);
  rejilla->addWidget(forma_, 6, 1);

  referencia_ = new QLineEdit(cuerpo());
  referencia_->setObjectName(QStringLiteral("referencia"));
  referencia_->setMaxLength(50);
  solo_imprimibles(referencia_);
  auto* e_ref = new QLabel(QStringLiteral("Referencia:"), cuerpo());
  e_ref->setBuddy(referencia_);
  rejilla->addWidget(e_ref, 7, 0);
  rejilla->addWidget(referencia_, 7, 1);
  rejilla->setColumnStretch(1, 1);
  lay->addLayout(rejilla);
  lay->addStretch();

  auto* botones = new QHBoxLayout;
  auto* divisas = pon_boton(QStringLiteral("en_divisas"), QStringLiteral("EN DIVISAS"));
  auto* imprimir = pon_boton(QStringLiteral("imprimir"), QStringLiteral("IMPRIMIR"));
  botones->addWidget(divisas);
  botones->addStretch();
  botones->addWidget(imprimir);
  lay->addLayout(botones);

  // Tested after rounding to cents: 0.004 leaves both buttons disabled, 0.01 enables them.
  const bool hay_total = !totales_.venta.round(2).is_zero();
  imprimir->setEnabled(hay_total);
  divisas->setEnabled(hay_total);
  connect(buscar, &QPushButton::clicked, this, &pdv1_ticket::buscar_cliente);
  connect(divisas, &QPushButton::clicked, this, [this] { en_divisas(totales_.venta.round(2)); });
  connect(imprimir, &QPushButton::clicked, this, &pdv1_ticket::imprimir);
  rif()->setFocus();
}

void pdv1_ticket::cliente_encontrado(const pos::Cliente& c) {
  // The base class handles the customer first; this override only adds the payment form, which the
  // operator can still change afterwards.
  PantallaDocumento::cliente_encontrado(c);
  forma_->setCurrentIndex(pos::indice_forma(c.formapago));
}

void pdv1_ticket::buscar_cliente() {
  // Opened here first so that a failure is told with the database's own message instead of
  // starting a search without its table.
  if (!db_.abrir("clientes")) {
    d_.aviso(s_.c_aviso,
             QStringLiteral("No se pudo abrir la tabla de clientes: ") +
                 QString::fromStdString(db_.ultimo_error().message()),
             Dialogos::Icono::Advertencia);
    return;
  }
  const QString elegido = abre_busca(s_, db_, d_, QString::fromUtf8(kBuscaClientes), this);
  // An empty answer means nobody was chosen, and what was already typed stays.
  if (elegido.isEmpty()) return;
  rif()->setText(elegido);
  // Setting text from code does not count as the user finishing an edit in Qt, so the look-up is
  // called explicitly.
  busca_rif();
  nombre()->setFocus();
}

void pdv1_ticket::imprimir() {
  pos::Documento doc;
  // The form travels as a code worked out from the visible text, so forma_de_texto must know each
  // entry that formas_pago() lists.
  doc.comprador = {rif()->text(), nombre()->text(), referencia_->text(),
                   pos::forma_de_texto(forma_->currentText())};
  doc.hoy = QDate::currentDate();
  doc.cambio = s_.c_cambiodeldia;
  // True when no fiscal machine is configured; a name made only of blanks counts as none.
  imprime(doc, s_.c_maquina.trimmed().isEmpty());
}

}  // namespace qv::ui
