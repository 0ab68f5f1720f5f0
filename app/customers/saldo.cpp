/*
 * Keeps what each customer owes in two currencies. Single changes go through saldo_con, which
 * computes without writing, and mueve_saldo, which writes only when both results fit.
 * recalcula_saldos instead rebuilds every balance from the stored sales and payments. Customers
 * are matched by clave_cliente, so code that compares ids must use it on both sides.
 */
#include "customers/saldo.h"

#include <string>
#include <unordered_map>

namespace qv::clientes {

std::optional<Importe> cargo_credito(Decimal venta, Decimal cambio) {
  const std::optional<Decimal> d = checked_divide_by_rate(venta, cambio);
  const std::optional<Decimal> r = d ? d->checked_round(2) : std::nullopt;
  if (!r) return std::nullopt;
  return Importe{venta, *r};
}

std::optional<Importe> saldo_con(Fila& clientes, Importe delta) {
  const std::optional<Decimal> s = clientes.numero("saldo").checked_add(delta.bs);
  const std::optional<Decimal> d = clientes.numero("divisas").checked_add(delta.divisas);
  if (!s || !d) return std::nullopt;
  return Importe{*s, *d};
}

Status mueve_saldo(Fila& clientes, Importe delta) {
  // Both sums are tried before the first write, so a figure out of range cannot leave one currency
  // moved and the other not.
  if (!saldo_con(clientes, delta))
    return clientes.anota(Status::invalid("saldo: el resultado excede el rango de los montos"));
  Status st = clientes.suma("saldo", delta.bs);
  if (st) st = clientes.suma("divisas", delta.divisas);
  return st;
}

// Cuts first and trims after, so a blank left at the end by the cut goes too. Leading blanks and
// letter case still count.
QString clave_cliente(const QString& rif) {
  QString k = rif.left(kAnchoRif);
  while (!k.isEmpty() && k.back() == u' ') k.chop(1);
  return k;
}

std::optional<QString> recalcula_saldos(Datos& db) {
  Prestamo cl(db, "clientes", "rif");
  if (!cl) return QStringLiteral("Error al abrir CLIENTES");
  Prestamo f(db, "facturas");
  if (!f) return QStringLiteral("Error al abrir FACTURAS");
  Prestamo p(db, "pagos");
  if (!p) return QStringLiteral("Error al abrir PAGOS");

  // Every customer's figures are added up in memory first, so a failure leaves the stored
  // balances as they were.
  std::unordered_map<std::string, Importe> cuentas;
  Recorrido rc(cl);
  // Rows that repeat an id share one entry, so each of them later receives the same balances.
  for (; rc.valid(); rc.next()) cuentas.emplace(clave_cliente(cl.texto("rif")).toStdString(), Importe{});
  if (!rc.status()) return cl.error();
  auto suma = [&](const QString& rif, Importe m) -> bool {
    auto it = cuentas.find(clave_cliente(rif).toStdString());
    // No customer has this id: the amount is skipped and reported as success, because false means
    // only that a sum left the range.
    if (it == cuentas.end()) return true;
    const auto s = it->second.bs.checked_add(m.bs);
    const auto d = it->second.divisas.checked_add(m.divisas);
    if (!s || !d) return false;
    it->second = {*s, *d};
    return true;
  };
  Recorrido rf(f, Recorrido::Desde::Fisico);
  for (; rf.valid(); rf.next()) {
    if (f.numero("formapago") != Decimal(kCredito)) continue;
    const std::optional<Importe> c = cargo_credito(f.numero("venta"), f.numero("cambio"));
    if (!c || !suma(f.texto("rif"), *c))
      return QStringLiteral("El documento %1 da montos que exceden el rango").arg(f.texto("numero").trimmed());
  }
  if (!rf.status()) return motivo(rf.status());
  Recorrido rp(p, Recorrido::Desde::Fisico);
  for (; rp.valid(); rp.next())
    if (!suma(p.texto("cliente"), abono(p.numero("monto"), p.numero("divisas"))))
      return QStringLiteral("Un pago del cliente %1 da montos que exceden el rango").arg(p.texto("cliente"));
  if (!rp.status()) return motivo(rp.status());

  Recorrido rw(cl, Recorrido::Desde::Fisico);
  for (; rw.valid(); rw.next()) {
    // A customer without sales or payments still has the zero entry made in the first pass, so an
    // old balance is overwritten with 0.
    const Importe& m = cuentas[clave_cliente(cl.texto("rif")).toStdString()];
    Status st = cl.pon_numero("saldo", m.bs);
    if (st) st = cl.pon_numero("divisas", m.divisas);
    if (!st) return cl.error();
  }
  if (!rw.status()) return motivo(rw.status());
  if (!cl.status()) return cl.error();
  return asegura_tablas(db, {"clientes"});
}

}  // namespace qv::clientes
