// "Imprimir Ticket - Datos del Cliente": the checkout of the sale in progress. It shows the
// totals, takes the customer (typed, found by id, or picked through the customer search) and one
// of the five payment forms, preselecting the customer's last one, and "IMPRIMIR" stores the
// sale and hands over to the order slip (no fiscal machine configured) or the fiscal print
// window. Closing it any other way stores nothing.
#pragma once

#include "pos/pantalla_documento.h"

class QComboBox;

namespace qv::ui {

class pdv1_ticket : public PantallaDocumento {
  Q_OBJECT
 public:
  // `estado` is the sale screen's: "IMPRIMIR" marks its sale finished.
  pdv1_ticket(Session& s, Datos& db, Dialogos& d, pos::EstadoVenta& estado, QWidget* parent = nullptr);

  QComboBox* forma() const { return forma_; }
  QLineEdit* referencia() const { return referencia_; }

  void buscar_cliente();  // "Buscar Cliente"; a customer table that cannot be opened is told
  void imprimir();        // "IMPRIMIR"

 protected:
  void cliente_encontrado(const pos::Cliente& c) override;

 private:
  QComboBox* forma_;
  QLineEdit* referencia_;
};

// The customer search's request: id and name columns, the name searched anywhere, by name.
extern const char kBuscaClientes[];

}  // namespace qv::ui
