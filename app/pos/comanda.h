// The order slip printed instead of a fiscal receipt when no fiscal machine is configured: the
// sale laid out as plain text lines from the slip settings of `sistema`, sent line by line to a
// text printer, and echoed on a panel of 33 lines on the screen.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {
struct Session;
}

namespace qv::pos {

// The slip's measures, in characters. Nothing makes their sum fit the ticket width: a line
// then comes out wider.
struct FormatoComanda {
  int ancho = 40;         // ticket width
  int producto = 20;      // product name
  int cantidad = 8;       // quantity, right-aligned
  int dec_cantidad = 3;
  int monto = 12;         // line total, right-aligned
  int dec_monto = 2;
  int avance = 4;         // "." lines fed after the slip
  static FormatoComanda de(const Session& s);
};

struct RenglonComanda {
  QString nombre;
  Decimal cantidad, venta;
};
struct Comanda {
  QString numero;
  QDate fecha;
  QString nombre;  // the customer's, blank when the sale has none
  std::vector<RenglonComanda> renglones;
};

// The sale to print: the live lines of `ticket` in the order added and the `facturas` row whose
// number is in the sale counter (the sale just stored). Nothing when there is no such row or the
// tables cannot be opened.
std::optional<Comanda> lee_comanda(Datos& db);

// The slip's lines, in order: "COMANDA: " number; "FECHA: " dd.mm.yyyy; dashes as wide as the
// ticket; the customer name cut to the ticket width; dashes; per line the name cut or padded to
// the product width, two blanks, the quantity and the line total right-aligned in their widths
// with their decimals; dashes; the sum of the line totals with two decimals in 12 characters,
// right-aligned to the ticket width; `avance` lines of ".". Numbers use "." and no grouping; one
// wider than its column is written whole, never cut. An empty line (no customer name) is only
// shown on the panel, never printed.
std::vector<QString> lineas_comanda(const FormatoComanda& f, const Comanda& c);

// The panel's pause after showing a line, in seconds: 0.2, or 0.05 for an empty line.
double pausa_eco(const QString& linea);

// The echo panel: 33 lines, the newest on top; each new line pushes the others down one place
// and the last drops off.
class PanelEco {
 public:
  static constexpr int kLineas = 33;
  PanelEco() : filas_(kLineas) {}
  void empuja(const QString& linea) {
    filas_.push_front(linea);
    filas_.pop_back();
  }
  const std::deque<QString>& filas() const { return filas_; }

 private:
  std::deque<QString> filas_;
};

// Where the slip's text goes: a printer chosen by name (empty: the system's default) with a font.
// abre and cierra answer the reason of a failure, for the cashier, or nothing when all went well;
// linea is only called between a successful abre and cierra.
class SalidaTexto {
 public:
  virtual ~SalidaTexto() = default;
  virtual std::optional<QString> abre(const QString& impresora, const QString& fuente, int tamano,
                                      const QString& estilo) = 0;
  virtual void linea(const QString& texto) = 0;
  virtual std::optional<QString> cierra() = 0;
};

}  // namespace qv::pos
