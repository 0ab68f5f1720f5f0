// The sale in progress: the lines of `ticket`, written at once on every change so an unfinished
// sale survives closing the screen or a restart. These rules open the tables they need through
// the shared Datos (they stay open for the screen) and return the texts the screen must show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"
#include "frame/session.h"

namespace qv::pos {

inline const QString kBotonNoAsignado = QStringLiteral("Boton no asignado...");
inline const QString kNadaParaBuscar = QStringLiteral("Nada para buscar...");
inline const QString kCodigoNoEncontrado = QStringLiteral("Codigo no encontrado...");
inline const QString kDeseaBorrar = QStringLiteral("Desea borrar el registro?");
inline const QString kConfirmeBorrado = QStringLiteral("Confirme BORRADO DEL TICKET");

// What the sale screen keeps between calls.
struct EstadoVenta {
  QString elmenu = QStringLiteral("A");  // letter of the quick-button menu on show
  bool swticketnuevo = false;            // the sale was stored or discarded: empty it next time
  uint32_t actual = 0;                   // physical row of the current line in `ticket`, 0 none
  // Rows of `ticket` before this one are known to be deleted (stored or discarded sales stay in
  // the file until it is packed), so the scans of the sale start here. 1 knows nothing.
  uint32_t primera = 1;
};

struct Totales {
  int renglones = 0;
  Decimal nrodeitems, totalticket, totaldivisas;
  QString ultimoticket;       // `xcontrol.factura`
  Decimal cantidad_ultima;    // what the quantity box shows: the last line's quantity
};

// One line of the sale as the grid shows it.
struct Renglon {
  uint32_t fila = 0;
  QString codigo, nombre, eliva;
  Decimal cantidad, precio, base, iva, exento, venta;
};

// The unit amounts of a line of price `precio` with VAT letter `letra` at rate `r` percent,
// each rounded to two decimals (halves away from zero); the VAT is taken before rounding.
struct Importes { Decimal base, iva, exento; };
Importes importes_linea(Decimal precio, const QString& letra, Decimal r);

// Adds one line for a quick-button digit of `estado.elmenu` (a one-character entry) or a
// product code (main code, then alternative code), VAT rate of `hoy`. Returns the messages to
// show, in order; the sale is unchanged when any is returned. The new line becomes current.
// The caller recomputes afterwards.
std::vector<QString> agregar(Datos& db, EstadoVenta& estado, const QString& entrada, QDate hoy);

// Recomputes every line's `venta` and the totals; empties the sale first when
// `estado.swticketnuevo` is set (and clears it). The last line becomes current.
// A rate of the day <= 0 counts as 1. With `lineas`, the visible lines as recomputed, in the
// same pass.
Totales recalcula(Datos& db, EstadoVenta& estado, Decimal cambio_del_dia, std::vector<Renglon>* lineas = nullptr);

// The visible lines in the order added.
std::vector<Renglon> renglones(Datos& db);
// One line by its physical row; nothing when it is deleted or cannot be read.
std::optional<Renglon> renglon(Datos& db, uint32_t fila);
// The totals `t` with one more line, `r`, added at the end: what recalcula gives after agregar
// appended `r` to a sale whose totals were `t`, without reading the other lines again. The
// last sale number stays as it was.
void suma_renglon(Totales& t, const Renglon& r, Decimal cambio_del_dia);

// Adds `d` to a total; a sum past the range (or a term that is none) leaves the total at the end
// of the range, which the masks show as overflowed, and answers false. Every total of a sale or a
// document adds this way, so absurd or damaged amounts never stop a screen.
bool acumula(Decimal& total, std::optional<Decimal> d);

// Quantity changes on the current line; false (nothing changed) when there is none or the
// quantity does not fit. The caller recomputes.
bool suma(Datos& db, EstadoVenta& estado);
bool fija_cantidad(Datos& db, EstadoVenta& estado, Decimal cantidad);
// "Resta": lowers the quantity by one, or, at a quantity of 1 or less, changes nothing and
// returns the question to ask (kDeseaBorrar); Yes then calls quita. Nothing when no line.
struct Resta { bool cambio = false; std::optional<QString> pregunta; };
Resta resta(Datos& db, EstadoVenta& estado);
// Marks the current line deleted (after the screen asked kDeseaBorrar). False when none.
bool quita(Datos& db, EstadoVenta& estado);
// "Borrar Ticket": the question to ask when the sale has lines, else nothing.
std::optional<QString> pregunta_borrar_ticket(Datos& db);
// After Yes: the next recompute empties the sale.
inline void borra_ticket(EstadoVenta& estado) { estado.swticketnuevo = true; }

// A stored sale leaves a mark beside `ticket` (`ticket.guardado`, the store's redo mark of
// frame/rehacer.h, its first line the document number), written just before its `facturas` row.
// The sale screen empties a sale with that mark at its next recompute or scan, also after the
// program was stopped before the screen got to it (while printing, say), so the same lines are
// never stored twice. A mark whose number `facturas` does not hold (a power cut took the row
// back) is dropped and the sale stays. A mark whose store has not finished or whose document was
// not yet offered for printing (a stage below kVentaImpresa) neither empties the sale nor goes
// away: the sale screen deals with it first (completa_documento, marca_impreso). A mark holding
// only the number (marca_guardado; an older version's) counts as printed. Its stages: 0 the
// writes after the row still to be made, 1 stored, 2 (kVentaImpresa) offered for printing; its
// `clase` is V for a sale, D for a return.
std::filesystem::path marca_venta(const Datos& db);
inline constexpr int kVentaImpresa = 2;
// Returns false when the mark could not be written.
bool marca_guardado(Datos& db, const QString& numero);
// Takes the mark away again (its document row could not be written).
void quita_marca(Datos& db);
// True when the sale in `ticket` was stored under a mark that still holds.
bool guardado_pendiente(Datos& db);

// The last sale panel, one text per line: the totals of the last `facturas` row in date order
// (the last stored among the same date) in the amount mask. Empty when there is no sale.
std::vector<QString> panel_ultimo_ticket(Datos& db);

// The Z reminder: a Z report is due when the last one (`impresora.fecha`) was never set or lies
// more than 86,399 seconds from `ahora` in either direction.
bool z_pendiente(const std::optional<QDateTime>& ultima_z, const QDateTime& ahora);
// Reads `impresora.fecha` (first row) and sets `sesion.swimprimez` by z_pendiente; returns it,
// so the screen knows whether to show the reminder. A missing table or blank time counts as never.
bool revisa_z(Datos& db, Session& sesion, const QDateTime& ahora);

}  // namespace qv::pos
