// The stand-in PNPDLL. Each exported function takes its text arguments, appends one line to the
// file named by the environment variable QV_PNPDLL_LOG (nothing when it is unset or empty) and
// answers "OK". A log line is the function's name followed by each argument, every argument
// after a tab; inside an argument a backslash is written "\\", a tab "\t", a line feed "\n", a
// carriage return "\r" and any other byte below 0x20 or from 0x7F up "\xHH" (two upper-case hex
// digits), so a reader splits at tabs and undoes the escapes to get the exact bytes back.
// A null argument is logged as an empty one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "fiscal/pnp_funciones.h"

namespace {

void escapa(std::string& out, const char* texto) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = texto ? texto : ""; *p; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    switch (b) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (b < 0x20 || b >= 0x7F) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 0x0F];
        } else {
          out += char(b);
        }
    }
  }
}

// One write of the whole line with O_APPEND, so lines of separate calls never interleave.
const char* registra(const char* nombre, std::initializer_list<const char*> argumentos) {
  const char* ruta = std::getenv("QV_PNPDLL_LOG");
  if (ruta && *ruta) {
    std::string linea = nombre;
    for (const char* a : argumentos) {
      linea += '\t';
      escapa(linea, a);
    }
    linea += '\n';
    int fd = ::open(ruta, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      size_t hecho = 0;
      while (hecho < linea.size()) {
        ssize_t n = ::write(fd, linea.data() + hecho, linea.size() - hecho);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        hecho += size_t(n);
      }
      ::close(fd);
    }
  }
  return "OK";
}

}  // namespace

#define PNP_EXPORTA extern "C" __attribute__((visibility("default"))) const char*
#define PNP_T const char*
#define PNP_0(n) PNP_EXPORTA n() { return registra(#n, {}); }
#define PNP_1(n) PNP_EXPORTA n(PNP_T a) { return registra(#n, {a}); }
#define PNP_2(n) PNP_EXPORTA n(PNP_T a, PNP_T b) { return registra(#n, {a, b}); }
#define PNP_3(n) PNP_EXPORTA n(PNP_T a, PNP_T b, PNP_T c) { return registra(#n, {a, b, c}); }
#define PNP_4(n) PNP_EXPORTA n(PNP_T a, PNP_T b, PNP_T c, PNP_T d) { return registra(#n, {a, b, c, d}); }
#define PNP_6(n)                                                            \
  PNP_EXPORTA n(PNP_T a, PNP_T b, PNP_T c, PNP_T d, PNP_T e, PNP_T f) {     \
    return registra(#n, {a, b, c, d, e, f});                                \
  }
#define PNP_9(n)                                                                                    \
  PNP_EXPORTA n(PNP_T a, PNP_T b, PNP_T c, PNP_T d, PNP_T e, PNP_T f, PNP_T g, PNP_T h, PNP_T i) { \
    return registra(#n, {a, b, c, d, e, f, g, h, i});                                               \
  }
#define PNP_FUNCION(nombre, argumentos) PNP_##argumentos(nombre)

QV_PNP_FUNCIONES(PNP_FUNCION)
