// The printer library binding. The main menu binds once per run (enlaza, kept in
// Session::enlace_fiscal): the PNP family's PNPDLL for c_modelo "1", else fpbridge_usb for
// c_tipo "1", else fpbridge_ser. The library is loaded by file name at run time, from the
// program's own folder first, then from the installed library folder beside it
// (<program>/../lib/<multiarch>), then from the system's library path; a printer library is
// found by its link name or by its versioned name (libfpbridge_ser.so.1). Nothing is reported while
// binding: a library or function that is missing answers its first call with Respuesta::falta,
// for the global error report, and later calls of it simply do nothing.
//
// Enlace is the seam the port routines and the print-session runner call through; tests give
// them a fake.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <QString>

#include "fiscal/llamada.h"

namespace qv {
struct Session;
}

namespace qv::fiscal {

class Enlace {
 public:
  virtual ~Enlace() = default;
  virtual Familia familia() const = 0;
  // The library's file name, for messages.
  virtual QString biblioteca() const = 0;
  // Performs one call. Its argument count must be the function's (definicion(f).textos):
  // anything else is a programming error and throws std::logic_error.
  virtual Respuesta llama(const Llamada& c) = 0;
};

// The file name of the library the settings select: "libPNPDLL.so", "libfpbridge_usb.so" or
// "libfpbridge_ser.so".
QString nombre_biblioteca(const QString& c_modelo, const QString& c_tipo);

// The folder of the running program (where the libraries are looked for first); empty when it
// cannot be found.
std::filesystem::path carpeta_del_programa();

// Where the libraries are looked for before the system's path: the program's folder, then the
// installed library folder relative to it. Empty when the program's folder cannot be found.
std::vector<std::filesystem::path> carpetas_de_bibliotecas();

// Binds the library of the session's settings, looked for in each of `carpetas` in order and
// then by name alone (the system's library path). Never fails: what is missing shows at the
// first call.
std::unique_ptr<Enlace> enlaza(const QString& c_modelo, const QString& c_tipo,
                               const std::vector<std::filesystem::path>& carpetas = carpetas_de_bibliotecas());
std::unique_ptr<Enlace> enlaza(const Session& s);

// The main menu's binding: binds into s.enlace_fiscal unless a library is bound already.
void enlaza_una_vez(Session& s);

}  // namespace qv::fiscal
