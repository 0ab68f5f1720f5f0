/*
 * Lists the customers that match a search text and starts work on the current one. Typing, or the
 * window becoming active, only starts a one-shot timer; when it runs out, filtra reads the list
 * from the database, hands it to the model and goes to the first row. The buttons other than
 * "nuevo" act on the row that actual returns, and the screens and the delete are followed by a
 * direct call to filtra. Grid rows and indexes in lista_ must stay in step, since actual goes from
 * one to the other.
 */
#include "customers/cliente.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "customers/cliente_ficha.h"
#include "customers/cliente_pago.h"
#include "customers/ficha.h"
#include "customers/formulario.h"
#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "frame/vistas.h"

namespace qv::ui {

cliente::cliente(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("cliente"), QStringLiteral("CONTROL CLIENTES"), {}, parent) {
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(16, 12, 16, 16);
  auto* fila = new QHBoxLayout;
  busca_ = new QLineEdit(cuerpo());
  busca_->setObjectName(QStringLiteral("busca"));
  busca_->setMaxLength(20);
  busca_->setValidator(new Mayusculas(busca_));
  auto* etiqueta = new QLabel(QStringLiteral("BUSCAR:"), cuerpo());
  etiqueta->setBuddy(busca_);
  fila->addWidget(etiqueta);
  fila->addWidget(busca_, 1);
  lay->addLayout(fila);

  const Marcas marcas = s_.marcas();
  using Col = ModeloLista<clientes::FilaCliente>::Columna;
  // The column functions are called after the constructor has returned, so the balance column
  // captures its own copy of marcas.
  modelo_ = new ModeloLista<clientes::FilaCliente>(
      {Col{QStringLiteral("R.I.F./CEDULA"), [](const clientes::FilaCliente& c) { return c.rif; }},
       Col{QStringLiteral("CLIENTE"), [](const clientes::FilaCliente& c) { return c.nombre; }},
       Col{QStringLiteral("SALDO"),
           [marcas](const clientes::FilaCliente& c) { return masked_text(c.saldo, kXpic1, marcas).trimmed(); },
           true}},
      this);
  grid_ = crea_lista(modelo_, QStringLiteral("grdClientes"), QStringLiteral("Clientes"), 1, 3, cuerpo());
  grid_->setMinimumSize(640, 360);
  lay->addWidget(grid_, 1);

  auto* botones = new QHBoxLayout;
  const std::pair<const char*, const char*> nombres[] = {
      {"nuevo", "NUEVO"}, {"editar", "EDITAR"}, {"borrar", "BORRAR"}, {"pago", "PAGO"}};
  // Paired with nombres by position: button i runs acciones[i], so a new button needs an entry at
  // the same place in both arrays.
  void (cliente::*acciones[])() = {&cliente::nuevo, &cliente::editar, &cliente::borrar, &cliente::pago};
  for (size_t i = 0; i < std::size(nombres); ++i) {
    auto* b = boton_pantalla(QString::fromLatin1(nombres[i].second), nombres[i].first, cuerpo());
    connect(b, &QPushButton::clicked, this, acciones[i]);
    botones->addWidget(b);
  }
  lay->addLayout(botones);

  espera_ = new QTimer(this);
  espera_->setSingleShot(true);
  connect(espera_, &QTimer::timeout, this, &cliente::filtra);
  // Starting a running timer begins the wait again: keys at 0, 150 and 300 ms give a single read,
  // at 700 ms.
  connect(busca_, &QLineEdit::textChanged, this, [this] { espera_->start(400); });
  filtra();
  busca_->setFocus();
}

void cliente::filtra() {
  QString error;
  lista_ = clientes::lista_clientes(db_, busca_->text(), &error);
  // The model takes the same rows in the same order as lista_; changing one without the other
  // would make actual return the wrong customer.
  modelo_->pon(lista_);
  if (!lista_.empty()) grid_->selectRow(0);
  if (!error.isEmpty()) d_.aviso(s_.c_aviso, error, Dialogos::Icono::Critico);
}

// Without a current index the first row counts as current. With three customers, current row 2
// gives lista_[2].fila and no current index gives lista_[0].fila; an empty list sets r to -1 and
// returns 0, which editar, borrar and pago take as nothing to act on.
uint32_t cliente::actual() const {
  const QModelIndex i = grid_->selectionModel() ? grid_->selectionModel()->currentIndex() : QModelIndex();
  const int r = i.isValid() ? i.row() : (lista_.empty() ? -1 : 0);
  return r >= 0 && r < int(lista_.size()) ? lista_[size_t(r)].fila : 0;
}

void cliente::changeEvent(QEvent* e) {
  Pantalla::changeEvent(e);
  // Back from a screen it opened (or from another window): the list is read again.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) espera_->start(100);
}

// Blocks until the record closes, then reads the list whether or not anything was stored; that
// read moves to the first customer, not back to the one edited.
void cliente::ficha(const QString& modo) {
  cliente_ficha f(s_, db_, d_, modo, modo.contains(u"NUEVO") ? 0 : actual(), this);
  f.exec();
  filtra();
}

void cliente::nuevo() { ficha(QStringLiteral("NUEVO")); }
void cliente::editar() {
  if (actual()) ficha(QStringLiteral("EDITAR"));
}

void cliente::borrar() {
  const uint32_t f = actual();
  if (!f) return;
  // A result that holds a value is the error text. The list is read again after a refused delete
  // too.
  if (auto e = clientes::borra_cliente(db_, f)) d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Critico);
  filtra();
}

void cliente::pago() {
  const uint32_t f = actual();
  if (!f) return;
  cliente_pago p(s_, db_, d_, f, this);
  p.exec();
  filtra();
}

}  // namespace qv::ui
