// The start-up stages on screen: the stage screen entra1, whose 500 ms timer opens the splash,
// then the login, then closes; and the splash entra2. What each stage does next is decided by
// the core (etapa_tick, fin_etapas); the screens only open what it says.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace qv {

struct Session;
class Datos;
class Dialogos;

}  // namespace qv

namespace qv::ui {

// The login screen of the stage machine, defined with the login screen itself.
std::unique_ptr<QDialog> crea_seguridad(Session& s, Datos& db, Dialogos& d);

// A stage screen's maker: it receives the session, the tables and the dialogs and gives the
// modal window to exec().
using CreaEtapa = std::function<std::unique_ptr<QDialog>(Session&, Datos&, Dialogos&)>;

// The background of the full-screen windows: the picture `mifondo_entra` of the program
// directory stretched over the rectangle, or a drawn gradient when there is no such picture.
void pinta_fondo(class QPainter& p, const QRect& r, const Session& s);

// The splash: the three project lines above a drawn emblem and the version and maker below,
// sliding apart; then "Cargando el Sistema..." and a bar that grows to 316 pixels; then the fade.
// la_etapa is 0 while it is up, 2 when it ends by itself, 5 when the user leaves it with Esc.
class entra2 : public QDialog {
  Q_OBJECT
 public:
  // `escala_tiempo` scales every tick (20 ms for the texts, 8 ms for the bar) and the fade's
  // 0.03 s pause: 0 runs the whole animation without waiting, for tests.
  entra2(Session& s, QWidget* parent = nullptr, double escala_tiempo = 1.0);
  int separacion() const { return separacion_; }
  int barra() const { return barra_; }
  bool cargando() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void paso_textos();
  void paso_barra();
  void termina();

  Session& s_;
  double escala_;
  QTimer textos_, barras_;
  QLabel* arriba_;
  QLabel* abajo_;
  QLabel* cargando_;
  QProgressBar* progreso_;
  int separacion_ = 0;  // pixels the texts moved apart
  int barra_ = 0;       // width of the bar
  bool terminado_ = false;
};

// The stage screen: full screen, always on top, no title bar, the background picture; a 500 ms
// timer runs the stage machine. It closes at stage 4 or more; `siguiente()` then says whether
// the main menu opens (with every other stage the program quits without a question).
class entra1 : public QDialog {
  Q_OBJECT
 public:
  entra1(Session& s, Datos& db, Dialogos& d, CreaEtapa splash, CreaEtapa login, QWidget* parent = nullptr,
         int intervalo_ms = 500);
  // One tick of the timer.
  void tick();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Session& s_;
  Datos& db_;
  Dialogos& d_;
  CreaEtapa splash_, login_;
  QTimer timer_;
  bool ocupado_ = false;
};

// The default makers: the splash, and the login screen.
CreaEtapa crea_splash();
CreaEtapa crea_login();

// Runs the stages modally until entra1 closes, then answers what fin_etapas decides: true when
// the main menu opens, false when the program quits (swsalida set, every table closed).
bool corre_etapas(Session& s, Datos& db, Dialogos& d, CreaEtapa splash = crea_splash(),
                  CreaEtapa login = crea_login(), int intervalo_ms = 500);

}  // namespace qv::ui
