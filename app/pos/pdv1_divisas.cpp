/*
 * Lists an amount in local currency converted into the other currencies. The constructor has
 * pos::llena_divisas fill the scratch table `divisas` and copies its rows into the widget, so the
 * view is complete before it is shown. abre_pdv1_divisas then checks vacia() and either runs the
 * dialog or shows a notice. The table is closed in done() or, failing that, in the destructor.
 */
#include "pos/pdv1_divisas.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "frame/suelta_tab.h"
#include "frame/tablas.h"
#include "pos/documento.h"

namespace qv::ui {

pdv1_divisas::pdv1_divisas(Session& s, Datos& db, Dialogos& d, Decimal monto, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("pdv1_divisas"), QStringLiteral("Total en Divisas"), {}, parent) {
  resize(460, 340);
  auto* lay = new QVBoxLayout(cuerpo());
  total_ = new QLabel(QStringLiteral("Total en ") + s_.c_monedalocal.trimmed() + QStringLiteral(": ") +
                          monto.display_text(2, s_.marcas()),
                      cuerpo());
  total_->setObjectName(QStringLiteral("total"));
  QFont f = total_->font();
  f.setBold(true);
  // Scales the current size instead of fixing one: a 10 point font becomes 13.
  f.setPointSizeF(f.pointSizeF() * 1.3);
  total_->setFont(f);
  lista_ = new QTableWidget(0, 3, cuerpo());
  lista_->setObjectName(QStringLiteral("lista"));
  lista_->setAccessibleName(QStringLiteral("Divisas"));
  lista_->setHorizontalHeaderLabels({QStringLiteral("Divisa"), QStringLiteral("Tasa"), QStringLiteral("Importe")});
  lista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lista_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lista_->verticalHeader()->hide();
  suelta_tab(lista_);
  lista_->horizontalHeader()->setStretchLastSection(true);
  auto* salir = new QPushButton(QStringLiteral("SALIR"), cuerpo());
  salir->setObjectName(QStringLiteral("salir"));
  lay->addWidget(total_);
  lay->addWidget(lista_, 1);
  lay->addWidget(salir, 0, Qt::AlignRight);
  connect(salir, &QPushButton::clicked, this, &QDialog::accept);

  const pos::Divisas r = pos::llena_divisas(db_, s_.c_monedalocal.trimmed(), monto);
  if (r.ok && r.filas > 0) {
    // Fin::Deja goes with the explicit closing in done() and the destructor, which end the table's
    // use.
    Prestamo t(db_, "divisas", {}, Prestamo::Fin::Deja);
    for (Recorrido fila(t); fila.valid(); fila.next()) {
      // The row count before inserting is the index of the new last row: with two rows present, i
      // is 2. The celda lambda below writes into that row.
      const int i = lista_->rowCount();
      lista_->insertRow(i);
      auto celda = [&](int c, const QString& texto, Qt::Alignment a) {
        auto* it = new QTableWidgetItem(texto);
        it->setTextAlignment(a | Qt::AlignVCenter);
        lista_->setItem(i, c, it);
      };
      celda(0, t.texto("divisa"), Qt::AlignLeft);
      celda(1, t.numero("tasa").display_text(4, s_.marcas()), Qt::AlignRight);
      celda(2, t.numero("monto").display_text(2, s_.marcas()), Qt::AlignRight);
    }
    vacia_ = false;
  }
  // Kept as a dynamic property so that abre_pdv1_divisas can tell a failure from a list that is
  // merely empty.
  if (!r.ok) setProperty("error", r.error);
  lista_->setFocus();
}

// Covers a view that was built but never run, as with an empty list, where done() is not called.
// The abierta() test makes a second close a no-op.
pdv1_divisas::~pdv1_divisas() {
  if (db_.abierta("divisas")) db_.cerrar("divisas");
}

void pdv1_divisas::done(int r) {
  if (db_.abierta("divisas")) db_.cerrar("divisas");
  Pantalla::done(r);
}

void abre_pdv1_divisas(Session& s, Datos& db, Dialogos& d, Decimal monto, QWidget* parent) {
  pdv1_divisas v(s, db, d, monto, parent);
  if (v.vacia()) {
    const QString error = v.property("error").toString();
    // With no error recorded the property reads as empty text, and the standard "no currencies"
    // message is used.
    d.aviso(s.c_aviso, error.isEmpty() ? pos::kSinDivisas : error, Dialogos::Icono::Informacion);
    return;
  }
  v.exec();
}

}  // namespace qv::ui
