// The screen retasas ("REASIGNAR TASAS DE CAMBIO"): the rate of one day given to all its stored
// documents, and the search for the first day whose documents have no rate (admin/retasas.h). It
// stays open, so several days can be corrected one after the other.
#pragma once

#include <functional>

#include <QDate>

#include "frame/titulo_ventana.h"

class QLineEdit;
class QPushButton;

namespace qv::ui {

// objectName "retasas". The boxes are "dia" ("Del día:", dd.mm.yyyy) and "tasa" (999,999.99);
// the buttons "calendario", "actualizar" and "buscar".
class retasas : public Pantalla {
  Q_OBJECT
 public:
  retasas(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());

  // The date picker: answers the date picked or an invalid date (abre_calendario2 by default).
  void pon_calendario(std::function<QDate(QWidget* padre)> f) { calendario_ = std::move(f); }

  void elige_dia();   // "Calendario"
  void actualiza();   // "Actualizar Tasa a las facturas"
  void busca();       // "Buscar la primera Factura sin Tasa"

  QLineEdit* dia() const { return dia_; }
  QLineEdit* tasa() const { return tasa_; }
  QPushButton* boton(const char* nombre) const;

 private:
  QLineEdit* dia_;
  QLineEdit* tasa_;
  std::function<QDate(QWidget*)> calendario_;
};

}  // namespace qv::ui
