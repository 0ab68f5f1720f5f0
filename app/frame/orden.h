// The program's command line and the program directory a run works in. Everything here runs
// before the application object exists, so --version and --help need no display.
//
//   qv                  the program directory is the current one when it holds datos/, else the
//                       shop's own: $XDG_DATA_HOME/quelvo (~/.local/share/quelvo), made on first
//                       start (its tables come from the installed templates as they are opened)
//   qv --dir CARPETA    works in CARPETA (made when missing): several shops, a shared disk
//   qv --version        prints the version and ends
//   qv --help           prints the usage and ends
//
// Options of one dash (-platform, -style, ...) are left to Qt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Exit statuses of a run that ends before the program starts.
inline constexpr int kSalidaFallo = 1;  // the program directory cannot be made or entered
inline constexpr int kSalidaUso = 2;    // a wrong command line

struct Orden {
  enum class Accion { Corre, Version, Ayuda, Uso };
  Accion accion = Accion::Corre;
  std::optional<std::filesystem::path> dir;  // --dir
  std::string error;                         // what is wrong with the line, when Uso
  std::vector<size_t> resto;                 // where the arguments left for Qt are, 0 (the name) first
};

// Reads argv (the program name first).
Orden lee_orden(const std::vector<std::string>& argv);

std::string texto_version();  // "qv (Quelvo) 0.1.0\n"
std::string texto_ayuda();    // the usage, in Spanish, ending in a line end

// The shop's own program directory: $XDG_DATA_HOME/quelvo when that variable is an absolute
// path, else <home>/.local/share/quelvo. Empty when neither is known.
std::filesystem::path carpeta_de_la_tienda(const char* xdg_data_home, const char* home);

// The program directory of a run: --dir when given (relative to `actual`), else `actual` when it
// holds a datos/ folder, else carpeta_de_la_tienda.
std::filesystem::path carpeta_de_programa(const Orden& o, const std::filesystem::path& actual,
                                          const char* xdg_data_home, const char* home);

// Makes `carpeta` with its parents when missing (the shop's own folder private to the user when
// `privada`), then its data directory datos/. Returns an empty text when done, else the message
// to print, naming the folder.
std::string prepara_carpeta(const std::filesystem::path& carpeta, bool privada);

// What main() runs before the program: reads the command line, prints and answers the exit
// status for --version, --help and a wrong line; otherwise makes and enters the program
// directory, leaves only Qt's arguments in argc/argv and answers nothing (a failure to make or
// enter the directory is printed and answers kSalidaFallo).
std::optional<int> prepara_arranque(int& argc, char** argv);

}  // namespace qv
