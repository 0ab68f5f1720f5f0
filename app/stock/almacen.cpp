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

almacen::almacen(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("almacen"), QStringLiteral("PRODUCTOS EN ALMACEN"), {}, parent) {
  resize(760, 560);
  const Marcas m = s_.marcas();
  auto* lay = new QVBoxLayout(cuerpo());
  auto* fila = new QHBoxLayout;
  auto* eti = new QLabel(QStringLiteral("Seleccione un Producto/ Busquelo por Nombre:"), cuerpo());
  buscar_ = new QLineEdit(cuerpo());
  buscar_->setObjectName(QStringLiteral("buscar"));
  buscar_->setMaxLength(20);
  buscar_->setValidator(new Mayusculas(buscar_));
  eti->setBuddy(buscar_);
  fila->addWidget(eti);
  fila->addWidget(buscar_, 1);
  lay->addLayout(fila);

  modelo_ = new ModeloLista<FilaAlmacen>(
      {{QStringLiteral("Código"), [](const FilaAlmacen& f) { return f.codigo; }, false},
       {QStringLiteral("Descripción del Producto"), [](const FilaAlmacen& f) { return f.nombre; }, false},
       {QStringLiteral("Precio"),
        [m](const FilaAlmacen& f) { return masked_text(f.precio, u"999,999,999,999.99", m).trimmed(); }, true}},
      this);
  lista_ = crea_lista(modelo_, QStringLiteral("lista"), QStringLiteral("Productos"), 1, 3, cuerpo());
  lay->addWidget(lista_, 1);

  auto* botones = new QHBoxLayout;
  lay->addLayout(botones);
  nuevo_ = new QPushButton(QStringLiteral("NUEVO"), cuerpo());
  editar_ = new QPushButton(QStringLiteral("EDITAR"), cuerpo());
  borrar_ = new QPushButton(QStringLiteral("BORRAR"), cuerpo());
  existe_ = new QPushButton(QStringLiteral("EXISTE"), cuerpo());
  for (QPushButton* b : {nuevo_, editar_, borrar_, existe_}) {
    b->setObjectName(b->text().toLower());
    b->setAutoDefault(false);
    botones->addWidget(b);
  }

  abre_ = [](almacen& a, const QString& modo, uint32_t f) {
    if (modo == QStringLiteral("EXISTE")) {
      almacen_existe(a.s_, a.db_, a.d_, f, &a).exec();
    } else {
      almacen_ficha(a.s_, a.db_, a.d_, modo, f, &a).exec();
    }
  };
  espera_ = new QTimer(this);
  espera_->setSingleShot(true);
  connect(espera_, &QTimer::timeout, this, &almacen::relee);
  connect(buscar_, &QLineEdit::textChanged, this, [this] { espera_->start(kEspera); });
  connect(nuevo_, &QPushButton::clicked, this, &almacen::nuevo_producto);
  connect(editar_, &QPushButton::clicked, this, &almacen::editar_producto);
  connect(borrar_, &QPushButton::clicked, this, &almacen::borrar_producto);
  connect(existe_, &QPushButton::clicked, this, &almacen::existe_producto);
  relee();
  buscar_->setFocus();
}

void almacen::relee() {
  espera_->stop();
  modelo_->pon(productos_por_nombre(db_, buscar_->text()));
  if (modelo_->rowCount() > 0) lista_->setCurrentIndex(modelo_->index(0, 0));
}

int almacen::filas() const { return modelo_->rowCount(); }

uint32_t almacen::fila_actual() const {
  const int r = lista_->currentIndex().row();
  const auto& f = modelo_->filas();
  return r >= 0 && r < int(f.size()) ? f[size_t(r)].fila : 0;
}

void almacen::abre(const QString& modo, uint32_t fila) {
  abre_(*this, modo, fila);
  // Back on the list: the stored result, unfiltered, from the first product.
  {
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

void almacen::borrar_producto() {
  if (const uint32_t f = fila_actual())
    if (auto e = borra_producto(db_, f)) d_.mensaje01(*e);
  relee();
}

}  // namespace qv::ui
