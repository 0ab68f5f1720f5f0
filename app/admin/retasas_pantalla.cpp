/*
 * Builds the form in the constructor and answers its three buttons. The date box is what they
 * share: the calendar and the search write it, and the update reads it back with the rate box,
 * checks both texts and hands the values to asigna_tasa. Outcomes reach the operator as a message,
 * except a day that was found, which just lands in the box.
 */
#include "admin/retasas_pantalla.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/retasas.h"
#include "frame/caja_fecha.h"
#include "frame/calendario2.h"
#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/session.h"

namespace qv::ui {

namespace {

constexpr QStringView kMascaraTasa = u"999,999.99";

QPushButton* boton_nuevo(const QString& texto, const char* nombre, QWidget* padre) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(QString::fromLatin1(nombre));
  // In a QDialog, Enter typed in a box presses an auto-default button; this turns that off.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

retasas::retasas(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : Pantalla(s, db, d, QStringLiteral("retasas"), QStringLiteral("REASIGNAR TASAS DE CAMBIO"), {}, parent) {
  calendario_ = [this](QWidget* padre) { return abre_calendario2(s_, padre); };
  auto* lay = new QVBoxLayout(cuerpo());
  auto* caja = new QGroupBox(QStringLiteral("Parámetros de la Asignación de Tasas a Facturas"), cuerpo());
  auto* g = new QGridLayout(caja);
  dia_ = new QLineEdit(caja);
  dia_->setObjectName(QStringLiteral("dia"));
  pon_caja_fecha(dia_);
  dia_->setText(date_text(hoy));
  dia_->setMaximumWidth(120);
  auto* calendario = boton_nuevo(QStringLiteral("Calendario"), "calendario", caja);
  tasa_ = new QLineEdit(masked_text(Decimal(0), kMascaraTasa, s.marcas()).trimmed(), caja);
  tasa_->setObjectName(QStringLiteral("tasa"));
  tasa_->setAlignment(Qt::AlignRight);
  tasa_->setMaximumWidth(120);
  auto* e_dia = new QLabel(QStringLiteral("Del día:"), caja);
  e_dia->setBuddy(dia_);
  auto* e_tasa = new QLabel(QStringLiteral("TASA DEL DIA, PARA ASIGNAR A LAS FACTURAS:"), caja);
  e_tasa->setBuddy(tasa_);
  g->addWidget(e_dia, 0, 0);
  g->addWidget(dia_, 0, 1);
  g->addWidget(calendario, 0, 2);
  g->addWidget(e_tasa, 1, 0);
  g->addWidget(tasa_, 1, 1);
  lay->addWidget(caja);
  auto* botones = new QHBoxLayout;
  auto* actualizar = boton_nuevo(QStringLiteral("Actualizar Tasa a las facturas"), "actualizar", cuerpo());
  auto* buscar = boton_nuevo(QStringLiteral("Buscar la primera Factura sin Tasa"), "buscar", cuerpo());
  botones->addWidget(actualizar);
  botones->addWidget(buscar);
  lay->addLayout(botones);
  setTabOrder(dia_, calendario);
  setTabOrder(calendario, tasa_);
  setTabOrder(tasa_, actualizar);
  setTabOrder(actualizar, buscar);
  connect(calendario, &QPushButton::clicked, this, &retasas::elige_dia);
  connect(actualizar, &QPushButton::clicked, this, &retasas::actualiza);
  connect(buscar, &QPushButton::clicked, this, &retasas::busca);
  dia_->setFocus();
}

QPushButton* retasas::boton(const char* nombre) const {
  return cuerpo()->findChild<QPushButton*>(QString::fromLatin1(nombre));
}

void retasas::elige_dia() {
  // An unset picker counts as a cancelled one: the invalid date leaves the box as it was.
  const QDate f = calendario_ ? calendario_(this) : QDate();
  if (f.isValid()) dia_->setText(date_text(f));
}

void retasas::actualiza() {
  const auto dia = parse_date_text(dia_->text());
  const auto tasa = parse_typed_number(tasa_->text(), Blank::Zero, s_.marcas());
  // A value the box cannot show (beyond 999.999,99, or below 0) is no rate of this screen.
  const bool cabe = tasa && *tasa >= Decimal() && !masked_text(*tasa, kMascaraTasa, s_.marcas()).contains(u'*');
  // A rate of 0 passes here and is refused by asigna_tasa with its own message. When both boxes
  // are wrong, the message names the day.
  if (!dia || !cabe) {
    d_.aviso(s_.c_aviso,
             QStringLiteral("El valor de %1 no es válido.").arg(!dia ? QStringLiteral("Del día:") : QStringLiteral("TASA DEL DIA")),
             Dialogos::Icono::Advertencia);
    return;
  }
  // Rounded to the two decimals of the mask, so the stored rate is one the box can show.
  const Reasignacion r = asigna_tasa(db_, *dia, tasa->round(2));
  d_.aviso(s_.c_aviso, r.mensaje, r.ok ? Dialogos::Icono::Informacion : Dialogos::Icono::Advertencia);
}

void retasas::busca() {
  const SinTasa r = primera_sin_tasa(db_);
  // The search calls no cerrar_todo of its own, unlike asigna_tasa, so the tables are closed here
  // before either outcome is shown.
  db_.cerrar_todo();
  if (r.dia) {
    dia_->setText(date_text(*r.dia));
    return;
  }
  d_.aviso(s_.c_aviso, r.mensaje, Dialogos::Icono::Informacion);
}

}  // namespace qv::ui
