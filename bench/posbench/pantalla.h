// The screen half of the till benchmark: the real sale screen offscreen, codes typed into its
// code box and Enter pressed, timed until the grid shows the new row (once the Z reminder that
// covers the grid for the first two seconds has gone).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace posbench {

// Runs the scans over the data directory `dir`, emptying the sale every `vacia` scans (not
// timed); prints the figures. 0 when every scan showed its line.
int mide_pantalla(int argc, char** argv, const std::filesystem::path& dir, const std::vector<std::string>& codigos,
                  int vacia);

}  // namespace posbench
