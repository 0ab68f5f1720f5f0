#include "frame/ayuda.h"

#include <string>
#include <system_error>

#include "dbf/table.h"
#include "frame/datos.h"

namespace qv {

namespace {

// Keeps the selection of the caller across the help table's use.
class Seleccion {
 public:
  explicit Seleccion(Datos& db) : db_(db), antes_(db.seleccionada()) {}
  ~Seleccion() {
    if (!antes_.empty()) db_.selecciona(antes_);
  }

 private:
  Datos& db_;
  std::string antes_;
};

// The help row of `pantalla` made current, added when missing.
dbf::Table* fila_ayuda(Datos& db, const QString& pantalla) {
  if (!db.abrir("ayuda")) return nullptr;
  dbf::Table* t = db.tabla("ayuda");
  if (!t) return nullptr;
  const QString clave = pantalla.trimmed();
  if (!t->go_top().is_ok()) return nullptr;
  while (!t->eof()) {
    if (QString::fromStdString(t->text("formato")).trimmed() == clave) return t;
    if (!t->skip(1).is_ok()) return nullptr;
  }
  if (!t->append_blank().is_ok()) return nullptr;
  if (!t->replace("formato", dbf::Value::of_text(clave.toStdString())).is_ok()) return nullptr;
  return t;
}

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
  Seleccion sel(db);
  dbf::Table* t = fila_ayuda(db, pantalla);
  if (!t) return std::nullopt;
  auto v = t->fetch("ayuda");
  if (!v.is_ok()) return std::nullopt;
  return QString::fromStdString(v.value().text);
}

bool guarda_ayuda(Datos& db, const QString& pantalla, const QString& texto) {
  Seleccion sel(db);
  dbf::Table* t = fila_ayuda(db, pantalla);
  if (!t) return false;
  return t->replace("ayuda", dbf::Value::of_text(texto.toStdString())).is_ok();
}

}  // namespace qv
