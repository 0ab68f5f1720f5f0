// Recording a customer's payment: one `pagos` row and both balances lowered by its amounts,
// together, through the redo mark of frame/rehacer.h (`pagos.rehacer` in the data folder): the
// row with the row number it takes and the balances the customer ends with are written down
// before either table is touched, and the mark goes once both are flushed durably. A mark found
// at the next start (repara_pago) is carried to its end. So a program stopped at any point
// leaves, after the next start, both the row and the balances or (stopped before the mark)
// neither.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDate>
#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv::clientes {

struct Pago {
  QString rif;       // the customer's id
  QDate fecha;
  QString concepto;  // up to 30 characters, stored in upper case
  Decimal monto, divisas;
  Decimal tasa;      // the day's rate when it was entered
};

// The points of a recording, for tests that stop the program there.
enum class PasoPago { Marca, Fila, Saldo, Asegurado };
using GanchoPago = std::function<void(PasoPago)>;

// Records `p` for the customer at row `fila` of `clientes` (its id is taken from there). A
// figure that would leave the range of amounts, a customer that is gone or a table that cannot
// be opened refuse it before anything is written. Nothing, or the message.
std::optional<QString> registra_pago(Datos& db, uint32_t fila, Pago p, const GanchoPago& gancho = {});

// Finishes a recording a stop left half done (see above); nothing to do without a mark. Run at
// start before any table is used, and by registra_pago before it records another. The mark an
// earlier version left (`pagos.pendiente`, its own format) is carried out the same way, once.
// The message when the mark could not be carried out (it then stays for the next start) or did
// not read (it is dropped: the balances want the recalculation).
std::optional<QString> repara_pago(Datos& db);

}  // namespace qv::clientes
