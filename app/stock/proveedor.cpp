/*
 * Reads, checks and stores supplier records in `provee`, each named by its physical row. Texts are
 * written in one place, guarda_proveedor: an edit in the list reads the whole record, replaces one
 * value and sends it there, so it meets the same rules as the record form. Failures come back as
 * message text for the screens to show.
 */
#include "stock/proveedor.h"

#include "frame/tablas.h"

namespace qv {

namespace {

const QString kVerifique = QStringLiteral("\nVERIFIQUE LA INFORMACION...");

QString limpio(QStringView t) { return t.trimmed().toString().toUpper(); }

// Expects `valor` already cleaned, as it is compared with stored values. `fila` is the row allowed
// to hold it, so saving a supplier with its code unchanged is no duplicate.
std::optional<QString> revisa(Datos& db, const char* campo, const QString& valor, uint32_t fila,
                              const QString& nombre) {
  if (valor.isEmpty()) return QStringLiteral("EL %1 NO PUEDE ESTAR EN BLANCO").arg(nombre) + kVerifique;
  Prestamo p(db, "provee", campo);
  // If the table cannot be opened no duplicate is reported here; guarda_proveedor opens it again
  // and returns that error.
  if (p && busca_exacto(p, campo, valor, fila)) return QStringLiteral("EL %1 INDICADO YA EXISTE").arg(nombre) + kVerifique;
  return std::nullopt;
}

}  // namespace

Proveedor proveedor_nuevo(Datos& db) {
  Proveedor p;
  p.codigo = proximo_codigo(db, "provee");
  return p;
}

std::optional<Proveedor> lee_proveedor(Datos& db, uint32_t fila) {
  Prestamo p(db, "provee");
  if (!p || !p.en_fila(fila)) return std::nullopt;
  return Proveedor{p.texto("codigo"),   p.texto("rif"),       p.texto("nombre"),
                   p.texto("contacto"), p.texto("telefonos"), p.texto("direccion")};
}

QString rif_guardado(QStringView rif) { return limpio(rif); }

std::optional<QString> revisa_codigo_proveedor(Datos& db, QStringView codigo, uint32_t fila) {
  return revisa(db, "codigo", limpio(codigo), fila, QStringLiteral("CODIGO"));
}

std::optional<QString> revisa_rif(Datos& db, QStringView rif, uint32_t fila) {
  return revisa(db, "rif", rif_guardado(rif), fila, QStringLiteral("RIF"));
}

Guardado guarda_proveedor(Datos& db, const Proveedor& p, uint32_t fila) {
  // Both checks come before the append, so a refused supplier leaves no blank row behind.
  if (auto e = revisa_codigo_proveedor(db, p.codigo, fila)) return {0, *e};
  if (auto e = revisa_rif(db, p.rif, fila)) return {0, *e};
  Prestamo t(db, "provee");
  if (!t) return {0, t.error()};
  if (fila == 0) {
    if (Status s = t->append_blank(); !s) return {0, motivo(s)};
  } else if (!t.en_fila(fila)) {
    return {0, QStringLiteral("El proveedor ya no está en la tabla provee")};
  }
  const uint32_t guardada = t->recno();
  for (auto [campo, valor] : {std::pair{"codigo", &p.codigo}, std::pair{"rif", &p.rif}, std::pair{"nombre", &p.nombre},
                              std::pair{"contacto", &p.contacto}, std::pair{"telefonos", &p.telefonos},
                              std::pair{"direccion", &p.direccion}})
    (void)t.pon_texto(campo, limpio(*valor));
  // The writes above are not tested one by one; a flush failure is noted on t, and t.status() then
  // decides the result.
  if (Status s = t->flush(true); !s) t.anota(s);
  if (!t.status()) return {0, t.error()};
  return {guardada, {}};
}

std::vector<FilaProveedor> proveedores_por_nombre(Datos& db, QStringView filtro) {
  std::vector<FilaProveedor> v;
  const QString f = filtro.trimmed().toString();
  Prestamo p(db, "provee", "nombre");
  if (!p) return v;
  for (Recorrido r(p); r.valid(); r.next()) {
    QString nombre = p.texto("nombre");
    // The text may lie anywhere in the name: "MER" finds "Comercial".
    if (!f.isEmpty() && !nombre.toUpper().contains(f)) continue;
    v.push_back({p->recno(), p.texto("rif"), std::move(nombre)});
  }
  return v;
}

// The whole record is checked again, so a new name is also refused when the stored code or id is
// blank or repeated.
std::optional<QString> cambia_proveedor(Datos& db, uint32_t fila, CeldaProveedor celda, QStringView valor) {
  std::optional<Proveedor> p = lee_proveedor(db, fila);
  if (!p) return QStringLiteral("El proveedor ya no está en la tabla provee");
  (celda == CeldaProveedor::Rif ? p->rif : p->nombre) = valor.toString();
  Guardado g = guarda_proveedor(db, *p, fila);
  if (!g.ok()) return g.error;
  return std::nullopt;
}

std::optional<QString> borra_proveedor(Datos& db, uint32_t fila) {
  Prestamo p(db, "provee");
  if (!p) return p.error();
  if (!p.en_fila(fila)) return QStringLiteral("El proveedor ya no está en la tabla provee");
  if (Status s = p->remove(); !s) return motivo(s);
  if (Status s = p->flush(true); !s) return motivo(s);
  return std::nullopt;
}

}  // namespace qv
