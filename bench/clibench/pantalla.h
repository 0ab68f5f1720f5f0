// The screen half of clibench: the customer list and the account screen offscreen.
#pragma once

#include "opciones.h"

namespace clibench {

// Opens the screens over the data directory `o.dir` and prints the figures; 0 when every screen
// showed what it should and no box came up.
int mide_pantallas(int argc, char** argv, const Opciones& o);

}  // namespace clibench
