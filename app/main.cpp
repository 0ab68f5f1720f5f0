// The program: the command line chooses the program directory (see frame/orden.h) and the run
// works in it as its current directory, with the data directory datos/ under it.
#include "frame/orden.h"
#include "program/programa.h"

int main(int argc, char** argv) {
  if (const auto fin = qv::prepara_arranque(argc, argv)) return *fin;
  return qv::ui::programa(argc, argv);
}
