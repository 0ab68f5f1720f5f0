// The command builder: the tagged lines of a print job (table `fiscal`, read by lee_linea in
// fiscal/trabajo.h) become the printer calls of the configured family, in order, each as a work
// row of the list `salida`.
//
// Vantor family (one SendCmd each):
//   invoice header  "iR*" RIF, "iS*" RAZON                          (sets the invoice flag)
//   return header   "iR*", "iS*", "iF*" COMPROBANTE, "iD*" FECHA, "iI*" MAQUINA   (return flag)
//   item            rate prefix + amount digits + quantity digits + DESCRIPCION
//   end             "i" counter footer (each non-empty footer), "3", "101" - only after a header
//   Z / X report    "I0Z" (sets the Z flag) / "I0X"
// Rate prefixes: after an invoice header " " "!" "\"" "#" "$" (exempt, general, reduced, luxury,
// perceived); otherwise (returns) "d0" .. "d4".
// Amount digits: MONTO in hundredths (rounded half away from zero), so "3.50", "3.5" and "3"
// are all 350 and a large amount written with fewer decimals keeps its value; zero padded on
// the left to `c_tf_lm` digits. Quantity digits: |CANTIDAD| x 1000 rounded to a whole number,
// zero padded to `c_tf_lc`. Both widths are Session settings; the printer's item command takes
// an amount of 8 whole digits and 2 decimals and a quantity of 5 whole digits and 3 decimals,
// so they are 10 and 8. An item whose amount is negative or whose amount or quantity needs
// more digits than its field would print a different number (its leftmost digits cut off):
// it is listed in Lectura::rechazos, and the print session then sends nothing of the document.
//
// PNP family (PNPDLL calls):
//   invoice header  PFabrefiscal(RAZON, RIF)
//   return header   PFDevolucion(RAZON, RIF, COMPROBANTE, MAQUINA, date, HORA), the date being
//                   FECHA's characters 1-2, 4-6 and its last two ("05.03.2024" -> "0503.24")
//   item            PFrenglon(DESCRIPCION, |CANTIDAD| with 3 decimals, MONTO, rate code)
//   end             PFTfiscal(footer) for each non-empty footer, PFtotal() - only after a header
//   Z / X report    PFrepz() (sets the Z flag) / PFrepx()
// Rate codes of PFrenglon: "0" exempt, "1" general, "2" reduced, "3" luxury, "4" perceived.
//
// Every row keeps the call as data (function and arguments); its text form is for display only.
// No text of a job line is ever evaluated, and every argument loses its control characters
// (sin_control) before it becomes a call, so a job another program wrote can put no frame or
// command bytes in front of the printer. The settings that reach the printer refuse them when
// stored (graba_parametro), and so do the boxes the cashier types them into (solo_imprimibles).
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "fiscal/llamada.h"
#include "fiscal/trabajo.h"

namespace qv {
struct Session;
}

namespace qv::fiscal {

// The reading state of one print run: set to this at the start, changed only by the builder.
struct Lectura {
  bool factura = false;     // an invoice header was read
  bool devolucion = false;  // a return header was read
  bool z = false;           // a Z report was read
  QString contador = QStringLiteral("00");  // next information-line number ("00" .. "99", then "00")
  // Vantor items the printer's fields cannot carry as they are, one message each (see above).
  QStringList rechazos;
};

// One row of the work list `salida`.
struct Trabajo {
  Llamada llamada;
  QString linea;    // the call as text: "SendCmd( @lStatus, @lError, 'iR*V-123')", "pftotal()"
  QString imprime;  // what the paper strip shows while it runs; "\n" separates its lines
  QString recibe;   // the value it was built from, or the whole tagged line
};

// Appends the rows for one job line to `salida`, by the family of `s.c_modelo`, with the
// session's footers and widths.
void construye(const QString& linea, const Session& s, Lectura& estado, std::vector<Trabajo>& salida);

// All the lines of a job, in order.
std::vector<Trabajo> construye_todo(const QStringList& lineas, const Session& s, Lectura& estado);

// The items of a job that the printer's fields cannot carry, one message each: what
// Lectura::rechazos holds after a run over these lines (always empty for the PNP family).
QStringList rechazos(const QStringList& lineas, const Session& s);
// The stop box text for those items, as the print session shows it.
QString aviso_rechazos(const QStringList& rechazos);

// Pieces of the rules above, for the tests and the window.
QString digitos_monto(const QString& monto, int ancho);
QString digitos_cantidad(const QString& cantidad, int ancho);
// Whether an item's amount and quantity go into fields of these widths unchanged.
bool cabe_renglon(const QString& monto, const QString& cantidad, int ancho_monto, int ancho_cantidad);
QString prefijo_tasa(Tasa t, bool factura);
QString codigo_tasa_pnp(Tasa t);
QString fecha_pnp(const QString& fecha);
// The text form of a call: Vantor "SendCmd( @lStatus, @lError, '<command>')"; PNP the name in
// lower case with its arguments in double quotes, separated by commas.
QString texto_llamada(Funcion f, const QStringList& argumentos);

}  // namespace qv::fiscal
