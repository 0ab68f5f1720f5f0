// A program that starts as the real one does, for the single-instance tests:
//   arranque_helper <program directory> <title>
// Runs the start-up in that directory. A second copy exits with 3 and writes nothing; the
// first writes "ready" and keeps the marker until its standard input closes, then exits 0.
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "frame/arranque.h"
#include "frame/datos.h"

int main(int argc, char** argv) {
  if (argc != 3 || ::chdir(argv[1]) != 0) return 2;
  qv::Session s;
  std::optional<qv::Datos> db;
  const qv::Arranque a = qv::arranque(s, db, QString::fromUtf8(argv[2]));
  if (a.siguiente == qv::Arranque::Siguiente::Salir) return 3;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  return 0;
}
