// "EDICION DEL MENU": the quick-button editor. The operator picks a menu letter and a button
// digit, names the menu, gives the button a product code (typed or found with the product
// lookup) and stores it with "Actualizar Menú"; an empty code removes the button. Every change
// is written to `mimenu` and `botones` at once, so there is nothing to save when it closes; the
// sale screen shows the new captions when it gets the focus back. The menu name is stored when
// its box is left after typing and when the editor closes. It closes no table.
#pragma once

#include <functional>

#include <QString>

#include "frame/titulo_ventana.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qv::ui {

class editarmenu : public Pantalla {
  Q_OBJECT
 public:
  // Opens the product lookup over the editor and answers the main code picked there, "" when
  // nothing was picked. By default the sale screen's lookup, pdv1_buscar.
  using Buscador = std::function<QString(QWidget* padre)>;

  editarmenu(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // Replaces the lookup; without one "Buscar" is disabled.
  void pon_buscador(Buscador b);

  QString letra() const { return letra_; }
  QString digito() const { return digito_; }

  void elige_menu(const QString& letra);
  void elige_boton(const QString& digito);
  void on_buscar_clicked();
  void on_actualizar_clicked();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  void guarda_nombre();
  void consulta_codigo();
  void llena_lista();
  void copia_fila(int fila);
  bool abre_tablas();

  QString letra_ = QStringLiteral("A");
  QString digito_ = QStringLiteral("1");
  QString consultado_;  // the code whose description the product box shows
  bool nombre_editado_ = false;
  Buscador buscador_;
  QComboBox* menus_;
  QLineEdit* menu_;
  QLineEdit* nombre_menu_;
  QComboBox* botones_;
  QLineEdit* opcion_;
  QLineEdit* codigo_;
  QLineEdit* producto_;
  QPushButton* buscar_;
  QTableWidget* lista_;
  QPushButton* actualizar_;
};

}  // namespace qv::ui
