// The login screen: the key alone says who the operator is. It sets la_etapa 0 while it is up,
// and 4 after a login or 5 after a cancel or a third wrong key when it closes. The one screen
// with the system's own title bar (the caption, no close or system-menu button) in place of the
// title strip; it refuses every close but its own, so only "CONFIRMAR" and "Cancelar" (Esc)
// close it. It opens centred on the screen, over the stage screen's background.
#pragma once

#include <memory>

#include <QDialog>

#include "frame/clave.h"
#include "frame/permiso.h"
#include "frame/titulo_ventana.h"

class QLineEdit;
class QPushButton;
class QWidget;

namespace qv {

struct Session;
class Datos;
class Dialogos;

}  // namespace qv

namespace qv::ui {

class seguridad : public Pantalla {
  Q_OBJECT
 public:
  // `costo` is the cost of the hash that replaces a readable key from an older data directory.
  seguridad(Session& s, Datos& db, Dialogos& d, CostoClave costo = CostoClave::interactivo(),
            QWidget* parent = nullptr);

  void on_confirmar_clicked();
  void on_cancelar_clicked();
  void reject() override;  // Esc: as "Cancelar"

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void revisa_acceso_automatico();
  void termina();
  void vuelve_a_la_clave(bool vaciar);

  Acceso acceso_;
  QLineEdit* clave_;
  QPushButton* confirmar_;
  QPushButton* cancelar_;
  bool terminado_ = false;
};

// Typed letters in the box become upper case at once, the cursor staying where it was.
void fuerza_mayusculas(QLineEdit* e);

// Text holding a control character (pasted, or sent by a reader) is refused by the box: what
// it holds goes into printer commands.
void solo_imprimibles(QLineEdit* e);

// The login for the stage machine.
std::unique_ptr<QDialog> crea_seguridad(Session& s, Datos& db, Dialogos& d);

// The boxes of the security key on real widgets over `padre` (the program asks through
// preguntas_permiso(Dialogos&) in frame/permiso.h): a masked input box without a time limit and an
// information message that can close itself.
PreguntasPermiso preguntas_permiso(QWidget* padre);

}  // namespace qv::ui
