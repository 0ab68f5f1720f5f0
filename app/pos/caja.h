// The till summary of one day: the day's documents totalled by payment form (returns, stored
// with form 0, count as cash with their negative amounts), and the one-line print jobs of the
// fiscal X and Z reports.
#pragma once

#include <array>

#include <QDate>
#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"
#include "fiscal/trabajo.h"

namespace qv::pos {

struct ImportesCaja {
  Decimal base, iva, exento, venta;
};

// Rows in the order shown: "Efectivo:" (forms 0 and 1), "P. de Venta:" (2), "P. Movil:" (3),
// "Divisas:" (4), "Crédito:" (5), "Totales:" (every document of the day, whatever its form).
enum FilaCaja { FilaEfectivo, FilaPuntoVenta, FilaPagoMovil, FilaDivisas, FilaCredito, FilaTotales, kFilasCaja };
const std::array<QString, kFilasCaja>& rotulos_caja();
// Column captions: "Base", "I.V.A.", "Exento", "Venta".
const std::array<QString, 4>& columnas_caja();

using ResumenCaja = std::array<ImportesCaja, kFilasCaja>;

// Sums the `facturas` rows dated `fecha` (through the `fecha` tag). A day without documents, or
// a table that cannot be opened, gives all zeros. The table's order and row are kept.
ResumenCaja resumen_caja(Datos& db, QDate fecha);

// The print job of the X or the Z report: the single line "<REPORTE-X>" / "<REPORTE-Z>".
enum class Reporte { X, Z };
fiscal::Escritura pide_reporte(Datos& db, Reporte r);

}  // namespace qv::pos
