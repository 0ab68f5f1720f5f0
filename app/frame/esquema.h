// The schema of every table of the program, written once: fields in stored order with their
// types and widths, index tags with their key expressions, the initial rows a template carries,
// and whether the catalogue `datos` lists the table. The template folder `origen` and the
// catalogue are made from it (make_origen), by the build and by the tests alike.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/status.h"
#include "dbf/table.h"

namespace qv {

struct TablaDef {
  std::string nombre;                      // table name, file name without extension
  std::vector<dbf::FieldDef> campos;       // stored order
  std::vector<dbf::TagDef> tags;           // index tags (the .qvx file)
  bool zapi = false;                       // `datos.zapi`: rebuild empties the template's rows
  bool plantilla = true;                   // has a template in `origen`
  bool catalogo = true;                    // listed in `datos` (start-up check, rebuild)
  bool claves = false;                     // holds keys: its files are the owner's alone
  std::vector<std::vector<dbf::Value>> filas;  // initial rows of the template, in field order
};

// Every table: the data tables, the catalogue itself, the optional help table and the work
// tables that screens make in the program directory (those have no template).
std::span<const TablaDef> esquema();

// The definition of a table by name (case-insensitive), or nullptr when the schema has none.
const TablaDef* tabla_def(std::string_view nombre);

// Makes the template folder: every table with a template, empty but for its initial rows, with
// its index and memo files, and the catalogue `datos` naming the data tables. Files already
// there are replaced. The folder is created when missing.
Status make_origen(const std::filesystem::path& dir);

// Creates the table of `def` at `path` (without extension), replacing files of that name, and
// returns it open exclusively. Used for the templates and for tables made anew (`fiscal`).
Result<std::unique_ptr<dbf::Table>> crea_tabla(const std::filesystem::path& path, const TablaDef& def);

}  // namespace qv
