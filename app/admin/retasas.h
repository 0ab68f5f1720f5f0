// The re-assignment of an exchange rate to the stored documents of one day (sales and returns
// alike), for days sold while no rate was defined, and the search for the first day that still
// has documents without a rate. The answers carry the operator's message.
#pragma once

#include <optional>

#include <QDate>
#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {

struct Reasignacion {
  int registros = 0;  // documents changed
  QString mensaje;    // what the screen shows
  bool ok = false;    // false: refused or failed, nothing changed
};

// Sets `cambio` and `tasa` of every live document of `facturas` dated `dia` to `tasa`. Refused
// when the day is empty or the rate is not above 0. The tables are closed at the end.
Reasignacion asigna_tasa(Datos& db, QDate dia, Decimal tasa);

struct SinTasa {
  std::optional<QDate> dia;  // the earliest day with a document whose `cambio` is 0
  QString mensaje;           // when there is none, or `facturas` does not open
};
SinTasa primera_sin_tasa(Datos& db);

}  // namespace qv
