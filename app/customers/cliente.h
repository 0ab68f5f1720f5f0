// "CONTROL CLIENTES": the customer list with its balances (rules in customers/estado_cuenta.h and
// customers/ficha.h). The search box filters by name 400 ms after the last key; "NUEVO" and
// "EDITAR" open the record, "BORRAR" deletes the current customer at once, "PAGO" opens its
// account. The list is read again 100 ms after the screen is active again (after the record or
// the account). Opened from the sale screen's "Clientes".
#pragma once

#include <cstdint>
#include <vector>

#ifndef Q_MOC_RUN
#include "customers/estado_cuenta.h"
#endif
#include "frame/titulo_ventana.h"

class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace qv::ui {

template <class T>
class ModeloLista;

// objectName "cliente"; search box "busca", grid "grdClientes", buttons "nuevo", "editar",
// "borrar", "pago".
class cliente : public Pantalla {
  Q_OBJECT
 public:
  cliente(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // The list read again under the search box's text, on its first customer.
  void filtra();
  // The current customer's row in `clientes` (0 when the list is empty).
  uint32_t actual() const;
  int filas() const { return int(lista_.size()); }
  QTimer* temporizador() const { return espera_; }

  void nuevo();
  void editar();
  void borrar();
  void pago();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void ficha(const QString& modo);

  QLineEdit* busca_;
  QTableView* grid_;
  ModeloLista<clientes::FilaCliente>* modelo_;
  QTimer* espera_;
  std::vector<clientes::FilaCliente> lista_;
};

}  // namespace qv::ui
