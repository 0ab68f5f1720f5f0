#include "pos/anula.h"

#include <string>
#include <vector>

#include "frame/rutinas.h"
#include "pos/campos.h"
#include "fiscal/trabajo.h"

namespace qv::pos {
namespace {

// Physical rows whose `numero` equals `nro` (trailing blanks ignored), found by the `numero` tag.
std::vector<uint32_t> filas_de(dbf::Table& t, const QString& nro) {
  std::vector<uint32_t> filas;
  EnOrden orden(t, "numero");
  if (!orden.ok() || nro.isEmpty() || !t.seek(nro.toStdString())) return filas;
  for (; !t.eof() && iguales(texto(t, "numero"), nro); (void)t.skip(1)) filas.push_back(t.recno());
  return filas;
}

QString nombre_tabla(std::string_view n) { return QString::fromUtf8(n.data(), qsizetype(n.size())); }

// A number into a field, at the field's own decimals.
Status pon(dbf::Table& t, std::string_view campo, Decimal v) {
  const int i = t.field_index(campo);
  if (i < 0) return Status::invalid(std::string(campo) + ": no such field");
  return t.replace(i, dbf::Value::of_number(v.machine_text(t.fields()[size_t(i)].decimals)));
}

// The first row of `xcontrol`, or nullptr when it has none.
dbf::Table* fila_control(Datos& db) {
  dbf::Table* x = abre_sin_seleccionar(db, "xcontrol");
  if (!x) return nullptr;
  for (uint32_t r = 1; r <= x->record_count(); ++r)
    if (x->go_to(r).is_ok() && !x->deleted()) return x;
  return nullptr;
}

}  // namespace

QString contador_documentos(Datos& db) {
  dbf::Table* x = fila_control(db);
  return x ? texto(*x, "factura").trimmed() : QString();
}

std::optional<DocumentoAnulable> documento_anulable(Datos& db) {
  const QString nro = contador_documentos(db);
  dbf::Table* f = nro.isEmpty() ? nullptr : abre_sin_seleccionar(db, "facturas");
  if (!f) return std::nullopt;
  const std::vector<uint32_t> filas = filas_de(*f, nro);
  if (filas.empty() || !f->go_to(filas.front()).is_ok()) return std::nullopt;
  return DocumentoAnulable{texto(*f, "numero").trimmed(), texto(*f, "rif").trimmed(), texto(*f, "nombre").trimmed(),
                           numero(*f, "base"), numero(*f, "iva"), numero(*f, "exento"),
                           numero(*f, "venta")};
}

Anulacion anula_ultimo(Datos& db, const std::function<void(int)>& tras_movimiento) {
  using E = Anulacion::Estado;
  auto falta = [&db](std::string_view n) {
    return Anulacion{E::Fallo,
                     QStringLiteral("No se puede abrir la tabla %1: %2")
                         .arg(nombre_tabla(n), QString::fromStdString(db.ultimo_error().message())),
                     {}};
  };
  auto fallo = [](std::string_view n, const Status& s) {
    return Anulacion{E::Fallo,
                     QStringLiteral("No se pudo completar la anulación en la tabla %1: %2")
                         .arg(nombre_tabla(n), QString::fromStdString(s.message())),
                     {}};
  };
#define QV_ANULA_TRY(tabla, expr)                       \
  do {                                                  \
    if (Status st_ = (expr); !st_) return fallo(tabla, st_); \
  } while (0)

  // Every table first, so a table that cannot be opened changes nothing.
  dbf::Table* x = fila_control(db);
  if (!x) return db.tabla("xcontrol") ? Anulacion{E::NadaQueAnular, kNadaQueAnular, {}} : falta("xcontrol");
  const QString nro = texto(*x, "factura").trimmed();
  dbf::Table* movi = abre_sin_seleccionar(db, "movi");
  if (!movi) return falta("movi");
  dbf::Table* almacen = abre_sin_seleccionar(db, "almacen");
  if (!almacen) return falta("almacen");
  dbf::Table* facturas = abre_sin_seleccionar(db, "facturas");
  if (!facturas) return falta("facturas");
  dbf::Table* clientes = abre_sin_seleccionar(db, "clientes");
  if (!clientes) return falta("clientes");

  const std::vector<uint32_t> movimientos = filas_de(*movi, nro);
  if (movimientos.empty()) return {E::NadaQueAnular, kNadaQueAnular, {}};

  // Each movement is deleted as soon as its stock figures are given back, so a void stopped half
  // way (a failed write, the program killed) leaves only movements not yet given back, and
  // voiding again finishes the job without giving anything back twice.
  int hechos = 0;
  for (uint32_t r : movimientos) {
    QV_ANULA_TRY("movi", movi->go_to(r));
    const QString codigo = texto(*movi, "codigo").trimmed();
    if (!codigo.isEmpty() && almacen->seek_tag("codigo", codigo.toStdString())) {
      const Decimal cantidad = numero(*movi, "cantidad");
      QV_ANULA_TRY("almacen", pon(*almacen, "acu_ven", numero(*almacen, "acu_ven") - numero(*movi, "base")));
      QV_ANULA_TRY("almacen", pon(*almacen, "acu_sal", numero(*almacen, "acu_sal") - cantidad));
      QV_ANULA_TRY("almacen", pon(*almacen, "existe_act", numero(*almacen, "existe_act") + cantidad));
    }
    QV_ANULA_TRY("movi", movi->remove());
    if (tras_movimiento) tras_movimiento(++hechos);
  }

  for (uint32_t r : filas_de(*facturas, nro)) {
    QV_ANULA_TRY("facturas", facturas->go_to(r));
    const QString rif = texto(*facturas, "rif").trimmed().left(12);
    if (numero(*facturas, "formapago") == Decimal(5) && !rif.isEmpty() &&
        clientes->seek_tag("rif", rif.toStdString())) {
      const Decimal venta = numero(*facturas, "venta");
      const Decimal divisas = divide_by_rate(venta, numero(*facturas, "cambio")).round(2);
      QV_ANULA_TRY("clientes", pon(*clientes, "saldo", numero(*clientes, "saldo") - venta));
      QV_ANULA_TRY("clientes", pon(*clientes, "divisas", numero(*clientes, "divisas") - divisas));
    }
    QV_ANULA_TRY("facturas", facturas->remove());
  }

  // The highest remaining number is the last key of the `numero` tag.
  QString queda = kContadorVacio;
  {
    EnOrden orden(*facturas, "numero");
    if (orden.ok() && facturas->go_bottom().is_ok() && !facturas->eof()) queda = texto(*facturas, "numero").trimmed();
  }
  if (queda.isEmpty()) queda = kContadorVacio;
  QV_ANULA_TRY("xcontrol", x->replace("factura", dbf::Value::of_text(queda.toStdString())));
#undef QV_ANULA_TRY

  if (auto e = asegura_tablas(db, {"almacen", "movi", "clientes", "facturas", "xcontrol"}))
    return {E::Fallo, *e, queda};
  return {E::Anulado, {}, queda};
}

}  // namespace qv::pos
