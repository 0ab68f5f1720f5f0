// The screen benchmarks' stopwatch pieces: a watch on one object's events, a wait that sleeps
// between events, and the measure of a list's delayed filter from its timer firing to the list
// model up to date and to the list painted.
#pragma once

#include <chrono>
#include <functional>

#include <QEvent>
#include <QObject>

class QTimer;

namespace posbench {

using Reloj = std::chrono::steady_clock;

inline double ms(Reloj::time_point a, Reloj::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Marks the moment `objeto` gets an event of type `tipo`, running `al_llegar` then (before the
// object handles the event).
class Vigia : public QObject {
 public:
  Vigia(QObject* objeto, QEvent::Type tipo, std::function<void()> al_llegar = {});
  ~Vigia() override;
  bool visto = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QObject* objeto_;
  QEvent::Type tipo_;
  std::function<void()> al_llegar_;
};

// Runs the event loop until `hecho` holds or five seconds pass; false on the time out. It sleeps
// between events (a guard timer wakes it), so the waiting costs nothing the measures see.
bool espera(const std::function<bool()>& hecho);

// Runs `muestra` (a screen's show()) and waits until `vista` has painted once and the events
// that followed are handled; false on a time out.
bool pintada(QObject* vista, const std::function<void()>& muestra);

// Runs `que` once its caller's event has been handled in full: queued on `contexto`, it lands
// after the handler that queued it (a timer's slot, a whole repaint) has returned.
void despues(QObject* contexto, std::function<void()> que);

// A list filtered by a single-shot timer that a box restarts on every change. Each key pressed
// through tecla() is timed from the timer firing to its handler returned (the model up to date)
// and to the next paint of `vista` (the list's viewport) done.
class Filtro {
 public:
  Filtro(QTimer* espera, QObject* vista);
  // Presses the key with `pulsa` and waits for the filter and the repaint, then adds the two
  // times to `modelo` and `pintura`; false on a time out.
  bool tecla(const std::function<void()>& pulsa, double& modelo, double& pintura);

 private:
  Reloj::time_point disparo_{}, al_dia_{}, pintada_en_{};
  bool fuera_ = false, pintada_ = false;
  Vigia timer_, pinta_;
};

}  // namespace posbench
