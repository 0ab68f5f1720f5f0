// The fiscal print window "imprimir_ticket": it prints the job in `fiscal` on the fiscal
// printer, showing each line on a simulated paper strip while the printer calls are performed
// one by one, and closes itself. The run follows the print session of fiscal/impresion.h; the
// window only shows it: the status caption, the progress "k/n", the paper strip and the
// animated printer. The panel can be dragged to move the window; Escape and the close button
// close it only once the run is over (it never interrupts a document). A job that cannot be
// opened is told and the window closes with nothing sent; an exception in the run is reported
// from the window itself, and the run still ends, logs the job and closes.
#pragma once

#include <functional>

#include <QStringList>
#include <QWidget>

#include "frame/titulo_ventana.h"

class QLabel;
class QTimer;

namespace qv::fiscal {
class Impresion;
}

namespace qv::ui {

// The paper strip: kLineasPapel lines, the first position (where new lines appear) at the
// bottom, next to the printer's mouth; the oldest line scrolls off the top.
class TiraPapel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLineasPapel = 33;
  explicit TiraPapel(QWidget* parent = nullptr);
  // Line 1 first.
  void pon_lineas(const QStringList& lineas);
  const QStringList& lineas() const { return lineas_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList lineas_;
};

// The printer picture: paper feeding out of it while it prints.
class ImpresoraAnimada : public QWidget {
  Q_OBJECT
 public:
  explicit ImpresoraAnimada(QWidget* parent = nullptr);
  void anima(bool si);
  bool animando() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer* reloj_;
  int fase_ = 0;
};

class imprimir_ticket : public Pantalla {
  Q_OBJECT
 public:
  // The run starts `retardo_ms` after the window is shown (half a second in the program);
  // `pausa` waits the seconds each step asks for (espera, which keeps the screens going, when
  // none is given).
  imprimir_ticket(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, int retardo_ms = 500,
                  std::function<void(double)> pausa = {});
  ~imprimir_ticket() override;

  // What the window shows.
  QString estado() const;
  QString progreso() const;
  QStringList papel() const;  // line 1 (the newest) first
  bool animando() const;
  // The run itself (the print session).
  const fiscal::Impresion& impresion() const { return *run_; }
  // True once the run is over (Escape then closes the window).
  bool terminado() const { return terminado_; }

  void done(int r) override;

 signals:
  // The caption, the progress or the strip changed.
  void mostrado();

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void corre();
  void muestra();

  fiscal::Impresion* run_;  // owned; a plain pointer keeps its header away from moc
  QLabel* estado_;
  QLabel* progreso_;
  ImpresoraAnimada* impresora_;
  TiraPapel* papel_;
  QWidget* panel_;
  int retardo_ms_;
  std::function<void(double)> pausa_;
  bool abierta_ = false;
  bool empezado_ = false;
  bool terminado_ = false;
  bool cerrada_ = false;
  bool arrastra_ = false;
  QPoint desde_;
};

// Prints the job the caller wrote into `fiscal`: the print window, modal, above `padre`. The
// hook the checkout, the returns screen, the till summary and the reports use.
void imprime_trabajo(Session& s, Datos& db, Dialogos& d, QWidget* padre);

}  // namespace qv::ui
