// The list model, the list view and the upper-case validator live in frame/vistas.h, below
// every subsystem that shows lists; the point-of-sale screens include them from here.
#pragma once

#include "frame/vistas.h"
