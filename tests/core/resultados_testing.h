// Result sets shaped as each report's query leaves them (name, columns in order, types), filled
// with made-up rows, for the tests of the layouts, the renderer, the preview and the exports.
#pragma once

#include <QDate>
#include <QString>

#include <utility>
#include <vector>

#include "reports/resultado.h"

namespace qv::test {

// Builds result sets without running a query. formas_resultado holds the catalogue of shapes, and
// resultado_de_muestra copies the name and columns of one shape, then fills each row by walking
// those columns in order. A cell is chosen by column type first and by column name second. Values
// depend only on the row index and the column, so two calls with the same shape and count give
// equal data.
struct FormaResultado {
  const char* formato;
  const char* resultado;
  std::vector<reports::Columna> columnas;
};

// The list is a function-local static, built on the first call and kept until the program ends, so
// callers may hold references to its entries. Being inline, it is one list for every source file
// that includes the header.
inline const std::vector<FormaResultado>& formas_resultado() {
  using reports::TipoColumna;
  const auto T = [](const char* n) { return reports::Columna{QString::fromLatin1(n), TipoColumna::Texto, 0}; };
  // Only numeric columns take a decimal count. It travels with the column and later decides how
  // far the sample amounts are rounded.
  const auto N = [](const char* n, int d) { return reports::Columna{QString::fromLatin1(n), TipoColumna::Numero, d}; };
  const auto F = [](const char* n) { return reports::Columna{QString::fromLatin1(n), TipoColumna::Fecha, 0}; };
  static const std::vector<FormaResultado> k = {
      {"rep_clientes", "repcli_01", {T("rif"), T("nombre"), T("contacto"), T("telefonos"), N("saldo", 2), N("divisas", 2)}},
      {"rep_facturas", "repfac_01",
       {T("numero"), F("fecha"), T("rif"), T("nombre"), N("venta", 2), N("iva", 2), N("formapago", 0), N("divisas", 2)}},
      {"rep_movimientos", "repmov_01",
       {F("fecha"), T("codigo"), T("nombre"), T("numero"), N("cantidad", 3), N("precio", 2), N("venta", 2), N("iva", 2),
        T("origen")}},
      {"rep_resu_ven", "rep_resumen", {T("formapago"), N("venta", 2), N("base", 2), N("iva", 2), N("divisas", 2)}},
      {"rep_masvendido", "repmas_01", {T("codigo"), T("nombre"), N("sumado", 3), N("vendido", 2), N("ganado", 2)}},
      {"rep_loshuesos", "replhs_01", {T("codigo"), T("nombre"), N("existe_act", 3), F("fecha_sal"), F("fecha_uc")}},
      {"rep_proveedores", "reppro_01", {T("codigo"), T("rif"), T("nombre"), T("contacto"), T("telefonos")}},
      {"rep_compras", "repcpa_01", {T("numcom"), F("emision"), T("provee"), N("tot_com", 2), N("imp_iva", 2)}},
      {"rep_movcompras", "repmcpa_01",
       {F("fecha"), T("codigo"), T("nombre"), T("numero"), N("cantidad", 3), N("precio", 2), N("venta", 2), N("iva", 2)}},
      {"rep_productos", "repalma_01", {T("codigo"), T("nombre"), T("ult_prove"), F("fecha_uc")}},
      {"rep_existencias", "repexi1_01",
       {T("codigo"), T("nombre"), N("existe_act", 3), N("costo_act", 2), N("t_costo", 2)}},
      {"rep_precios", "reppre1_01", {T("codigo"), T("nombre"), N("precio", 2)}},
      {"rep_movalma", "repmalm_02",
       {F("fecha"), T("codigo"), T("nombre"), T("numero"), N("cantidad", 3), N("precio", 2), N("compra", 2),
        N("venta", 2)}},
  };
  return k;
}

// `n` made-up rows in the shape of `forma`: accented names, a negative amount every seventh row,
// an empty date every fifth, payment forms 0..5, origins F and D.
inline reports::Resultado resultado_de_muestra(const FormaResultado& forma, int n) {
  using reports::TipoColumna;
  reports::Resultado r;
  // Name and columns are set before the loop, so n = 0 still gives a valid result with its
  // headings and no rows.
  r.nombre = QString::fromLatin1(forma.resultado);
  r.columnas = forma.columnas;
  // These literals hold accented letters in UTF-8, hence fromUtf8 where they are read. The column
  // names are plain ASCII and can go through fromLatin1.
  static const char* const kNombres[] = {"HARINA PAN 1 KG", "ACEITE DE MAÍZ 1 L", "AZÚCAR REFINADA",
                                         "CAFÉ MOLIDO 500 G", "ARROZ TIPO I", "PASTA LARGA ESPAÑOLA"};
  for (int i = 0; i < n; ++i) {
    std::vector<reports::Celda> fila;
    for (const reports::Columna& c : r.columnas) {
      const QString& nom = c.nombre;
      if (c.tipo == TipoColumna::Fecha) {
        // Rows 4, 9, 14 and so on get a null date. The others stay within 1 to 28 March 2026: row
        // 27 falls on the 28th and row 28 starts again on the 1st.
        fila.emplace_back(i % 5 == 4 ? QDate() : QDate(2026, 3, 1).addDays(i % 28));
      } else if (c.tipo == TipoColumna::Numero) {
        // formapago is a number in repfac_01 and text in rep_resumen, so the name is tested in
        // both type branches.
        if (nom == QLatin1String("formapago")) {
          fila.emplace_back(Decimal(i % 6));
        } else {
          // The widening comes before the product because i * 7919 would overflow a 32-bit int
          // from row 271182 on. The remainder plus 125 lies between 125 and 100124, so no amount
          // is zero: row 1 gives 8044 and row 13 gives 3072, before the factor of 10000.
          Decimal v = Decimal::from_raw((static_cast<std::int64_t>(i) * 7919 % 100000 + 125) * 10000);
          if (i % 7 == 6) v = -v;
          // The amount depends on the row alone, so the numeric columns of a row agree except for
          // formapago and for the rounding to each column's decimals.
          fila.emplace_back(v.round(c.decimales));
        }
      } else if (nom == QLatin1String("nombre")) {
        // The six names repeat, and the row number keeps them distinct: row 6 is "HARINA PAN 1 KG
        // 6".
        fila.emplace_back(QString::fromUtf8(kNombres[i % 6]) + QStringLiteral(" %1").arg(i));
      } else if (nom == QLatin1String("origen")) {
        fila.emplace_back(i % 4 == 3 ? QStringLiteral("D") : QStringLiteral("F"));
      } else if (nom == QLatin1String("formapago")) {
        static const char* const kGrupos[] = {"EFECTIVO", "PUNTO DE VENTA", "PAGO MOVIL", "DIVISAS", "CREDITO"};
        // Five groups here against six codes in the numeric form, so row 5 is "EFECTIVO" again.
        fila.emplace_back(QString::fromLatin1(kGrupos[i % 5]));
      } else if (nom == QLatin1String("rif")) {
        // The step of 37 gives each row its own number: row 2 is J-30000074-0.
        fila.emplace_back(QStringLiteral("J-%1-0").arg(30000000 + i * 37, 8, 10, QLatin1Char('0')));
      } else if (nom == QLatin1String("telefonos")) {
        fila.emplace_back(QStringLiteral("0212-555-%1").arg(1000 + i, 4, 10, QLatin1Char('0')));
      } else if (nom == QLatin1String("contacto")) {
        fila.emplace_back(QStringLiteral("José Peña %1").arg(i));
      } else {
        // Codes, document numbers and other text columns land here, so in one row they share the
        // same text: row 12 gives A00012.
        fila.emplace_back(QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')));
      }
    }
    // Each branch above adds exactly one cell, which keeps the row as long as the column list and
    // in its order.
    r.filas.push_back(std::move(fila));
  }
  return r;
}

}  // namespace qv::test
