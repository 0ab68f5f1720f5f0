/*
 * Finds the help row of one screen, making it when absent, and reads or writes its memo while the
 * table is on loan. Reading and storing share the same lookup, so even a read may add a row to the
 * table. Two plain file checks stand beside them and open nothing.
 */
#include "frame/ayuda.h"

#include <string>
#include <system_error>

#include "dbf/table.h"
#include "frame/datos.h"
#include "frame/tablas.h"

namespace qv {

namespace {

// The help table, open for the help dialog after.
struct Ayuda : Prestamo {
  explicit Ayuda(Datos& db) : Prestamo(db, "ayuda", {}, Fin::Deja) {}
  // The help row of `pantalla` made current, added when missing.
  bool fila(const QString& pantalla) {
    if (!ok()) return false;
    const QString clave = pantalla.trimmed();
    Recorrido r(*this);
    for (; r.valid(); r.next())
      if (texto("formato").trimmed() == clave) return true;
    // A walk that ended on an error must not append: the row may lie beyond the point reached, and
    // the screen would then have two.
    if (!r.status() || !tabla().append_blank().is_ok()) return false;
    return pon_texto("formato", clave).is_ok();
  }
};

}  // namespace

bool hay_ayuda(const std::filesystem::path& zudat) {
  std::error_code ec;
  return std::filesystem::is_regular_file(zudat / "ayuda.dbf", ec);
}

bool ayuda_editable(const std::filesystem::path& zubica) {
  std::error_code ec;
  return std::filesystem::exists(zubica / "eayuda.txt", ec);
}

std::optional<QString> lee_ayuda(Datos& db, const QString& pantalla) {
  Ayuda t(db);
  if (!t.fila(pantalla)) return std::nullopt;
  auto v = t->fetch("ayuda");
  if (!v.is_ok()) return std::nullopt;
  return QString::fromStdString(v.value().text);
}

bool guarda_ayuda(Datos& db, const QString& pantalla, const QString& texto) {
  Ayuda t(db);
  return t.fila(pantalla) && t.pon_texto("ayuda", texto).is_ok();
}

}  // namespace qv
