#pragma once
// A report's result set as its layout reads it: named columns and rows of typed cells.
// The query layer fills it from a named result set (repfac_01, ...); the renderer, the
// preview and the exports read only this, never the tables.

#include <QDate>
#include <QString>

#include <variant>
#include <vector>

#include "frame/decimal.h"

namespace qv::reports {

enum class TipoColumna { Texto, Numero, Fecha, Logico };

struct Columna {
  QString nombre;  // the column name the layout reads, lower case as stored
  TipoColumna tipo = TipoColumna::Texto;
  int decimales = 0;  // for Numero: how many the display shows
};

// An empty cell (SQL NULL, an empty date) is std::monostate.
using Celda = std::variant<std::monostate, QString, Decimal, QDate, bool>;

struct Resultado {
  QString nombre;
  std::vector<Columna> columnas;
  std::vector<std::vector<Celda>> filas;

  // Index of the column called `n`, or -1.
  int columna(const QString& n) const {
    for (size_t i = 0; i < columnas.size(); ++i)
      if (columnas[i].nombre.compare(n, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
  }
};

}  // namespace qv::reports
