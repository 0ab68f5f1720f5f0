// "CARGA DE INVENTARIO": the stock count of the product at a row of `almacen`. The counted
// quantity is stored by carga_inventario (stock/producto.h) with today's movement; the count date
// box may be changed but the movement carries today's date.
#pragma once

#include <cstdint>

#include "frame/titulo_ventana.h"

class QLineEdit;
class QPushButton;

namespace qv::ui {

class almacen_existe : public Pantalla {
  Q_OBJECT
 public:
  almacen_existe(Session& s, Datos& db, Dialogos& d, uint32_t fila, QWidget* parent = nullptr);

  bool guardado() const { return guardado_; }
  QLineEdit* fecha() const { return fecha_; }
  QLineEdit* fisica() const { return fisica_; }
  QPushButton* guardar() const { return guardar_; }
  QPushButton* anular() const { return anular_; }

  void guarda();
  void anula();

 private:
  uint32_t fila_;
  bool guardado_ = false;
  QLineEdit *fecha_, *fisica_;
  QPushButton *guardar_, *anular_;
};

}  // namespace qv::ui
