// "CONTROL PROVEEDORES": the supplier list in name order, narrowed by the name box 400 ms after
// the last keystroke. The id and the name can be edited in the grid, each edit checked and
// stored at once; "NUEVO" and "EDITAR" open the record, "BORRAR" deletes the current supplier at
// once. The list is read again whenever the record closes and whenever the window is active
// again (not while a grid cell is being edited).
#pragma once

#include <cstdint>
#include <functional>

#include "frame/titulo_ventana.h"
#include "stock/proveedor.h"

class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace qv::ui {

class ModeloProveedores;

class provee : public Pantalla {
  Q_OBJECT
 public:
  provee(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // The physical row of the current supplier, 0 when the list is empty.
  uint32_t fila_actual() const;
  int filas() const;

  QLineEdit* buscar() const { return buscar_; }
  QTableView* lista() const { return lista_; }
  QPushButton* nuevo() const { return nuevo_; }
  QPushButton* editar() const { return editar_; }
  QPushButton* borrar() const { return borrar_; }

  // How the record is opened (modal by default); tests put their own.
  using Abre = std::function<void(provee&, const QString& modo, uint32_t fila)>;
  void pon_abre(Abre abre) { abre_ = std::move(abre); }

  void relee();  // reads the list again with the box's filter, first supplier current
  void nuevo_proveedor();
  void editar_proveedor();
  void borrar_proveedor();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void abre(const QString& modo, uint32_t fila);

  ModeloProveedores* modelo_;
  QLineEdit* buscar_;
  QTableView* lista_;
  QPushButton *nuevo_, *editar_, *borrar_;
  QTimer* espera_;
  Abre abre_;
};

}  // namespace qv::ui
