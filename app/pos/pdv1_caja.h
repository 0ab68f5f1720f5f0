// "CAJA - Reporte X - Z": one day's documents totalled by payment form (pos/caja.h), the date
// chosen with the date picker, and the fiscal X and Z reports, whose one-line job is written
// before the fiscal print window is opened (a job table that cannot be opened is told, and the
// report not printed). The grid is recomputed whenever the screen becomes active.
#pragma once

#include <functional>

#include <QDate>

#include "frame/titulo_ventana.h"
#include "pos/caja.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qv::ui {

// objectName "pdv1_caja". The date box is "fecha", the grid "rejilla" (rows "Efectivo:" ..
// "Totales:", columns "Base", "I.V.A.", "Exento", "Venta"), the buttons "calendario",
// "reporte_x", "reporte_z" and "salir".
class pdv1_caja : public Pantalla {
  Q_OBJECT
 public:
  pdv1_caja(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());

  // The fiscal print window, opened modally over this screen once a report's job is written.
  void pon_impresion_fiscal(std::function<void(QWidget* padre)> f) { fiscal_ = std::move(f); }
  // The date picker: answers the date picked or an invalid date (abre_calendario2 by default).
  void pon_calendario(std::function<QDate(QWidget* padre)> f) { calendario_ = std::move(f); }

  QDate fecha() const { return fecha_; }
  // Recomputes the grid for the summary date.
  void calcula();
  void elige_fecha();  // "Calendario"
  void reporte_x();
  void reporte_z();

  QTableWidget* rejilla() const { return rejilla_; }
  QPushButton* boton(const QString& nombre) const;

 protected:
  bool event(QEvent* e) override;

 private:
  void reporte(bool z);

  QDate fecha_;
  QLineEdit* caja_fecha_;
  QTableWidget* rejilla_;
  std::function<void(QWidget*)> fiscal_;
  std::function<QDate(QWidget*)> calendario_;
};

// Opens the till summary modally over `padre`, with the fiscal print window `fiscal` (may be empty).
void abre_pdv1_caja(Session& s, Datos& db, Dialogos& d, QWidget* padre,
                    std::function<void(QWidget* padre)> fiscal = {});

// Writes the one-line job of the X or Z report and opens `fiscal` (the fiscal print window) over
// `padre`; a job that could not be written is reported and opens nothing. True when written.
bool pide_reporte_fiscal(Session& s, Datos& db, Dialogos& d, pos::Reporte r, QWidget* padre,
                         const std::function<void(QWidget* padre)>& fiscal);

}  // namespace qv::ui
