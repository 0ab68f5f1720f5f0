// "Busqueda de Producto": the product lookup. Typing in the search box restarts a 500 ms wait,
// after which the list is rebuilt from `almacen` (pos/busca_producto.h); the "from the start"
// box and the clear button rebuild it after 50 ms. Moving to a row fills the code box and the
// three display boxes. The chosen main code is the result, also left in the session's
// `xretorno`; the last search text and the box are remembered in `mem_pdv1_buscar` in the program
// directory and restored (text selected) when the lookup opens again.
#pragma once

#include <QString>

#include "frame/titulo_ventana.h"
#include "pos/busca_producto.h"
#include "frame/vistas.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace qv::ui {

class pdv1_buscar : public Pantalla {
  Q_OBJECT
 public:
  pdv1_buscar(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // The main code selected, "" when nothing was.
  QString resultado() const { return resultado_; }
  // How many times the list was rebuilt since the screen opened (the opening fill included).
  int reconstrucciones() const { return reconstrucciones_; }

  QLineEdit* buscar() const { return buscar_; }
  QCheckBox* desde_inicio() const { return inicio_; }
  QToolButton* limpiar() const { return limpiar_; }
  QTableView* lista() const { return lista_; }
  QLineEdit* codigo() const { return codigo_; }
  QLineEdit* producto() const { return producto_; }
  QLineEdit* precio() const { return precio_; }
  QLineEdit* existencia() const { return existencia_; }
  QPushButton* selecciona() const { return selecciona_; }

  void reconstruye();
  void consulta();       // Enter in the code box
  void seleccionar();    // "Selecciona PRODUCTO"
  // A click on a row of the list; the second click of a double click (which Qt sends only as
  // doubleClicked) counts as one, so the first double click on a row selects it.
  void clic(int fila);

 protected:
  void done(int r) override;

 private:
  void muestra_fila(int fila);
  void habilita();
  void guarda();

  ModeloLista<pos::Producto>* modelo_;
  QLineEdit* buscar_;
  QCheckBox* inicio_;
  QToolButton* limpiar_;
  QTableView* lista_;
  QLineEdit* codigo_;
  QLineEdit* producto_;
  QLineEdit* precio_;
  QLineEdit* existencia_;
  QPushButton* selecciona_;
  QTimer* espera_;
  QString resultado_;
  int reconstrucciones_ = 0;
  bool restaurada_ = false;  // the memory gave a search text: select it after the first rebuild
  bool primera_ = true;      // no timed rebuild yet
  bool clicada_ = false;     // the list had its first click
  bool cerrado_ = false;
};

// Opens the lookup modally above `padre` and answers the main code chosen, "" for none.
QString abre_pdv1_buscar(Session& s, Datos& db, Dialogos& d, QWidget* padre);

}  // namespace qv::ui
