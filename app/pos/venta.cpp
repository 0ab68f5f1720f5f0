#include "pos/venta.h"


#include <filesystem>
#include <string>

#include "frame/archivo.h"
#include "frame/mascaras.h"
#include "frame/rehacer.h"
#include "frame/tablas.h"
#include "tax/iva.h"

namespace qv::pos {
namespace {

using dbf::Value;
using Fin = Prestamo::Fin;

Value monto(Decimal d, int decimales = 2) { return Value::of_number(d.machine_text(decimales)); }

// Where a scan of the sale starts: the first row not known deleted (a table that shrank, packed
// or replaced, is scanned from its start).
uint32_t desde(const EstadoVenta& estado, uint32_t n) { return estado.primera > n + 1 ? 1 : estado.primera; }

// The sale's lines, open for the screen after the rule.
struct Ticket : Prestamo {
  explicit Ticket(Datos& db) : Prestamo(db, "ticket", {}, Fin::Deja) {}
};

// Changes to the sale's lines go to the file at once (they are flushed for a restart, not for a
// power cut); a failed flush is the next write's to report.
void al_archivo(Ticket& t) {
  if (Status s = t->flush(false); !s) t.anota(s);
}

// A stored or discarded sale is emptied before anything else touches the lines.
void vacia_si_nueva(Datos& db, EstadoVenta& estado) {
  const bool marcada = guardado_pendiente(db);
  if (!estado.swticketnuevo && !marcada) return;
  estado.swticketnuevo = false;
  estado.actual = 0;
  Ticket t(db);
  if (!t) return;
  const uint32_t n = t->record_count();
  bool borrado = true;
  for (uint32_t r = desde(estado, n); r <= n; ++r)
    if (t.en_fila(r) && !t.anota(t->remove())) borrado = false;
  // The mark goes only once the emptied sale is on disk: a stop in between empties it again.
  const bool en_disco = t->flush(marcada).is_ok() && borrado;
  if (marcada && en_disco) {
    std::error_code ec;
    std::filesystem::remove(marca_venta(db), ec);
  }
  estado.primera = n + 1;
}

Renglon lee_renglon(Fila& t, uint32_t r) {
  return {r, t.texto("codigo"), t.texto("nombre"), t.texto("eliva"), t.numero("cantidad"),
          t.numero("precio"), t.numero("base"), t.numero("iva"), t.numero("exento"), t.numero("venta")};
}

bool guarda_cantidad(Fila& t, Decimal cantidad) {
  std::optional<Decimal> venta = cantidad.checked_mul(t.numero("precio"));
  std::optional<Decimal> redondeada = venta ? venta->checked_round(2) : std::nullopt;
  if (!redondeada) return false;
  if (!t.pon("cantidad", monto(cantidad, 3)).is_ok()) return false;
  return t.pon("venta", monto(*redondeada)).is_ok();
}

// The rate division of the totals: an amount too large for the rate of the day saturates like
// the totals themselves.
Decimal en_divisas(Decimal total, Decimal cambio_del_dia) {
  if (std::optional<Decimal> d = checked_divide_by_rate(total, cambio_del_dia)) return *d;
  return total > Decimal() ? Decimal::max() : Decimal::min();
}

}  // namespace

bool acumula(Decimal& total, std::optional<Decimal> d) {
  if (d)
    if (std::optional<Decimal> s = total.checked_add(*d)) {
      total = *s;
      return true;
    }
  // The sign of what did not fit: the term's, or the total's when the term itself overflowed.
  total = (d ? *d > Decimal() : total >= Decimal()) ? Decimal::max() : Decimal::min();
  return false;
}

Importes importes_linea(Decimal precio, const QString& letra, Decimal r) {
  const QString l = letra.trimmed().toUpper();
  Decimal base = precio;
  if (!l.isEmpty() && l != u"D") {
    // A rate of -100 % or less is no rate anyone can mean: the price is then taken as the base
    // rather than dividing by zero or turning the base negative.
    const Decimal divisor = Decimal(1) + r / Decimal(100);
    if (divisor > Decimal()) base = precio.checked_div(divisor).value_or(precio);
  }
  Importes i;
  i.iva = (precio - base).round(2);
  i.base = base.round(2);
  i.exento = l.isEmpty() ? precio.round(2) : Decimal();
  return i;
}

std::vector<QString> agregar(Datos& db, EstadoVenta& estado, const QString& entrada, QDate hoy) {
  std::vector<QString> avisos;
  QString codigo = entrada.trimmed();
  if (entrada.size() == 1) {
    codigo.clear();
    Prestamo b(db, "botones", "botones", Fin::Deja);
    const std::string clave = (estado.elmenu + entrada).toStdString();
    if (b && b->seek_tag("botones", clave)) codigo = b.texto("codigo").trimmed();
    else avisos.push_back(kBotonNoAsignado);
  }
  if (codigo.isEmpty()) {
    avisos.push_back(kNadaParaBuscar);
    return avisos;
  }
  Prestamo a(db, "almacen", "codigo", Fin::Deja);
  const std::string clave = codigo.toStdString();
  if (!a || !(a->seek_tag("codigo", clave) || a->seek_tag("alterno", clave))) {
    avisos.push_back(kCodigoNoEncontrado);
    return avisos;
  }
  const QString letra = a.texto("iva").trimmed().toUpper();
  const Decimal precio = a.numero("precio");
  const Importes imp = importes_linea(precio, letra, eliva(db, hoy, letra));
  const std::vector<Value> fila{Value::of_text(a.texto("codigo").toStdString()),
                                Value::of_text(a.texto("nombre").left(30).toStdString()),
                                Value::of_number("1.000"),
                                monto(precio),
                                monto(imp.base),
                                monto(imp.iva),
                                monto(precio),
                                monto(imp.exento),
                                Value::of_text(letra.toStdString())};
  vacia_si_nueva(db, estado);
  Ticket t(db);
  if (!t || !t->append(fila).is_ok()) {
    avisos.push_back(QStringLiteral("No se pudo guardar la linea del ticket..."));
    return avisos;
  }
  estado.actual = t->recno();
  al_archivo(t);
  return avisos;
}

std::vector<Renglon> renglones(Datos& db) {
  std::vector<Renglon> out;
  Ticket t(db);
  if (!t) return out;
  for (Recorrido r(t, Recorrido::Desde::Fisico); r.valid(); r.next()) out.push_back(lee_renglon(t, t->recno()));
  return out;
}

std::optional<Renglon> renglon(Datos& db, uint32_t fila) {
  Ticket t(db);
  if (!t.en_fila(fila)) return std::nullopt;
  return lee_renglon(t, fila);
}

void suma_renglon(Totales& t, const Renglon& r, Decimal cambio_del_dia) {
  ++t.renglones;
  acumula(t.nrodeitems, r.cantidad);
  acumula(t.totalticket, r.venta);
  t.cantidad_ultima = r.cantidad;
  t.totaldivisas = en_divisas(t.totalticket, cambio_del_dia);
}

Totales recalcula(Datos& db, EstadoVenta& estado, Decimal cambio_del_dia, std::vector<Renglon>* lineas) {
  Totales tot;
  if (lineas) lineas->clear();
  {
    Prestamo x(db, "xcontrol", {}, Fin::Deja);
    if (x && x->record_count() > 0 && x->go_to(1).is_ok() && !x->eof()) tot.ultimoticket = x.texto("factura").trimmed();
  }
  vacia_si_nueva(db, estado);
  estado.actual = 0;
  Ticket t(db);
  if (!t) return tot;
  const uint32_t n = t->record_count();
  uint32_t primera_viva = 0;
  for (uint32_t r = desde(estado, n); r <= n; ++r) {
    if (!t.en_fila(r)) continue;
    if (primera_viva == 0) primera_viva = r;
    const Decimal cantidad = t.numero("cantidad");
    const std::optional<Decimal> producto = cantidad.checked_mul(t.numero("precio"));
    const Decimal venta = (producto ? producto->checked_round(2) : std::nullopt).value_or(Decimal());
    // The stored figure is brought in line; the totals use the worked-out one either way, and a
    // write that fails is tried again by the next recompute.
    if (venta != t.numero("venta")) (void)t.pon("venta", monto(venta));
    ++tot.renglones;
    acumula(tot.nrodeitems, cantidad);
    acumula(tot.totalticket, venta);
    tot.cantidad_ultima = cantidad;
    estado.actual = r;
    if (lineas) lineas->push_back(lee_renglon(t, r));
  }
  estado.primera = primera_viva ? primera_viva : n + 1;
  tot.totaldivisas = en_divisas(tot.totalticket, cambio_del_dia);
  al_archivo(t);
  return tot;
}

bool fija_cantidad(Datos& db, EstadoVenta& estado, Decimal cantidad) {
  Ticket t(db);
  if (!t.en_fila(estado.actual) || !guarda_cantidad(t, cantidad)) return false;
  al_archivo(t);
  return t.status().is_ok();
}

bool suma(Datos& db, EstadoVenta& estado) {
  std::optional<Decimal> nueva;
  {
    Ticket t(db);
    if (!t.en_fila(estado.actual)) return false;
    nueva = t.numero("cantidad").checked_add(Decimal(1));
  }
  return nueva && fija_cantidad(db, estado, *nueva);
}

Resta resta(Datos& db, EstadoVenta& estado) {
  Decimal cantidad;
  {
    Ticket t(db);
    if (!t.en_fila(estado.actual)) return {};
    cantidad = t.numero("cantidad");
  }
  if (cantidad <= Decimal(1)) return {false, kDeseaBorrar};
  return {fija_cantidad(db, estado, cantidad - Decimal(1)), std::nullopt};
}

bool quita(Datos& db, EstadoVenta& estado) {
  Ticket t(db);
  if (!t.en_fila(estado.actual) || !t->remove().is_ok()) return false;
  al_archivo(t);
  estado.actual = 0;
  return true;
}

std::optional<QString> pregunta_borrar_ticket(Datos& db) {
  if (renglones(db).empty()) return std::nullopt;
  return kConfirmeBorrado;
}

std::vector<QString> panel_ultimo_ticket(Datos& db) {
  Prestamo t(db, "facturas", "fecha", Fin::Deja);
  if (!t) return {};
  uint32_t ultima = 0;
  std::string fecha_ultima;
  for (Recorrido r(t, Recorrido::Desde::Fisico); r.valid(); r.next()) {
    std::string f = t->get("fecha").text;  // YYYYMMDD, blank before every date
    if (ultima == 0 || f >= fecha_ultima) { ultima = t->recno(); fecha_ultima = std::move(f); }
  }
  if (ultima == 0 || !t->go_to(ultima).is_ok()) return {};
  auto m = [&](std::string_view campo) { return masked_text(t.numero(campo), kXpic1); };
  return {QStringLiteral("Totales Último Ticket"), QString(), "Base:   " + m("base"), "Exento: " + m("exento"),
          "IVA:    " + m("iva"), QStringLiteral("------------------------------"), "Venta:  " + m("venta")};
}

bool z_pendiente(const std::optional<QDateTime>& ultima_z, const QDateTime& ahora) {
  if (!ultima_z || !ultima_z->isValid()) return true;
  const qint64 s = ultima_z->secsTo(ahora);
  // Exactly 86,399 seconds is not yet due, 86,400 is. The negative side covers a last report dated
  // ahead of `ahora`.
  return s > 86399 || s < -86399;
}

}  // namespace qv::pos

namespace qv::pos {

bool revisa_z(Datos& db, Session& sesion, const QDateTime& ahora) {
  std::optional<QDateTime> ultima;
  if (Prestamo t(db, "impresora", {}, Fin::Deja); t && t->record_count() > 0 && t->go_to(1).is_ok() && !t->eof()) {
    dbf::Value v = t->get("fecha");
    QDateTime f = QDateTime::fromString(QString::fromStdString(v.text), QStringLiteral("yyyyMMddHHmmss"));
    if (v.kind == dbf::Value::Kind::DateTime && f.isValid()) ultima = f;
  }
  sesion.swimprimez = z_pendiente(ultima, ahora);
  return sesion.swimprimez;
}

std::filesystem::path marca_venta(const Datos& db) { return db.zudat() / "ticket.guardado"; }

bool marca_guardado(Datos& db, const QString& numero) {
  return escribe_atomico(marca_venta(db), numero.trimmed().toStdString() + "\n").is_ok();
}

void quita_marca(Datos& db) { quita_rehacer(marca_venta(db)); }

bool guardado_pendiente(Datos& db) {
  const std::filesystem::path marca = marca_venta(db);
  std::error_code ec;
  if (!std::filesystem::exists(marca, ec)) return false;
  const std::string texto = texto_rehacer(marca).value_or(std::string());
  // A store that did not finish, or a stored document not yet offered for printing, keeps its
  // sale until the sale screen has dealt with it (completa_documento).
  if (const std::optional<Rehacer> m = Rehacer::lee(texto); m && m->estado() < kVentaImpresa) return false;
  const std::string numero = texto.substr(0, texto.find('\n'));
  bool vale = false;
  if (!numero.empty()) {
    if (Prestamo f(db, "facturas", "numero", Fin::Deja); f) {
      vale = f->seek_tag("numero", numero) && !f->eof();
    } else {
      return false;  // cannot tell now: the mark stays until `facturas` can say
    }
  }
  if (!vale) std::filesystem::remove(marca, ec);
  return vale;
}

}  // namespace qv::pos
