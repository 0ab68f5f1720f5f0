/*
 * Builds the pick dialog over the rows that filas_busca computes and keeps the picked row's values
 * as its result. Editing the box restarts a single-shot timer, and its timeout runs llena, which
 * replaces filas_ and the visible list together, so a list row number is also an index into
 * filas_. A click or Enter copies the values out of filas_ at once, because done empties it as the
 * dialog closes.
 */
#include "frame/busca.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/session.h"
#include "frame/suelta_tab.h"

namespace qv::ui {

busca::busca(Session& s, Datos& db, Dialogos& d, const QString& parametros, QWidget* parent)
    : busca(s, db, d, lee_parametros_busca(parametros), parent) {}

// The base class is built before p_, so ventana is read while parametros is still whole. The body
// has to use p_, since parametros has been moved from by then.
busca::busca(Session& s, Datos& db, Dialogos& d, ParametrosBusca parametros, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("busca"), parametros.ventana, QString(), parent), p_(std::move(parametros)) {
  resize(640, 480);
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(14, 10, 14, 12);
  auto* etiqueta = new QLabel(QStringLiteral("Buscar") + p_.titulo_buscar, cuerpo());
  caja_ = new QLineEdit(cuerpo());
  caja_->setObjectName(QStringLiteral("buscar"));
  caja_->setStatusTip(QStringLiteral("Introduzca el texto a buscar según el orden especificado."));
  caja_->setToolTip(caja_->statusTip());
  etiqueta->setBuddy(caja_);
  lay->addWidget(etiqueta);
  lay->addWidget(caja_);
  lista_ = new QTableWidget(0, 2, cuerpo());
  lista_->setObjectName(QStringLiteral("lista"));
  lista_->setAccessibleName(QStringLiteral("Resultados"));
  lista_->setHorizontalHeaderLabels({p_.titulo1, p_.titulo2});
  lista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lista_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lista_->setSelectionMode(QAbstractItemView::SingleSelection);
  lista_->verticalHeader()->hide();
  suelta_tab(lista_);
  lista_->installEventFilter(this);
  lista_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  lista_->horizontalHeader()->setStretchLastSection(true);
  lay->addWidget(lista_, 1);
  auto* fila = new QHBoxLayout;
  auto* seleccionar = new QPushButton(QStringLiteral("&Seleccionar"), cuerpo());
  fila->addStretch();
  fila->addWidget(seleccionar);
  lay->addLayout(fila);

  espera_.setSingleShot(true);
  espera_.setInterval(300);
  connect(&espera_, &QTimer::timeout, this, &busca::llena);
  connect(caja_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int cursor = caja_->cursorPosition();
    // setText does not emit textEdited, so writing the upper-case text back does not enter this
    // handler again. It does send the cursor to the end, which would disturb typing in the middle
    // of a word, hence the saved position.
    if (t != t.toUpper()) {
      caja_->setText(t.toUpper());
      caja_->setCursorPosition(cursor);
    }
    espera_.start();
  });
  connect(lista_, &QTableWidget::cellClicked, this, [this](int r, int) { clic(r); });
  connect(seleccionar, &QPushButton::clicked, this, &QDialog::accept);
  if (!p_.error.isEmpty()) d.aviso(s.c_aviso, p_.error, Dialogos::Icono::Advertencia);
  llena();
  caja_->setFocus();
}

busca::~busca() = default;

void busca::llena() {
  filas_ = filas_busca(db_, p_, caja_->text());
  lista_->setRowCount(static_cast<int>(filas_.size()));
  for (int i = 0; i < static_cast<int>(filas_.size()); ++i) {
    lista_->setItem(i, 0, new QTableWidgetItem(filas_[i].columna1));
    lista_->setItem(i, 1, new QTableWidgetItem(filas_[i].columna2));
  }
}

void busca::clic(int fila) {
  if (fila < 0 || fila >= static_cast<int>(filas_.size())) return;
  const FilaBusca& f = filas_[fila];
  // The pick is remembered by record number, not by list row, so it survives a refill that moves
  // the record. A click on record 12 stores 12; a second click on 12 accepts, while one on 15
  // moves the pick there.
  if (elegida_ == static_cast<int>(f.recno)) {
    accept();
    return;
  }
  elegida_ = static_cast<int>(f.recno);
  resultado_ = f.retorno;
  otro_ = f.otro;
}

bool busca::eventFilter(QObject* o, QEvent* e) {
  if (o == lista_ && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && lista_->currentRow() >= 0) {
      const int r = lista_->currentRow();
      if (r < static_cast<int>(filas_.size())) {
        // Enter needs no earlier click and replaces the values of one made on another row.
        resultado_ = filas_[r].retorno;
        otro_ = filas_[r].otro;
        accept();
        return true;
      }
    }
  }
  return Pantalla::eventFilter(o, e);
}

void busca::done(int r) {
  // Stopped first, so that a wait still running cannot call llena and fill the list again after it
  // is emptied.
  espera_.stop();
  filas_.clear();
  lista_->setRowCount(0);
  // Both accepting and cancelling pass through here, so the searched table is the one asked to be
  // selected on either way out.
  db_.selecciona(p_.alias.toStdString());
  Pantalla::done(r);
}

QString abre_busca(Session& s, Datos& db, Dialogos& d, const QString& parametros, QWidget* parent) {
  busca b(s, db, d, parametros, parent);
  b.exec();
  return b.resultado();
}

}  // namespace qv::ui
