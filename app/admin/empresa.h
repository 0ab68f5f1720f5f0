// Creating the company: its RIF, name and address appended as a row of `xcontrol`. The first
// row of that table is the active company, read at the next start.
#pragma once

#include <QString>

#include "frame/datos.h"
#include "frame/session.h"

namespace qv {

// The entry mask of the RIF: a letter, a dash, eight digits, a dash, one digit.
inline constexpr char kMascaraRif[] = ">A-99999999-9;_";

// True for a RIF laid out as the mask asks ("J-12345678-9"), the letter in either case.
bool rif_completo(const QString& rif);

struct AltaEmpresa {
  bool ok = false;
  QString titulo, mensaje;  // the box to show: the refusal or the confirmation
};

// Appends the company row (`alicuota1` 12, `porcen1` 75; RIF, name and address as entered, the RIF's
// letter in upper case). A first row that holds no company (blank RIF and name: the row the sale
// counter makes) takes the company instead, keeping its ticket number, so the company created is
// the active one. Refused, writing nothing, when the name is blank or the RIF incomplete.
// The confirmation ends with the support contact lines of `s`.
AltaEmpresa crea_empresa(Datos& db, const Session& s, const QString& rif, const QString& nombre,
                         const QString& direccion);

}  // namespace qv
