// The VAT percentage of a product's VAT letter on a date, from the rate rows of `xivas`.
// The look-up walks the rows in stored order (never an index), skips deleted rows and leaves
// the caller's selected table, and the rate table's own row and order when it was open, as they
// were. It has no failure path: it always yields a percentage.
#pragma once

#include <QDate>
#include <QStringView>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {

// The percentage (16 means 16 %) of `codigo` on `fecha`: A, B, C, D (upper or lower case) take
// `iva_a` .. `iva_d`; blank, empty or any other letter gives 0. From the last row backwards, the
// earliest row of the trailing run dated on or after `fecha` wins; when the last row is dated
// before `fecha` (an empty date is before every date) the last row wins. An empty or unreadable
// table gives 0; a null `fecha` (the empty date) gives the first row.
Decimal eliva(Datos& db, QDate fecha, QStringView codigo);
// The same with a typed date ("15.03.2022", "15/03/22"); a text that is no date is the empty date.
Decimal eliva(Datos& db, QStringView fecha, QStringView codigo);

// The multiplier `xiva` of the price formula: 1 + r/100, where a rate r of 1 or less counts as 0.
Decimal multiplicador_iva(Decimal r);

}  // namespace qv
