// "FICHA DEL PRODUCTO": the product record, new ("NUEVO" in the mode) or the product at a row of
// `almacen`. The code box is checked on leaving it (blank or another product's code keeps the
// focus there); "Recalcular Precio" fills the price by the session's formula; "Guardar
// Información" stores through stock/producto.h and closes; "ANULAR CAMBIOS" asks first.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "frame/decimal.h"
#include "frame/titulo_ventana.h"
#include "stock/producto.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace qv::ui {

// Text boxes of the stock screens: upper case as typed, at most `largo` characters.
QLineEdit* caja_texto(QWidget* padre, const QString& nombre, int largo);
// A box that only shows `texto`: read-only and passed over by Tab.
QLineEdit* caja_vista(QWidget* padre, const QString& nombre, const QString& texto = {});
// A label beside its box in a grid of records, the label the box's buddy.
void pon_caja(QGridLayout* g, int fila, int col, const QString& rotulo, QWidget* caja, QWidget* padre);
// Number boxes of the stock screens: typed in the display convention, shown with `mascara`.
QLineEdit* caja_numero(QWidget* padre, const QString& nombre, int largo);
// The value typed, or none (after telling the operator which box is wrong). A text that is not a
// number in the display convention but is one with either mark as the decimal one ("2.5", as the
// keypad's decimal key types it) is read that way; "1.500" stays one thousand five hundred.
std::optional<Decimal> lee_numero(QLineEdit* caja, const QString& rotulo, Session& s, Dialogos& d);

class almacen_ficha : public Pantalla {
  Q_OBJECT
 public:
  almacen_ficha(Session& s, Datos& db, Dialogos& d, const QString& modo, uint32_t fila, QWidget* parent = nullptr);

  bool guardado() const { return guardado_; }
  uint32_t fila() const { return fila_; }

  QLineEdit* codigo() const { return codigo_; }
  QLineEdit* nombre() const { return nombre_; }
  QLineEdit* alterno() const { return alterno_; }
  QComboBox* iva() const { return iva_; }
  QLineEdit* precio() const { return precio_; }
  QComboBox* moneda() const { return moneda_; }
  QComboBox* cambio() const { return cambio_; }
  QLineEdit* factor() const { return factor_; }
  QLineEdit* costo() const { return costo_; }
  QCheckBox* recalc() const { return recalc_; }
  QPushButton* recalcular() const { return recalcular_; }
  QPushButton* guardar() const { return guardar_; }
  QPushButton* anular() const { return anular_; }

  void recalcula_precio();
  void guarda();
  void anula();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  std::optional<Producto> de_pantalla();
  void muestra_precio(Decimal p);

  uint32_t fila_;
  Producto producto_;
  bool guardado_ = false;
  QLineEdit *codigo_, *nombre_, *alterno_, *precio_, *factor_, *costo_;
  QComboBox *iva_, *moneda_, *cambio_;
  QCheckBox* recalc_;
  QPushButton *recalcular_, *ayuda_precio_, *guardar_, *anular_;
};

}  // namespace qv::ui
