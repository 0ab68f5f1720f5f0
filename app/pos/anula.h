// Voiding the last document: only the document whose number is in the sale counter
// (`xcontrol.factura`) can be voided, so documents go from the most recent backwards. The void
// takes the document's movements back out of the stock figures, reverses a credit sale on the
// customer's balances, deletes the movements and the document and sets the counter back to the
// highest remaining number, so the next sale or return takes the voided number again. Nothing
// is sent to the fiscal printer.
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv::pos {

inline const QString kNadaQueAnular = QStringLiteral("Nada que anular...");
inline const QString kContadorVacio = QStringLiteral("0000000000");

// The number in the sale counter without its blanks; "" when `xcontrol` has no row or cannot
// be opened.
QString contador_documentos(Datos& db);

// What the void screen shows of the counter's document.
struct DocumentoAnulable {
  QString numero, rif, nombre;
  Decimal base, iva, exento, venta;
};
// The document under the counter's number, or nothing (blank counter, a number without a
// document, tables that cannot be opened): then there is nothing to void.
std::optional<DocumentoAnulable> documento_anulable(Datos& db);

struct Anulacion {
  enum class Estado {
    Anulado,        // done and on disk; `contador` holds the counter's new number
    NadaQueAnular,  // no movement carries the counter's number: nothing changed
    Fallo,          // a table could not be opened or written; `mensaje` says which
  };
  Estado estado = Estado::Anulado;
  QString mensaje;
  QString contador;
};

// The void, in this order: the movements of the counter's number are collected (none: nothing
// changes); each one whose product exists gives back its `base` to `acu_ven`, its `cantidad` to
// `acu_sal` and `existe_act` (a sale's goods return to stock, a return's leave it again), and
// each is deleted once given back; a credit sale whose customer exists (id compared on 12 characters)
// takes `venta` off `saldo` and `venta` / `cambio` (a rate not above 0 counting as 1, rounded
// to two decimals as the checkout adds it) off `divisas` (both are left alone when that figure
// is out of range, as the checkout then added neither; a balance that cannot take them off
// refuses the whole void before anything changes); the document rows are deleted; the
// counter is set to the highest remaining document number (compared as text) or ten zeros.
// Every changed table is then flushed durably. Tables stay open; orders and the caller's
// selection are kept. `tras_movimiento` is called with the count of movements done after each
// one is given back and deleted (tests stop the program there).
Anulacion anula_ultimo(Datos& db, const std::function<void(int)>& tras_movimiento = {});

}  // namespace qv::pos
