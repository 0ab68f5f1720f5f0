#include "pos/venta.h"


#include <filesystem>
#include <fstream>
#include <string>

#include "pos/campos.h"
#include "frame/archivo.h"

#include "frame/mascaras.h"
#include "tax/iva.h"

namespace qv::pos {
namespace {

using dbf::Value;

Value monto(Decimal d, int decimales = 2) { return Value::of_number(d.machine_text(decimales)); }

// Where a scan of the sale starts: the first row not known deleted (a table that shrank, packed
// or replaced, is scanned from its start).
uint32_t desde(const EstadoVenta& estado, uint32_t n) { return estado.primera > n + 1 ? 1 : estado.primera; }

// Positions `ticket` on the current line: nullptr when there is none (or it was deleted).
dbf::Table* linea_actual(Datos& db, const EstadoVenta& estado) {
  dbf::Table* t = abre(db, "ticket");
  if (!t || estado.actual == 0 || estado.actual > t->record_count()) return nullptr;
  if (!t->go_to(estado.actual).is_ok() || t->eof() || t->deleted()) return nullptr;
  return t;
}

std::filesystem::path archivo_marca(const Datos& db) { return db.zudat() / "ticket.guardado"; }

// A stored or discarded sale is emptied before anything else touches the lines.
void vacia_si_nueva(Datos& db, EstadoVenta& estado) {
  const bool marcada = guardado_pendiente(db);
  if (!estado.swticketnuevo && !marcada) return;
  estado.swticketnuevo = false;
  estado.actual = 0;
  dbf::Table* t = abre(db, "ticket");
  if (!t) return;
  const uint32_t n = t->record_count();
  for (uint32_t r = desde(estado, n); r <= n; ++r)
    if (t->go_to(r).is_ok() && !t->eof() && !t->deleted()) (void)t->remove();
  // The mark goes only once the emptied sale is on disk: a stop in between empties it again.
  const bool en_disco = t->flush(marcada).is_ok();
  if (marcada && en_disco) {
    std::error_code ec;
    std::filesystem::remove(archivo_marca(db), ec);
  }
  estado.primera = n + 1;
}

// A total that cannot hold one more line (absurd or damaged amounts) stays at the end of the
// range, which the masks show as overflowed, instead of stopping the recompute and the screen.
void acumula(Decimal& total, Decimal d) {
  if (std::optional<Decimal> s = total.checked_add(d)) total = *s;
  else total = d > Decimal() ? Decimal::max() : Decimal::min();
}

Renglon lee_renglon(const dbf::Table& t, uint32_t r) {
  return {r, texto(t, "codigo"), texto(t, "nombre"), texto(t, "eliva"), numero(t, "cantidad"),
          numero(t, "precio"), numero(t, "base"), numero(t, "iva"), numero(t, "exento"), numero(t, "venta")};
}

bool guarda_cantidad(dbf::Table& t, Decimal cantidad) {
  std::optional<Decimal> venta = cantidad.checked_mul(numero(t, "precio"));
  if (!venta) return false;
  if (!t.replace("cantidad", monto(cantidad, 3)).is_ok()) return false;
  return t.replace("venta", monto(venta->round(2))).is_ok();
}

}  // namespace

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
    dbf::Table* b = abre(db, "botones", "botones");
    const std::string clave = (estado.elmenu + entrada).toStdString();
    if (b && b->seek_tag("botones", clave)) codigo = texto(*b, "codigo").trimmed();
    else avisos.push_back(kBotonNoAsignado);
  }
  if (codigo.isEmpty()) {
    avisos.push_back(kNadaParaBuscar);
    return avisos;
  }
  dbf::Table* a = abre(db, "almacen", "codigo");
  const std::string clave = codigo.toStdString();
  if (!a || !(a->seek_tag("codigo", clave) || a->seek_tag("alterno", clave))) {
    avisos.push_back(kCodigoNoEncontrado);
    return avisos;
  }
  const QString letra = texto(*a, "iva").trimmed().toUpper();
  const Decimal precio = numero(*a, "precio");
  const Importes imp = importes_linea(precio, letra, eliva(db, hoy, letra));
  const std::vector<Value> fila{Value::of_text(texto(*a, "codigo").toStdString()),
                                Value::of_text(texto(*a, "nombre").left(30).toStdString()),
                                Value::of_number("1.000"),
                                monto(precio),
                                monto(imp.base),
                                monto(imp.iva),
                                monto(precio),
                                monto(imp.exento),
                                Value::of_text(letra.toStdString())};
  vacia_si_nueva(db, estado);
  dbf::Table* t = abre(db, "ticket");
  if (!t || !t->append(fila).is_ok()) {
    avisos.push_back(QStringLiteral("No se pudo guardar la linea del ticket..."));
    return avisos;
  }
  (void)t->flush(false);
  estado.actual = t->recno();
  return avisos;
}

std::vector<Renglon> renglones(Datos& db) {
  std::vector<Renglon> out;
  dbf::Table* t = abre(db, "ticket");
  if (!t) return out;
  for (uint32_t r = 1; r <= t->record_count(); ++r) {
    if (!t->go_to(r).is_ok() || t->eof() || t->deleted()) continue;
    out.push_back(lee_renglon(*t, r));
  }
  return out;
}

std::optional<Renglon> renglon(Datos& db, uint32_t fila) {
  dbf::Table* t = abre(db, "ticket");
  if (!t || fila == 0 || fila > t->record_count() || !t->go_to(fila).is_ok() || t->eof() || t->deleted())
    return std::nullopt;
  return lee_renglon(*t, fila);
}

void suma_renglon(Totales& t, const Renglon& r, Decimal cambio_del_dia) {
  ++t.renglones;
  acumula(t.nrodeitems, r.cantidad);
  acumula(t.totalticket, r.venta);
  t.cantidad_ultima = r.cantidad;
  t.totaldivisas = divide_by_rate(t.totalticket, cambio_del_dia);
}

Totales recalcula(Datos& db, EstadoVenta& estado, Decimal cambio_del_dia, std::vector<Renglon>* lineas) {
  Totales tot;
  if (lineas) lineas->clear();
  if (dbf::Table* x = abre(db, "xcontrol"); x && x->record_count() > 0 && x->go_to(1).is_ok() && !x->eof())
    tot.ultimoticket = texto(*x, "factura").trimmed();
  vacia_si_nueva(db, estado);
  estado.actual = 0;
  dbf::Table* t = abre(db, "ticket");
  if (!t) return tot;
  const uint32_t n = t->record_count();
  uint32_t primera_viva = 0;
  for (uint32_t r = desde(estado, n); r <= n; ++r) {
    if (!t->go_to(r).is_ok() || t->eof() || t->deleted()) continue;
    if (primera_viva == 0) primera_viva = r;
    const Decimal cantidad = numero(*t, "cantidad");
    Decimal venta = cantidad.checked_mul(numero(*t, "precio")).value_or(Decimal()).round(2);
    if (venta != numero(*t, "venta")) (void)t->replace("venta", monto(venta));
    ++tot.renglones;
    acumula(tot.nrodeitems, cantidad);
    acumula(tot.totalticket, venta);
    tot.cantidad_ultima = cantidad;
    estado.actual = r;
    if (lineas) lineas->push_back(lee_renglon(*t, r));
  }
  estado.primera = primera_viva ? primera_viva : n + 1;
  tot.totaldivisas = divide_by_rate(tot.totalticket, cambio_del_dia);
  (void)t->flush(false);
  return tot;
}

bool fija_cantidad(Datos& db, EstadoVenta& estado, Decimal cantidad) {
  dbf::Table* t = linea_actual(db, estado);
  if (!t || !guarda_cantidad(*t, cantidad)) return false;
  (void)t->flush(false);
  return true;
}

bool suma(Datos& db, EstadoVenta& estado) {
  dbf::Table* t = linea_actual(db, estado);
  if (!t) return false;
  auto nueva = numero(*t, "cantidad").checked_add(Decimal(1));
  return nueva && fija_cantidad(db, estado, *nueva);
}

Resta resta(Datos& db, EstadoVenta& estado) {
  dbf::Table* t = linea_actual(db, estado);
  if (!t) return {};
  const Decimal cantidad = numero(*t, "cantidad");
  if (cantidad <= Decimal(1)) return {false, kDeseaBorrar};
  return {fija_cantidad(db, estado, cantidad - Decimal(1)), std::nullopt};
}

bool quita(Datos& db, EstadoVenta& estado) {
  dbf::Table* t = linea_actual(db, estado);
  if (!t || !t->remove().is_ok()) return false;
  (void)t->flush(false);
  estado.actual = 0;
  return true;
}

std::optional<QString> pregunta_borrar_ticket(Datos& db) {
  if (renglones(db).empty()) return std::nullopt;
  return kConfirmeBorrado;
}

std::vector<QString> panel_ultimo_ticket(Datos& db) {
  dbf::Table* t = abre(db, "facturas", "fecha");
  if (!t) return {};
  uint32_t ultima = 0;
  std::string fecha_ultima;
  for (uint32_t r = 1; r <= t->record_count(); ++r) {
    if (!t->go_to(r).is_ok() || t->eof() || t->deleted()) continue;
    std::string f = t->get("fecha").text;  // YYYYMMDD, blank before every date
    if (ultima == 0 || f >= fecha_ultima) { ultima = r; fecha_ultima = std::move(f); }
  }
  if (ultima == 0 || !t->go_to(ultima).is_ok()) return {};
  auto m = [&](std::string_view campo) { return masked_text(numero(*t, campo), kXpic1); };
  return {QStringLiteral("Totales Último Ticket"), QString(), "Base:   " + m("base"), "Exento: " + m("exento"),
          "IVA:    " + m("iva"), QStringLiteral("------------------------------"), "Venta:  " + m("venta")};
}

bool z_pendiente(const std::optional<QDateTime>& ultima_z, const QDateTime& ahora) {
  if (!ultima_z || !ultima_z->isValid()) return true;
  const qint64 s = ultima_z->secsTo(ahora);
  return s > 86399 || s < -86399;
}

}  // namespace qv::pos

namespace qv::pos {

bool revisa_z(Datos& db, Session& sesion, const QDateTime& ahora) {
  std::optional<QDateTime> ultima;
  if (dbf::Table* t = abre(db, "impresora"); t && t->record_count() > 0 && t->go_to(1).is_ok() && !t->eof()) {
    dbf::Value v = t->get("fecha");
    QDateTime f = QDateTime::fromString(QString::fromStdString(v.text), QStringLiteral("yyyyMMddHHmmss"));
    if (v.kind == dbf::Value::Kind::DateTime && f.isValid()) ultima = f;
  }
  sesion.swimprimez = z_pendiente(ultima, ahora);
  return sesion.swimprimez;
}

bool marca_guardado(Datos& db, const QString& numero) {
  // Replaced in one step, so a mark is either whole or absent.
  return escribe_atomico(archivo_marca(db), numero.trimmed().toStdString() + "\n").is_ok();
}

bool guardado_pendiente(Datos& db) {
  const std::filesystem::path marca = archivo_marca(db);
  std::error_code ec;
  if (!std::filesystem::exists(marca, ec)) return false;
  std::string numero;
  {
    std::ifstream in(marca);
    std::getline(in, numero);
  }
  bool vale = false;
  if (!numero.empty()) {
    if (dbf::Table* f = abre_sin_seleccionar(db, "facturas")) {
      EnOrden orden(*f, "numero");
      vale = f->seek_tag("numero", numero) && !f->eof();
    } else {
      return false;  // cannot tell now: the mark stays until `facturas` can say
    }
  }
  if (!vale) std::filesystem::remove(marca, ec);
  return vale;
}

}  // namespace qv::pos
