#include "pos/documento.h"

#include "customers/saldo.h"

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "frame/esquema.h"
#include "frame/fechas.h"
#include "fiscal/comandos.h"
#include "frame/rutinas.h"
#include "frame/session.h"
#include "pos/anula.h"
#include "fiscal/trabajo.h"
#include "frame/rehacer.h"
#include "frame/tablas.h"
#include "tax/cambio.h"

namespace qv::pos {
namespace {

using dbf::Value;

Value monto(Decimal d, int decimales = 2) { return Value::of_number(d.machine_text(decimales)); }
Value texto_valor(const QString& s) { return Value::of_text(s.toStdString()); }

using Fin = Prestamo::Fin;

using clientes::clave_cliente;

Status fuera_de_rango(std::string_view campo) {
  return Status::invalid(std::string(campo) + ": el resultado excede el rango de los montos");
}

// The four totals as stored: rounded to two decimals, negated on a return.
struct Montos {
  Decimal venta, exento, iva, base;
};
Montos montos(const TotalesDocumento& t, bool devolucion) {
  Montos i{t.venta.round(2), t.exento.round(2), t.iva.round(2), t.base.round(2)};
  if (devolucion) i = {-i.venta, -i.exento, -i.iva, -i.base};
  return i;
}

struct Contador {
  QString numero;
  QString error;
};

// Takes the next number from `xcontrol.factura` (ten zeros when there is no row or it is blank)
// and writes it back durably. A table without a company row gets one holding just the counter,
// so the number is never handed out twice.
Contador toma_numero(Datos& db) {
  Prestamo x(db, "xcontrol", {}, Fin::Deja);
  if (!x) return {{}, QStringLiteral("No se pudo abrir el contador de tickets (xcontrol): ") + motivo(db.ultimo_error())};
  Status st = x->go_top();
  const bool hay_fila = st && !x->eof();
  QString actual = hay_fila ? x.texto("factura").trimmed() : QString();
  if (actual.isEmpty()) actual = kContadorVacio;
  const QString numero = proximo(actual);
  if (st) st = hay_fila ? x.pon_texto("factura", numero) : x.agrega({{"factura", texto_valor(numero)}});
  if (st) st = x->flush(true);
  if (!st) return {{}, QStringLiteral("No se pudo grabar el contador de tickets (xcontrol): ") + motivo(st)};
  return {numero, {}};
}

// A ticket line as an item line of the print job; nothing when it does not fit in one.
std::optional<QString> renglon_trabajo(const Renglon& l) {
  return fiscal::linea_renglon(l.eliva, valor_etiqueta(l.nombre), l.cantidad, l.base);
}

// The stop box text when the configured fiscal machine could not print these lines as they are.
QString rechazo_fiscal(const std::vector<Renglon>& lineas, const Session* s) {
  if (!s || s->c_maquina.trimmed().isEmpty()) return {};
  QStringList trabajo;
  for (const Renglon& l : lineas)
    if (std::optional<QString> r = renglon_trabajo(l)) trabajo << *r;
  const QStringList r = fiscal::rechazos(trabajo, *s);
  return r.isEmpty() ? QString() : fiscal::aviso_rechazos(r);
}

// ---- The stored mark of a store in progress -------------------------------------------------
// The sale's redo mark (frame/rehacer.h) in `ticket.guardado`: its first line the document
// number (what the sale screen's empty rule reads), `clase` V or D, the stage, and while the
// stage is Plan every write the store makes after its `facturas` row, with absolute figures.

enum class Estado { Plan = 0, Guardado = 1, Impreso = kVentaImpresa };

// The mark and where the gancho's points fall in its writes.
struct Plan {
  Rehacer marca;
  size_t cliente = 0;             // writes up to and including the customer's
  std::vector<size_t> renglones;  // writes up to and including each line's
};

bool devolucion_de(const Rehacer& m) { return m.dato("clase") == u"D"; }

std::optional<Rehacer> marca_leida(Datos& db) {
  const std::optional<std::string> t = texto_rehacer(marca_venta(db));
  return t ? Rehacer::lee(*t) : std::nullopt;
}

bool tiene_documento(Datos& db, const QString& numero) {
  Prestamo f(db, "facturas", "numero", Fin::Deja);
  return f && f.seek(numero);
}

// The writes the store makes after its row, from the tables as they are now. A figure that
// cannot take its addition is reported and left as it is.
Plan planifica(Datos& db, const Documento& doc, const QString& documento, const std::vector<Renglon>& lineas,
               const Montos& imp, std::vector<QString>& avisos) {
  const bool devolucion = doc.clase == Documento::Clase::Devolucion;
  const Decimal signo = devolucion ? Decimal(-1) : Decimal(1);
  Plan p{Rehacer(documento), 0, {}};
  Rehacer& m = p.marca;
  m.pon_dato("clase", devolucion ? QStringLiteral("D") : QStringLiteral("V"));
  const Comprador& cp = doc.comprador;
  const QString rif = clave_cliente(cp.rif);
  if (!rif.isEmpty()) {
    Prestamo cl(db, "clientes", {}, Fin::Deja);
    const bool hay = cl && cl->seek_tag("rif", rif.toStdString());
    Valores v;
    if (!devolucion) {
      bool cabe = true;
      if (cp.formapago == kCredito) {
        // The balances the sale leaves, by the one balance rule; a new customer starts at zero.
        const std::optional<clientes::Importe> cargo = clientes::cargo_credito(imp.venta, doc.cambio);
        const std::optional<clientes::Importe> queda = !cargo ? std::nullopt : hay ? clientes::saldo_con(cl, *cargo) : cargo;
        if (queda) v = {{"saldo", cifra(queda->bs)}, {"divisas", cifra(queda->divisas)}};
        cabe = queda.has_value();
        if (!cabe)
          avisos.push_back(QStringLiteral("No se pudo actualizar el cliente %1: %2")
                               .arg(cp.rif.trimmed(), motivo(fuera_de_rango(cargo ? "saldo" : "divisas"))));
      }
      if (cabe) v.emplace_back("formapago", Value::of_number(std::to_string(cp.formapago)));
    }
    const QString aviso = QStringLiteral("No se pudo actualizar el cliente %1").arg(cp.rif.trimmed());
    if (hay && !v.empty()) {
      m.pon(cl, {"rif"}, std::move(v), aviso);
    } else if (!hay) {
      v.insert(v.begin(), {{"rif", texto_valor(cp.rif)}, {"nombre", texto_valor(cp.nombre)}});
      m.agrega(cl, std::move(v), aviso);
    }
  }
  p.cliente = m.escrituras().size();

  Prestamo a(db, "almacen", {}, Fin::Deja);
  if (!a) avisos.push_back(QStringLiteral("No se pudo abrir el inventario (almacen): ") + motivo(db.ultimo_error()));
  Prestamo mv(db, "movi", {}, Fin::Deja);
  struct Cifras {
    Decimal acu_ven, acu_sal, existe;
  };
  std::map<QString, Cifras> vistas;  // a product on several lines adds up
  for (const Renglon& l : lineas) {
    if (a && a->seek_tag("codigo", l.codigo.toStdString())) {
      auto it = vistas.try_emplace(l.codigo, Cifras{a.numero("acu_ven"), a.numero("acu_sal"), a.numero("existe_act")}).first;
      const std::optional<Decimal> v = it->second.acu_ven.checked_add(signo * l.base),
                                   s = it->second.acu_sal.checked_add(signo * l.cantidad),
                                   x = it->second.existe.checked_add(-(signo * l.cantidad));
      if (v && s && x) {
        it->second = {*v, *s, *x};
        Valores cifras{{"acu_ven", cifra(*v)}, {"acu_sal", cifra(*s)}, {"existe_act", cifra(*x)}};
        if (!devolucion) cifras.emplace_back("fecha_sal", Value::of_date(dbf_date(doc.hoy)));
        m.pon(a, {"codigo"}, std::move(cifras), QStringLiteral("No se pudo actualizar la existencia de %1").arg(l.codigo));
      } else {
        avisos.push_back(QStringLiteral("No se pudo actualizar la existencia de %1: %2")
                             .arg(l.codigo, motivo(fuera_de_rango(!v ? "acu_ven" : !s ? "acu_sal" : "existe_act"))));
      }
    }
    m.agrega(mv,
             {{"numero", texto_valor(documento)},
              {"codigo", texto_valor(l.codigo)},
              {"nombre", texto_valor(l.nombre)},
              {"cantidad", monto(signo * l.cantidad, 3)},
              {"precio", monto(l.precio)},
              {"base", monto(signo * l.base)},
              {"iva", monto(signo * l.iva)},
              {"venta", monto(signo * l.venta)},
              {"exento", monto(signo * l.exento)},
              {"eliva", texto_valor(l.eliva)},
              {"fecha", Value::of_date(dbf_date(doc.hoy))},
              {"origen", Value::of_text(devolucion ? "D" : "F")},
              {"tipo", Value::of_text("S")}},
             QStringLiteral("No se pudo grabar el movimiento de %1").arg(l.codigo));
    p.renglones.push_back(m.escrituras().size());
  }
  return p;
}

// The writes after the row, from the mark; the gancho's points by the writes done.
void aplica(Datos& db, const Plan& p, std::vector<QString>& avisos, const std::function<void(Paso, int)>& paso) {
  size_t siguiente = 0;
  auto gancho = [&](size_t hechas) {
    if (hechas == p.cliente) paso(Paso::Cliente, 0);
    while (siguiente < p.renglones.size() && p.renglones[siguiente] == hechas) paso(Paso::Renglon, int(++siguiente));
  };
  for (QString& f : p.marca.aplica(db, gancho, {"facturas"}, Fin::Deja)) avisos.push_back(std::move(f));
}

// The stored row's customer and the fiscal receipt a return corrects: what the job's header
// carries is what was stored.
struct Cabecera {
  QString rif, nombre;
  Afectada afectada;
};
Cabecera cabecera(Datos& db, const QString& numero) {
  Cabecera c;
  Prestamo f(db, "facturas", "numero", Fin::Deja);
  if (f && f.seek(numero))
    c = {f.texto("rif"), f.texto("nombre"), {f.texto("maqfiscal"), f.texto("facfiscal"), f.fecha("fecfiscal"), f.texto("hora")}};
  return c;
}

// The print job from the stored row and the ticket lines; then the mark says the store is whole.
void termina(Datos& db, Rehacer m, const std::vector<Renglon>& lineas, Guardado& g) {
  const QString numero = m.titulo();
  const bool devolucion = devolucion_de(m);
  const Cabecera cab = cabecera(db, numero);
  const Afectada& guardada = cab.afectada;
  std::vector<QString> trabajo;
  trabajo.push_back(devolucion ? fiscal::linea_devolucion(valor_etiqueta(cab.rif), valor_etiqueta(cab.nombre),
                                                          valor_etiqueta(guardada.factura), valor_etiqueta(guardada.maquina),
                                                          guardada.fecha, valor_etiqueta(guardada.hora))
                               : fiscal::linea_factura(valor_etiqueta(cab.rif), valor_etiqueta(cab.nombre)));
  for (size_t i = 0; i < lineas.size(); ++i) {
    const Renglon& l = lineas[i];
    std::optional<QString> r = renglon_trabajo(l);
    if (!r) {
      g.avisos.push_back(QStringLiteral("El renglón %1 (%2) no cabe en el trabajo de impresión; no se imprime "
                                        "el documento %3.")
                             .arg(i + 1)
                             .arg(l.codigo, numero));
      trabajo.clear();
      break;
    }
    trabajo.push_back(*r);
  }
  if (!trabajo.empty()) trabajo.push_back(fiscal::kFin);
  const fiscal::Escritura e = fiscal::escribe_trabajo(db, trabajo);
  g.trabajo = e.escrito() && !trabajo.empty();
  if (e.estado == fiscal::Escritura::Estado::Fallo) g.avisos.push_back(e.mensaje);
  if (m.estado() == int(Estado::Plan)) {
    m.pon_estado(int(Estado::Guardado));
    m.olvida_escrituras();
    (void)escribe_rehacer(marca_venta(db), m);
  }
}

}  // namespace

const QStringList& formas_pago() {
  static const QStringList formas{QStringLiteral("1. Efectivo"), QStringLiteral("2. Punto de Venta"),
                                  QStringLiteral("3. Pago Movil"), QStringLiteral("4. Divisas"),
                                  QStringLiteral("5. Crédito")};
  return formas;
}

int forma_de_texto(const QString& texto) {
  if (texto.isEmpty()) return 0;
  const int d = texto.front().digitValue();
  return d >= 1 && d <= 5 ? d : 0;
}

int indice_forma(int forma) { return forma >= 1 && forma <= 5 ? forma - 1 : 0; }

TotalesDocumento totales_documento(const std::vector<Renglon>& lineas) {
  TotalesDocumento t;
  bool cabe = true;
  for (const Renglon& l : lineas) {
    cabe = acumula(t.venta, l.venta) && cabe;
    cabe = acumula(t.exento, l.exento.checked_mul(l.cantidad)) && cabe;
    cabe = acumula(t.iva, l.iva.checked_mul(l.cantidad)) && cabe;
    cabe = acumula(t.base, l.base.checked_mul(l.cantidad)) && cabe;
  }
  t.desborde = !cabe;
  return t;
}

std::optional<Cliente> busca_cliente(Datos& db, const QString& rif) {
  const QString clave = clave_cliente(rif);
  if (clave.isEmpty()) return std::nullopt;
  Prestamo c(db, "clientes", {}, Fin::Deja);
  if (!c || !c->seek_tag("rif", clave.toStdString())) return std::nullopt;
  Cliente cl{c.texto("rif"), c.texto("nombre"), 0, c.numero("saldo"), c.numero("divisas")};
  cl.formapago = int(c.numero("formapago").round(0).raw() / Decimal::kScale);
  return cl;
}

QString valor_etiqueta(const QString& valor) {
  QString v = valor;
  v.replace(u'<', u'(').replace(u'>', u')');
  return v;
}

// The order of the writes is what keeps a stored document and its number together when the
// program dies at any point (nothing here is a transaction):
//  1. The counter is written and flushed durably before the `facturas` row is appended. So on
//     disk the counter is never behind a stored document: a stop in between leaves a number
//     used by no document (a gap), never a document whose number the next sale takes again.
//     The sale's stored mark is written (synced) between the two, so no stop leaves a stored
//     document whose sale is still open.
//  2. Each row (document, customer, movement) is appended in one write, which the table engine
//     keeps whole or drops on reopening; a stop inside the lines leaves the earlier lines'
//     stock figures and movements written, as the store has always done.
//  3. Every table changed is flushed durably before the print job is written, so nothing is
//     printed for a document that a power cut could still take back.
Guardado guarda_documento(Datos& db, EstadoVenta& estado, const Documento& doc, const Gancho& gancho) {
  auto paso = [&](Paso p, int renglon = 0) {
    if (gancho) gancho(p, renglon);
  };
  const bool devolucion = doc.clase == Documento::Clase::Devolucion;
  Guardado g;

  const std::vector<Renglon> lineas = renglones(db);
  const TotalesDocumento totales = totales_documento(lineas);
  if (totales.desborde) {
    // Nothing stored: the sale in progress stays as it was, to correct the absurd amount.
    g.avisos.push_back(QStringLiteral("Los montos del documento exceden el rango; no se grabó nada."));
    return g;
  }
  const Montos imp = montos(totales, devolucion);

  g.rechazo = rechazo_fiscal(lineas, doc.impresora);
  if (!g.rechazo.isEmpty()) return g;  // nothing stored: the sale in progress stays as it was
  // What was typed goes into printer commands: a control character in it stores nothing.
  const Comprador& tecleado = doc.comprador;
  for (const QString* t : {&tecleado.rif, &tecleado.nombre, &tecleado.referencia, &doc.afectada.maquina,
                           &doc.afectada.factura, &doc.afectada.hora})
    if (tiene_control(*t)) {
      g.avisos.push_back(QString::fromUtf16(kTextoConControl));
      return g;
    }

  estado.swticketnuevo = true;
  paso(Paso::Marcado);

  Contador c = toma_numero(db);
  if (c.numero.isEmpty()) {
    estado.swticketnuevo = false;  // nothing stored: the sale in progress stays as it was
    g.avisos.push_back(c.error);
    return g;
  }
  g.numero = c.numero;
  paso(Paso::Contador);

  // Every write after the row, worked out now and written down in the mark before the row: a
  // stop after the row then always finds the sale marked stored (never open to be stored a
  // second time; a mark whose row never came is dropped), and what is left of the store is done
  // again from the mark, exactly once, at the next start.
  std::vector<QString> plan_avisos;
  const Plan plan = planifica(db, doc, c.numero, lineas, imp, plan_avisos);
  const bool marcada = escribe_rehacer(marca_venta(db), plan.marca).is_ok();
  if (!marcada)
    g.avisos.push_back(QStringLiteral("No se pudo marcar la venta %1 como guardada: la caja debe vaciarla a mano "
                                      "si el programa se detiene antes de imprimir.").arg(c.numero));
  paso(Paso::Anotado);

  const Comprador& cp = doc.comprador;
  const int forma = devolucion ? 0 : cp.formapago;
  Prestamo f(db, "facturas", {}, Fin::Deja);
  Status st = f ? Status::ok() : db.ultimo_error();
  if (st) {
    std::vector<Value> v = f.fila({{"numero", texto_valor(c.numero)},
                                     {"rif", texto_valor(cp.rif)},
                                     {"nombre", texto_valor(cp.nombre)},
                                     {"fecha", Value::of_date(dbf_date(doc.hoy))},
                                     {"venta", monto(imp.venta)},
                                     {"exento", monto(imp.exento)},
                                     {"iva", monto(imp.iva)},
                                     {"base", monto(imp.base)},
                                     {"cambio", monto(doc.cambio, 4)}});
    auto pon = [&](std::string_view campo, Value val) {
      if (int i = f->field_index(campo); i >= 0) v[size_t(i)] = std::move(val);
      else f.anota(Status::invalid("La tabla facturas no tiene el campo " + std::string(campo)));
    };
    if (devolucion) {
      pon("facfiscal", texto_valor(doc.afectada.factura.trimmed()));
      pon("maqfiscal", texto_valor(doc.afectada.maquina.trimmed()));
      pon("fecfiscal", Value::of_date(dbf_date(doc.afectada.fecha)));
      pon("hora", texto_valor(doc.afectada.hora.trimmed()));
    } else {
      pon("tasa", monto(doc.cambio, 4));
      pon("referencia", texto_valor(cp.referencia));
      pon("formapago", Value::of_number(std::to_string(forma)));
    }
    st = f.status() ? f->append(v) : f.status();
  }
  if (!st) {
    // The number is used (the counter is on disk) but the sale is not: it stays open to try again.
    estado.swticketnuevo = false;
    if (marcada) quita_marca(db);
    g.avisos.push_back(QStringLiteral("No se pudo grabar el documento %1: %2").arg(c.numero, motivo(st)));
    return g;
  }
  g.guardado = true;
  paso(Paso::Documento);
  for (QString& a : plan_avisos) g.avisos.push_back(std::move(a));
  aplica(db, plan, g.avisos, paso);
  paso(Paso::Asegurado);
  termina(db, plan.marca, lineas, g);
  paso(Paso::Trabajo);
  return g;
}

std::optional<Pendiente> completa_documento(Datos& db) {
  const std::optional<Rehacer> m = marca_leida(db);
  if (!m || m->estado() >= int(Estado::Impreso)) return std::nullopt;
  if (!tiene_documento(db, m->titulo())) {
    quita_marca(db);  // its row never came: the sale stays open
    return std::nullopt;
  }
  Pendiente p{m->titulo(), devolucion_de(*m), {}};
  Guardado g;
  g.numero = m->titulo();
  if (m->estado() == int(Estado::Plan))
    for (QString& f : m->aplica(db, {}, {"facturas"}, Fin::Deja)) g.avisos.push_back(std::move(f));
  // The job is made again in any case: the start empties `fiscal`.
  termina(db, *m, renglones(db), g);
  p.avisos = std::move(g.avisos);
  p.trabajo = g.trabajo;
  return p;
}

void marca_impreso(Datos& db) {
  std::optional<Rehacer> m = marca_leida(db);
  if (!m || m->estado() >= int(Estado::Impreso)) return;
  m->pon_estado(int(Estado::Impreso));
  (void)escribe_rehacer(marca_venta(db), *m);
}

Divisas llena_divisas(Datos& db, const QString& monedalocal, Decimal monto_local) {
  Divisas r;
  const std::vector<Equivalente> lista = equivalentes(db, monedalocal, monto_local);
  if (db.abierta("divisas")) db.cerrar("divisas");
  auto t = crea_tabla(db.zubica() / "divisas", *tabla_def("divisas"));
  Status st = t ? Status::ok() : t.status();
  std::vector<std::vector<Value>> filas;
  for (const Equivalente& e : lista)
    filas.push_back({texto_valor(e.moneda), monto(e.monto.value_or(Decimal())), monto(e.factor, 4)});
  if (st && !filas.empty()) st = t.value()->append_rows(filas);
  if (st) st = t.value()->close();
  if (st && !db.abrir("divisas")) st = db.ultimo_error();
  if (!st) {
    if (db.abierta("divisas")) db.cerrar("divisas");
    r.error = QStringLiteral("No se pudo preparar la tabla de divisas: ") + motivo(st);
    return r;
  }
  r.ok = true;
  r.filas = int(filas.size());
  return r;
}

}  // namespace qv::pos
