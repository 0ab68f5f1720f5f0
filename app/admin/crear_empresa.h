// Company creation: the screen crear_empresa, which captures the company's RIF, name and address
// and stores them (admin/empresa.h), its entry behind the security key, and the offer made at
// start to a shop whose data has no company yet.
#pragma once

#include "frame/clave.h"
#include "frame/titulo_ventana.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qv::ui {

// objectName "crear_empresa". The RIF box "rif" takes the mask U-99999999-9; "nombre" and
// "direccion" are several lines; the buttons are "crear", "cancelar" (also Esc) and "contacto",
// which opens the support contact screen. The RIF and the name are editable only while the
// session's swkambio is on (the entry below switches it on). The title strip has no close button.
// The name and address show grey sample hints, not values, so an untouched form is refused
// rather than stored as the sample company.
class crear_empresa : public Pantalla {
  Q_OBJECT
 public:
  crear_empresa(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // "CREAR EMPRESA": stores the company and closes, or says what is missing and stays.
  void crear();
  bool creada() const { return creada_; }
  QLineEdit* rif() const { return rif_; }
  QPlainTextEdit* nombre() const { return nombre_; }
  QPlainTextEdit* direccion() const { return direccion_; }
  QPushButton* boton(const char* nombre) const;

 private:
  QLineEdit* rif_;
  QPlainTextEdit* nombre_;
  QPlainTextEdit* direccion_;
  bool creada_ = false;
};

// The entry: asks for the security key (frame/permiso.h); when it is accepted, or no key is set,
// opens the screen with the identification editable. True when a company was stored.
bool abre_crear_empresa(Session& s, Datos& db, Dialogos& d, QWidget* padre,
                        const CostoClave& costo = CostoClave::interactivo());

// After the login (programa(), right after the stages, before the main menu): when the session
// read no company (blank name and RIF), asks whether to create it now (kOfreceEmpresa) and
// opens the entry above; a company created becomes the session's at once, as the start-up
// reads it. True when a company was created.
bool ofrece_empresa(Session& s, Datos& db, Dialogos& d, QWidget* padre,
                    const CostoClave& costo = CostoClave::interactivo());

inline constexpr char16_t kOfreceEmpresa[] =
    u"El sistema no tiene los datos de la empresa.\nDesea crear la empresa ahora?";

}  // namespace qv::ui
