/*
 * Records a payment as two writes, a new row in `pagos` and the new balances in `clientes`, that
 * must both happen. registra_pago works out both, writes them to a mark file, applies them and
 * removes the mark. If it stops in between, repara_pago replays the mark. A mark in the older
 * format is first translated by lee_antigua into the same pair of writes.
 */
#include "customers/pagos.h"

#include <filesystem>
#include <sstream>
#include <string>

#include "customers/saldo.h"
#include "frame/rehacer.h"
#include "frame/fechas.h"
#include "frame/tablas.h"

namespace qv::clientes {
namespace {

using dbf::Value;

std::filesystem::path archivo_marca(const Datos& db) { return db.zudat() / "pagos.rehacer"; }
// Where an earlier version kept a payment in progress, in a format of its own.
std::filesystem::path archivo_antiguo(const Datos& db) { return db.zudat() / "pagos.pendiente"; }

const QString kIlegible = QStringLiteral(
    "Se descartó la marca de un pago pendiente que no se pudo leer: revise los saldos del cliente con el recálculo.");

QString fallo(const char* tabla) { return QStringLiteral("No se pudo grabar el pago (%1)").arg(QLatin1String(tabla)); }

// The payment's row as it is appended.
Valores fila_pago(const Pago& pago) {
  // Amounts are written with two decimals and the rate with four; registra_pago checks beforehand
  // that both amounts can be rounded to two.
  return {{"cliente", Value::of_text(pago.rif.toStdString())},
          {"fecha", Value::of_date(dbf_date(pago.fecha))},
          {"concepto", Value::of_text(pago.concepto.toStdString())},
          {"monto", Value::of_number(pago.monto.machine_text(2))},
          {"divisas", Value::of_number(pago.divisas.machine_text(2))},
          {"tasa", Value::of_number(pago.tasa.machine_text(4))}};
}

// The balances the customer ends with, as figures (not added), so setting them twice is harmless.
Valores saldos(Importe queda) { return {{"saldo", cifra(queda.bs)}, {"divisas", cifra(queda.divisas)}}; }

// The earlier version's mark: the customer's row, the rows `pagos` had, the payment and the
// balances after it; nothing when it does not read whole.
std::optional<Rehacer> lee_antigua(std::string_view texto) {
  std::istringstream in{std::string(texto)};
  std::string linea;
  uint32_t fila = 0, pagos_antes = 0;
  Pago pago;
  Importe queda;
  int vistos = 0;
  bool fin = false;
  while (std::getline(in, linea)) {
    // The closing line shows that the mark was written to its end; without it the text is refused
    // below.
    if (linea == "fin") {
      fin = true;
      break;
    }
    // Splits at the first "=", so a concept that holds one itself stays whole.
    const size_t igual = linea.find('=');
    if (igual == std::string::npos) return std::nullopt;
    const std::string k = linea.substr(0, igual), v = linea.substr(igual + 1);
    std::optional<Decimal> d;
    ++vistos;
    try {
      if (k == "fila") fila = uint32_t(std::stoul(v));
      else if (k == "pagos") pagos_antes = uint32_t(std::stoul(v));
      else if (k == "rif") pago.rif = QString::fromStdString(v);
      else if (k == "concepto") pago.concepto = QString::fromStdString(v);
      else if (k == "fecha") {
        const auto f = parse_dbf_date(v);
        if (!f) return std::nullopt;
        pago.fecha = *f;
      } else if ((d = Decimal::parse(v))) {
        if (k == "monto") pago.monto = *d;
        else if (k == "divisas") pago.divisas = *d;
        else if (k == "tasa") pago.tasa = *d;
        else if (k == "saldo") queda.bs = *d;
        else if (k == "saldodiv") queda.divisas = *d;
        else return std::nullopt;
      } else {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      // std::stoul throws when the text does not start with a number or the number is too large;
      // that counts as an unreadable mark.
      return std::nullopt;
    }
  }
  // Ten is the number of keys accepted above: five read as text, date or row numbers and five as
  // decimals.
  if (!fin || vistos != 10) return std::nullopt;
  Rehacer m;
  // The row the payment was to take: with 41 rows before it, row 42.
  m.anade({Escritura::Clase::Agrega, "pagos", pagos_antes + 1, {}, fila_pago(pago), fallo("pagos")});
  m.anade({Escritura::Clase::Pon, "clientes", fila, {{"rif", Value::of_text(pago.rif.toStdString())}}, saldos(queda),
           fallo("clientes")});
  return m;
}

}  // namespace

std::optional<QString> registra_pago(Datos& db, uint32_t fila, Pago p, const GanchoPago& gancho) {
  auto paso = [&](PasoPago x) {
    if (gancho) gancho(x);
  };
  // The new mark goes to the same file and would overwrite an unfinished one, and the balances
  // read below must already include the earlier payment.
  if (auto e = repara_pago(db)) return e;  // an earlier payment first
  Prestamo c(db, "clientes");
  if (!c) return fallo("clientes") + QStringLiteral(": ") + c.error();
  Prestamo pg(db, "pagos");
  if (!pg) return fallo("pagos") + QStringLiteral(": ") + pg.error();
  if (fila == 0 || !c.en_fila(fila)) return QStringLiteral("No se pudo grabar el pago: el cliente ya no existe");

  p.rif = clave_cliente(c.texto("rif"));
  // Runs of blanks are collapsed before the cut, so they do not use up the 30 characters.
  p.concepto = p.concepto.toUpper().simplified().left(30);
  // abono turns the amounts negative, so a balance of 100.00 and a payment of 30.00 leave 70.00.
  // Nothing is written yet; the result is only checked and kept for the mark.
  const std::optional<Importe> queda = saldo_con(c, abono(p.monto, p.divisas));
  if (!queda || !p.monto.checked_round(2) || !p.divisas.checked_round(2))
    return QStringLiteral("No se pudo grabar el pago: el saldo excede el rango de los montos");

  Rehacer m;
  m.agrega(pg, fila_pago(p), fallo("pagos"));
  m.pon(c, {"rif"}, saldos(*queda), fallo("clientes"));
  const std::filesystem::path marca = archivo_marca(db);
  // The mark must be on disk before aplica touches a table. If writing it fails, both tables are
  // still as they were.
  if (Status st = escribe_rehacer(marca, m); !st) return QStringLiteral("No se pudo grabar el pago: ") + motivo(st);
  paso(PasoPago::Marca);

  // From here on the mark finishes the payment should anything below fail.
  const std::vector<QString> fallos = m.aplica(db, [&](size_t hechas) {
    // `hechas` follows the order in which the writes were added to `m`: first the payment's row,
    // then the balances.
    if (hechas == 1) paso(PasoPago::Fila);
    if (hechas == 2) paso(PasoPago::Saldo);
  });
  // Returns with the mark still in place, so the next repara_pago can finish the payment.
  if (!fallos.empty()) return fallos.front();
  paso(PasoPago::Asegurado);
  quita_rehacer(marca);
  return std::nullopt;
}

std::optional<QString> repara_pago(Datos& db) {
  // The older mark goes first, and a message from it ends the call before the current mark is
  // looked at.
  if (auto e = repara(db, archivo_antiguo(db), kIlegible, lee_antigua)) return e;
  return repara(db, archivo_marca(db), kIlegible);
}

}  // namespace qv::clientes
