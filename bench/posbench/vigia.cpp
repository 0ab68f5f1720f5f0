/*
 * Times Qt events from outside their receiver, using event filters and queued calls. In Filtro,
 * the timer's event stamps the start and queues the model stamp, which lets the next paint queue
 * the last one; tecla() resets that chain and pumps events until it completes.
 */
#include "vigia.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace posbench {

Vigia::Vigia(QObject* objeto, QEvent::Type tipo, std::function<void()> al_llegar)
    : objeto_(objeto), tipo_(tipo), al_llegar_(std::move(al_llegar)) {
  objeto_->installEventFilter(this);
}

// The watched object must outlive the watch, since it is called here.
Vigia::~Vigia() { objeto_->removeEventFilter(this); }

bool Vigia::eventFilter(QObject* o, QEvent* e) {
  if (o == objeto_ && e->type() == tipo_) {
    visto = true;
    if (al_llegar_) al_llegar_();
  }
  // False lets the event go on to the object, so watching changes nothing.
  return false;
}

bool espera(const std::function<bool()>& hecho) {
  QTimer guarda;
  // Without this tick, a quiet event loop would sleep on and never reach the five-second check.
  guarda.start(100);
  const auto t0 = Reloj::now();
  while (!hecho()) {
    if (ms(t0, Reloj::now()) > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool pintada(QObject* vista, const std::function<void()>& muestra) {
  Vigia pinta(vista, QEvent::Paint);
  muestra();
  if (!espera([&] { return pinta.visto; })) return false;
  QCoreApplication::processEvents();
  return true;
}

void despues(QObject* contexto, std::function<void()> que) {
  QMetaObject::invokeMethod(contexto, std::move(que), Qt::QueuedConnection);
}

Filtro::Filtro(QTimer* espera, QObject* vista)
    : timer_(espera, QEvent::Timer,
             [this, espera] {
               disparo_ = Reloj::now();
               despues(espera, [this] {
                 al_dia_ = Reloj::now();
                 fuera_ = true;
               });
             }),
      pinta_(vista, QEvent::Paint, [this, vista] {
        // Paints before the model is up to date don't count, nor do later repaints.
        if (!fuera_ || pintada_) return;
        pintada_ = true;
        despues(vista, [this] { pintada_en_ = Reloj::now(); });
      }) {}

bool Filtro::tecla(const std::function<void()>& pulsa, double& modelo, double& pintura) {
  // Cleared before the key, or the previous key's stamps would end the waits at once.
  fuera_ = pintada_ = false;
  pintada_en_ = {};
  pulsa();
  if (!espera([&] { return fuera_; }) || !espera([&] { return pintada_en_ != Reloj::time_point{}; })) return false;
  modelo = ms(disparo_, al_dia_);
  // Both times share one start: firing at 10, model at 14 and paint at 19 give 4 and 9.
  pintura = ms(disparo_, pintada_en_);
  return true;
}

}  // namespace posbench
