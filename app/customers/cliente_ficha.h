// "FICHA DEL CLIENTE": a new customer (mode holding "NUEVO") or the customer at a row (rules in
// customers/ficha.h). The id is checked on leaving its box (not when left by Esc, nor for a menu
// or another window taking the focus a while); once it was active, the record closes without
// storing as soon as another window takes the focus (its own message boxes aside).
#pragma once

#include <cstdint>

#include "frame/titulo_ventana.h"

class QLineEdit;
class QPushButton;

namespace qv::ui {

// objectName "cliente_ficha"; boxes "rif", "nombre", "contacto", "telefonos", "direccion";
// buttons "grabar", "anular".
class cliente_ficha : public Pantalla {
  Q_OBJECT
 public:
  cliente_ficha(Session& s, Datos& db, Dialogos& d, const QString& modo, uint32_t fila, QWidget* parent = nullptr);

  QLineEdit* campo(const QString& nombre) const;
  // The id check on leaving its box: false (message shown, focus kept) when refused.
  bool revisa();
  void grabar();
  void anular();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  uint32_t fila_;
  QLineEdit* rif_;
  QPushButton* grabar_;
  bool en_aviso_ = false, fue_activa_ = false, escape_ = false;
};

}  // namespace qv::ui
