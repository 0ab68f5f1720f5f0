/*
 * Shows the suppliers under a search box and lets the user edit, add or delete them. Rows come
 * from proveedores_por_nombre with the box's present text and replace the model's rows whole,
 * whether the search timer, a button or the window's return to the front asked for it. A cell edit
 * goes from the model's setData through the callback built in the constructor to cambia_proveedor,
 * then shows up by a fresh read. Suppliers are passed on by physical row, since grid positions
 * shift with the filter and the name order.
 */
#include "stock/provee.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/session.h"
#include "frame/vistas.h"
#include "stock/almacen.h"
#include "stock/provee_ficha.h"

namespace qv::ui {

// The list's rows, their id and name editable in place: an edit goes through the supplier rules
// and is stored at once; a refused one is told and the cell keeps the stored value.
class ModeloProveedores : public ModeloLista<FilaProveedor> {
 public:
  using Cambia = std::function<bool(uint32_t fila, CeldaProveedor, const QString&)>;
  ModeloProveedores(Cambia cambia, QObject* parent)
      : ModeloLista<FilaProveedor>(
            {{QStringLiteral("R.I.F./CEDULA"), [](const FilaProveedor& f) { return f.rif; }, false},
             {QStringLiteral("PROVEEDOR"), [](const FilaProveedor& f) { return f.nombre; }, false}},
            parent),
        cambia_(std::move(cambia)) {}

  Qt::ItemFlags flags(const QModelIndex& i) const override {
    return ModeloLista<FilaProveedor>::flags(i) | (i.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
  }

  // The editor opens on the text the cell displays, because the edit role is answered as the
  // display role.
  QVariant data(const QModelIndex& i, int role) const override {
    return ModeloLista<FilaProveedor>::data(i, role == Qt::EditRole ? int(Qt::DisplayRole) : role);
  }

  // The row held here is not changed, so a refusal needs no undoing. Column 0 is the id and any
  // other column the name.
  bool setData(const QModelIndex& i, const QVariant& valor, int role) override {
    if (!i.isValid() || role != Qt::EditRole || i.row() >= rowCount()) return false;
    const FilaProveedor& f = filas()[size_t(i.row())];
    const CeldaProveedor celda = i.column() == 0 ? CeldaProveedor::Rif : CeldaProveedor::Nombre;
    return cambia_(f.fila, celda, valor.toString());
  }

 private:
  Cambia cambia_;
};

provee::provee(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("provee"), QStringLiteral("CONTROL PROVEEDORES"), {}, parent) {
  resize(700, 520);
  auto* lay = new QVBoxLayout(cuerpo());
  buscar_ = caja_busca(cuerpo(), lay, QStringLiteral("Seleccione un Proveedor/ Busquelo por Nombre:"));

  modelo_ = new ModeloProveedores(
      [this](uint32_t f, CeldaProveedor celda, const QString& valor) {
        if (auto e = cambia_proveedor(db_, f, celda, valor)) {
          d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Advertencia);
          return false;
        }
        // The stored value, in upper case, from the table; the current row stays.
        const int r = lista_->currentIndex().row(), c = lista_->currentIndex().column();
        // The read waits for the event loop because setData is still running with a reference into
        // the rows that pon replaces. Position is kept, not the supplier: if a new name moves the
        // supplier from row 3 to row 7, row 3 stays current.
        QTimer::singleShot(0, this, [this, r, c] {
          modelo_->pon(proveedores_por_nombre(db_, buscar_->text()));
          if (r >= 0 && r < modelo_->rowCount()) lista_->setCurrentIndex(modelo_->index(r, c));
        });
        return true;
      },
      this);
  lista_ = crea_lista(modelo_, QStringLiteral("lista"), QStringLiteral("Proveedores"), 1, 2, cuerpo());
  lista_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  lay->addWidget(lista_, 1);

  const auto b = fila_botones(cuerpo(), lay, {QStringLiteral("NUEVO"), QStringLiteral("EDITAR"), QStringLiteral("BORRAR")});
  nuevo_ = b[0], editar_ = b[1], borrar_ = b[2];

  // exec() returns when the record closes, which lets abre read the list again right after it.
  abre_ = [](provee& p, const QString& modo, uint32_t f) { provee_ficha(p.s_, p.db_, p.d_, modo, f, &p).exec(); };
  // relee() stops this timer, so it must exist before the call that ends the constructor.
  espera_ = espera_busca(buscar_, this, [this] { relee(); });
  connect(nuevo_, &QPushButton::clicked, this, &provee::nuevo_proveedor);
  connect(editar_, &QPushButton::clicked, this, &provee::editar_proveedor);
  connect(borrar_, &QPushButton::clicked, this, &provee::borrar_proveedor);
  relee();
  buscar_->setFocus();
}

void provee::relee() {
  // A search still waiting is dropped, as this read already uses the box's text.
  espera_->stop();
  modelo_->pon(proveedores_por_nombre(db_, buscar_->text()));
  if (modelo_->rowCount() > 0) lista_->setCurrentIndex(modelo_->index(0, 0));
}

int provee::filas() const { return modelo_->rowCount(); }

uint32_t provee::fila_actual() const { return fila_de(lista_, modelo_->filas()); }

void provee::changeEvent(QEvent* e) {
  // Back in front (after the record or another window): the grid shows the stored suppliers.
  // An editor open in the grid is a child of its viewport and keeps its text.
  QWidget* foco = QApplication::focusWidget();
  const bool editando = foco && lista_->viewport()->isAncestorOf(foco);
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && !editando) {
    const int r = lista_->currentIndex().row();
    modelo_->pon(proveedores_por_nombre(db_, buscar_->text()));
    // The old position may now lie past the end: 9 with nine rows left becomes 8, and -1 (no
    // current row) becomes 0.
    if (modelo_->rowCount() > 0) lista_->setCurrentIndex(modelo_->index(std::clamp(r, 0, modelo_->rowCount() - 1), 0));
  }
  Pantalla::changeEvent(e);
}

void provee::abre(const QString& modo, uint32_t fila) {
  abre_(*this, modo, fila);
  relee();
}

void provee::nuevo_proveedor() { abre(QStringLiteral("NUEVO"), 0); }

void provee::editar_proveedor() {
  // Row 0 means there is no current supplier, so no record opens.
  if (const uint32_t f = fila_actual()) abre(QStringLiteral("EDITAR"), f);
}

void provee::borrar_proveedor() {
  if (const uint32_t f = fila_actual())
    if (auto e = borra_proveedor(db_, f)) d_.mensaje01(*e);
  relee();
}

}  // namespace qv::ui
