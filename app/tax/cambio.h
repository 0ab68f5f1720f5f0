// Exchange rates from the currency table `moneda`: the dated factor between two currencies, the
// day's rate and the foreign equivalents of a local amount. Rows are read in stored order (never
// an index), deleted rows skipped; the caller's selected table, and the currency table's own row
// and order when it was open, are left as they were.
#pragma once

#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringView>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {

// The factor that turns an amount in `desde` into `hacia` on `fecha`: the first row dated on or
// before `fecha` with origin `desde` and target `hacia` (compared with `iguales`: trailing blanks
// ignored, case counts) starts a run; the factor of the run's last row is the result. A row of
// another pair or a later date ends the run; deleted rows do not. 1 when no row applies or the
// table cannot be read. A null `fecha` matches only rows without a date.
Decimal f_cambio(Datos& db, QDate fecha, QStringView desde, QStringView hacia);
// The same with a typed date; a text that is no date is the empty date.
Decimal f_cambio(Datos& db, QStringView fecha, QStringView desde, QStringView hacia);

// The day's rate `c_cambiodeldia`: the factor of the first row in stored order; 0 for an empty
// or unreadable table. The caller stores it in the session.
Decimal cambio_del_dia(Datos& db);

// One line of the foreign equivalents of a local amount.
struct Equivalente {
  QString moneda;                 // origin code of the row
  Decimal factor;                 // > 0
  std::optional<Decimal> monto;   // amount / factor (six decimals); none when it overflows
};

// Every row whose target equals `monedalocal` over the shorter of the two codes (`iguales_corto`,
// so an empty local code matches every row) and whose factor is greater than 0, in stored order,
// rows of the same origin included; no date filter. Empty for an unreadable table.
std::vector<Equivalente> equivalentes(Datos& db, QStringView monedalocal, Decimal monto);

}  // namespace qv
