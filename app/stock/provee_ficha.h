// "FICHA DEL PROVEEDOR": the supplier record, new ("NUEVO" in the mode, the next code proposed) or
// the supplier at a row of `provee`. The code and id boxes are checked on leaving them (blank or
// another supplier's value keeps the focus there); "GRABAR DATOS", enabled while the id is not
// blank, stores through stock/proveedor.h and closes; "ANULAR CAMBIOS" asks first. Another window
// taking the focus closes it, nothing stored.
#pragma once

#include <cstdint>

#include <QString>

#include "frame/titulo_ventana.h"
#include "stock/proveedor.h"

class QLineEdit;
class QPushButton;

namespace qv::ui {

class provee_ficha : public Pantalla {
  Q_OBJECT
 public:
  provee_ficha(Session& s, Datos& db, Dialogos& d, const QString& modo, uint32_t fila, QWidget* parent = nullptr);

  bool guardado() const { return guardado_; }
  uint32_t fila() const { return fila_; }

  QLineEdit* codigo() const { return codigo_; }
  QLineEdit* rif() const { return rif_; }
  QLineEdit* nombre() const { return nombre_; }
  QLineEdit* contacto() const { return contacto_; }
  QLineEdit* telefonos() const { return telefonos_; }
  QLineEdit* direccion() const { return direccion_; }
  QPushButton* grabar() const { return grabar_; }
  QPushButton* anular() const { return anular_; }

  void guarda();
  void anula();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void avisa(const QString& titulo, const QString& texto);

  uint32_t fila_;
  bool guardado_ = false;
  bool fue_activa_ = false, en_aviso_ = false;  // a box of its own does not close the record
  QLineEdit *codigo_, *rif_, *nombre_, *contacto_, *telefonos_, *direccion_;
  QPushButton *grabar_, *anular_;
};

}  // namespace qv::ui
