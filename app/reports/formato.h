// Report layouts: one JSON file per report (`formatos/<name>.json`, installed with the program),
// read into a Formato that says which result columns a report shows, with their headings,
// widths, alignment and totals. The renderer, the preview and the exports take a layout and a
// Resultado and nothing else; cells are turned into display text here, once for all of them.
//
// File format:
//   { "orientacion": "vertical" | "horizontal",            (default vertical)
//     "columnas": [ { "campo": "venta",                    (result column, required)
//                     "titulo": "Venta",                   (heading; default the column name)
//                     "ancho": 14,                         (relative width, 1..200; default 10)
//                     "alinea": "izquierda"|"centro"|"derecha",  (default: numbers right)
//                     "decimales": 2,                      (numbers; default the result's)
//                     "total": true,                       (sum shown under the column)
//                     "textos": { "1": "Efectivo" } } ],   (labels for stored values)
//     "rotulo_total": "Totales:",  "cuenta": true }        (row count line; default true)
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "frame/decimal.h"
#include "reports/resultado.h"

namespace qv::reports {

enum class Alineacion { Izquierda, Centro, Derecha };

struct ColumnaFormato {
  QString campo;
  QString titulo;
  int ancho = 10;
  std::optional<Alineacion> alinea;
  std::optional<int> decimales;
  bool total = false;
  std::map<QString, QString> textos;
};

struct Formato {
  QString nombre;
  bool horizontal = false;
  std::vector<ColumnaFormato> columnas;
  QString rotulo_total = QStringLiteral("Totales:");
  bool cuenta = true;
};

// A report request as a parameter screen hands it to the output: title, layout name, row
// condition ("verdad" or empty: every row) and the parameter lines printed under the title.
struct Peticion {
  QString titulo;
  QString formato;
  QString condicion = QStringLiteral("verdad");
  QStringList parametros;
};

// The layout, or the message that says why there is none (naming the layout and the file).
struct LecturaFormato {
  std::optional<Formato> formato;
  QString error;
};

// Reads `<carpeta>/<nombre>.json`. A name that is not a plain lower-case name (letters, digits,
// "_") is refused without touching the disk.
LecturaFormato lee_formato(const std::filesystem::path& carpeta, const QString& nombre);
LecturaFormato lee_formato_texto(const QByteArray& json, const QString& nombre);

// The layout folder: `<program dir>/formatos`, else `formatos/` or `../share/quelvo/formatos/`
// beside the executable, else the source tree's (a build that is not installed). Empty when none.
std::filesystem::path localiza_formatos(const std::filesystem::path& zubica);

// "" when every column the layout names is in the result; else the message naming the first
// missing one.
QString revisa_formato(const Formato& f, const Resultado& r);

// The rows the condition keeps: every row for "verdad" or "". Any other condition is not
// understood and gives no value (the caller says so rather than print a report that may be
// incomplete).
std::optional<std::vector<size_t>> filas_de(const Resultado& r, const QString& condicion);

// A number in the display convention with `decimales` decimals, grouped, without padding
// ("1.234,50", "-0,50"); an out-of-range value shows as asterisks.
QString texto_numero(Decimal v, int decimales, Marcas marcas = {});

// A cell as the report shows it: numbers by texto_numero, dates dd.mm.yyyy, logicals "Si"/"No",
// texts without trailing blanks, empty cells "". `c` may be null (a column no layout names).
// A value listed in the column's `textos` shows its label instead.
QString texto_celda(const Celda& v, const Columna& col, const ColumnaFormato* c, Marcas marcas = {});

// The decimals a column shows: the layout's, else the result's.
int decimales_de(const Columna& col, const ColumnaFormato* c);

// The totals of the layout's columns over `filas` (by layout column): a value for each column
// marked `total` whose result column is a number; nothing for the others, nor for a sum that
// leaves the Decimal range.
std::vector<std::optional<Decimal>> totales(const Formato& f, const Resultado& r, const std::vector<size_t>& filas);

}  // namespace qv::reports
