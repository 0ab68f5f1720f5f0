// The rules behind the two rate grids (VAT rates `xivas`, exchange rates `moneda`): what a typed
// cell becomes in its field, and writing it to a row. The screens (tabla_iva.h, tabla_moneda.h)
// only show the rows and pass the typed text here.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "dbf/table.h"
#include "frame/decimal.h"

namespace qv {

// One column of a rate grid: a table field shown and typed under a mask.
struct ColumnaTasa {
  enum class Tipo { Fecha, Numero, Codigo };
  const char* campo;
  const char* titulo;
  Tipo tipo;
  const char16_t* mascara = nullptr;  // numbers: the display mask ("99.99")
  int decimales = 0;                  // numbers: decimals stored
};

// A typed cell as its field's value: a date as dd.mm.yyyy (two-digit years as everywhere); a
// number in the display convention, not negative and within the column's mask, stored at the
// column's decimals (blank is 0); a code trimmed, upper case, at most three characters. Nothing
// when the text is no such value.
std::optional<dbf::Value> valor_celda(const ColumnaTasa& c, const QString& texto, Marcas m);

struct Celda {
  enum class Estado { Escrita, Invalida, Fallo };
  Estado estado = Estado::Escrita;
  QString mensaje;  // for the operator, when not written
};

// Writes the typed cell into physical row `fila` of `t` (named `tabla` in messages). An invalid
// text changes nothing ("Valor no válido en <column>: <text>"); a failed write is reported.
Celda escribe_celda(dbf::Table& t, const char* tabla, uint32_t fila, const ColumnaTasa& c, const QString& texto,
                    Marcas m);

}  // namespace qv
