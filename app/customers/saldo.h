// The customer's balances. A customer owes in two currencies at once: `clientes.saldo` is the
// sum of `venta` over the customer's credit sales (payment form 5) less the sum of `monto` over
// the customer's payments; `clientes.divisas` the same in foreign currency, each sale counting
// `venta / cambio` to cents (a `cambio` not above 0 counting as 1) less the payments' `divisas`.
// The checkout adds a credit sale, the void takes it off again, a payment takes its two amounts
// off, and recalcula_saldos() computes both figures afresh; all of them through this file.
#pragma once

#include <optional>

#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"
#include "frame/tablas.h"

namespace qv::clientes {

inline constexpr int kCredito = 5;  // the payment form that leaves the customer owing
inline constexpr int kAnchoRif = 12;  // `clientes.rif`

// An amount in both currencies.
struct Importe {
  Decimal bs, divisas;
  Importe operator-() const { return {-bs, -divisas}; }
  bool operator==(const Importe&) const = default;
};

// What a credit sale of `venta` at `cambio` owes: the sale and the sale over the rate, to
// cents. Nothing when a tiny rate takes the figure out of the range of amounts.
std::optional<Importe> cargo_credito(Decimal venta, Decimal cambio);
// What a payment takes off.
inline Importe abono(Decimal monto, Decimal divisas) { return {-monto, -divisas}; }

// The balances of the current row of `clientes` after adding `delta`; nothing when either
// leaves the range of amounts.
std::optional<Importe> saldo_con(Fila& clientes, Importe delta);
// Adds `delta` to the current customer's balances: both figures or, when either would leave
// the range, neither (refused, with a message).
Status mueve_saldo(Fila& clientes, Importe delta);

// The key a customer is found by: at most 12 characters of the id, trailing blanks ignored.
QString clave_cliente(const QString& rif);

// Both balances of every customer computed afresh from `facturas` and `pagos` by the rule
// above; sales and payments whose id has no customer are ignored. Flushed durably. The first
// failure as a message, or nothing.
std::optional<QString> recalcula_saldos(Datos& db);

}  // namespace qv::clientes
