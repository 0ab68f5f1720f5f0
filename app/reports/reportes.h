// "Reportes - Punto de Venta": the reports menu. Four family buttons on the left; moving the
// pointer onto one (or the keyboard focus) highlights it and unrolls its panel of entries,
// which grows every 20 ms by a thirtieth of the full height, showing each entry as soon as it
// is covered; past nine tenths it is shown whole and its bottom band hidden. The first time the
// menu is active the pointer moves onto "Fiscales" after one tick. An entry opens its report's
// parameter screen; "REPORTE Z" / "REPORTE X" write the fiscal job (pide_reporte_fiscal, shared
// with the till summary) and open the fiscal print window the program plugs in. Closing the menu
// closes every table.
#pragma once

#include <array>
#include <functional>

#include "frame/titulo_ventana.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace qv::ui {

// The entries, family by family.
enum class Entrada {
  ReporteZ, ReporteX,
  Clientes, Facturas, Movimientos, ResuVen, MasVendido, LosHuesos,
  Proveedores, Compras, MovCompras,
  Productos, Precios, MovAlma, Existencias,
  kEntradas
};

// objectName "reportes". Family buttons "fiscales", "ventas", "compras", "almacen"; panels
// "panel_fiscales" ..; entries named by their screen ("rep_clientes", ..., "reporte_z",
// "reporte_x").
class reportes : public Pantalla {
  Q_OBJECT
 public:
  enum Familia { Fiscales, Ventas, Compras, Almacen, kFamilias };
  static constexpr int kTick = 20;
  static constexpr int kPasos = 30;

  reportes(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  Session& sesion() { return s_; }
  Datos& datos() { return db_; }
  Dialogos& dialogos() { return d_; }

  // The fiscal print window, opened over this menu once the X or Z job is written.
  void pon_impresion_fiscal(std::function<void(QWidget* padre)> f) { fiscal_ = std::move(f); }
  // What an entry opens (the report screens by default); tests plug their own.
  void pon_abre(std::function<void(Entrada, QWidget* padre)> f) { abre_ = std::move(f); }

  // The pointer onto a family button (also the keyboard focus): highlight, hide the panels,
  // unroll this one (at once when `animado` is false).
  void despliega(Familia f, bool animado = true);
  void pulsa(Entrada e);

  QPushButton* familia(Familia f) const { return familias_[f]; }
  QFrame* panel(Familia f) const { return paneles_[f]; }
  QPushButton* entrada(Entrada e) const { return entradas_[static_cast<size_t>(e)]; }
  int alto_completo() const { return alto_; }
  int abierta() const { return abierta_; }  // -1: none
  bool creciendo() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  bool event(QEvent* e) override;
  void done(int r) override;
  // Shift+Tab onto the entries of a family whose panel is rolled up unrolls it first, so the
  // way back passes the same entries as the way forward.
  bool focusNextPrevChild(bool next) override;

 private:
  void crece();

  std::array<QPushButton*, kFamilias> familias_{};
  std::array<QFrame*, kFamilias> paneles_{};
  std::array<QFrame*, kFamilias> bandas_{};
  std::array<QPushButton*, static_cast<size_t>(Entrada::kEntradas)> entradas_{};
  QTimer* reloj_;
  QTimer* puntero_;
  int abierta_ = -1;
  int alto_ = 0;
  int alto_actual_ = 0;
  bool primera_ = true;  // the first focus moves the pointer onto "Fiscales"
  std::function<void(QWidget*)> fiscal_;
  std::function<void(Entrada, QWidget*)> abre_;
};

// The screen name of an entry's report ("rep_clientes", ...; "" for the fiscal entries).
QString pantalla_de(Entrada e);

}  // namespace qv::ui
