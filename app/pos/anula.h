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
#include "frame/rehacer.h"

namespace qv::pos {

inline const QString kNadaQueAnular = QStringLiteral("Nada que anular...");
inline const QString kContadorVacio = QStringLiteral("0000000000");

// The number in the sale counter without its blanks; "" when `xcontrol` has no row or cannot
// be opened.
QString contador_documentos(Datos& db);

// What the void screen shows of the document the next void acts on.
struct DocumentoAnulable {
  QString numero, rif, nombre;
  Decimal base, iva, exento, venta;
  // A void a stop left half done (its start repair failed): the next void only finishes it.
  // `numero` is that void's document (empty when its mark does not read); its rows may be gone
  // already, and then `hallado` is false, the figures zero and the names blank.
  bool pendiente = false;
  bool hallado = true;
};
// The document the next void acts on: the pending void's when a mark is there, else the one
// under the counter's number, or nothing (blank counter, a number without a document, tables
// that cannot be opened): then there is nothing to void.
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
// is out of range, as the checkout then added neither); the document rows are deleted; the
// counter is set to the highest remaining number (compared as text) or ten zeros. Every figure
// is worked out before anything changes: one that does not fit its field refuses the whole
// void. The writes go through one redo mark (frame/rehacer.h) and every changed table is
// flushed durably, so a void stopped at any point is finished whole by repara_anulacion at the
// next start, or by the next void, which then voids nothing more. A void an earlier version
// left half done (some movements given back and deleted) is finished by voiding again. Tables
// stay open; orders and the caller's selection are kept. `tras_movimiento` is called with the
// count of movements done after each one is given back and deleted, and `gancho` at every
// point of the round (tests stop the program there).
Anulacion anula_ultimo(Datos& db, const std::function<void(int)>& tras_movimiento = {});
Anulacion anula_ultimo(Datos& db, const GanchoRehacer& gancho);

// Finishes a void a stop left half done; nothing to do without a mark. Run at start. The
// message when the mark could not be carried out (it stays) or did not read (it is dropped).
std::optional<QString> repara_anulacion(Datos& db);

}  // namespace qv::pos
