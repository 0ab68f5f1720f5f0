// The search-and-pick dialog's rules: its tagged parameters read with f_saca, and the rows it
// lists. The row condition and the extra assignment are structured values read from their
// tags, never text evaluated as code:
//   <FILTRO verdad>            every row (also an empty or missing tag)
//   <FILTRO campo=valor>       rows whose trimmed field equals the value (quotes optional)
//   <OTRO VALOR variable=campo> on a pick, `variable` receives the row's field; the caller
//                               assigns it, by name, to the session value it knows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

namespace qv {

class Datos;

struct ParametrosBusca {
  QString ventana, alias, campo1, campo2, titulo1, titulo2, retorno, buscando, ordenado, titulo_buscar;
  // The row condition: every row when `filtro_campo` is empty.
  QString filtro_campo, filtro_valor;
  // The extra assignment: empty `otro_variable` when none.
  QString otro_variable, otro_campo;
  // What could not be understood (a condition that is not "verdad" nor campo=valor); the
  // dialog then lists no row rather than guess.
  QString error;
};

ParametrosBusca lee_parametros_busca(const QString& parametros);

struct FilaBusca {
  uint32_t recno = 0;
  QString columna1, columna2;  // as shown: dates as dd.mm.yyyy
  QString retorno, otro;
};

// The rows of the open table `alias` that meet the condition and, for a non-empty `texto`
// (trimmed, upper case), whose `buscando` field contains it; sorted by `ordenado`. The table's
// current row and order are left as they were. Empty when the table is not open, a field is
// unknown or the parameters have an error.
std::vector<FilaBusca> filas_busca(Datos& db, const ParametrosBusca& p, const QString& texto);

}  // namespace qv
