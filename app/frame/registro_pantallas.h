// The screens the program has, by name, each with the maker the program builds it with: the
// same constructor and the same plug points (printing hooks, the void, the lookup, ...), so a
// screen built from here is the one the cashier sees. The program fills one registry where it
// plugs its screens in; the keyboard walk over every screen (tests/ui) builds them from it, so a
// screen joins that check by being registered.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

class QDialog;
class QWidget;

namespace qv {
struct Session;
class Datos;
class Dialogos;
}  // namespace qv

namespace qv::ui {

// Builds the screen above `padre`, which is the screen it opens over (null when it opens on its
// own); the caller shows or runs it.
using CreaPantalla = std::function<std::unique_ptr<QDialog>(Session&, Datos&, Dialogos&, QWidget* padre)>;

struct PantallaRegistrada {
  QString nombre;  // the screen's objectName
  QString sobre;   // the registered screen it opens over, empty when none
  CreaPantalla crea;
};

// A screen built with the screens it opens over, each by its own maker. The screen is the last;
// they are destroyed top screen first.
class PantallaConstruida {
 public:
  PantallaConstruida() = default;
  PantallaConstruida(PantallaConstruida&&) = default;
  PantallaConstruida& operator=(PantallaConstruida&&) = delete;
  ~PantallaConstruida();
  QDialog& pantalla() const { return *cadena_.back(); }

 private:
  friend class RegistroPantallas;
  std::vector<std::unique_ptr<QDialog>> cadena_;
};

class RegistroPantallas {
 public:
  // Adds a screen. A name registered twice, or an empty maker, is a programming error
  // (std::logic_error).
  void registra(const QString& nombre, CreaPantalla crea, const QString& sobre = {});
  const std::vector<PantallaRegistrada>& pantallas() const { return pantallas_; }
  const PantallaRegistrada* busca(const QString& nombre) const;

  // Builds `nombre` over the chain of screens it opens over. An unknown name (the screen's or one
  // it opens over), a chain that comes back to itself or a maker that gives no screen throws
  // std::logic_error.
  PantallaConstruida construye(const QString& nombre, Session& s, Datos& db, Dialogos& d) const;

 private:
  std::vector<PantallaRegistrada> pantallas_;
};

}  // namespace qv::ui
