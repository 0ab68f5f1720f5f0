// The print job: the tagged lines in the table `fiscal` that the print window reads in order.
// This file is the format's one home: the tags, the writer the sale, the return and the till
// summary use, and the reader the command builder uses.
//
// A line is one or more tags, "<" name [" " value] ">", one after the other. Numbers use a full
// stop and no grouping. The writer gives exactly the lines the sale, the return and the till
// summary write; a value never holds ">" (it would end the value early for the reader).
//
// A writer clears the job (every row marked deleted, the print window packs them), appends its
// lines in one write and makes the table durable before anything is printed, so a power cut
// after the write never leaves a printed document without its job, nor half a line.
//
// The reader takes a line trimmed and in upper case (everything sent to the printer is upper
// case) and ignores it unless it starts with "<". Its kind is the first of "<FACTURA>",
// "<DEVOLUCION>", "<RENGLON", "<FIN>", "<REPORTE-Z>", "<REPORTE-X>" it contains; a value is what
// follows its tag up to the next ">", blanks included (empty when the tag is missing).
#pragma once

#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv::fiscal {

// The whole-line tags.
inline const QString kFin = QStringLiteral("<FIN>");
inline const QString kReporteX = QStringLiteral("<REPORTE-X>");
inline const QString kReporteZ = QStringLiteral("<REPORTE-Z>");

// Characters a job line may hold (`fiscal.linea`).
inline constexpr int kAnchoLinea = 200;

// The rate classes of an item line, in the order of the printers' prefixes and codes.
enum class Tasa { Exenta, General, Reducida, Lujo, Percibida };

// ---- Writer -------------------------------------------------------------------------------

// "<FACTURA><RIF id><RAZON name>", id and name without trailing blanks.
QString linea_factura(const QString& rif, const QString& nombre);

// "<DEVOLUCION><RIF id><RAZON name><COMPROBANTE c><MAQUINA m><FECHA dd.mm.yyyy><HORA hhmm>":
// id and name without trailing blanks, `comprobante`, `maquina` and the time as stored (their
// trailing blanks kept), the time without its colon. A name that would push the line past
// kAnchoLinea is cut to fit.
QString linea_devolucion(const QString& rif, const QString& nombre, const QString& comprobante,
                         const QString& maquina, QDate fecha, const QString& hora);

// One item: "<RENGLON" + the rate marker of the VAT letter ("-EXENTO>" blank, "-REDUCIDO>" B,
// "-LUJO>" C, "-PERCIBIDO>" D, ">" for A or any other) + "<DESCRIPCION name><CANTIDAD q>
// <MONTO b>", the name without trailing blanks, the quantity with three decimals and the unit
// net price with two, each in at most ten characters (fewer decimals when the whole part needs
// the room). No value when a number does not fit in ten characters even without decimals.
std::optional<QString> linea_renglon(const QString& eliva, const QString& descripcion, Decimal cantidad,
                                     Decimal base);

struct Escritura {
  enum class Estado {
    Escrito,   // the job holds exactly the given lines, on disk
    SinTabla,  // `fiscal` cannot be opened: nothing written, and the caller says nothing
    Fallo,     // the job could not be written; `mensaje` says why, for the cashier
  };
  Estado estado = Estado::Escrito;
  QString mensaje;
  bool escrito() const { return estado == Estado::Escrito; }
};

// Replaces the job by `lineas`, in order, and flushes `fiscal` durably. `fiscal` is opened
// through the shared Datos (and stays open); the caller's selected table is selected again. A
// line longer than kAnchoLinea refuses the whole job: the job is then left empty (on disk), so a
// caller that prints anyway prints nothing old.
Escritura escribe_trabajo(Datos& db, const std::vector<QString>& lineas);

// The live lines of the job, in order, without their blank padding (empty when `fiscal` cannot be
// opened).
std::vector<QString> lee_trabajo(Datos& db);

// ---- Reader -------------------------------------------------------------------------------

// The print window's title for a job: the name of the first of FACTURA, DEVOLUCION, REPORTE-Z,
// REPORTE-X whose tag a line holds; empty when none does.
QString titulo_trabajo(const QStringList& lineas);

enum class Clase { Ninguna, Factura, Devolucion, Renglon, Fin, ReporteZ, ReporteX };

// One job line as the command builder reads it: its kind and every value it may carry, as
// text (upper case, blanks kept). `tasa` is the item's rate class (General for other kinds).
struct LineaLeida {
  Clase clase = Clase::Ninguna;
  QString linea;  // the line trimmed and in upper case
  Tasa tasa = Tasa::General;
  QString rif, razon, comprobante, maquina, fecha, hora;
  QString descripcion, cantidad, monto;
};

LineaLeida lee_linea(const QString& linea);

}  // namespace qv::fiscal
