#include "pos/documento.h"

#include <initializer_list>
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
#include "frame/tablas.h"
#include "tax/cambio.h"
#include "customers/saldo.h"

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
  for (const Renglon& l : lineas) {
    t.venta += l.venta;
    t.exento += l.exento * l.cantidad;
    t.iva += l.iva * l.cantidad;
    t.base += l.base * l.cantidad;
  }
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
  const Decimal signo = devolucion ? Decimal(-1) : Decimal(1);
  Guardado g;

  const std::vector<Renglon> lineas = renglones(db);
  const Montos imp = montos(totales_documento(lineas), devolucion);

  g.rechazo = rechazo_fiscal(lineas, doc.impresora);
  if (!g.rechazo.isEmpty()) return g;  // nothing stored: the sale in progress stays as it was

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
    g.avisos.push_back(QStringLiteral("No se pudo grabar el documento %1: %2").arg(c.numero, motivo(st)));
    return g;
  }
  g.guardado = true;
  if (!marca_guardado(db, c.numero))
    g.avisos.push_back(QStringLiteral("No se pudo marcar la venta %1 como guardada: la caja debe vaciarla a mano "
                                      "si el programa se detiene antes de imprimir.").arg(c.numero));
  // What the job's header carries is what was stored.
  const QString rif = f.texto("rif"), nombre = f.texto("nombre");
  const Afectada guardada{f.texto("maqfiscal"), f.texto("facfiscal"), f.fecha("fecfiscal"), f.texto("hora")};
  paso(Paso::Documento);

  if (!clave_cliente(cp.rif).isEmpty()) {
    Prestamo cl(db, "clientes", {}, Fin::Deja);
    st = cl ? Status::ok() : db.ultimo_error();
    if (st && !cl->seek_tag("rif", clave_cliente(cp.rif).toStdString()))
      st = cl.agrega({{"rif", texto_valor(rif)}, {"nombre", texto_valor(nombre)}});
    if (st && !devolucion) {
      if (forma == kCredito) {
        const std::optional<clientes::Importe> cargo = clientes::cargo_credito(imp.venta, doc.cambio);
        st = cargo ? clientes::mueve_saldo(cl, *cargo) : fuera_de_rango("divisas");
      }
      if (st) st = cl.pon("formapago", Value::of_number(std::to_string(forma)));
    }
    if (!st) g.avisos.push_back(QStringLiteral("No se pudo actualizar el cliente %1: %2").arg(rif, motivo(st)));
  }
  paso(Paso::Cliente);

  Prestamo a(db, "almacen", {}, Fin::Deja);
  if (!a) g.avisos.push_back(QStringLiteral("No se pudo abrir el inventario (almacen): ") + motivo(db.ultimo_error()));
  for (size_t i = 0; i < lineas.size(); ++i) {
    const Renglon& l = lineas[i];
    if (a && a->seek_tag("codigo", l.codigo.toStdString())) {
      st = a.suma("acu_ven", signo * l.base);
      if (st) st = a.suma("acu_sal", signo * l.cantidad);
      if (st) st = a.suma("existe_act", -(signo * l.cantidad));
      if (st && !devolucion) st = a.pon_fecha("fecha_sal", doc.hoy);
      if (!st) g.avisos.push_back(QStringLiteral("No se pudo actualizar la existencia de %1: %2").arg(l.codigo, motivo(st)));
    }
    Prestamo m(db, "movi", {}, Fin::Deja);
    st = m ? m.agrega({{"numero", texto_valor(c.numero)},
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
                                 {"tipo", Value::of_text("S")}})
           : db.ultimo_error();
    if (!st) g.avisos.push_back(QStringLiteral("No se pudo grabar el movimiento de %1: %2").arg(l.codigo, motivo(st)));
    paso(Paso::Renglon, int(i) + 1);
  }

  if (auto e = asegura_tablas(db, {"facturas", "clientes", "almacen", "movi"})) g.avisos.push_back(*e);
  paso(Paso::Asegurado);

  std::vector<QString> trabajo;
  trabajo.push_back(devolucion ? fiscal::linea_devolucion(valor_etiqueta(rif), valor_etiqueta(nombre),
                                                  valor_etiqueta(guardada.factura), valor_etiqueta(guardada.maquina),
                                                  guardada.fecha, valor_etiqueta(guardada.hora))
                               : fiscal::linea_factura(valor_etiqueta(rif), valor_etiqueta(nombre)));
  for (size_t i = 0; i < lineas.size(); ++i) {
    const Renglon& l = lineas[i];
    std::optional<QString> r = renglon_trabajo(l);
    if (!r) {
      g.avisos.push_back(QStringLiteral("El renglón %1 (%2) no cabe en el trabajo de impresión; no se imprime "
                                        "el documento %3.")
                             .arg(i + 1)
                             .arg(l.codigo, c.numero));
      trabajo.clear();
      break;
    }
    trabajo.push_back(*r);
  }
  if (!trabajo.empty()) trabajo.push_back(fiscal::kFin);
  const fiscal::Escritura e = fiscal::escribe_trabajo(db, trabajo);
  g.trabajo = e.escrito() && !trabajo.empty();
  if (e.estado == fiscal::Escritura::Estado::Fallo) g.avisos.push_back(e.mensaje);
  paso(Paso::Trabajo);
  return g;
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
