// "Histórico Calculadora": the calculator's stored expressions in one column, in stored order,
// the last ones in view. Double click or Space picks the current one and closes; Esc closes with
// nothing picked; the waste bin deletes the whole history for good (asked first, "No" preselected)
// and closes.
#pragma once

#include <QString>

#include "frame/titulo_ventana.h"

class QTableView;
class QToolButton;

namespace qv::ui {

template <class T>
class ModeloLista;

class his_calculo : public Pantalla {
  Q_OBJECT
 public:
  his_calculo(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // The expression picked, without blanks around it; empty when none was.
  QString elegido() const { return elegido_; }
  QTableView* lista() const { return lista_; }
  QToolButton* papelera() const { return papelera_; }

  void elige();  // the current expression, then closes
  void borra();  // asks, then deletes them all and closes

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  ModeloLista<QString>* modelo_;
  QTableView* lista_;
  QToolButton* papelera_;
  QString elegido_;
};

// Opens the history modally above `padre`; the expression picked, or an empty text.
QString abre_his_calculo(Session& s, Datos& db, Dialogos& d, QWidget* padre);

}  // namespace qv::ui
