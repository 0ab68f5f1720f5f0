// Files the program writes in its program and data folders outside the table engine: marks,
// keys, memories and copies. Each is replaced in one step, so a power cut leaves the old file or
// the new one, whole, and never an empty one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "status.h"

namespace qv {

// Tables and work files are readable by the owner and the group; files that hold keys (the
// users table, the security key) by the owner alone.
inline constexpr mode_t kModoDatos = 0660;
inline constexpr mode_t kModoClaves = 0600;

// Table copies are written by the engine as `<name>` + kCopiaNueva, then renamed over.
inline constexpr std::string_view kCopiaNueva = ".nuevo.dbf";

// The temporary name under which `destino` is written before it is renamed over it.
std::filesystem::path temporal_de(const std::filesystem::path& destino);

// Replaces `destino` by `contenido`: written to its temporary (created anew, never through a
// link, with `modo`), synced, renamed over `destino`, and the folder synced. A temporary left by
// an earlier stop is removed first. On failure the old file stays and the temporary is gone.
Status escribe_atomico(const std::filesystem::path& destino, std::string_view contenido,
                       mode_t modo = kModoDatos);

// The last steps for a file someone else wrote under the name `nuevo` (a table copy): synced,
// renamed over `destino`, the folder synced. On failure `nuevo` is removed.
Status reemplaza(const std::filesystem::path& nuevo, const std::filesystem::path& destino);

// Makes the entries of `carpeta` (a rename, a removal) survive a power cut.
Status sincroniza_carpeta(const std::filesystem::path& carpeta);

// Removes the temporaries (and table copies) a stop in the middle of a replacement left in
// `carpeta`; run at start, before anything is written.
void quita_temporales(const std::filesystem::path& carpeta);

}  // namespace qv
