/*
 * Takes the date, concept and two amounts of a customer's payment and records it. The constructor
 * looks up the customer for the heading boxes and starts with today's date and zero amounts.
 * Values live as text in the boxes until grabar parses them, builds a clientes::Pago and hands it
 * to registra_pago. The screen is accepted only after that call returns no error; a bad value or a
 * failed save leaves it open with the text as typed.
 */
#include "customers/cliente_pago2.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "customers/estado_cuenta.h"
#include "customers/formulario.h"
#include "customers/pagos.h"
#include "frame/caja_fecha.h"
#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "frame/vistas.h"
#include "frame/calendario2.h"
#include "tax/cambio.h"

namespace qv::ui {

// The row is kept only when modo contains "NUEVO"; otherwise fila_ is 0.
cliente_pago2::cliente_pago2(Session& s, Datos& db, Dialogos& d, const QString& modo, uint32_t fila, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("cliente_pago2"), QStringLiteral("PAGO"), {}, parent),
      fila_(modo.contains(u"NUEVO") ? fila : 0) {
  calendario_ = [this](QWidget* padre) { return abre_calendario2(s_, padre); };
  const auto c = clientes::cliente_en(db_, fila_);
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(16, 12, 16, 16);
  auto* rejilla = new QGridLayout;
  const QString cero = masked_text(Decimal(0), u"9,999,999.99", s_.marcas()).trimmed();
  const std::tuple<const char*, const char*, QString> campos[] = {
      {"rif", "RIF:", c ? c->rif : QString()},         {"nombre", "NOMBRE:", c ? c->nombre : QString()},
      {"fecha", "FECHA:", date_text(QDate::currentDate())}, {"concepto", "CONCEPTO:", QString()},
      {"monto", "MONTO:", cero},                        {"divisas", "DIVISAS:", cero}};
  // The tests on r follow the order of campos: 2 is the date, 3 the concept, 4 and 5 the amounts.
  // Moving an entry means changing these numbers too, or a box gets another one's limits and
  // alignment.
  int r = 0;
  for (const auto& [nombre, caption, valor] : campos) {
    QLineEdit* caja = caja_con_etiqueta(rejilla, r, nombre, QString::fromLatin1(caption), cuerpo(), r < 2);
    if (r == 2) pon_caja_fecha(caja);
    caja->setText(valor);
    if (r == 3) {
      caja->setMaxLength(30);
      caja->setValidator(new Mayusculas(caja));
      caja->setMinimumWidth(320);
    }
    if (r >= 4) caja->setAlignment(Qt::AlignRight);
    if (r == 2) {
      auto* cal = boton_pantalla(QStringLiteral("Calendario"), "calendario", cuerpo());
      connect(cal, &QPushButton::clicked, this, &cliente_pago2::calendario);
      rejilla->addWidget(cal, r, 2);
    }
    ++r;
  }
  lay->addLayout(rejilla);
  const auto [grabar, anular] = botones_grabar(lay, cuerpo());
  connect(grabar, &QPushButton::clicked, this, &cliente_pago2::grabar);
  connect(anular, &QPushButton::clicked, this, &cliente_pago2::anular);
  // No customer at this row means there is nobody to record a payment for, so the button stays
  // disabled.
  grabar->setEnabled(c.has_value());
  campo(QStringLiteral("fecha"))->setFocus();
}

QLineEdit* cliente_pago2::campo(const QString& nombre) const { return cuerpo()->findChild<QLineEdit*>(nombre); }

// An unset calendario_ or an invalid date from it leaves the date box as it was.
void cliente_pago2::calendario() {
  const QDate f = calendario_ ? calendario_(this) : QDate();
  if (f.isValid()) campo(QStringLiteral("fecha"))->setText(date_text(f));
}

void cliente_pago2::grabar() {
  // Nothing is validated beyond what can be stored: a typed value that is not a date or an
  // amount is named and the entry stays open.
  const auto fecha = parse_date_text(campo(QStringLiteral("fecha"))->text());
  const auto monto = parse_typed_number(campo(QStringLiteral("monto"))->text(), Blank::Zero, s_.marcas());
  const auto divisas = parse_typed_number(campo(QStringLiteral("divisas"))->text(), Blank::Zero, s_.marcas());
  // Names only the first value that failed, in screen order: with a good date and both amounts
  // unreadable, the message names "MONTO:", and "DIVISAS:" comes up on the next try. Past this
  // test all three optionals hold a value, so they can be dereferenced below.
  const char* malo = !fecha ? "FECHA:" : !monto ? "MONTO:" : !divisas ? "DIVISAS:" : nullptr;
  if (malo) {
    d_.aviso(s_.c_aviso, QStringLiteral("El valor de %1 no es válido.").arg(QLatin1String(malo)),
             Dialogos::Icono::Advertencia);
    return;
  }
  // Both amounts are rounded to two decimals, so 12.344 is recorded as 12.34. The exchange rate is
  // read at the moment of saving, not when the entry was opened or for the date typed.
  const clientes::Pago p{{}, *fecha, campo(QStringLiteral("concepto"))->text(), monto->round(2), divisas->round(2),
                         cambio_del_dia(db_)};
  if (auto e = clientes::registra_pago(db_, fila_, p)) {
    d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Critico);
    return;
  }
  // Set only once the payment is recorded, and before accept, so it already holds when exec
  // returns to the caller.
  grabado_ = true;
  accept();
}

// Answering no returns to the entry with its boxes untouched.
void cliente_pago2::anular() {
  if (d_.pregunta(QStringLiteral("AVISO"), QStringLiteral("Desea abandonar los cambios?"))) reject();
}

}  // namespace qv::ui
