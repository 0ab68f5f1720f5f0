// The SQLite module "qvdbf" that shows open DBF tables as virtual tables (see consulta.h for
// how a table looks from SQL). Its client data is the connection's Conexion::Registro.
//
// How it reads: a comparison SQLite hands it (=, <, <=, >, >= on a column) is checked on the
// row's stored bytes before SQLite sees the row; an equality on a field that is a whole tag
// is answered through the tag; an ORDER BY (or GROUP BY) over its own columns is answered by
// sorting the matching rows' numbers, grouped on the first key, so SQLite needs no sorter.
// Comparisons on numbers, and on text against a literal, are left to the module alone
// (SQLite's rules for mixed types followed); text compared with a parameter or another
// column is checked by SQLite again, since only SQLite knows that operand's affinity.
#pragma once

#include <sqlite3.h>

namespace qv::sql {

const sqlite3_module& modulo_dbf();

}  // namespace qv::sql
