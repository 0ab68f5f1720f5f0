/*
 * Totals one day's till in a read-only grid and starts the fiscal X and Z reports. The constructor
 * lays out the widgets and empty cells first, then calcula() fills them for fecha_, the date that
 * the picker changes and the date box shows. Picking a date, asking for a report and reactivating
 * the window lead back to calcula(), so the figures are read again each time. The report request
 * itself is a free function that needs only a session, the data, the dialogs and a parent.
 */
#include "pos/pdv1_caja.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "frame/suelta_tab.h"
#include "pos/caja.h"
#include "frame/calendario2.h"

namespace qv::ui {

pdv1_caja::pdv1_caja(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : Pantalla(s, db, d, QStringLiteral("pdv1_caja"), QStringLiteral("CAJA - Reporte X - Z"), {}, parent),
      fecha_(hoy) {
  // The lambda keeps a reference to the session, so the session must outlive this screen.
  // pon_calendario replaces this default.
  calendario_ = [&s](QWidget* padre) { return abre_calendario2(s, padre); };
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(16, 12, 16, 16);

  auto* arriba = new QHBoxLayout;
  caja_fecha_ = new QLineEdit(cuerpo());
  caja_fecha_->setObjectName(QStringLiteral("fecha"));
  caja_fecha_->setReadOnly(true);
  caja_fecha_->setFocusPolicy(Qt::NoFocus);
  caja_fecha_->setMaximumWidth(120);
  auto* e_fecha = new QLabel(QStringLiteral("FECHA DE CAJA:"), cuerpo());
  e_fecha->setBuddy(caja_fecha_);
  auto* calendario = new QPushButton(QStringLiteral("Calendario"), cuerpo());
  calendario->setObjectName(QStringLiteral("calendario"));
  arriba->addWidget(e_fecha);
  arriba->addWidget(caja_fecha_);
  arriba->addWidget(calendario);
  arriba->addStretch(1);
  lay->addLayout(arriba);

  const auto& filas = pos::rotulos_caja();
  const auto& columnas = pos::columnas_caja();
  // calcula() writes through item() without a null check, so these two lists must give at least
  // pos::kFilasCaja rows and four columns, and each cell needs its item before the first call.
  rejilla_ = new QTableWidget(int(filas.size()), int(columnas.size()), cuerpo());
  rejilla_->setObjectName(QStringLiteral("rejilla"));
  rejilla_->setAccessibleName(QStringLiteral("Totales de caja"));
  rejilla_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rejilla_->setSelectionMode(QAbstractItemView::NoSelection);
  suelta_tab(rejilla_);
  for (int c = 0; c < int(columnas.size()); ++c)
    rejilla_->setHorizontalHeaderItem(c, new QTableWidgetItem(columnas[size_t(c)]));
  for (int f = 0; f < int(filas.size()); ++f) {
    rejilla_->setVerticalHeaderItem(f, new QTableWidgetItem(filas[size_t(f)]));
    for (int c = 0; c < int(columnas.size()); ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (f == pos::FilaTotales) {
        QFont b = item->font();
        b.setBold(true);
        item->setFont(b);
      }
      rejilla_->setItem(f, c, item);
    }
  }
  rejilla_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  rejilla_->setMinimumSize(620, 230);
  lay->addWidget(rejilla_, 1);

  auto* abajo = new QHBoxLayout;
  const std::pair<const char*, QString> botones[] = {{"reporte_x", QStringLiteral("Reporte X")},
                                                     {"reporte_z", QStringLiteral("Reporte Z")},
                                                     {"salir", QStringLiteral("SALIR")}};
  // The object names set here are the keys boton() searches by, so the buttons must exist before
  // the connects below look them up.
  for (const auto& [nombre, texto] : botones) {
    auto* b = new QPushButton(texto, cuerpo());
    b->setObjectName(QLatin1String(nombre));
    b->setMinimumHeight(36);
    abajo->addWidget(b);
  }
  lay->addLayout(abajo);

  connect(calendario, &QPushButton::clicked, this, &pdv1_caja::elige_fecha);
  connect(boton(QStringLiteral("reporte_x")), &QPushButton::clicked, this, &pdv1_caja::reporte_x);
  connect(boton(QStringLiteral("reporte_z")), &QPushButton::clicked, this, &pdv1_caja::reporte_z);
  connect(boton(QStringLiteral("salir")), &QPushButton::clicked, this, &QDialog::accept);
  calcula();
  calendario->setFocus();
}

// Searches the whole body by object name, so it finds "calendario" as well; an unknown name gives
// nullptr.
QPushButton* pdv1_caja::boton(const QString& nombre) const { return cuerpo()->findChild<QPushButton*>(nombre); }

void pdv1_caja::calcula() {
  caja_fecha_->setText(date_text(fecha_));
  const pos::ResumenCaja r = pos::resumen_caja(db_, fecha_);
  // Rounds to cents before applying the mask, then trims blanks at the ends so that the
  // right-aligned cells line up on their last digit.
  auto texto = [this](Decimal v) { return masked_text(v.round(2), kXpic1, s_.marcas()).trimmed(); };
  for (int f = 0; f < pos::kFilasCaja; ++f) {
    const pos::ImportesCaja& i = r[size_t(f)];
    // Same order as the column headings: base, tax, exempt, sale. Moving one means moving the
    // other.
    const Decimal valores[] = {i.base, i.iva, i.exento, i.venta};
    for (int c = 0; c < 4; ++c) rejilla_->item(f, c)->setText(texto(valores[c]));
  }
}

// Recomputes and then still passes the event on, because the base class needs it too. The day
// stays fecha_, even if midnight has passed since the screen was opened.
bool pdv1_caja::event(QEvent* e) {
  // Back from the picker or a print window: the figures may have changed.
  if (e->type() == QEvent::WindowActivate) calcula();
  return Pantalla::event(e);
}

void pdv1_caja::elige_fecha() {
  const QDate elegida = calendario_ ? calendario_(this) : QDate();
  // An invalid date means nothing was picked, and the earlier day stays: with 5 March showing, a
  // cancelled picker leaves 5 March.
  if (elegida.isValid()) fecha_ = elegida;
  calcula();
}

void pdv1_caja::reporte_x() { reporte(false); }
void pdv1_caja::reporte_z() { reporte(true); }

void pdv1_caja::reporte(bool z) {
  // The chosen day is not passed on: fecha_ governs the grid alone. The result is ignored because
  // the grid is recomputed either way.
  pide_reporte_fiscal(s_, db_, d_, z ? pos::Reporte::Z : pos::Reporte::X, this, fiscal_);
  calcula();
}

bool pide_reporte_fiscal(Session& s, Datos& db, Dialogos& d, pos::Reporte r, QWidget* padre,
                         const std::function<void(QWidget* padre)>& fiscal) {
  // The job is requested before any window opens, so a failure leaves nothing on screen but the
  // notice.
  const fiscal::Escritura e = pos::pide_reporte(db, r);
  if (e.estado == fiscal::Escritura::Estado::Fallo) {
    d.aviso(s.c_aviso, e.mensaje, Dialogos::Icono::Critico);
    return false;
  }
  if (!e.escrito()) {  // the print-job table cannot be opened: nothing can be printed
    d.aviso(s.c_aviso,
            QStringLiteral("No se pudo abrir el trabajo de impresión (tabla fiscal): el %1 no se imprimió.")
                .arg(r == pos::Reporte::Z ? QStringLiteral("Reporte Z") : QStringLiteral("Reporte X")),
            Dialogos::Icono::Critico);
    return false;
  }
  // From here the job is written, so the answer is true even when no print window was supplied and
  // only a warning is shown.
  if (fiscal) {
    fiscal(padre);
  } else {
    d.aviso(s.c_aviso,
            QStringLiteral("El reporte quedó en la cola de impresión fiscal, pero la ventana de impresión fiscal "
                           "no está disponible en esta versión."),
            Dialogos::Icono::Advertencia);
  }
  return true;
}

void abre_pdv1_caja(Session& s, Datos& db, Dialogos& d, QWidget* padre, std::function<void(QWidget* padre)> fiscal) {
  pdv1_caja c(s, db, d, padre);
  c.pon_impresion_fiscal(std::move(fiscal));
  c.exec();
}

}  // namespace qv::ui
