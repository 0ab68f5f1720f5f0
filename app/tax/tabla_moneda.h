// "Cambio Divisas": the exchange rates `moneda` edited in place (Fecha, Moneda Origen, Cambiar a,
// Multiplicar por; the creation time stays hidden). The grid never grows by moving past its end.
#pragma once

#include "tax/tabla_iva.h"

namespace qv::ui {

class tabla_moneda : public TablaTasas {
  Q_OBJECT
 public:
  tabla_moneda(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // "Hoy": every row dated today.
  void hoy();

 protected:
  // Dated today, stamped with the time, the last row's currency pair (blank for an empty
  // table) and factor 0.
  std::vector<dbf::Value> fila_nueva() override;
};

}  // namespace qv::ui
