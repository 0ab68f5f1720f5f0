/*
 * Turns the command line into a working directory for the run and a shortened argv for Qt.
 * prepara_arranque() drives the rest: lee_orden() sorts the arguments, and help, version and
 * errors end there with an exit status. Otherwise carpeta_de_programa() picks the folder,
 * prepara_carpeta() creates what is missing, and the process changes into it before argv is
 * rewritten.
 */
#include "frame/orden.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#ifndef QV_VERSION
#define QV_VERSION "0"
#endif

namespace qv {
namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path& p) {
  // With an error code, a path that cannot be examined counts as no folder instead of throwing.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Makes each missing folder of `p`, parents first (mode 0700 when private, else as the umask
// allows). Returns errno of the first that fails, 0 when all are there.
int make_folders(const fs::path& p, bool privada) {
  fs::path sofar;
  for (const fs::path& parte : p) {
    sofar /= parte;
    if (is_dir(sofar)) continue;
    // EEXIST is accepted if a folder is there now, as when another process made it after the check
    // above; a plain file of that name still fails.
    if (::mkdir(sofar.c_str(), privada ? 0700 : 0777) != 0 && !(errno == EEXIST && is_dir(sofar))) return errno;
  }
  return is_dir(p) ? 0 : ENOTDIR;
}

}  // namespace

Orden lee_orden(const std::vector<std::string>& argv) {
  Orden o;
  if (!argv.empty()) o.resto.push_back(0);
  // Overrides any action read so far, so "--help --foo" is an error, not a help request.
  auto uso = [&o](std::string error) {
    o.accion = Orden::Accion::Uso;
    o.error = std::move(error);
    return o;
  };
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--help" || a == "-h") {
      o.accion = Orden::Accion::Ayuda;
    } else if (a == "--version") {
      // Help wins over version in either order.
      if (o.accion != Orden::Accion::Ayuda) o.accion = Orden::Accion::Version;
    } else if (a == "--dir" || a.rfind("--dir=", 0) == 0) {
      std::string dir;
      if (a == "--dir") {
        if (i + 1 == argv.size()) return uso("falta la carpeta después de --dir");
        // Takes the next argument whatever it looks like: "--dir --help" names a folder "--help".
        dir = argv[++i];
      } else {
        dir = a.substr(6);
      }
      if (dir.empty()) return uso("la carpeta de --dir está vacía");
      if (o.dir) return uso("--dir se da una sola vez");
      o.dir = fs::path(dir);
    } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
      return uso("opción desconocida: " + a);
    } else {
      o.resto.push_back(i);  // Qt's own options and their values
    }
  }
  return o;
}

std::string texto_version() { return std::string("qv (Quelvo) ") + QV_VERSION + "\n"; }

std::string texto_ayuda() {
  return "Uso: qv [--dir CARPETA]\n"
         "     qv --version | --help\n"
         "Punto de venta y administración de la tienda.\n"
         "\n"
         "  --dir CARPETA  trabaja en la carpeta de programa CARPETA (se crea si falta)\n"
         "  --version      muestra la versión y termina\n"
         "  --help         muestra esta ayuda y termina\n"
         "\n"
         "Sin --dir, la carpeta de programa es la actual si tiene la carpeta datos/; si no, la de\n"
         "la tienda: $XDG_DATA_HOME/quelvo (de ordinario ~/.local/share/quelvo), que se crea la\n"
         "primera vez con las plantillas instaladas.\n"
         "\n"
         "Estado de salida: 0 al terminar bien, 1 si la carpeta de programa no se puede crear ni\n"
         "usar, 2 si la línea de órdenes está mal.\n";
}

fs::path carpeta_de_la_tienda(const char* xdg_data_home, const char* home) {
  // A relative or empty value is passed over and HOME is tried next.
  if (xdg_data_home && xdg_data_home[0] == '/') return fs::path(xdg_data_home) / "quelvo";
  if (home && home[0] == '/') return fs::path(home) / ".local" / "share" / "quelvo";
  return {};
}

fs::path carpeta_de_programa(const Orden& o, const fs::path& actual, const char* xdg_data_home, const char* home) {
  // An absolute --dir replaces `actual` in the join; a relative one is resolved by text alone:
  // "../c" from "/a/b" gives "/a/c".
  if (o.dir) return (actual / *o.dir).lexically_normal();
  if (is_dir(actual / "datos")) return actual;
  return carpeta_de_la_tienda(xdg_data_home, home);
}

std::string prepara_carpeta(const fs::path& carpeta, bool privada) {
  if (carpeta.empty()) return "no se sabe cuál es la carpeta de la tienda: ni XDG_DATA_HOME ni HOME la indican";
  // The outer folder comes first and alone can be private; datos/ gets the umask's mode but lies
  // inside it.
  for (const fs::path& p : {carpeta, carpeta / "datos"})
    if (const int e = make_folders(p, privada && p == carpeta); e != 0)
      return "no se puede crear la carpeta " + p.string() + ": " + std::strerror(e);
  return {};
}

std::optional<int> prepara_arranque(int& argc, char** argv) {
  const Orden o = lee_orden(std::vector<std::string>(argv, argv + argc));
  switch (o.accion) {
    case Orden::Accion::Version:
      std::fputs(texto_version().c_str(), stdout);
      return 0;
    case Orden::Accion::Ayuda:
      std::fputs(texto_ayuda().c_str(), stdout);
      return 0;
    case Orden::Accion::Uso:
      std::fprintf(stderr, "qv: %s\nPruebe «qv --help».\n", o.error.c_str());
      return kSalidaUso;
    case Orden::Accion::Corre:
      break;
  }
  std::error_code ec;
  fs::path actual = fs::current_path(ec);
  if (ec) actual = ".";
  const fs::path carpeta = carpeta_de_programa(o, actual, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  // Without --dir, a folder other than the current one can only be the shop's own, the one case
  // made private.
  const bool de_la_tienda = !o.dir && carpeta != actual;
  std::string fallo = prepara_carpeta(carpeta, de_la_tienda);
  if (fallo.empty() && ::chdir(carpeta.c_str()) != 0)
    fallo = "no se puede entrar en la carpeta " + carpeta.string() + ": " + std::strerror(errno);
  if (!fallo.empty()) {
    std::fprintf(stderr, "qv: %s\n", fallo.c_str());
    return kSalidaFallo;
  }
  int n = 0;
  // Compacting in place works because resto ascends and n never passes i, so no pointer is
  // overwritten before it is read. For "qv --dir X -style fusion" resto is {0, 3, 4}: argv[3] and
  // argv[4] move to 1 and 2, and argc becomes 3.
  for (const size_t i : o.resto) argv[n++] = argv[i];
  // Keeps the convention that argv[argc] is null.
  argv[n] = nullptr;
  argc = n;
  return std::nullopt;
}

}  // namespace qv
