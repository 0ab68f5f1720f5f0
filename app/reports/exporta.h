// The result set of a report written out for a spreadsheet: CSV as a Spanish-locale spreadsheet
// opens it (UTF-8 with its byte-order mark, ";" between fields, decimal comma, dates
// dd/mm/yyyy, no grouping, lines ending in CR LF) and an Excel workbook (libxlsxwriter: numbers
// as numbers with the column's decimals, dates as dates, one bold header row kept in view).
// Both write every column of the result, headed by the layout's heading where the layout has
// one. Text from the tables never becomes a live formula: in the CSV a text that
// starts with "=", "+", "-", "@", a tab or a carriage return gets a leading apostrophe, and the
// workbook writes every text as a string cell. Files are written under a temporary name and
// renamed over the target, so a failure leaves any older file as it was.
#pragma once

#include <filesystem>

#include <QString>

#include "reports/formato.h"
#include "reports/resultado.h"

namespace qv::reports {

// "" when the file was written; else the message for the user, naming the file.
QString exporta_csv(const Resultado& r, const Formato* f, const std::filesystem::path& archivo);
QString exporta_xlsx(const Resultado& r, const Formato* f, const std::filesystem::path& archivo);

// The headings of the result's columns: the layout's, else the column names.
QStringList encabezados(const Resultado& r, const Formato* f);

}  // namespace qv::reports
