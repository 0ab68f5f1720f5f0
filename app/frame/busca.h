// The search-and-pick dialog: a search box (upper case) under "Buscar", a two-column list and
// "Seleccionar". Typing restarts a 300 ms wait, then the list is filled again. A click on a row
// picks it; a click on the row already picked closes the dialog. From the keyboard, Tab into the
// list makes its first row current and Enter on the list picks the current row and closes.
#pragma once

#include <vector>

#include <QTimer>

#include "frame/busqueda.h"
#include "frame/titulo_ventana.h"

class QLineEdit;
class QTableWidget;

namespace qv::ui {

class busca : public Pantalla {
  Q_OBJECT
 public:
  busca(Session& s, Datos& db, Dialogos& d, const QString& parametros, QWidget* parent = nullptr);
  // The same with the parameters as values, for a caller that puts typed text into them.
  busca(Session& s, Datos& db, Dialogos& d, ParametrosBusca parametros, QWidget* parent = nullptr);
  ~busca() override;

  // The RETORNO value of the picked row, "" when none was picked.
  QString resultado() const { return resultado_; }
  // The OTRO VALOR assignment of the pick: the variable named and the value it receives.
  QString otro_variable() const { return p_.otro_variable; }
  QString otro_valor() const { return otro_; }

  QLineEdit* caja() const { return caja_; }
  QTableWidget* lista() const { return lista_; }
  void clic(int fila);
  void llena();

 protected:
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  ParametrosBusca p_;
  std::vector<FilaBusca> filas_;
  QLineEdit* caja_;
  QTableWidget* lista_;
  QTimer espera_;
  QString resultado_, otro_;
  int elegida_ = -1;  // the physical row picked
};

// Opens the dialog modally and answers its result.
QString abre_busca(Session& s, Datos& db, Dialogos& d, const QString& parametros, QWidget* parent = nullptr);

}  // namespace qv::ui
