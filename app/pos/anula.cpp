#include "pos/anula.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "customers/saldo.h"
#include "frame/rehacer.h"
#include "frame/rutinas.h"
#include "frame/tablas.h"

namespace qv::pos {
namespace {

using Fin = Prestamo::Fin;

// Physical rows whose `numero` equals `nro` (trailing blanks ignored), found by the `numero` tag;
// the borrow's order and row are put back afterwards.
std::vector<uint32_t> filas_de(Datos& db, std::string_view tabla, const QString& nro, Status& st) {
  std::vector<uint32_t> filas;
  Prestamo t(db, tabla, "numero", Fin::Deja);
  if (!t || nro.isEmpty() || !t.seek(nro)) {
    st = t.status();
    return filas;
  }
  Recorrido r(t, Recorrido::Desde::Aqui);
  for (; r.valid() && iguales(t.texto("numero"), nro); r.next()) filas.push_back(t->recno());
  st = !r.status() ? r.status() : t.status();
  return filas;
}

std::filesystem::path archivo_marca(const Datos& db) { return db.zudat() / "anula.rehacer"; }

const QString kIlegible = QStringLiteral(
    "Se descartó la marca de una anulación pendiente que no se pudo leer: revise las existencias y los saldos del "
    "documento.");

}  // namespace

QString contador_documentos(Datos& db) {
  Prestamo x(db, "xcontrol", {}, Fin::Deja);
  return x.primera_fila() ? x.texto("factura").trimmed() : QString();
}

std::optional<DocumentoAnulable> documento_anulable(Datos& db) {
  std::optional<DocumentoAnulable> pendiente;
  if (const std::optional<std::string> texto = texto_rehacer(archivo_marca(db))) {
    const std::optional<Rehacer> m = Rehacer::lee(*texto);
    pendiente = DocumentoAnulable{};
    pendiente->pendiente = true;
    pendiente->hallado = false;
    pendiente->numero = m ? m->titulo().trimmed() : QString();
  }
  const QString nro = pendiente ? pendiente->numero : contador_documentos(db);
  if (nro.isEmpty()) return pendiente;
  Status st;
  const std::vector<uint32_t> filas = filas_de(db, "facturas", nro, st);
  Prestamo f(db, "facturas", {}, Fin::Deja);
  if (filas.empty() || !f || !f->go_to(filas.front()).is_ok()) return pendiente;
  DocumentoAnulable doc{f.texto("numero").trimmed(), f.texto("rif").trimmed(), f.texto("nombre").trimmed(),
                        f.numero("base"),           f.numero("iva"),           f.numero("exento"),
                        f.numero("venta")};
  doc.pendiente = pendiente.has_value();
  return doc;
}

namespace {

// The void's writes in one mark, carried out as one (frame/rehacer.h); the counter's new
// number is kept in it as `contador`.
Anulacion anula(Datos& db, const GanchoRehacer& gancho, const std::function<void(int)>& tras_movimiento) {
  using E = Anulacion::Estado;
  auto fallo = [](const Fila& t, const Status& s) {
    return Anulacion{E::Fallo,
                     QStringLiteral("No se pudo completar la anulación en la tabla %1: %2")
                         .arg(QString::fromStdString(t.nombre()), motivo(s)),
                     {}};
  };
  auto falta = [](const Prestamo& t) { return Anulacion{E::Fallo, t.error(), {}}; };

  // A void a stop left half done is finished first, and that is this void: the counter's
  // document is then the one before it, which the operator has not asked to void.
  if (const std::optional<std::string> texto = texto_rehacer(archivo_marca(db))) {
    const std::optional<Rehacer> previa = Rehacer::lee(*texto);
    if (auto e = repara_anulacion(db)) return {E::Fallo, *e, {}};
    return {E::Anulado, {}, previa ? previa->dato("contador") : QString()};
  }

  // Every table first, so a table that cannot be opened changes nothing.
  Prestamo x(db, "xcontrol", {}, Fin::Deja);
  if (!x) return falta(x);
  if (!x.primera_fila()) return x.status() ? Anulacion{E::NadaQueAnular, kNadaQueAnular, {}} : fallo(x, x.status());
  const QString nro = x.texto("factura").trimmed();
  Prestamo movi(db, "movi", {}, Fin::Deja);
  if (!movi) return falta(movi);
  Prestamo almacen(db, "almacen", {}, Fin::Deja);
  if (!almacen) return falta(almacen);
  Prestamo facturas(db, "facturas", {}, Fin::Deja);
  if (!facturas) return falta(facturas);
  Prestamo clientes(db, "clientes", {}, Fin::Deja);
  if (!clientes) return falta(clientes);

  Status st;
  // Movements a void stopped half way by an earlier version already gave back are gone, so
  // voiding again gives back only the others.
  const std::vector<uint32_t> movimientos = filas_de(db, "movi", nro, st);
  if (!st) return fallo(movi, st);
  if (movimientos.empty()) return {E::NadaQueAnular, kNadaQueAnular, {}};
  const std::vector<uint32_t> documentos = filas_de(db, "facturas", nro, st);
  if (!st) return fallo(facturas, st);

  const QString aviso = QStringLiteral("No se pudo completar la anulación en la tabla %1");
  Rehacer m(nro);
  // Each movement's stock figures given back, the product's figures as they end after it, then
  // the movement deleted; every figure is worked out before anything changes, and one that
  // does not fit refuses the whole void.
  struct Cifras {
    Decimal acu_ven, acu_sal, existe_act;
  };
  std::map<uint32_t, Cifras> productos;
  std::vector<size_t> tras;  // the writes done once each movement is given back
  for (uint32_t r : movimientos) {
    if (Status s = movi->go_to(r); !s) return fallo(movi, s);
    const QString codigo = movi.texto("codigo").trimmed();
    if (!codigo.isEmpty() && almacen->seek_tag("codigo", codigo.toStdString())) {
      auto [c, nuevo] = productos.try_emplace(almacen->recno());
      if (nuevo) c->second = {almacen.numero("acu_ven"), almacen.numero("acu_sal"), almacen.numero("existe_act")};
      Cifras& f = c->second;
      const Decimal cantidad = movi.numero("cantidad");
      const std::optional<Decimal> ven = f.acu_ven.checked_add(-movi.numero("base"));
      const std::optional<Decimal> sal = f.acu_sal.checked_add(-cantidad);
      const std::optional<Decimal> existe = f.existe_act.checked_add(cantidad);
      if (!ven || !sal || !existe || !almacen.cabe("acu_ven", *ven) || !almacen.cabe("acu_sal", *sal) ||
          !almacen.cabe("existe_act", *existe))
        return fallo(almacen, Status::invalid(QStringLiteral("las cifras del producto %1 exceden el rango; no se "
                                                             "anuló nada")
                                                  .arg(codigo)
                                                  .toStdString()));
      f = {*ven, *sal, *existe};
      m.pon(almacen, {"codigo"},
            {{"acu_ven", cifra(f.acu_ven)}, {"acu_sal", cifra(f.acu_sal)}, {"existe_act", cifra(f.existe_act)}},
            aviso.arg(u"almacen"));
    }
    m.quita(movi, {"numero", "codigo"}, aviso.arg(u"movi"));
    tras.push_back(m.escrituras().size());
  }
  if (!almacen.status()) return fallo(almacen, almacen.status());

  // What a credit sale takes off its customer: the balances it ends with.
  std::map<uint32_t, clientes::Importe> saldos;
  for (uint32_t r : documentos) {
    if (Status s = facturas->go_to(r); !s) return fallo(facturas, s);
    const QString rif = clientes::clave_cliente(facturas.texto("rif").trimmed());
    if (facturas.numero("formapago") != Decimal(clientes::kCredito) || rif.isEmpty() ||
        !clientes->seek_tag("rif", rif.toStdString()))
      continue;
    const std::optional<clientes::Importe> cargo =
        clientes::cargo_credito(facturas.numero("venta"), facturas.numero("cambio"));
    // The checkout adds nothing to the customer when this figure is out of range (it warns
    // instead), so there is nothing to take off either.
    if (!cargo) continue;
    auto [c, nuevo] = saldos.try_emplace(clientes->recno());
    if (nuevo) c->second = {clientes.numero("saldo"), clientes.numero("divisas")};
    const std::optional<Decimal> bs = c->second.bs.checked_add(-cargo->bs);
    const std::optional<Decimal> div = c->second.divisas.checked_add(-cargo->divisas);
    if (!bs || !div || !clientes.cabe("saldo", *bs) || !clientes.cabe("divisas", *div))
      return fallo(clientes, Status::invalid(QStringLiteral("el documento %1 da montos que exceden el rango; no se "
                                                            "anuló nada")
                                                 .arg(nro)
                                                 .toStdString()));
    c->second = {*bs, *div};
  }
  for (const auto& [fila, queda] : saldos) {
    if (!clientes.en_fila(fila)) return fallo(clientes, clientes.status());
    m.pon(clientes, {"rif"}, {{"saldo", cifra(queda.bs)}, {"divisas", cifra(queda.divisas)}}, aviso.arg(u"clientes"));
  }

  for (uint32_t r : documentos) {
    if (Status s = facturas->go_to(r); !s) return fallo(facturas, s);
    m.quita(facturas, {"numero"}, aviso.arg(u"facturas"));
  }
  if (!facturas.status()) return fallo(facturas, facturas.status());

  // The highest remaining number: the last key of the `numero` tag that is not one of the rows
  // going.
  QString queda;
  {
    Prestamo orden(db, "facturas", "numero", Fin::Deja);
    if (orden && orden->go_bottom().is_ok())
      while (!orden->eof() && !orden->bof() &&
             std::find(documentos.begin(), documentos.end(), orden->recno()) != documentos.end())
        if (!orden->skip(-1).is_ok()) break;
    if (orden && !orden->eof() && !orden->bof() &&
        std::find(documentos.begin(), documentos.end(), orden->recno()) == documentos.end())
      queda = orden.texto("numero").trimmed();
  }
  if (queda.isEmpty()) queda = kContadorVacio;
  m.pon(x, {"factura"}, {{"factura", dbf::Value::of_text(queda.toStdString())}}, aviso.arg(u"xcontrol"));
  m.pon_dato("contador", queda);

  size_t movimiento = 0;
  auto paso = [&](PasoRehacer p, size_t hechas) {
    while (tras_movimiento && p == PasoRehacer::Escrito && movimiento < tras.size() && tras[movimiento] == hechas)
      tras_movimiento(int(++movimiento));
    if (gancho) gancho(p, hechas);
  };
  if (auto e = lleva_a_cabo(db, archivo_marca(db), m, QStringLiteral("No se pudo completar la anulación: "), paso,
                            Fin::Deja))
    return {E::Fallo, *e, queda};
  return {E::Anulado, {}, queda};
}

}  // namespace

Anulacion anula_ultimo(Datos& db, const GanchoRehacer& gancho) { return anula(db, gancho, {}); }

Anulacion anula_ultimo(Datos& db, const std::function<void(int)>& tras_movimiento) {
  return anula(db, {}, tras_movimiento);
}

std::optional<QString> repara_anulacion(Datos& db) { return repara(db, archivo_marca(db), kIlegible); }

}  // namespace qv::pos
