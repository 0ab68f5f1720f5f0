#include "pos/anula.h"

#include <string>
#include <vector>

#include "customers/saldo.h"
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

}  // namespace

QString contador_documentos(Datos& db) {
  Prestamo x(db, "xcontrol", {}, Fin::Deja);
  return x.primera_fila() ? x.texto("factura").trimmed() : QString();
}

std::optional<DocumentoAnulable> documento_anulable(Datos& db) {
  const QString nro = contador_documentos(db);
  if (nro.isEmpty()) return std::nullopt;
  Status st;
  const std::vector<uint32_t> filas = filas_de(db, "facturas", nro, st);
  Prestamo f(db, "facturas", {}, Fin::Deja);
  if (filas.empty() || !f || !f->go_to(filas.front()).is_ok()) return std::nullopt;
  return DocumentoAnulable{f.texto("numero").trimmed(), f.texto("rif").trimmed(), f.texto("nombre").trimmed(),
                           f.numero("base"),           f.numero("iva"),           f.numero("exento"),
                           f.numero("venta")};
}

Anulacion anula_ultimo(Datos& db, const std::function<void(int)>& tras_movimiento) {
  using E = Anulacion::Estado;
  auto fallo = [](const Fila& t, const Status& s) {
    return Anulacion{E::Fallo,
                     QStringLiteral("No se pudo completar la anulación en la tabla %1: %2")
                         .arg(QString::fromStdString(t.nombre()), motivo(s)),
                     {}};
  };
  auto falta = [](const Prestamo& t) { return Anulacion{E::Fallo, t.error(), {}}; };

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
  const std::vector<uint32_t> movimientos = filas_de(db, "movi", nro, st);
  if (!st) return fallo(movi, st);
  if (movimientos.empty()) return {E::NadaQueAnular, kNadaQueAnular, {}};
  const std::vector<uint32_t> documentos = filas_de(db, "facturas", nro, st);
  if (!st) return fallo(facturas, st);

  // What a credit sale takes off its customer, worked out before anything changes: a figure
  // that cannot be worked out (a huge amount at a tiny rate) refuses the whole void.
  struct Credito {
    uint32_t fila;
    clientes::Importe cargo;
  };
  std::vector<Credito> creditos;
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
    if (!clientes::saldo_con(clientes, -*cargo))
      return fallo(clientes, Status::invalid(QStringLiteral("el documento %1 da montos que exceden el rango; no se "
                                                            "anuló nada")
                                                 .arg(nro)
                                                 .toStdString()));
    creditos.push_back({clientes->recno(), *cargo});
  }
  if (!facturas.status()) return fallo(facturas, facturas.status());

  // Each movement is deleted as soon as its stock figures are given back, so a void stopped half
  // way (a failed write, the program killed) leaves only movements not yet given back, and
  // voiding again finishes the job without giving anything back twice.
  int hechos = 0;
  for (uint32_t r : movimientos) {
    if (Status s = movi->go_to(r); !s) return fallo(movi, s);
    const QString codigo = movi.texto("codigo").trimmed();
    if (!codigo.isEmpty() && almacen->seek_tag("codigo", codigo.toStdString())) {
      const Decimal cantidad = movi.numero("cantidad");
      Status s = almacen.suma("acu_ven", -movi.numero("base"));
      if (s) s = almacen.suma("acu_sal", -cantidad);
      if (s) s = almacen.suma("existe_act", cantidad);
      if (!s) return fallo(almacen, s);
    }
    if (Status s = movi.anota(movi->remove()); !s) return fallo(movi, s);
    if (tras_movimiento) tras_movimiento(++hechos);
  }

  for (const Credito& c : creditos) {
    if (Status s = clientes->go_to(c.fila); !s) return fallo(clientes, s);
    if (Status s = clientes::mueve_saldo(clientes, -c.cargo); !s) return fallo(clientes, s);
  }
  for (uint32_t r : documentos) {
    if (Status s = facturas->go_to(r); !s) return fallo(facturas, s);
    if (Status s = facturas->remove(); !s) return fallo(facturas, s);
  }

  // The highest remaining number is the last key of the `numero` tag.
  QString queda = kContadorVacio;
  {
    Prestamo orden(db, "facturas", "numero", Fin::Deja);
    if (orden && orden->go_bottom().is_ok() && !orden->eof()) queda = orden.texto("numero").trimmed();
  }
  if (queda.isEmpty()) queda = kContadorVacio;
  if (Status s = x.pon_texto("factura", queda); !s) return fallo(x, s);

  if (auto e = asegura_tablas(db, {"almacen", "movi", "clientes", "facturas", "xcontrol"}))
    return {E::Fallo, *e, queda};
  return {E::Anulado, {}, queda};
}

}  // namespace qv::pos
