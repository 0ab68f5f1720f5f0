// The two calculators' screens, both captioned "CALCULADORA", on one keypad (TecladoCalculo):
// buttons that append to the expression, each also answering to its own key, the expression line
// and the result in the display format.
//  - numeros: the keypad the purchase boxes open; "<" deletes, the confirm button (or Esc) closes
//    and the value of the result is what it returns.
//  - calculadora: adds "00", "C", "B" (and Backspace), "=" (and Enter, kept in the history
//    table), the memories, "Copiar Total" and the history (his_calculo), whose pick becomes the
//    expression. Only one is open at a time (abierta()).
#pragma once

#include <functional>
#include <map>

#include <QString>

#include "frame/titulo_ventana.h"
#include "stock/calculo.h"

class QGridLayout;
class QLineEdit;
class QPushButton;

namespace qv::ui {

class TecladoCalculo : public Pantalla {
  Q_OBJECT
 public:
  const Calculo& calculo() const { return calculo_; }
  QLineEdit* expresion() const { return expresion_; }
  QLineEdit* resultado() const { return resultado_; }
  // The button labelled `texto`, nullptr when there is none.
  QPushButton* boton(const QString& texto) const;

 protected:
  TecladoCalculo(Session& s, Datos& db, Dialogos& d, const QString& nombre, QWidget* parent);
  // A button at (fila, col) of the keypad that runs `accion`; `tecla` also presses it.
  QPushButton* pon_boton(const QString& texto, int fila, int col, std::function<void()> accion, int tecla = 0);
  // The digits, "." and the four operators, from row `fila` down.
  void pon_cifras(int fila);
  void muestra();
  void keyPressEvent(QKeyEvent* e) override;

  Calculo calculo_;
  QGridLayout* teclas_;

 private:
  QLineEdit *expresion_, *resultado_;
  std::map<int, QPushButton*> por_tecla_;
};

class numeros : public TecladoCalculo {
  Q_OBJECT
 public:
  numeros(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);
  Decimal valor() const { return calculo_.valor(); }
  void confirma();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// Opens the keypad modally above `padre` and answers its value (0 when nothing was entered).
Decimal abre_numeros(Session& s, Datos& db, Dialogos& d, QWidget* padre);

class calculadora : public TecladoCalculo {
  Q_OBJECT
 public:
  calculadora(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);
  ~calculadora() override;
  static bool abierta();
  void igual();
  void ver_historial();
  void copia_total();
};

// F3: the calculator, unless one is open already.
void abre_calculadora(Session& s, Datos& db, Dialogos& d, QWidget* padre);

}  // namespace qv::ui
