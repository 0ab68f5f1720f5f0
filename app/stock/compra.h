// Purchases: a supplier's invoice, keyed by supplier code, invoice number and invoice date, edited
// line by line in the work table `compra_d` and stored as the header `compra` and the lines
// `compra_r`. Saving the same key again replaces the stored version and its stock effect.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>

#include "frame/busqueda.h"
#include "frame/datos.h"
#include "frame/decimal.h"
#include "frame/rehacer.h"

namespace qv {

struct ClaveCompra {
  QString provee, numcom;
  QDate emision;
};

struct LineaCompra {
  QString item, descrip, iva;
  Decimal cantidad, costo, costo_tot;
  QDate emision;
};

struct TotalesCompra {
  Decimal base, iva, total;
};

inline constexpr char kInformacionIncompleta[] = "Información incompleta para registrar...";
inline constexpr char kCodigoNoEncontrado[] = "Codigo no encontrado...";

// The name shown beside the supplier box: the supplier whose code is `codigo` (trimmed, exact);
// none when there is none.
std::optional<QString> nombre_proveedor(Datos& db, const QString& codigo);
// The name shown in the line's description box: the product whose main code is `codigo`
// (trimmed, upper case, exact); none when there is none.
std::optional<QString> nombre_articulo(Datos& db, const QString& codigo);

// The invoice search over the purchases of supplier `provee` (those rows only, by date): a pick
// hands back the invoice number and, as its other value, the raw date of the purchase. Built as
// values, so no code typed in the supplier box can change what the search does.
ParametrosBusca busca_compras(const QString& provee);

// The check of a key before line entry: the first of a blank supplier, number or date.
std::optional<QString> revisa_clave(const ClaveCompra& k);

// Confirms the key: the work lines are emptied and, when a purchase with the key is stored, its
// lines copied into them. The message when a table cannot be used.
std::optional<QString> abre_compra(Datos& db, const ClaveCompra& k);

// The work lines, in entry order.
std::vector<LineaCompra> lineas_compra(Datos& db);

// Base, VAT (each line at eliva of its own date and code) and total of the work lines.
TotalesCompra totales_compra(Datos& db);

// "AGREGA": a line for the product `codigo`. Refused with its message, nothing added: a blank
// code or a zero quantity or cost ("Información incompleta para registrar..."), a negative
// quantity or cost, an unknown product ("Codigo no encontrado..."), a figure that does not fit.
std::optional<QString> agrega_linea(Datos& db, const ClaveCompra& k, const QString& codigo, Decimal cantidad,
                                    Decimal costo);

// "ELIMINA": the work line at position `indice` (0-based, entry order).
void elimina_linea(Datos& db, int indice);

// "ANULA COMPRA": every work line deleted; the stored purchase is not touched.
void anula_compra(Datos& db);

// The points of a save, for tests that stop the program there (frame/rehacer.h).
using PasoCompra = PasoRehacer;
using GanchoCompra = GanchoRehacer;

// "GRABAR COMPRA": with at least one work line, takes back the stock the stored version of the
// key added, writes the header (new: with `cambio`; existing: only its totals), replaces the
// stored lines with the work lines, adds each line's quantity to its product's stock and sets its
// cost, last purchase date and last supplier, then empties the work lines. Every stock change is
// checked before anything is written: a result that does not fit stores nothing. The tables it
// changed are flushed before it answers. With no work lines nothing is stored. The message on
// failure, nothing when stored (or when there was nothing to store).
// Every write goes first into a redo mark (frame/rehacer.h, `compra.rehacer` in the data folder),
// so a save stopped at any point is finished at the next start (repara_compra) and never leaves
// the stock changed by part of it; a save that meets a failed write keeps its mark, and the next
// save or start finishes it first.
std::optional<QString> graba_compra(Datos& db, const ClaveCompra& k, Decimal cambio);
std::optional<QString> graba_compra(Datos& db, const ClaveCompra& k, Decimal cambio, const GanchoCompra& gancho);

// Finishes a save a stop left half done; nothing to do without a mark. Run at start before any
// table is used. The message when the mark could not be carried out (it stays for the next
// start) or did not read (it is dropped).
std::optional<QString> repara_compra(Datos& db);

}  // namespace qv
