// Backups of the data directory and restores from one. A backup is a plain copy of every ordinary
// file found directly in the data directory, byte for byte under its own name, into a folder
// "Resp_" + YYYYMMDD; a folder holds a backup when it has the company table `xcontrol.dbf`.
//
// Neither copy can leave a half-done folder behind that passes for a whole one. A backup is written
// into a hidden folder beside the target, checked (every copied table opens and has the rows of its
// source) and only then put in the target's place in one step; a kill before that leaves the data
// directory as it was and the target as it was. A restore is written the same way into a hidden
// folder beside the data directory and swapped with it in one step, so the data directory is always
// either the old one or the restored one, whole. Files of the target (backup) or of the data
// directory (restore) that the source lacks are kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

#include "frame/datos.h"

namespace qv {

// The company table that marks a folder as a backup.
inline constexpr const char* kMarcaRespaldo = "xcontrol.dbf";
// The file of the program directory holding the day of the last backup, YYYYMMDD.
inline constexpr const char* kRespaldoUlt = "respaldo.ult";

struct ArchivoCopia {
  std::string nombre;
  uint64_t bytes = 0;
};

// The ordinary files directly inside `carpeta`, with their sizes, in the order the system lists
// them; hidden files, links and sub-folders are left out.
std::vector<ArchivoCopia> lista_archivos(const std::filesystem::path& carpeta);

// The backup folder for a chosen folder on day `dia`: `elegida`/Resp_YYYYMMDD.
std::filesystem::path carpeta_respaldo(const std::filesystem::path& elegida, QDate dia);
// True when `carpeta` holds `xcontrol.dbf` and is not the hidden folder of a copy that was stopped
// (which may hold the company table and only part of the rest).
bool es_respaldo(const std::filesystem::path& carpeta);

// Where a copy stands: file i of n (1-based) being or just copied, the bytes copied so far of all.
struct Avance {
  int i = 0, n = 0;
  std::string archivo;
  uint64_t copiados = 0, total = 0;
};
using AlAvanzar = std::function<void(const Avance&)>;

struct Copia {
  int archivos = 0;
  uint64_t bytes = 0;
  std::optional<QString> error;  // the copy did not happen (the folders as they were)
  explicit operator bool() const { return !error; }
};

// A test's hold on a copy once its files are written: `en_paso` is called as each step starts, and
// `sin_intercambio` makes the swap take its two renames, as on a system that cannot exchange two
// folders (EntreNombres comes between them). The program passes none.
struct GanchoCopia {
  enum class Paso { Verifica, Conserva, Cambia, EntreNombres };
  std::function<void(Paso)> en_paso;
  bool sin_intercambio = false;
};

// Backs up the data directory of `db` into `destino` (created when missing); every table of `db`
// is closed first, and what a stopped copy into `destino` left is put right. `al_avanzar` is called
// as bytes are copied (several times per large file, at least once per file). On success
// `respaldo.ult` in the program directory holds `hoy`.
Copia respalda(Datos& db, const std::filesystem::path& destino, QDate hoy, const AlAvanzar& al_avanzar = {},
               const GanchoCopia& gancho = {});

// Restores the backup in `origen` over the data directory of `db`, closing every table first.
// Refused, touching nothing, when `origen` holds no `xcontrol.dbf`.
Copia recupera(Datos& db, const std::filesystem::path& origen, const AlAvanzar& al_avanzar = {},
               const GanchoCopia& gancho = {});

// The hidden folders a stopped copy left beside `carpeta` (a backup target or the data directory);
// removed at start and before a backup. When a stop came between the two renames of a swap on a
// system that cannot exchange two folders in one step, the old folder is put back under its name
// (in the place of an empty folder made there since).
void limpia_copias_truncas(const std::filesystem::path& carpeta);

}  // namespace qv
