#include "stock/almacen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "frame/vistas.h"
#include "stock/almacen_existe.h"
#include "stock/almacen_ficha.h"

namespace qv::ui {

namespace {
constexpr int kEspera = 400;  // after the last keystroke in the name box
}

QLineEdit* caja_busca(QWidget* padre, QBoxLayout* lay, const QString& rotulo) {
  auto* fila = new QHBoxLayout;
  auto* eti = new QLabel(rotulo, padre);
  auto* caja = new QLineEdit(padre);
  caja->setObjectName(QStringLiteral("buscar"));
  caja->setMaxLength(20);
  caja->setValidator(new Mayusculas(caja));
  eti->setBuddy(caja);
  fila->addWidget(eti);
  fila->addWidget(caja, 1);
  lay->addLayout(fila);
  return caja;
}

// The timer is a child of `dueno`, and `relee` is connected with `dueno` as its context, so no
// call arrives after the owner is gone.
QTimer* espera_busca(QLineEdit* caja, QObject* dueno, std::function<void()> relee) {
  auto* t = new QTimer(dueno);
  t->setObjectName(QStringLiteral("espera"));
  t->setSingleShot(true);
  QObject::connect(t, &QTimer::timeout, dueno, std::move(relee));
  // Starting a running timer begins its wait again: changes at 0, 150 and 300 ms give a single
  // call, at 700 ms.
  QObject::connect(caja, &QLineEdit::textChanged, t, [t] { t->start(kEspera); });
  return t;
}

std::vector<QPushButton*> fila_botones(QWidget* padre, QBoxLayout* lay, const QStringList& textos) {
  auto* fila = new QHBoxLayout;
  lay->addLayout(fila);
  std::vector<QPushButton*> v;
  for (const QString& t : textos) {
    auto* b = new QPushButton(t, padre);
    b->setObjectName(t.toLower());
    b->setAutoDefault(false);
    fila->addWidget(b);
    v.push_back(b);
  }
  return v;
}

almacen::almacen(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("almacen"), QStringLiteral("PRODUCTOS EN ALMACEN"), {}, parent) {
  resize(760, 560);
  const Marcas m = s_.marcas();
  auto* lay = new QVBoxLayout(cuerpo());
  buscar_ = caja_busca(cuerpo(), lay, QStringLiteral("Seleccione un Producto/ Busquelo por Nombre:"));

  modelo_ = new ModeloLista<FilaAlmacen>(
      {{QStringLiteral("Código"), [](const FilaAlmacen& f) { return f.codigo; }, false},
       {QStringLiteral("Descripción del Producto"), [](const FilaAlmacen& f) { return f.nombre; }, false},
       {QStringLiteral("Precio"),
        [m](const FilaAlmacen& f) { return masked_text(f.precio, u"999,999,999,999.99", m).trimmed(); }, true}},
      this);
  lista_ = crea_lista(modelo_, QStringLiteral("lista"), QStringLiteral("Productos"), 1, 3, cuerpo());
  // A whole code of 15 characters in view.
  lista_->setColumnWidth(0, lista_->fontMetrics().horizontalAdvance(QString(15, u'D')) + 12);
  lay->addWidget(lista_, 1);

  const auto b = fila_botones(cuerpo(), lay, {QStringLiteral("NUEVO"), QStringLiteral("EDITAR"), QStringLiteral("BORRAR"),
                                               QStringLiteral("EXISTE")});
  nuevo_ = b[0], editar_ = b[1], borrar_ = b[2], existe_ = b[3];

  abre_ = [](almacen& a, const QString& modo, uint32_t f) {
    if (modo == QStringLiteral("EXISTE")) {
      almacen_existe(a.s_, a.db_, a.d_, f, &a).exec();
    } else {
      almacen_ficha(a.s_, a.db_, a.d_, modo, f, &a).exec();
    }
  };
  // Has to exist before relee() below, because filtra stops this timer.
  espera_ = espera_busca(buscar_, this, [this] { filtra(); });
  connect(nuevo_, &QPushButton::clicked, this, &almacen::nuevo_producto);
  connect(editar_, &QPushButton::clicked, this, &almacen::editar_producto);
  connect(borrar_, &QPushButton::clicked, this, &almacen::borrar_producto);
  connect(existe_, &QPushButton::clicked, this, &almacen::existe_producto);
  relee();
  buscar_->setFocus();
}

void almacen::relee() {
  todos_ = productos_por_nombre(db_, {});
  filtra();
}

// A wait still pending is dropped first: this call already uses the present text, and a late
// timeout would throw the current row back to the first one.
void almacen::filtra() {
  espera_->stop();
  modelo_->pon(filtra_por_nombre(todos_, buscar_->text()));
  if (modelo_->rowCount() > 0) lista_->setCurrentIndex(modelo_->index(0, 0));
}

int almacen::filas() const { return modelo_->rowCount(); }

uint32_t almacen::fila_actual() const { return fila_de(lista_, modelo_->filas()); }

void almacen::abre(const QString& modo, uint32_t fila) {
  // The default opener runs a modal exec(), so the lines below wait until that screen closes.
  abre_(*this, modo, fila);
  // Back on the list: the stored result, unfiltered, from the first product.
  {
    // Without the blocker, clearing the box would start the wait and filter the list a second time
    // after relee().
    const QSignalBlocker quieto(buscar_);
    buscar_->clear();
  }
  relee();
}

void almacen::nuevo_producto() { abre(QStringLiteral("NUEVO"), 0); }

void almacen::editar_producto() {
  if (const uint32_t f = fila_actual()) abre(QStringLiteral("EDITAR"), f);
}

void almacen::existe_producto() {
  if (const uint32_t f = fila_actual()) abre(QStringLiteral("EXISTE"), f);
}

// The list is read again even if the deletion was refused. Unlike in abre, the box keeps its text,
// so the list stays narrowed.
void almacen::borrar_producto() {
  if (const uint32_t f = fila_actual())
    if (auto e = borra_producto(db_, f)) d_.mensaje01(*e);
  relee();
}

}  // namespace qv::ui
