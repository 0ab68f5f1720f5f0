/*
 * Writes a Resultado to a CSV file or an Excel workbook, with headings taken from an optional
 * Formato. Both writers start from encabezados and then walk the rows by result column, so column
 * order and values come from the result and the layout gives titles alone. On the CSV side
 * celda_csv handles numbers and dates itself and passes other cells through texto_celda and
 * campo_csv; the workbook side picks a libxlsxwriter call by the type the cell holds. Each writer
 * builds its output apart from the target and replaces the target as its last step.
 */
#include "reports/exporta.h"

#include <cstdio>
#include <string>

#include <QFile>
#include <QSaveFile>

#include <xlsxwriter.h>

namespace qv::reports {

namespace {

QString nombre_de(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Ignores case because lee_formato_texto stores campo in lower case while a result may spell its
// columns otherwise. If a layout names a campo twice, the first entry wins.
const ColumnaFormato* del_formato(const Formato* f, const QString& campo) {
  if (!f) return nullptr;
  for (const ColumnaFormato& c : f->columnas)
    if (c.campo.compare(campo, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

// A spreadsheet runs a field that starts with one of these as a formula; text from the tables
// (a product called "=HYPERLINK(...)") gets an apostrophe first, which the spreadsheet reads as
// "this is text" and does not show. Numbers are written apart and never pass here.
bool parece_formula(const QString& t) {
  if (t.isEmpty()) return false;
  switch (t.front().unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r': return true;
    default: return false;
  }
}

// The apostrophe goes in before the quoting so that it lands inside the quotes: =A;B becomes '=A;B
// and then "'=A;B". An inner quote is doubled, or it would end the field early: 5" tubo is written
// "5"" tubo".
QString campo_csv(QString t) {
  if (parece_formula(t)) t.prepend(u'\'');
  if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r')) {
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + t + u'"';
  }
  return t;
}

// Numbers and dates return before campo_csv, so -5 keeps its minus sign with no apostrophe, which
// would turn it into text. The null layout column means labels from textos are not applied: the
// stored value is written.
QString celda_csv(const Celda& v, const Columna& col) {
  if (const auto* d = std::get_if<Decimal>(&v)) {
    // No grouping: the spreadsheet reads "1234,50" as a number in a Spanish locale.
    QString t = QString::fromStdString(d->machine_text(col.decimales));
    t.replace(u'.', u',');
    return t;
  }
  if (const auto* f = std::get_if<QDate>(&v)) return f->isValid() ? f->toString(QStringLiteral("dd/MM/yyyy")) : QString();
  return campo_csv(texto_celda(v, col, nullptr));
}

// Excel's own notation has the comma for grouping and the point for decimals, whatever the locale:
// 2 gives #,##0.00. The first test also keeps a negative count away from the size_t cast, where it
// would become a huge length.
std::string formato_numero(int decimales) {
  if (decimales <= 0) return "0";
  return "#,##0." + std::string(static_cast<size_t>(decimales), '0');
}

}  // namespace

QStringList encabezados(const Resultado& r, const Formato* f) {
  QStringList t;
  for (const Columna& c : r.columnas) {
    const ColumnaFormato* cf = del_formato(f, c.nombre);
    t << (cf ? cf->titulo : c.nombre);
  }
  return t;
}

QString exporta_csv(const Resultado& r, const Formato* f, const std::filesystem::path& archivo) {
  QSaveFile out(nombre_de(archivo));
  if (!out.open(QIODevice::WriteOnly))
    return QStringLiteral("No se pudo crear el archivo %1: %2").arg(nombre_de(archivo), out.errorString());
  QString texto = QStringLiteral("\uFEFF");
  QStringList cab;
  for (const QString& e : encabezados(r, f)) cab << campo_csv(e);
  texto += cab.join(u';') + QStringLiteral("\r\n");
  for (const auto& fila : r.filas) {
    QStringList campos;
    // A row shorter than the column list is filled up with empty fields, so each line has as many
    // separators as the heading line.
    for (size_t i = 0; i < r.columnas.size(); ++i)
      campos << (i < fila.size() ? celda_csv(fila[i], r.columnas[i]) : QString());
    texto += campos.join(u';') + QStringLiteral("\r\n");
  }
  // The result of write needs no test here: QSaveFile remembers a write error and commit() then
  // fails, leaving the target as it was.
  out.write(texto.toUtf8());
  if (!out.commit())
    return QStringLiteral("No se pudo escribir el archivo %1: %2").arg(nombre_de(archivo), out.errorString());
  return {};
}

QString exporta_xlsx(const Resultado& r, const Formato* f, const std::filesystem::path& archivo) {
  std::filesystem::path temporal = archivo;
  // Appended to the whole name (ventas.xlsx.part), so the temporary file sits in the target's
  // folder and the final rename stays within one directory.
  temporal += ".part";
  const std::string ruta = temporal.string();
  lxw_workbook* libro = workbook_new(ruta.c_str());
  if (!libro) return QStringLiteral("No se pudo crear el archivo %1.").arg(nombre_de(archivo));
  lxw_worksheet* hoja = workbook_add_worksheet(libro, nullptr);
  lxw_format* negrita = workbook_add_format(libro);
  format_set_bold(negrita);
  lxw_format* fecha = workbook_add_format(libro);
  format_set_num_format(fecha, "dd/mm/yyyy");
  // One format for each result column in the same order, so numeros[i] belongs to column i. The
  // workbook owns its formats and frees them when it is closed.
  std::vector<lxw_format*> numeros;
  for (const Columna& c : r.columnas) {
    lxw_format* n = workbook_add_format(libro);
    format_set_num_format(n, formato_numero(c.decimales).c_str());
    numeros.push_back(n);
  }
  // From here an error only clears ok, which stops the loops; returning early would skip
  // workbook_close and leak the workbook.
  bool ok = hoja != nullptr;
  const QStringList cab = encabezados(r, f);
  for (int i = 0; ok && i < cab.size(); ++i) {
    ok = worksheet_write_string(hoja, 0, static_cast<lxw_col_t>(i), cab[i].toStdString().c_str(), negrita) ==
         LXW_NO_ERROR;
    const double ancho = r.columnas[i].tipo == TipoColumna::Texto ? 30 : 14;
    worksheet_set_column(hoja, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), ancho, nullptr);
  }
  if (ok) worksheet_freeze_panes(hoja, 1, 0);
  for (size_t k = 0; ok && k < r.filas.size(); ++k) {
    const lxw_row_t fila = static_cast<lxw_row_t>(k + 1);
    for (size_t i = 0; ok && i < r.columnas.size() && i < r.filas[k].size(); ++i) {
      const Celda& v = r.filas[k][i];
      const lxw_col_t col = static_cast<lxw_col_t>(i);
      lxw_error e = LXW_NO_ERROR;
      if (const auto* d = std::get_if<Decimal>(&v)) {
        // Millionths to a double: exact to the cent for every amount a shop stores; no text, so
        // no locale on the way.
        e = worksheet_write_number(hoja, fila, col, static_cast<double>(d->raw()) / 1e6, numeros[i]);
      } else if (const auto* dt = std::get_if<QDate>(&v)) {
        // An invalid date leaves its cell unwritten, which shows as blank and does not count as an
        // error.
        if (dt->isValid()) {
          lxw_datetime x{dt->year(), dt->month(), dt->day(), 0, 0, 0};
          e = worksheet_write_datetime(hoja, fila, col, &x, fecha);
        }
      } else if (const auto* b = std::get_if<bool>(&v)) {
        e = worksheet_write_boolean(hoja, fila, col, *b ? 1 : 0, nullptr);
      } else if (std::holds_alternative<QString>(v)) {
        // Always a string cell: a value starting with "=" never becomes a formula.
        e = worksheet_write_string(hoja, fila, col, texto_celda(v, r.columnas[i], nullptr).toStdString().c_str(),
                                   nullptr);
      }
      ok = e == LXW_NO_ERROR;
    }
  }
  // The library assembles the file at this call, so a full disk or a bad path can first show up
  // here even when each cell was accepted.
  const lxw_error cierre = workbook_close(libro);
  if (!ok || cierre != LXW_NO_ERROR) {
    std::error_code ec;
    std::filesystem::remove(temporal, ec);
    return QStringLiteral("No se pudo escribir el archivo %1%2.")
        .arg(nombre_de(archivo), cierre != LXW_NO_ERROR ? QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(cierre))
                                                        : QString());
  }
  std::error_code ec;
  std::filesystem::rename(temporal, archivo, ec);
  if (ec) {
    std::filesystem::remove(temporal, ec);
    return QStringLiteral("No se pudo escribir el archivo %1.").arg(nombre_de(archivo));
  }
  return {};
}

}  // namespace qv::reports
