#include "admin/recalculo.h"

#include <array>
#include <string>
#include <unordered_map>

#include "frame/decimal.h"
#include "frame/tablas.h"

namespace qv {

std::optional<QString> recalcula_totales(Datos& db) {
  Prestamo f(db, "facturas");
  Prestamo m(db, "movi");
  if (!f || !m) return std::nullopt;
  static constexpr std::array<const char*, 3> kCampos = {"base", "iva", "exento"};
  using Sumas = std::array<Decimal, 3>;
  std::unordered_map<std::string, Sumas> sumas;
  Recorrido rm(m, Recorrido::Desde::Fisico);
  for (; rm.valid(); rm.next()) {
    Sumas& s = sumas[m.texto("numero").trimmed().toStdString()];
    const Decimal cantidad = m.numero("cantidad");
    for (size_t i = 0; i < kCampos.size(); ++i) {
      const auto p = m.numero(kCampos[i]).checked_mul(cantidad);
      const auto t = p ? s[i].checked_add(*p) : std::nullopt;
      if (!t) return QStringLiteral("El documento %1 da montos que exceden el rango").arg(m.texto("numero").trimmed());
      s[i] = *t;
    }
  }
  if (!rm.status()) return motivo(rm.status());
  Recorrido rf(f, Recorrido::Desde::Fisico);
  for (; rf.valid(); rf.next()) {
    const auto it = sumas.find(f.texto("numero").trimmed().toStdString());
    if (it == sumas.end()) continue;
    const bool devolucion = f.numero("venta") < Decimal(0);
    for (size_t i = 0; i < kCampos.size(); ++i) {
      Status st = f.pon_numero(kCampos[i], devolucion ? -it->second[i] : it->second[i]);
      if (!st) return f.error();
    }
  }
  if (!rf.status()) return motivo(rf.status());
  if (const auto e = asegura_tablas(db, {"facturas"})) return e;
  return QString();
}

}  // namespace qv
