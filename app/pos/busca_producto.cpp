/*
 * Reads the product table for the lookup and keeps the last search in a small text file. Each
 * look-up borrows `almacen` anew and returns values read from the row, so no call relies on the
 * row an earlier one left. A table that does not open gives an empty list, no product or the
 * not-found message, the same as a plain miss. The memory is two key=value lines, written and read
 * through the same two prefixes.
 */
#include "pos/busca_producto.h"

#include "frame/archivo.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "frame/tablas.h"

namespace qv::pos {
namespace {

using dbf::Value;

Producto lee_producto(Fila& t) {
  return {t.texto("codigo").trimmed(), t.texto("nombre").trimmed(), t.numero("precio"), t.numero("existe_act")};
}

// The products, in code order, open for the screens after.
struct Almacen : Prestamo {
  explicit Almacen(Datos& db) : Prestamo(db, "almacen", "codigo", Prestamo::Fin::Deja) {}
};

constexpr std::string_view kClaveBuscar = "wwbuscar=";
constexpr std::string_view kClaveInicio = "wwinicio=";

}  // namespace

std::vector<Producto> busca_productos(Datos& db, const QString& buscado, bool desde_inicio) {
  std::vector<Producto> out;
  Almacen t(db);
  if (!t) return out;
  const QString clave = buscado.trimmed().toUpper();
  // Physical order, not the `codigo` tag, so that the stable sort below leaves equal names in
  // stored order.
  for (Recorrido r(t, Recorrido::Desde::Fisico); r.valid(); r.next()) {
    Producto p = lee_producto(t);
    if (clave.isEmpty() || (desde_inicio ? p.nombre.toUpper().startsWith(clave) : p.nombre.toUpper().contains(clave)))
      out.push_back(std::move(p));
  }
  // Names compare by character code as stored: the filter ignores case but the order does not, so
  // "Zeta" comes before "arroz".
  std::stable_sort(out.begin(), out.end(), [](const Producto& a, const Producto& b) { return a.nombre < b.nombre; });
  return out;
}

std::optional<Producto> consulta_codigo(Datos& db, const QString& codigo) {
  Almacen t(db);
  const std::string clave = codigo.trimmed().toStdString();
  // The second seek runs only when the first fails, so a main code wins over an equal alternative
  // one.
  if (!t || clave.empty() || !(t->seek_tag("codigo", clave) || t->seek_tag("alterno", clave))) return std::nullopt;
  return lee_producto(t);
}

Seleccion selecciona_producto(Datos& db, const QString& codigo) {
  const QString c = codigo.trimmed();
  if (c.isEmpty()) return {QString(), kCodigoEnBlanco};
  Almacen t(db);
  if (t && t->seek_tag("codigo", c.toStdString())) return {t.texto("codigo").trimmed(), std::nullopt};
  return {QString(), QStringLiteral("Codigo no encontrado...")};
}

std::filesystem::path archivo_memoria(const std::filesystem::path& zubica, const QString& nombre) {
  return zubica / ("mem_" + nombre.toStdString());
}

std::optional<MemoriaBusqueda> lee_memoria(const std::filesystem::path& zubica, const QString& nombre) {
  std::ifstream in(archivo_memoria(zubica, nombre), std::ios::binary);
  if (!in) return std::nullopt;
  MemoriaBusqueda m;
  std::string linea;
  while (std::getline(in, linea)) {
    // With CR LF line ends the value would stay "1\r", which is not equal to "1" and would read as
    // false.
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (linea.starts_with(kClaveBuscar))
      m.wwbuscar = QString::fromUtf8(linea.substr(kClaveBuscar.size())).left(100);
    else if (linea.starts_with(kClaveInicio))
      m.wwinicio = linea.substr(kClaveInicio.size()) == "1";
  }
  return m;
}

bool guarda_memoria(const std::filesystem::path& zubica, const QString& nombre, const MemoriaBusqueda& m) {
  const std::filesystem::path destino = archivo_memoria(zubica, nombre);
  QString buscado = m.wwbuscar;
  buscado.remove(u'\n').remove(u'\r');  // one line per value
  std::string texto = std::string(kClaveBuscar) + buscado.toStdString() + '\n' + std::string(kClaveInicio) +
                      (m.wwinicio ? '1' : '0') + '\n';
  return escribe_atomico(destino, texto).is_ok();
}

}  // namespace qv::pos
