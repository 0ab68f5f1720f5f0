/*
 * Moves a customer between the record screen and its row in `clientes`. The typed id goes through
 * rif_tecleado, then revisa_rif, which graba_ficha runs again itself, so an empty or taken id is
 * refused even if the screen did not ask first. Storing and deleting both end in asegura_tablas,
 * and failures come back as text to show.
 */
#include "customers/ficha.h"

#include "customers/saldo.h"
#include "frame/tablas.h"

namespace qv::clientes {
namespace {

dbf::Value texto_valor(const QString& s) { return dbf::Value::of_text(s.toStdString()); }

QString dos_lineas(const QString& a) { return a + u'\n' + kVerifique; }

}  // namespace

// Until a letter is in, everything else is dropped, leading digits included: "12v-34" gives "V34".
// The limit of 10 is the letter plus nine digits.
QString rif_tecleado(const QString& tecleado) {
  QString r;
  for (QChar c : tecleado) {
    if (r.isEmpty()) {
      if (c.isLetter()) r += c.toUpper();
    } else if (c.isDigit() && c.unicode() < 128 && r.size() < 10) {
      r += c;
    }
  }
  return r;
}

Ficha lee_ficha(Datos& db, uint32_t fila) {
  Ficha f;
  Prestamo c(db, "clientes");
  if (!c || fila == 0 || !c.en_fila(fila)) return f;
  f = {c.texto("rif"), c.texto("nombre"), c.texto("contacto"), c.texto("telefonos"), c.texto("direccion")};
  return f;
}

// Starts at the first row under the key and goes on while the key stays the same. If rows 4 and 9
// both hold the id, editing row 4 skips itself and is refused at row 9.
std::optional<QString> revisa_rif(Datos& db, const QString& rif, uint32_t fila) {
  const QString clave = clave_cliente(rif.trimmed());
  if (clave.isEmpty()) return dos_lineas(kRifEnBlanco);
  Prestamo c(db, "clientes", "rif");
  if (!c) return c.error();
  if (!c->seek_tag("rif", clave.toStdString())) return std::nullopt;
  // Every row under the key: ids the checkout stored may repeat.
  for (Recorrido r(c, Recorrido::Desde::Aqui); r.valid(); r.next()) {
    if (clave_cliente(c.texto("rif")) != clave) break;
    if (c->recno() != fila) return dos_lineas(kRifExiste);
  }
  return std::nullopt;
}

Grabado graba_ficha(Datos& db, const Ficha& f, uint32_t fila) {
  Grabado g;
  if (auto e = revisa_rif(db, f.rif, fila)) {
    g.error = *e;
    return g;
  }
  Prestamo c(db, "clientes");
  if (!c) {
    g.error = c.error();
    return g;
  }
  const QString rif = clave_cliente(f.rif.trimmed().toUpper());
  Status st;
  if (fila == 0) {
    st = c.agrega({{"rif", texto_valor(rif)},
                   {"nombre", texto_valor(f.nombre.toUpper())},
                   {"contacto", texto_valor(f.contacto.toUpper())},
                   {"telefonos", texto_valor(f.telefonos.toUpper())},
                   {"direccion", texto_valor(f.direccion.toUpper())}});
    // An appended row goes last, so the row count is its number.
    if (st) fila = c->record_count();
  } else if (!c.en_fila(fila)) {
    st = Status::not_found("el cliente ya no existe");
  } else {
    st = c.pon_texto("rif", rif);
    // Each write runs only if the one before succeeded, so `st` keeps the first failure.
    if (st) st = c.pon_texto("nombre", f.nombre.toUpper());
    if (st) st = c.pon_texto("contacto", f.contacto.toUpper());
    if (st) st = c.pon_texto("telefonos", f.telefonos.toUpper());
    if (st) st = c.pon_texto("direccion", f.direccion.toUpper());
  }
  if (!st) {
    g.error = QStringLiteral("No se pudo grabar el cliente %1: %2").arg(rif, motivo(st));
    return g;
  }
  // Until this succeeds `g.fila` stays 0, so a caller never gets a row number together with an
  // error.
  if (auto e = asegura_tablas(db, {"clientes"})) {
    g.error = *e;
    return g;
  }
  g.fila = fila;
  return g;
}

std::optional<QString> borra_cliente(Datos& db, uint32_t fila) {
  Prestamo c(db, "clientes");
  if (!c) return c.error();
  if (!c.en_fila(fila)) return std::nullopt;  // already gone
  if (Status st = c.anota(c->remove()); !st) return c.error();
  return asegura_tablas(db, {"clientes"});
}

}  // namespace qv::clientes
