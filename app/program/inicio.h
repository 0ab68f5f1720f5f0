// The main menu: full screen over the background picture, the company and the operator, the
// eight buttons with their keys, the title bar with the web button, the date and clock, the
// bottom bar. It ends the program when it closes: after "Si" in the exit dialog, as soon as it
// is the active window again.
#pragma once

#include <array>
#include <functional>

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace qv {

struct Session;
class Datos;
class Dialogos;

}  // namespace qv

namespace qv::ui {

class fechahora;

// A screen the menu opens modally, above `padre`.
using AbrePantalla = std::function<void(Session&, Datos&, Dialogos&, QWidget* padre)>;

class inicio : public QDialog {
  Q_OBJECT
 public:
  // The buttons, in order: "1. Venta" .. "6. Reportes", "Opciones", "SALIR".
  enum Opcion { Venta, Almacen, Compras, Iva, Moneda, Reportes, Opciones, Salir, kOpciones };

  inicio(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // Makes a button open its screen; a button without one stays disabled.
  void pon_pantalla(Opcion o, AbrePantalla abre);
  // What F3 does from any screen (the calculator); nothing until one is given.
  // The clock's hint names F3 only once there is a calculator.
  void pon_calculadora(std::function<void()> f);
  // The same with a screen opener, run over the active window.
  void pon_pantalla_calculadora(AbrePantalla abre);
  // The backup reminder in the bottom bar is a button that opens the backup screen `abre`: it
  // shows (when a backup is due) only once there is one.
  void pon_aviso_respaldo(AbrePantalla abre);
  QPushButton* recordatorio() const { return recordatorio_; }
  QPushButton* boton(Opcion o) const { return botones_[o]; }
  // The button's action, as its click and its key run it.
  void pulsa(Opcion o);
  // The exit dialog, as Esc, "SALIR" and the close button open it.
  void pide_salida();
  bool recordando_respaldo() const;
  bool cerrado() const { return cerrado_; }

 protected:
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;
  void reject() override { pide_salida(); }

 private:
  void abre(const AbrePantalla& pantalla);
  void al_activarse();
  void refresca();
  void abre_web();

  Session& s_;
  Datos& db_;
  Dialogos& d_;
  std::array<QPushButton*, kOpciones> botones_{};
  std::array<AbrePantalla, kOpciones> pantallas_{};
  AbrePantalla respaldo_;
  std::function<void()> calculadora_;
  QLabel* empresa_;
  QLabel* usuario_;
  QPushButton* recordatorio_;
  fechahora* reloj_;
  bool cerrado_ = false;
  bool abriendo_ = false;
};

// The texts of the buttons and their keys.
QString texto_boton(inicio::Opcion o);

}  // namespace qv::ui
