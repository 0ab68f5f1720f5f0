#include "frame/registro_pantallas.h"

#include <stdexcept>

#include <QDialog>

namespace qv::ui {

PantallaConstruida::~PantallaConstruida() {
  // A screen is a Qt child of the one below it: the top one goes first, so no screen is deleted
  // twice.
  while (!cadena_.empty()) cadena_.pop_back();
}

void RegistroPantallas::registra(const QString& nombre, CreaPantalla crea, const QString& sobre) {
  if (nombre.isEmpty() || !crea) throw std::logic_error("pantalla sin nombre o sin constructor");
  if (busca(nombre)) throw std::logic_error("pantalla registrada dos veces: " + nombre.toStdString());
  pantallas_.push_back({nombre, sobre, std::move(crea)});
}

const PantallaRegistrada* RegistroPantallas::busca(const QString& nombre) const {
  for (const PantallaRegistrada& p : pantallas_)
    if (p.nombre == nombre) return &p;
  return nullptr;
}

PantallaConstruida RegistroPantallas::construye(const QString& nombre, Session& s, Datos& db, Dialogos& d) const {
  std::vector<const PantallaRegistrada*> orden;  // the screen first, then what it opens over
  for (QString n = nombre; !n.isEmpty();) {
    const PantallaRegistrada* p = busca(n);
    if (!p) throw std::logic_error("pantalla no registrada: " + n.toStdString());
    for (const PantallaRegistrada* q : orden)
      if (q == p) throw std::logic_error("pantallas abiertas una sobre otra en circulo: " + n.toStdString());
    orden.push_back(p);
    n = p->sobre;
  }
  PantallaConstruida c;
  for (auto it = orden.rbegin(); it != orden.rend(); ++it) {
    QWidget* padre = c.cadena_.empty() ? nullptr : c.cadena_.back().get();
    std::unique_ptr<QDialog> w = (*it)->crea(s, db, d, padre);
    if (!w) throw std::logic_error("el constructor no dio pantalla: " + (*it)->nombre.toStdString());
    c.cadena_.push_back(std::move(w));
  }
  return c;
}

}  // namespace qv::ui
