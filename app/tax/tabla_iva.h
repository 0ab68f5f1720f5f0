// The two rate tables' screens, edited in place: `tabla_iva` over the VAT rates `xivas` and,
// in tabla_moneda.h, `tabla_moneda` over the exchange rates `moneda`. Both show the live rows
// in stored order, write each cell to the table as soon as it is edited, and close every open
// table when they close; "Recalcular los Precios con selección Automático" asks, closes and,
// on a yes, runs the re-pricing screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

#include "frame/titulo_ventana.h"
#include "tax/rejilla.h"

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace qv {

namespace dbf {
class Table;
struct Value;
}  // namespace dbf

}  // namespace qv

namespace qv::ui {

using qv::ColumnaTasa;

// The grid screen both rate tables share. The table is opened exclusively in stored order
// under its own name; a table that cannot be opened is reported and leaves an empty grid. Each
// column has one masked editor; an edited cell is written at once, a value the table refuses is
// reported and the cell shows the stored value again, and a cell still being typed is written
// before any button acts. The program plugs both screens into the main menu's buttons 4 and 5.
class TablaTasas : public Pantalla {
  Q_OBJECT
 public:
  QTableWidget* grilla() const { return grilla_; }
  QPushButton* boton(const char* nombre) const;
  // The physical row behind each grid row.
  const std::vector<uint32_t>& filas() const { return filas_; }

  void nuevo();
  void borrar();
  void recalcular();
  // What a confirmed re-pricing runs once the screen is hidden: the program plugs in the
  // re-pricing screen; nothing runs when none is set.
  void pon_recalculo(std::function<void(QWidget* padre)> f) { al_recalcular_ = std::move(f); }

 protected:
  TablaTasas(Session& s, Datos& db, Dialogos& d, const QString& nombre, const QString& caption,
             std::string nombre_tabla, std::vector<ColumnaTasa> columnas, bool crece, QWidget* parent);

  dbf::Table* tabla();
  // Reads the table into the grid, keeping the current grid row where it still exists.
  void llena(int fila_actual = -1);
  // The new row's values in field order (nulls are blank).
  virtual std::vector<dbf::Value> fila_nueva() = 0;
  // Appends a row; true when it was stored.
  bool agrega(const std::vector<dbf::Value>& valores);
  void falla(const QString& que);
  // Writes the cell being edited, if any, and closes its editor.
  void confirma_edicion();
  QHBoxLayout* botones() const { return botones_; }
  QPushButton* pon_boton(const char* nombre, const QString& texto);
  // The text of a stored field as the grid shows it.
  QString texto_celda(const ColumnaTasa& c) const;

  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void escribe(QTableWidgetItem* item);

  std::string tabla_;
  std::vector<ColumnaTasa> columnas_;
  bool crece_;
  QTableWidget* grilla_;
  QHBoxLayout* botones_;
  std::vector<uint32_t> filas_;
  std::function<void(QWidget*)> al_recalcular_;
  bool llenando_ = false;
  bool cerrado_ = false;
};

// "Valores del I.V.A.": Fecha, IVA 1, IVA 2, IVA 3, Percibido. Moving down past the last row
// adds an empty row; "Nuevo" adds one dated today with every rate 0.
class tabla_iva : public TablaTasas {
  Q_OBJECT
 public:
  tabla_iva(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

 protected:
  std::vector<dbf::Value> fila_nueva() override;
};

// The confirmation both screens ask before re-pricing.
QString texto_recalcular();

}  // namespace qv::ui
