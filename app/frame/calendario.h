// The month grid of the date picker: 42 cells in six rows, Monday first, only the days of the
// shown month filled, and one ISO 8601 week number per row (rows past the last day go on
// counting from the row before). Plain data, no widget.
#pragma once

#include <array>

#include <QDate>
#include <QString>

namespace qv {

struct MesCalendario {
  int anio = 0;
  int mes = 0;                      // 1..12
  std::array<QDate, 42> celdas;     // row by row; an invalid QDate is an empty cell
  std::array<int, 6> semanas{};     // the number shown beside each row
};

// The grid of month `mes` (1..12) of year `anio`; a month out of range gives an all-empty grid.
MesCalendario llena_mes(int anio, int mes);

// "Enero" .. "Diciembre"; "" outside 1..12.
QString nombre_mes(int mes);

// The column headings "Lun" .. "Dom".
const std::array<QString, 7>& dias_semana();

// One month back or forward, wrapping into the neighbouring year.
struct AnioMes {
  int anio;
  int mes;
  bool operator==(const AnioMes&) const = default;
};
AnioMes mes_anterior(AnioMes am);
AnioMes mes_siguiente(AnioMes am);

}  // namespace qv
