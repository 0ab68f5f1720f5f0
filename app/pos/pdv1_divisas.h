// "Total en Divisas": what an amount in local currency is worth in each foreign currency whose
// rate converts into the local one, read-only. The list lives in the scratch table `divisas`
// of the program directory, made anew on opening and closed when the screen closes.
#pragma once

// moc cannot read the C++20 library headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "frame/decimal.h"
#endif
#include "frame/titulo_ventana.h"

class QLabel;
class QTableWidget;

namespace qv::ui {

class pdv1_divisas : public Pantalla {
  Q_OBJECT
 public:
  pdv1_divisas(Session& s, Datos& db, Dialogos& d, Decimal monto, QWidget* parent = nullptr);
  ~pdv1_divisas() override;

  // No currency converts into the local one (or the scratch table could not be made).
  bool vacia() const { return vacia_; }
  QLabel* total() const { return total_; }
  QTableWidget* lista() const { return lista_; }

 protected:
  void done(int r) override;

 private:
  QLabel* total_;
  QTableWidget* lista_;
  bool vacia_ = true;
};

// Opens the view modally; with an empty list it shows "NO HAY DIVISAS DEFINIDAS EN LA OPCION
// MONEDAS/TASAS" instead (or why the list could not be made) and opens nothing.
void abre_pdv1_divisas(Session& s, Datos& db, Dialogos& d, Decimal monto, QWidget* parent);

}  // namespace qv::ui
