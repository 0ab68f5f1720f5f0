// The date picker: a small frameless month calendar, modal and on top, from which one day is
// picked with the mouse or the keyboard (Tab to the day, starting on today; Space or Enter). Closing (Esc, the "[Esc] Abandonar" area or a pick) stores the result
// in the session's wfecha1 as dd.mm.yyyy, or "" when nothing was picked.
#pragma once

#include <array>

#include <QDate>
#include <QDialog>
#include <QPoint>

#include "frame/calendario.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

struct Session;

}  // namespace qv

namespace qv::ui {

// objectName "calendario2". Day cells are "dia_0" .. "dia_41" (row by row), week numbers
// "semana_0" .. "semana_5"; an empty cell is disabled and reacts to nothing.
class calendario2 : public QDialog {
  Q_OBJECT
 public:
  // `hoy` is the day highlighted and the month shown first (the system date by default).
  explicit calendario2(Session& s, QDate hoy = QDate::currentDate(), QWidget* parent = nullptr);

  QDate resultado() const { return resultado_; }
  AnioMes mostrado() const { return {mes_.anio, mes_.mes}; }
  const MesCalendario& mes() const { return mes_; }

  void muestra(AnioMes am);
  void elige(int celda);

 protected:
  void done(int r) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Session& s_;
  QDate hoy_;
  QDate resultado_;
  MesCalendario mes_;
  QLabel* nombre_;
  QLabel* anio_;
  std::array<QPushButton*, 42> celdas_{};
  std::array<QLabel*, 6> semanas_{};
  bool arrastra_ = false;
  QPoint desde_;
};

// Opens the picker modally, centred on `parent` (or the screen); answers the picked date or an
// invalid QDate. wfecha1 holds the same result afterwards.
QDate abre_calendario2(Session& s, QWidget* parent = nullptr);

}  // namespace qv::ui
