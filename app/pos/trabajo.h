// The print job: the tagged lines in the table `fiscal` that the print window reads in order.
// A writer clears the job (every row marked deleted, the print window packs them), appends its
// lines in one write and makes the table durable before anything is printed, so a power cut
// after the write never leaves a printed document without its job, nor half a line.
//
// Tags are "<", a name, an optional blank and value, and ">", one after the other. Numbers use a
// full stop and no grouping. The line builders below give exactly the lines the sale, the return
// and the till summary write.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include <QDate>
#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv::pos {

inline const QString kFin = QStringLiteral("<FIN>");
inline const QString kReporteX = QStringLiteral("<REPORTE-X>");
inline const QString kReporteZ = QStringLiteral("<REPORTE-Z>");

// Characters a job line may hold (`fiscal.linea`).
inline constexpr int kAnchoLinea = 200;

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

// Flushes the named open tables durably (tables not open are skipped). The first failure, as
// a message naming the table, or nothing when all went to disk.
std::optional<QString> asegura_tablas(Datos& db, std::initializer_list<std::string_view> tablas);

}  // namespace qv::pos
