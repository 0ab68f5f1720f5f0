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
//
// The table-valued function "grupos" (module of the same name, client data the same registry)
// groups the live rows of one or more tables shown to SQL and sums them in C++ over the stored
// values, so SQLite sees one row per group instead of every row. Its arguments are hidden
// columns, given as equalities (grupos.tablas = 'movi' AND ...) or in call order
// (grupos('movi', 'codigo', ...)): names and lists are SQL text of the query, values bound.
//   tablas   'movi', or 'compra_r; movi': the tables read, as one set of rows (a union)
//   claves   the grouping keys, 1 to 8 fields (or whole numbers, for a constant key), comma
//            separated; with several tables, one list per table separated by ';'
//   sumas    0 to 4 sums, each a number field or a product 'cantidad*precio' (rounded to
//            millionths row by row, halves away from zero, as the program's decimals are)
//   rango, desde, hasta   a field kept between two bounds (either may be absent; a NULL one
//            keeps no row), compared as SQLite compares that field with a bound parameter
//   igual, valor          a field kept equal to a value, compared the same way
//   codigos, codigo       a text field and a typed code: "" keeps every row, NULL none,
//            otherwise the stored code padded with blanks to its field's width equals the
//            typed one over the shorter of the two (in UTF-16 units, as the program's texts)
// It gives k1..k8 (the keys, NULL past the last), s1..s4 (the sums, NULL past the last) and
// filas (how many rows). There is one row per distinct key list (NULL a value like any other),
// none when no row passes; the rows come in the order of the keys, ascending as SQLite orders
// them (an ORDER BY k1, k2, ... costs nothing). A UNION of two tables is `grupos` over both
// with every column a key and no sums. Keys and sums take no floating-point (B) field; a sum
// out of the 64-bit range ends the statement ("integer overflow"), as SQL's sum() does. A
// table that cannot be read ends it with a message that begins with the table's name.
#pragma once

#include <sqlite3.h>

namespace qv::sql {

const sqlite3_module& modulo_dbf();
const sqlite3_module& modulo_grupos();

}  // namespace qv::sql
