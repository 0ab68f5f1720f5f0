#include "customers/estado_cuenta.h"

#include <algorithm>

#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/tablas.h"

namespace qv::clientes {
namespace {

constexpr QStringView kMascara = u"9,999,999.99";  // 12 characters
constexpr int kAnchoConcepto = 20;

FilaCliente de_fila(Fila& c) {
  return {c->recno(), c.texto("rif"), c.texto("nombre"), c.numero("saldo"), c.numero("divisas")};
}

QString blancos(int n) { return QString(n, u' '); }
QString rayas(int n) { return QString(n, u'-'); }

// The live rows of `tabla` whose `campo` is the customer's key, in stored order. Neither table
// has an index on the customer (the layouts are fixed), so this is one pass over the rows, each
// compared on its stored bytes before anything else is read; `error` when the pass failed.
template <typename F>
void por_cliente(Datos& db, const char* tabla, const char* campo, const QString& clave, F&& cada, QString& error) {
  Prestamo t(db, tabla);
  if (!t) {
    error = t.error();
    return;
  }
  if (clave.isEmpty()) return;
  const std::string k = clave.toStdString();
  Recorrido r(t, Recorrido::Desde::Fisico);
  for (; r.valid(); r.next()) {
    if (t.valor(campo).text.compare(0, k.size(), k) != 0) continue;
    if (clave_cliente(t.texto(campo)) != clave) continue;
    cada(t);
  }
  if (!r.status()) error = motivo(r.status());
}

}  // namespace

std::vector<FilaCliente> lista_clientes(Datos& db, const QString& busca, QString* error) {
  std::vector<FilaCliente> v;
  Prestamo c(db, "clientes", "nombre");
  if (!c) {
    if (error) *error = c.error();
    return v;
  }
  // The box types upper case; a name another program stored in any case (or with accented
  // letters, stored in the table's code page) is compared in upper case as text.
  const QString b = busca.trimmed();
  Recorrido r(c);
  for (; r.valid(); r.next()) {
    if (!b.isEmpty() && !c.texto("nombre").toUpper().contains(b)) continue;
    v.push_back(de_fila(c));
  }
  if (!r.status() && error) *error = motivo(r.status());
  return v;
}

std::optional<FilaCliente> cliente_en(Datos& db, uint32_t fila) {
  Prestamo c(db, "clientes");
  if (!c || fila == 0 || !c.en_fila(fila)) return std::nullopt;
  return de_fila(c);
}

EstadoCuenta estado_cuenta(Datos& db, const QString& rif) {
  EstadoCuenta e;
  const QString clave = clave_cliente(rif.trimmed());
  std::vector<Movimiento> ventas, pagos;
  por_cliente(db, "facturas", "rif", clave, [&](Fila& f) {
    if (f.numero("formapago") != Decimal(kCredito)) return;
    const std::optional<Importe> c = cargo_credito(f.numero("venta"), f.numero("cambio"));
    Movimiento m{f.fecha("fecha"), QStringLiteral("Factura: ") + f.texto("numero").trimmed(), {}, {}};
    m.venta = c.value_or(Importe{f.numero("venta"), Decimal::max()});  // out of range: the mask shows it
    ventas.push_back(m);
  }, e.error);
  por_cliente(db, "pagos", "cliente", clave, [&](Fila& p) {
    pagos.push_back({p.fecha("fecha"), p.texto("concepto"), {}, {p.numero("monto"), p.numero("divisas")}});
  }, e.error);
  e.movimientos = std::move(ventas);
  e.movimientos.insert(e.movimientos.end(), pagos.begin(), pagos.end());
  std::stable_sort(e.movimientos.begin(), e.movimientos.end(),
                   [](const Movimiento& a, const Movimiento& b) { return a.fecha < b.fecha; });
  for (const Movimiento& m : e.movimientos) {
    // Totals saturate instead of throwing: the mask then shows the overflow.
    auto suma = [](Decimal a, Decimal b) { return a.checked_add(b).value_or(b.is_negative() ? Decimal::min() : Decimal::max()); };
    e.ventas = {suma(e.ventas.bs, m.venta.bs), suma(e.ventas.divisas, m.venta.divisas)};
    e.pagos = {suma(e.pagos.bs, m.pago.bs), suma(e.pagos.divisas, m.pago.divisas)};
  }
  return e;
}

QString texto_estado(const EstadoCuenta& e, Marcas marcas) {
  auto monto = [&](Decimal d) { return masked_text(d, kMascara, marcas); };
  auto o_blanco = [&](Decimal d) { return d.round(2).is_zero() ? blancos(12) : monto(d); };
  QString t;
  t += blancos(51) + QStringLiteral("VENTAS") + blancos(29) + QStringLiteral("PAGOS\n");
  t += blancos(39) + rayas(30) + blancos(5) + rayas(30) + u'\n';
  t += blancos(4) + QStringLiteral("Fecha\t\tConcepto") + blancos(23) + QStringLiteral("Bs.") + blancos(9) + QStringLiteral("Divisas") + blancos(16) + QStringLiteral("Bs.") +
       blancos(9) + QStringLiteral("Divisas\n");
  t += blancos(3) + rayas(101) + u'\n';
  if (e.movimientos.empty()) return t + kSinMovimientos + u'\n';
  for (const Movimiento& m : e.movimientos) {
    t += blancos(4) + date_text(m.fecha).leftJustified(10) + u'\t' + m.concepto.left(kAnchoConcepto).leftJustified(kAnchoConcepto) +
         u'\t' + o_blanco(m.venta.bs) + blancos(2) + o_blanco(m.venta.divisas) + blancos(9) + o_blanco(m.pago.bs) +
         blancos(2);
    if (!m.pago.divisas.round(2).is_zero()) t += monto(m.pago.divisas);
    t += u'\n';
  }
  t += blancos(3) + rayas(101) + u'\n';
  t += blancos(40) + monto(e.ventas.bs) + blancos(2) + monto(e.ventas.divisas) + blancos(9) + monto(e.pagos.bs) +
       blancos(2) + monto(e.pagos.divisas) + u'\n';
  return t;
}

}  // namespace qv::clientes
