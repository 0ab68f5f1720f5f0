// The date-range presets of the report parameter screens, as plain dates: "Hoy" .. "Todo".
// An empty (null) date is an open bound.
#pragma once

#include <array>

#include <QDate>
#include <QString>

namespace qv::reports {

enum class Rango { Hoy, Ayer, Ultimos7, Ultimos15, MesActual, MesAnterior, Todo, kRangos };

// The captions, in the order of the list.
const std::array<QString, static_cast<size_t>(Rango::kRangos)>& rotulos_rango();

struct Fechas {
  QDate desde, hasta;
  bool operator==(const Fechas&) const = default;
};

// The boxes a preset fills on `hoy`: "Ultimos 7 días" is today - 7 to today (eight days),
// "Mes Anterior" the whole previous month, "Todo" both empty.
Fechas fechas_de(Rango r, QDate hoy);

}  // namespace qv::reports
