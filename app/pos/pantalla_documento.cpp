#include "pos/pantalla_documento.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/seguridad.h"
#include "frame/session.h"
#include "pos/pdv1_divisas.h"

namespace qv::ui {

PantallaDocumento::PantallaDocumento(Session& s, Datos& db, Dialogos& d, pos::EstadoVenta& estado,
                                     const QString& nombre, const QString& caption, QWidget* parent)
    : Pantalla(s, db, d, nombre, caption, {}, parent), estado_(estado) {
  // Worked out once, when the screen is built; later changes to the lines do not reach these
  // totals.
  totales_ = pos::totales_documento(pos::renglones(db_));
}

QPushButton* PantallaDocumento::boton(const QString& nombre) const { return findChild<QPushButton*>(nombre); }

QString PantallaDocumento::total(const QString& caption) const {
  // Reads back the text on the label, so the result is formatted as shown. An unknown caption
  // gives an empty string.
  for (const auto& [c, l] : valores_)
    if (c == caption) return l->text();
  return {};
}

void PantallaDocumento::pon_totales(QGridLayout* rejilla, int fila,
                                    const std::vector<std::pair<QString, Decimal>>& totales) {
  for (const auto& [caption, valor] : totales) {
    auto* etiqueta = new QLabel(caption, cuerpo());
    // The value is rounded to two decimals before the mask turns it into text.
    auto* v = new QLabel(masked_text(valor.round(2), kXpic1, s_.marcas()).trimmed(), cuerpo());
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setAccessibleName(caption);
    v->setStyleSheet(QStringLiteral("QLabel { background: #ffffff; border: 1px solid #c9d3de; padding: 2px; "
                                    "font-weight: bold; }"));
    etiqueta->setBuddy(v);
    rejilla->addWidget(etiqueta, fila, 0);
    rejilla->addWidget(v, fila, 1);
    // Kept so that total() can find the label by its caption.
    valores_.push_back({caption, v});
    ++fila;
  }
}

void PantallaDocumento::pon_cliente(QGridLayout* rejilla, int fila) {
  rif_ = new QLineEdit(cuerpo());
  rif_->setObjectName(QStringLiteral("rif"));
  rif_->setMaxLength(15);
  fuerza_mayusculas(rif_);
  nombre_ = new QLineEdit(cuerpo());
  nombre_->setObjectName(QStringLiteral("nombre"));
  nombre_->setMaxLength(100);
  solo_imprimibles(rif_);
  solo_imprimibles(nombre_);
  auto* e_rif = new QLabel(QStringLiteral("C.I.:/R.I.F.:"), cuerpo());
  auto* e_nombre = new QLabel(QStringLiteral("Nombre / Razón Social:"), cuerpo());
  e_rif->setBuddy(rif_);
  e_nombre->setBuddy(nombre_);
  rejilla->addWidget(e_rif, fila, 0);
  rejilla->addWidget(rif_, fila, 1);
  rejilla->addWidget(e_nombre, fila + 1, 0);
  rejilla->addWidget(nombre_, fila + 1, 1);
  // Enter, and every time the box is left (editingFinished skips a box left unchanged).
  connect(rif_, &QLineEdit::returnPressed, this, &PantallaDocumento::busca_rif);
  rif_->installEventFilter(this);
}

bool PantallaDocumento::eventFilter(QObject* o, QEvent* e) {
  // Until pon_cliente runs rif_ is null and matches no object. The event is not consumed: it goes
  // on to the base class, and the box still handles its own loss of focus.
  if (o == rif_ && e->type() == QEvent::FocusOut) {
    // Not when a menu or another window takes the focus for a while: the box is not left.
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason) busca_rif();
  }
  return Pantalla::eventFilter(o, e);
}

QPushButton* PantallaDocumento::pon_boton(const QString& nombre, const QString& texto) {
  auto* b = new QPushButton(texto, cuerpo());
  b->setObjectName(nombre);
  b->setMinimumHeight(34);
  // Enter in a box (a scanned id ends with one) must press no button: the first one would
  // otherwise be the dialog's default and open the customer search, or the void.
  b->setAutoDefault(false);
  return b;
}

void PantallaDocumento::busca_rif() {
  // A blank id is not looked up, and an id that is not found leaves the name as typed.
  if (rif_->text().trimmed().isEmpty()) return;
  if (auto c = pos::busca_cliente(db_, rif_->text())) cliente_encontrado(*c);
}

// Default reaction; a derived screen can override it to use more of the customer's data.
void PantallaDocumento::cliente_encontrado(const pos::Cliente& c) { nombre_->setText(c.nombre); }

void PantallaDocumento::en_divisas(Decimal monto) { abre_pdv1_divisas(s_, db_, d_, monto, this); }

void PantallaDocumento::imprime(const pos::Documento& doc, bool comanda) {
  pos::Documento con_impresora = doc;
  con_impresora.impresora = &s_;
  const pos::Guardado g = pos::guarda_documento(db_, estado_, con_impresora);
  if (!g.rechazo.isEmpty()) d_.aviso(s_.c_aviso, g.rechazo, Dialogos::Icono::Critico);
  for (const QString& aviso : g.avisos) d_.aviso(s_.c_aviso, aviso, Dialogos::Icono::Advertencia);
  if (!g.guardado) return;
  guardada_ = true;
  if (g.trabajo) {
    const auto& imprimir = comanda ? impresion_.comanda : impresion_.fiscal;
    if (imprimir) imprimir(this);  // modal above this screen, which closes when it returns
  }
  pos::marca_impreso(db_);  // the cashier saw it print, or was told why not
  accept();
}

}  // namespace qv::ui
