// The customer list and the customer's account statement as the screens show them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>

#include "customers/saldo.h"
#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv::clientes {

// One customer of the list.
struct FilaCliente {
  uint32_t fila = 0;  // physical row in `clientes`
  QString rif, nombre;
  Decimal saldo, divisas;
};

// The customers in name order whose name, in upper case, holds `busca` (trimmed; every customer
// when it is empty): the box types upper case, and a name another program stored in any case or
// with accented letters is still found. No filter is set on the table, so look-ups elsewhere
// never miss a hidden row. A walk that fails ends the list early and sets `error`.
std::vector<FilaCliente> lista_clientes(Datos& db, const QString& busca, QString* error = nullptr);
// The customer at `fila`, or nothing when it is gone.
std::optional<FilaCliente> cliente_en(Datos& db, uint32_t fila);

// One line of the statement: a credit sale (`venta` in both currencies) or a payment (`pago`).
struct Movimiento {
  QDate fecha;
  QString concepto;
  Importe venta, pago;
};

struct EstadoCuenta {
  std::vector<Movimiento> movimientos;  // by date; on one date the sales, then the payments
  Importe ventas, pagos;                // the totals
  QString error;                        // a table that could not be read
};

inline const QString kSinMovimientos = QStringLiteral("No existen movimientos del cliente");

// Every credit sale (payment form 5) and every payment of the customer with id `rif` (matched by
// clave_cliente). Neither table has an index on the customer, so each is walked once by physical
// row. Totals saturate at the end of the range, which the mask shows as overflowed.
EstadoCuenta estado_cuenta(Datos& db, const QString& rif);

// The statement's text: four heading lines, one line per movement (dates in dd.mm.yyyy, amounts
// in 9,999,999.99 with the display marks, a zero amount blank and a zero last amount left out),
// the closing rule and the totals; kSinMovimientos after the heading when there is none.
QString texto_estado(const EstadoCuenta& e, Marcas marcas = {});

}  // namespace qv::clientes
