// The printer and system settings screen "PARAMETROS - Monitor Fiscal": three pages whose
// fields edit the settings rows of `sistema`, `impresora` and `xcontrol` directly (each change
// is written at once), the printer and font choosers, and, on closing, the settings read
// again into the session (a changed printer model sets swsalida: the program must end).
#pragma once

#include <QString>

#include "dbf/table.h"
#include "frame/titulo_ventana.h"

class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace qv::ui {

class para_fiscal : public Pantalla {
  Q_OBJECT
 public:
  para_fiscal(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // The buttons' actions.
  void recupera();            // the standard price formula into `f_precio`
  void busca_impresora();     // the printer for reports into `sistema.impresora`
  void busca_tiquera();       // the slip printer into `sistema.tiquera`
  void elige_letra();         // the slip font into `sistema.fuente`

  void done(int r) override;

 private:
  QLineEdit* campo(QWidget* padre, const char* tabla, const char* nombre, int ancho, bool mayusculas);
  void graba(const char* tabla, const char* campo, const dbf::Value& v);
  // A chooser's answer into one of the `sistema` fields, written at once.
  void pon_texto(QLineEdit* e, const QString& t);
  void busca_en(QLineEdit* e, const QString& titulo);

  QTabWidget* paginas_;
  QLineEdit* formula_;
  QLineEdit* impresora_;
  QLineEdit* tiquera_;
  QLineEdit* fuente_;
  bool cerrado_ = false;
};

// The way to the settings screen: the notice to keep a copy of the settings and to enter only
// with the knowledge for it (mensaje01); when accepted, the screen. A changed printer model
// (swsalida) ends the program without a question: swsalir is set for the main menu.
void abre_para_fiscal(Session& s, Datos& db, Dialogos& d, QWidget* padre);

// The notice shown before the settings screen.
QString aviso_para_fiscal();

}  // namespace qv::ui
