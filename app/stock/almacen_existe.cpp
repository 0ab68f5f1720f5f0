/*
 * Shows a product's code, name and present stock as fixed text and takes the counted quantity. The
 * constructor reads the product once to fill the boxes; guarda parses the count and hands it to
 * carga_inventario for the row given at construction. The screen is accepted when that call
 * reports no error, and guardado_ then tells the opener that the count was stored.
 */
#include "stock/almacen_existe.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "stock/almacen_ficha.h"
#include "stock/producto.h"

namespace qv::ui {

almacen_existe::almacen_existe(Session& s, Datos& db, Dialogos& d, uint32_t fila, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("almacen_existe"), QStringLiteral("CARGA DE INVENTARIO"), {}, parent),
      fila_(fila) {
  // A row that cannot be read gives a default Producto, so the screen still opens, with that
  // product's values in its boxes.
  const Producto p = lee_producto(db_, fila_).value_or(Producto{});
  const QString existe = masked_text(p.existe_act, u"999,999,999.999", s_.marcas()).trimmed();
  auto* lay = new QVBoxLayout(cuerpo());
  auto* g = new QGridLayout;
  lay->addLayout(g);
  int f = 0;
  for (auto [rotulo, texto] : {std::pair{QStringLiteral("Código:"), p.codigo}, std::pair{QStringLiteral("Nombre:"), p.nombre},
                               std::pair{QStringLiteral("Existencia\nActual"), existe}}) {
    auto* caja = new QLineEdit(texto, cuerpo());
    caja->setReadOnly(true);
    caja->setFocusPolicy(Qt::NoFocus);
    auto* e = new QLabel(rotulo, cuerpo());
    e->setBuddy(caja);
    g->addWidget(e, f, 0);
    // Label and box share row f, which advances once the box is placed.
    g->addWidget(caja, f++, 1);
  }
  auto* inicio = new QGroupBox(QStringLiteral("Datos de Inicio de Inventario"), cuerpo());
  auto* gi = new QGridLayout(inicio);
  fecha_ = new QLineEdit(date_text(QDate::currentDate()), inicio);
  fecha_->setObjectName(QStringLiteral("fecha"));
  fecha_->setMaxLength(10);
  fisica_ = caja_numero(inicio, QStringLiteral("fisica"), 20);
  // The count starts as the present stock, so saving it untouched loads that same figure. The
  // selection made at the end of the constructor lets the first key replace it.
  fisica_->setText(existe);
  int i = 0;
  for (auto [rotulo, caja] : {std::pair{QStringLiteral("FECHA CONTEO DE INVENTARIO:"), fecha_},
                              std::pair{QStringLiteral("EXISTENCIA FISICA:"), fisica_}}) {
    auto* e = new QLabel(rotulo, inicio);
    e->setBuddy(caja);
    gi->addWidget(e, i, 0);
    gi->addWidget(caja, i++, 1);
  }
  lay->addWidget(inicio);
  auto* botones = new QHBoxLayout;
  lay->addLayout(botones);
  guardar_ = new QPushButton(QStringLiteral("Guardar Información"), cuerpo());
  guardar_->setObjectName(QStringLiteral("guardar"));
  anular_ = new QPushButton(QStringLiteral("ANULAR CAMBIOS"), cuerpo());
  anular_->setObjectName(QStringLiteral("anular"));
  for (QPushButton* b : {guardar_, anular_}) {
    b->setAutoDefault(false);
    botones->addWidget(b);
  }
  connect(guardar_, &QPushButton::clicked, this, &almacen_existe::guarda);
  connect(anular_, &QPushButton::clicked, this, &almacen_existe::anula);
  fisica_->setFocus();
  fisica_->selectAll();
}

void almacen_existe::guarda() {
  std::optional<Decimal> c = lee_numero(fisica_, QStringLiteral("EXISTENCIA FISICA"), s_, d_);
  // lee_numero has already warned the operator and put the focus back on the box.
  if (!c) return;
  if (auto e = carga_inventario(db_, fila_, *c, QDate::currentDate())) {
    d_.mensaje01(*e);
    return;
  }
  // Set before accept(), so it is already true when a modal opener gets control back.
  guardado_ = true;
  accept();
}

void almacen_existe::anula() {
  if (d_.pregunta(QStringLiteral("AVISO"), QStringLiteral("Desea abandonar los cambios?"))) reject();
}

}  // namespace qv::ui
