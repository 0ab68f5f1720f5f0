// Storing a sale or a return: the document under the next number of the one counter shared by
// sales and returns, its customer, its stock figures and movements, and its print job of tagged
// lines. One routine stores both kinds, a return being a sale with its amounts negated. When it
// returns, every table it changed is on disk (durable flush), so printing can start.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "customers/saldo.h"
#include "frame/datos.h"
#include "frame/decimal.h"
#include "pos/venta.h"

namespace qv {
struct Session;
}

namespace qv::pos {

// Payment forms as the checkout's list shows them; the stored code is the leading digit.
// Returns store 0, which every summary counts as cash.
const QStringList& formas_pago();
// The code of a list text ("5. Crédito" -> 5); 0 when it does not start with 1 to 5.
int forma_de_texto(const QString& texto);
// The list entry of a stored code: 1 to 5 give their own entry, anything else "1. Efectivo".
int indice_forma(int forma);

inline constexpr int kCredito = clientes::kCredito;  // credit: the customer owes it

// The four totals of a document, from the ticket lines: the sum of `venta` and of `exento`,
// `iva` and `base` times `cantidad`, unrounded (they are rounded where stored or shown).
// A total past the range saturates (see acumula in venta.h) and sets `desborde`.
struct TotalesDocumento {
  Decimal venta, exento, iva, base;
  bool desborde = false;
};
TotalesDocumento totales_documento(const std::vector<Renglon>& lineas);

// A customer by id, compared on its first 12 characters with trailing blanks ignored; nothing
// for an empty id, an unknown one or a table that cannot be opened.
struct Cliente {
  QString rif, nombre;
  int formapago = 0;
  Decimal saldo, divisas;
};
std::optional<Cliente> busca_cliente(Datos& db, const QString& rif);

// A typed value made safe to put inside a tag of the print job: "<" and ">" become "(" and ")",
// so no name can end its tag early or start another one.
QString valor_etiqueta(const QString& valor);

// What the cashier typed.
struct Comprador {
  QString rif;         // up to 15 characters; empty for an anonymous sale
  QString nombre;
  QString referencia;  // sales only
  int formapago = 1;   // sales only, 1 to 5
};
// The fiscal receipt a return corrects.
struct Afectada {
  QString maquina;     // serial of the fiscal machine that printed it
  QString factura;     // its number
  QDate fecha;
  QString hora;        // "hh:mm" as typed
};

struct Documento {
  enum class Clase { Venta, Devolucion };
  Clase clase = Clase::Venta;
  Comprador comprador;
  Afectada afectada;   // returns only
  QDate hoy;
  Decimal cambio;      // the day's rate
  // The settings of the fiscal printer the job goes to. With a fiscal machine configured, a
  // line whose amount or quantity the printer's fields cannot carry refuses the whole store
  // (see fiscal::rechazos); nullptr stores without that check.
  const Session* impresora = nullptr;
};

// The points between the writes of a store, for tests that stop the program there. `renglon`
// is the 1-based line for Renglon, else 0.
enum class Paso { Marcado, Contador, Anotado, Documento, Cliente, Renglon, Asegurado, Trabajo };
using Gancho = std::function<void(Paso paso, int renglon)>;

struct Guardado {
  bool guardado = false;   // the document row is stored (the counter holds its number)
  QString numero;
  bool trabajo = false;    // the print job is in `fiscal`
  std::vector<QString> avisos;  // what went wrong, in order, to show the cashier
  QString rechazo;         // the stop box text when the fiscal printer cannot print the lines
};

// Stores the ticket's lines as a sale or a return, in this order: marks the sale in progress
// finished (`swticketnuevo`), takes the next number and writes the counter, appends the
// `facturas` row, the customer (created when missing; a credit sale adds to its balances and
// every sale stores its payment form), then for each line the product's stock figures and one
// `movi` row; flushes every changed table durably; writes the print job. Nothing is stored and
// the sale in progress stays open when the counter cannot be taken; a failure after the row is
// stored is reported in `avisos` and the remaining steps still run. Before any of it, a line
// the fiscal printer of `doc.impresora` would refuse stores nothing and answers `rechazo`, and
// totals past the range or a typed value holding a control character (kTextoConControl) store
// nothing either. A stored figure (a balance, a stock figure) that its addition would take out
// of range is left as it is and reported in `avisos`; nothing is thrown. Every write after the
// `facturas` row is written down first in the sale's redo mark (venta.h), so completa_documento
// can finish a store a stop cut short. `gancho` is called at each Paso.
Guardado guarda_documento(Datos& db, EstadoVenta& estado, const Documento& doc, const Gancho& gancho = {});

// A store the program did not finish (stopped after its row was written): its remaining steps
// are done from its mark, exactly once, and its print job is made again. Called at start and
// when the sale screen opens, before the sale is read. Nothing when no document waits to be
// printed; a mark whose row never came is dropped (the sale stays open).
struct Pendiente {
  QString numero;
  bool devolucion = false;
  std::vector<QString> avisos;
  bool trabajo = false;  // its print job is in `fiscal`
};
std::optional<Pendiente> completa_documento(Datos& db);
inline QString aviso_pendiente(const QString& numero) {
  return QStringLiteral("El documento %1 quedó guardado y no se imprimió.\n¿Desea imprimirlo ahora?").arg(numero);
}
// The print window ran for the stored document: it is not offered again.
void marca_impreso(Datos& db);

// The foreign-currency view: fills the scratch table `divisas` of the program directory, made
// anew, with the amount in every foreign currency whose target is the local currency (origin
// code, factor, amount / factor) and leaves it open under its name. False (and the table
// closed) when it cannot be made; `filas` tells how many rows it holds.
struct Divisas {
  bool ok = false;
  int filas = 0;
  QString error;
};
inline const QString kSinDivisas = QStringLiteral("NO HAY DIVISAS DEFINIDAS EN LA OPCION MONEDAS/TASAS");
Divisas llena_divisas(Datos& db, const QString& monedalocal, Decimal monto);

}  // namespace qv::pos
