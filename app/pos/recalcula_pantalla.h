// The automatic re-pricing screen: a frameless modal message the operator cannot close. Half a
// second after it shows, it runs the re-pricing of the marked products, then shows the count
// and closes itself a second later, closing every open table.
#pragma once

#include <functional>

#include <QDialog>

class QLabel;

namespace qv {

struct Session;
class Datos;

}  // namespace qv

namespace qv::ui {

// objectName "recalcula". The core routine it runs is qv::recalcula (pos/recalcula.h).
class recalcula : public QDialog {
  Q_OBJECT
 public:
  // `proceso` does the work and answers the count; by default the core re-pricing with the
  // session's price formula on today's date.
  recalcula(Session& s, Datos& db, QWidget* parent = nullptr, std::function<int()> proceso = {});

  // The count once the work ran, -1 before.
  int cuenta() const { return cuenta_; }
  QString mensaje() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override {}  // Esc and the window's close do nothing

 private:
  void corre();

  Datos& db_;
  std::function<int()> proceso_;
  QLabel* mensaje_;
  int cuenta_ = -1;
  bool empezado_ = false;
};

// Runs the screen modally over `parent` and answers the count.
int abre_recalcula(Session& s, Datos& db, QWidget* parent = nullptr);

}  // namespace qv::ui
