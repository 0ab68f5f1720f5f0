// The automatic price recalculation: every product marked `recalc` gets the price the formula
// gives for it today, stored in `precio` (two decimals). Products are walked in stored order.
#pragma once

#include <QDate>
#include <QStringView>

#include "frame/datos.h"

namespace qv {

// Re-prices the marked products of `almacen` with `formula` (the session's `c_formulaprecio`)
// on `hoy` and returns how many were stored. A product whose formula fails (an empty formula
// fails for all), or whose price does not fit the field, is skipped and not counted; unmarked
// products keep their price. 0 when `almacen` cannot be opened. The tables it opens itself
// (`almacen`, `xivas`, `moneda`) are closed again; ones already open keep their row and order,
// and the caller's selected table stays selected. `almacen` is flushed to disk at the end.
int recalcula(Datos& db, QStringView formula, QDate hoy);

}  // namespace qv
