// The users screen: the operators and their keys in the user table, one at a time, with a
// navigation bar. A key typed here is stored only as its hash; a stored key is never shown (the
// key box is always empty outside what is being typed). It cannot be closed from its title strip;
// "Salir" (Esc) closes it and the user table.
#pragma once

#include <string>

#include "frame/clave.h"
#include "frame/titulo_ventana.h"

class QLineEdit;
class QPushButton;

namespace qv::dbf {
class Table;
}

namespace qv::ui {

inline constexpr char16_t kCampoEnBlanco[] = u"EL CAMPO NO PUEDE QUEDAR EN BLANCO";
inline constexpr char16_t kEliminarRegistro[] = u"Quiere eliminar el registro?";
inline constexpr char16_t kClaveNoCabe[] =
    u"La tabla de usuarios no puede guardar la clave protegida; no se guardo el cambio";

class usuarios : public Pantalla {
  Q_OBJECT
 public:
  usuarios(Session& s, Datos& db, Dialogos& d, CostoClave costo = CostoClave::interactivo(),
           QWidget* parent = nullptr);

  bool editando() const { return editando_; }

  void on_inicio_clicked();
  void on_anterior_clicked();
  void on_siguiente_clicked();
  void on_final_clicked();
  void on_nuevo_clicked();   // "Nuevo", or "Grabar" in edit mode
  void on_editar_clicked();  // "Editar", or "Anular" in edit mode
  void on_borrar_clicked();
  void on_salir_clicked();
  void reject() override;  // Esc: "Salir"

 private:
  dbf::Table* tabla();
  void muestra();
  void modo_edicion(bool on, bool nuevo);
  void graba();
  void mueve(int como);

  std::string alias_;
  CostoClave costo_;
  bool editando_ = false;
  bool nuevo_ = false;
  QLineEdit* nombre_;
  QLineEdit* clave_;
  QPushButton* inicio_;
  QPushButton* anterior_;
  QPushButton* siguiente_;
  QPushButton* final_;
  QPushButton* nuevo_btn_;
  QPushButton* editar_;
  QPushButton* borrar_;
  QPushButton* salir_;
};

}  // namespace qv::ui
