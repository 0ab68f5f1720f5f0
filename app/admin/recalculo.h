// The invoices' totals computed afresh from their lines: `base`, `iva` and `exento` of each
// document become the sums over its `movi` lines of the unit amount times the quantity. A
// document without live lines keeps what it holds; `venta` is never recomputed.
//
// A return's lines carry negative amounts and negative quantities, so their products come out
// positive while the returns screen stores a return's totals negative: a document whose `venta`
// is below 0 keeps that sign, its three sums stored negated.
#pragma once

#include <optional>

#include <QString>

#include "frame/datos.h"

namespace qv {

// Nothing when `facturas` or `movi` does not open (the step is skipped), or the first failure as
// a message, or an empty string when done.
std::optional<QString> recalcula_totales(Datos& db);

}  // namespace qv
