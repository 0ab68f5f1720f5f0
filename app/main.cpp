// The program: its directory is the current directory, with the data directory datos/ under it.
#include "program/programa.h"

int main(int argc, char** argv) { return qv::ui::programa(argc, argv); }
