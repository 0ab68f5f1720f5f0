// The single-instance guard: a second copy of the program, started while one runs, finds the
// first one's marker and quits before it shows anything. The marker is an flock(2) on a lock
// file held by the first process until it ends (the kernel drops it on any exit, crash
// included), so a stale file never blocks a later start.
#pragma once

#include <filesystem>

#include <QString>

namespace qv {

// The application title the program runs the guard with.
inline constexpr char16_t kTituloAplicacion[] = u"PUNTO DE VENTA";

// The identifier of a title: the title with every blank removed ("PUNTO DE VENTA" ->
// "PUNTODEVENTA"); the marker is "_Testigo_" + identifier.
QString identificador_testigo(const QString& titulo);
QString marca_testigo(const QString& titulo);

// The folder of the markers: $XDG_RUNTIME_DIR when it names a directory (private to the user),
// else /tmp, where the file name also carries the user id.
std::filesystem::path carpeta_testigo();

// The lock file of a title's marker in carpeta_testigo(): the marker with every character
// outside [A-Za-z0-9_.-] written as %XX of its UTF-8 bytes, so no title can reach another path.
std::filesystem::path archivo_testigo(const QString& titulo);

// True when the program titled `titulo` is already running: another process, or this one, holds
// the marker. Otherwise this process takes the marker, keeps it until it ends, and the answer is
// false. An empty title (or one of blanks only) always counts as running. When the marker file
// cannot be made at all (no usable folder, a file of another user in its place) the answer is
// false: the program runs unguarded rather than refuse to start, and its tables, opened
// exclusively, still keep a second copy off the data.
bool ya_abierta(const QString& titulo);

}  // namespace qv
