// The one shared set of open tables of the program: tables opened by name and alias with
// `abrir`, created from their templates in `origen` when the data directory lacks them, one of
// them selected, each with its own current row, order and filter. Every screen works on the
// same Datos, so a screen opened on top of another finds the other's tables where it left them.
// Tables are opened exclusively unless mode 1 asks for shared use, so a table has one alias:
// the exclusive lock refuses a second open of the same file under another alias.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/status.h"
#include "dbf/table.h"

namespace qv {

// The template folder for a program directory: its own `origen/` when it has one, else the
// folder installed beside the executable (`origen/` or `../share/quelvo/origen/`), else the
// one the build made. Empty when none exists.
std::filesystem::path localiza_origen(const std::filesystem::path& zubica);

// The same search for any folder installed with the program (`carpeta` under the program
// directory, beside the executable, under `../share/quelvo/`), ending at `de_la_compilacion`
// (may be null). Empty when none exists.
std::filesystem::path localiza_instalada(const std::filesystem::path& zubica, const std::string& carpeta,
                                         const char* de_la_compilacion);

// A table name as the catalogue may give it: a plain file stem of letters, digits and "_"
// (no folder, no extension, nothing that could lead outside the data directory).
bool es_nombre_tabla(std::string_view nombre);

class Datos {
 public:
  // `zubica` is the program directory; the data directory is `zubica/datos`. Templates come
  // from `origen`, or from localiza_origen(zubica) when it is empty.
  explicit Datos(std::filesystem::path zubica, std::filesystem::path origen = {});
  ~Datos();  // closes every table
  Datos(const Datos&) = delete;
  Datos& operator=(const Datos&) = delete;

  const std::filesystem::path& zubica() const { return zubica_; }
  const std::filesystem::path& zudat() const { return zudat_; }
  const std::filesystem::path& origen() const { return origen_; }

  // Opens the table `nombre` (a name, or a path relative to the program directory, without
  // extension) under `alias` (default: the name) and selects it. A name is looked for in the
  // program directory first, then in the data directory, where a missing table is first made
  // by copying every file of its template (each written in one step, frame/archivo.h, the
  // table file last, so a half-made copy is no table). Mode 1 opens shared, any other value
  // exclusively. A table already open under the alias is only selected, keeping its row; a
  // non-empty `orden` becomes the order in both cases. Every failure (no table and no template,
  // a lock held elsewhere, a damaged file, a tag the table lacks) gives false and leaves the set
  // as it was; ultimo_error() says why.
  bool abrir(std::string_view nombre, std::string_view orden = {}, int modo = 0, std::string_view alias = {});
  bool abrirtabla(std::string_view nombre, std::string_view orden = {}, int modo = 0,
                  std::string_view alias = {}) {
    return abrir(nombre, orden, modo, alias);
  }

  // The open table under an alias, or the selected one for an empty alias; nullptr when none.
  dbf::Table* tabla(std::string_view alias = {});
  bool abierta(std::string_view alias) const;
  bool selecciona(std::string_view alias);   // false (selection unchanged) when not open
  const std::string& seleccionada() const { return selected_; }  // "" when none
  std::vector<std::string> abiertas() const;

  // Keyed look-up by tag, order unchanged: true and on the first match, or false and still on
  // the current row. False when the alias is not open or the table has no such tag.
  bool seek_tag(std::string_view alias, std::string_view tag, std::string_view key);
  // Seek in the table's own order: true and on the first match, or false and at end of table.
  bool seek(std::string_view alias, std::string_view key);

  // Closes one table (the selected one for an empty alias); closing the selected table leaves
  // none selected. False when the alias is not open or the close reported an error (the table
  // leaves the set either way).
  bool cerrar(std::string_view alias = {});
  // Closes every table; a close that reports an error is kept for ultimo_error().
  void cerrar_todo();

  const Status& ultimo_error() const { return error_; }

 private:
  bool fail(Status s);
  std::filesystem::path table_file(std::string_view nombre);
  Status copy_template(const std::string& nombre);

  std::filesystem::path zubica_, zudat_, origen_;
  std::map<std::string, std::unique_ptr<dbf::Table>, std::less<>> open_;
  std::string selected_;
  Status error_;
};

}  // namespace qv
