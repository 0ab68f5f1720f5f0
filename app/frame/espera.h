// Waiting without freezing the screens, and the fade-out of a window. `espera` keeps the Qt
// event loop running while it waits (timers tick, windows repaint); the fade is a sequence of
// opacity steps that the screen layer applies to its window.
#pragma once

#include <functional>
#include <vector>

namespace qv {

// Waits at least `segundos` (fractions allowed) and returns. In the thread of a running
// QCoreApplication the events are processed meanwhile; elsewhere it simply sleeps. Zero, a
// negative or a non-number waits nothing; a wait is cut at one day.
void espera(double segundos);

// The opacity steps (0 transparent .. 255 opaque) of a fade from `inicio`: a start above 255
// counts as 255; then inicio, inicio-10, inicio-20, ... while not below 0. A start of 0 (or
// below) gives no step: the window stays opaque. 500 gives the 26 steps 255, 245, ..., 5.
std::vector<int> pasos_desvanece(int inicio);

// Fades a window out: sets it fully opaque (255), then each of pasos_desvanece(inicio), calling
// `pausa(segundos)` after each step (espera when none is given). Returns true.
bool desvanece(const std::function<void(int opacidad)>& pon_opacidad, int inicio, double segundos,
               const std::function<void(double)>& pausa = {});

}  // namespace qv
