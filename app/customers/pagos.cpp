#include "customers/pagos.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "customers/saldo.h"
#include "frame/archivo.h"
#include "frame/fechas.h"
#include "frame/tablas.h"

namespace qv::clientes {
namespace {

using dbf::Value;

std::filesystem::path archivo_marca(const Datos& db) { return db.zudat() / "pagos.pendiente"; }

// What the mark holds: the payment, where it goes and what the customer ends with.
struct Marca {
  uint32_t fila = 0;        // the customer's row in `clientes`
  uint32_t pagos_antes = 0;  // rows of `pagos` before the payment's
  Pago pago;
  Importe queda;             // the balances after the payment
};

std::string texto_marca(const Marca& m) {
  std::ostringstream o;
  o << "fila=" << m.fila << '\n'
    << "pagos=" << m.pagos_antes << '\n'
    << "rif=" << m.pago.rif.toStdString() << '\n'
    << "fecha=" << dbf_date(m.pago.fecha) << '\n'
    << "monto=" << m.pago.monto.machine_text(2) << '\n'
    << "divisas=" << m.pago.divisas.machine_text(2) << '\n'
    << "tasa=" << m.pago.tasa.machine_text(6) << '\n'
    << "saldo=" << m.queda.bs.machine_text(2) << '\n'
    << "saldodiv=" << m.queda.divisas.machine_text(2) << '\n'
    << "concepto=" << m.pago.concepto.toStdString() << '\n'
    << "fin\n";
  return o.str();
}

std::optional<Marca> lee_marca(const std::filesystem::path& archivo) {
  std::ifstream in(archivo);
  std::string linea;
  Marca m;
  int vistos = 0;
  bool fin = false;
  auto numero = [](const std::string& v) { return Decimal::parse(v); };
  while (std::getline(in, linea)) {
    if (linea == "fin") {
      fin = true;
      break;
    }
    const size_t igual = linea.find('=');
    if (igual == std::string::npos) return std::nullopt;
    const std::string k = linea.substr(0, igual), v = linea.substr(igual + 1);
    std::optional<Decimal> d;
    ++vistos;
    try {
      if (k == "fila") m.fila = uint32_t(std::stoul(v));
      else if (k == "pagos") m.pagos_antes = uint32_t(std::stoul(v));
      else if (k == "rif") m.pago.rif = QString::fromStdString(v);
      else if (k == "concepto") m.pago.concepto = QString::fromStdString(v);
      else if (k == "fecha") {
        const auto f = parse_dbf_date(v);
        if (!f) return std::nullopt;
        m.pago.fecha = *f;
      } else if ((d = numero(v))) {
        if (k == "monto") m.pago.monto = *d;
        else if (k == "divisas") m.pago.divisas = *d;
        else if (k == "tasa") m.pago.tasa = *d;
        else if (k == "saldo") m.queda.bs = *d;
        else if (k == "saldodiv") m.queda.divisas = *d;
        else return std::nullopt;
      } else {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (!fin || vistos != 10) return std::nullopt;
  return m;
}

void quita_marca(const std::filesystem::path& archivo) {
  std::error_code ec;
  std::filesystem::remove(archivo, ec);
  (void)sincroniza_carpeta(archivo.parent_path());
}

// The payment's row as it is appended.
Status agrega_pago(Prestamo& p, const Pago& pago) {
  return p.agrega({{"cliente", Value::of_text(pago.rif.toStdString())},
                   {"fecha", Value::of_date(dbf_date(pago.fecha))},
                   {"concepto", Value::of_text(pago.concepto.toStdString())},
                   {"monto", Value::of_number(pago.monto.machine_text(2))},
                   {"divisas", Value::of_number(pago.divisas.machine_text(2))},
                   {"tasa", Value::of_number(pago.tasa.machine_text(4))}});
}

// The balances the mark holds, written as figures (not added), so doing it twice is harmless.
Status pon_saldo(Prestamo& c, Importe queda) {
  Status st = c.pon_numero("saldo", queda.bs);
  if (st) st = c.pon_numero("divisas", queda.divisas);
  return st;
}

QString fallo(const QString& que, const Fila& t) {
  return QStringLiteral("No se pudo grabar el pago (%1): %2").arg(que, t.error());
}

}  // namespace

std::optional<QString> registra_pago(Datos& db, uint32_t fila, Pago p, const GanchoPago& gancho) {
  auto paso = [&](PasoPago x) {
    if (gancho) gancho(x);
  };
  if (auto e = repara_pago(db)) return e;  // an earlier payment first
  Prestamo c(db, "clientes");
  if (!c) return fallo(QStringLiteral("clientes"), c);
  Prestamo pg(db, "pagos");
  if (!pg) return fallo(QStringLiteral("pagos"), pg);
  if (fila == 0 || !c.en_fila(fila)) return QStringLiteral("No se pudo grabar el pago: el cliente ya no existe");

  p.rif = clave_cliente(c.texto("rif"));
  p.concepto = p.concepto.toUpper().simplified().left(30);
  const std::optional<Importe> queda = saldo_con(c, abono(p.monto, p.divisas));
  if (!queda || !p.monto.checked_round(2) || !p.divisas.checked_round(2))
    return QStringLiteral("No se pudo grabar el pago: el saldo excede el rango de los montos");

  const Marca m{fila, pg.filas(), p, *queda};
  const std::filesystem::path marca = archivo_marca(db);
  if (Status st = escribe_atomico(marca, texto_marca(m)); !st)
    return QStringLiteral("No se pudo grabar el pago: ") + motivo(st);
  paso(PasoPago::Marca);

  // From here on the mark finishes the payment should anything below fail.
  if (Status st = agrega_pago(pg, p); !st) return fallo(QStringLiteral("pagos"), pg);
  paso(PasoPago::Fila);
  if (Status st = pon_saldo(c, *queda); !st) return fallo(QStringLiteral("clientes"), c);
  paso(PasoPago::Saldo);
  if (auto e = asegura_tablas(db, {"pagos", "clientes"})) return QStringLiteral("No se pudo grabar el pago: ") + *e;
  paso(PasoPago::Asegurado);
  quita_marca(marca);
  return std::nullopt;
}

std::optional<QString> repara_pago(Datos& db) {
  const std::filesystem::path archivo = archivo_marca(db);
  std::error_code ec;
  if (!std::filesystem::exists(archivo, ec)) return std::nullopt;
  const std::optional<Marca> m = lee_marca(archivo);
  if (!m) {
    // Only a whole mark is ever renamed into place: one that does not read is not ours to carry out.
    quita_marca(archivo);
    return QStringLiteral("Se descartó la marca de un pago pendiente que no se pudo leer: revise los saldos del "
                          "cliente con el recálculo.");
  }
  Prestamo c(db, "clientes");
  if (!c) return fallo(QStringLiteral("clientes"), c);
  Prestamo pg(db, "pagos");
  if (!pg) return fallo(QStringLiteral("pagos"), pg);

  // The row is there when the table grew past the count the mark saw and that row is this
  // customer's payment.
  bool esta = false;
  if (pg.filas() > m->pagos_antes && pg.en_fila(m->pagos_antes + 1))
    esta = clave_cliente(pg.texto("cliente")) == m->pago.rif && pg.numero("monto") == m->pago.monto &&
           pg.numero("divisas") == m->pago.divisas;
  if (!esta && !agrega_pago(pg, m->pago)) return fallo(QStringLiteral("pagos"), pg);
  if (c.en_fila(m->fila) && clave_cliente(c.texto("rif")) == m->pago.rif) {
    if (!pon_saldo(c, m->queda)) return fallo(QStringLiteral("clientes"), c);
  }
  if (auto e = asegura_tablas(db, {"pagos", "clientes"})) return QStringLiteral("No se pudo grabar el pago: ") + *e;
  quita_marca(archivo);
  return std::nullopt;
}

}  // namespace qv::clientes
