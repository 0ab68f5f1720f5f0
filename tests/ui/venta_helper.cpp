// A till that rings up codes and is then killed, for the sale screen's survival test:
//   venta_helper <program directory> <code>...
// Adds one line per code to the sale in progress through the sale rules, writes "ready" and
// waits on its standard input, holding the tables open, until it is killed.
#include <unistd.h>

#include <cstdio>

#include "frame/datos.h"
#include "pos/venta.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  qv::Datos db(argv[1]);
  qv::pos::EstadoVenta estado;
  for (int i = 2; i < argc; ++i) {
    if (!qv::pos::agregar(db, estado, QString::fromUtf8(argv[i]), QDate::currentDate()).empty()) return 1;
    (void)qv::pos::recalcula(db, estado, qv::Decimal(1));
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  return 0;
}
