#include "frame/espera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace qv {

void espera(double segundos) {
  using Clock = std::chrono::steady_clock;
  if (!(segundos > 0)) return;  // also NaN
  segundos = std::min(segundos, 86400.0);
  const auto deadline =
      Clock::now() + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(segundos));

  QCoreApplication* app = QCoreApplication::instance();
  const bool with_events = app && QThread::currentThread() == app->thread();
  for (auto left = deadline - Clock::now(); left > Clock::duration::zero(); left = deadline - Clock::now()) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
    if (!with_events) {
      std::this_thread::sleep_for(left);
      continue;
    }
    // A precise timer: the coarse default may fire up to 5% early. The loop is run again for
    // what is left when something else ended it; if it refuses to run (the application is
    // quitting), the rest is slept.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    if (loop.exec() != 0) std::this_thread::sleep_for(deadline - Clock::now());
  }
}

std::vector<int> pasos_desvanece(int inicio) {
  std::vector<int> pasos;
  if (inicio <= 0) return pasos;
  for (int v = std::min(inicio, 255); v >= 0; v -= 10) pasos.push_back(v);
  return pasos;
}

bool desvanece(const std::function<void(int)>& pon_opacidad, int inicio, double segundos,
               const std::function<void(double)>& pausa) {
  if (pon_opacidad) pon_opacidad(255);
  for (const int v : pasos_desvanece(inicio)) {
    if (pon_opacidad) pon_opacidad(v);
    if (pausa) pausa(segundos);
    else espera(segundos);
  }
  return true;
}

}  // namespace qv
