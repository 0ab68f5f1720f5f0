#include "frame/etapas.h"

#include <filesystem>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QProgressBar>
#include <QRadialGradient>
#include <QScreen>
#include <QVBoxLayout>

#include "frame/arranque.h"
#include "frame/datos.h"
#include "frame/espera.h"
#include "frame/session.h"

namespace qv::ui {

namespace {

constexpr int kSeparacionMax = 80;  // the upper text ends 80 px above the emblem
constexpr int kBarraMax = 316;
constexpr int kEmblema = 160;

// Uses the whole primary screen, including areas reserved for a task bar, and falls back to
// 1024x768 when Qt reports no screen.
QRect pantalla_completa() {
  QScreen* sc = QGuiApplication::primaryScreen();
  return sc ? sc->geometry() : QRect(0, 0, 1024, 768);
}

// The emblem in the splash's middle: a rounded tile with a drawn till receipt.
void pinta_emblema(QPainter& p, const QRectF& r, int fase) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor(0x2e, 0x86, 0xc1));
  g.setColorAt(1, QColor(0x1a, 0x4f, 0x7a));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, 26, 26);
  const QRectF recibo = r.adjusted(r.width() * 0.3, r.height() * 0.18, -r.width() * 0.3, -r.height() * 0.18);
  QPainterPath papel;
  papel.addRoundedRect(recibo, 6, 6);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawPath(papel);
  p.setPen(QPen(QColor(0x1a, 0x4f, 0x7a), 3, Qt::SolidLine, Qt::RoundCap));
  const int lineas = 5;
  for (int i = 0; i < lineas; ++i) {
    const qreal y = recibo.top() + recibo.height() * (0.2 + 0.14 * i);
    const qreal largo = (i == (fase / 6) % lineas) ? 0.8 : 0.55 + 0.08 * (i % 3);
    p.drawLine(QPointF(recibo.left() + 10, y), QPointF(recibo.left() + 10 + (recibo.width() - 20) * largo, y));
  }
  p.restore();
}

}  // namespace

void pinta_fondo(QPainter& p, const QRect& r, const Session& s) {
  const std::filesystem::path archivo = s.zubica / s.mifondo_entra.toStdString();
  const QString nombre = QString::fromStdString(archivo.string());
  QPixmap foto;
  std::error_code ec;
  // The error_code overload makes an unreadable path count as no picture instead of throwing
  // inside a paint event. The cache, keyed by the full path, spares decoding the picture again on
  // each animation tick.
  if (std::filesystem::is_regular_file(archivo, ec) &&
      (QPixmapCache::find(nombre, &foto) || (foto.load(nombre) && QPixmapCache::insert(nombre, foto)))) {
    p.drawPixmap(r, foto);
    return;
  }
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0.0, QColor(0x0f, 0x2a, 0x44));
  g.setColorAt(0.55, QColor(0x1d, 0x4e, 0x78));
  g.setColorAt(1.0, QColor(0x2f, 0x7f, 0xa8));
  p.fillRect(r, g);
  // A faint white glow, centred at 75% of the width and 20% of the height, is laid over the
  // gradient.
  QRadialGradient luz(QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.2), r.width() * 0.6);
  luz.setColorAt(0, QColor(255, 255, 255, 45));
  luz.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(r, luz);
}

entra2::entra2(Session& s, QWidget* parent, double escala_tiempo)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), s_(s), escala_(escala_tiempo) {
  setObjectName(QStringLiteral("entra2"));
  setWindowTitle(s.miproyecto.section(u'\n', 0, 0));
  setModal(true);
  setGeometry(pantalla_completa());
  const QString estilo = QStringLiteral("color: white; font-size: 22px; font-weight: bold; background: transparent;");
  arriba_ = new QLabel(s.miproyecto, this);
  arriba_->setObjectName(QStringLiteral("proyecto"));
  arriba_->setAlignment(Qt::AlignCenter);
  arriba_->setStyleSheet(estilo);
  abajo_ = new QLabel(QStringLiteral("Versión: ") + s.mi_version + QStringLiteral("\nDiseñado por:\n Corvalia"), this);
  abajo_->setObjectName(QStringLiteral("version"));
  abajo_->setAlignment(Qt::AlignCenter);
  abajo_->setStyleSheet(QStringLiteral("color: white; font-size: 15px; background: transparent;"));
  cargando_ = new QLabel(QStringLiteral("Cargando el Sistema..."), this);
  cargando_->setObjectName(QStringLiteral("cargando"));
  cargando_->setAlignment(Qt::AlignCenter);
  cargando_->setStyleSheet(QStringLiteral("color: white; font-size: 14px; background: transparent;"));
  cargando_->hide();
  progreso_ = new QProgressBar(this);
  progreso_->setObjectName(QStringLiteral("progreso"));
  progreso_->setAccessibleName(QStringLiteral("Cargando el Sistema"));
  progreso_->setTextVisible(false);
  progreso_->setRange(0, kBarraMax);
  progreso_->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid white; background: rgba(0,0,0,60); }"
                                          " QProgressBar::chunk { background: #7fe0ff; }"));
  progreso_->hide();
  // The cast drops fractions, and an interval of 0 makes the timer fire on each pass of the event
  // loop.
  textos_.setInterval(static_cast<int>(20 * escala_));
  barras_.setInterval(static_cast<int>(8 * escala_));
  connect(&textos_, &QTimer::timeout, this, &entra2::paso_textos);
  connect(&barras_, &QTimer::timeout, this, &entra2::paso_barra);
  // 0 means the splash has not reported yet; entra1::tick reads a 0 left after exec() as an
  // abnormal close.
  s_.la_etapa = 0;
}

// Asks about visibility relative to the splash, so the answer is true once paso_textos has shown
// the label, even if the splash itself is not on screen.
bool entra2::cargando() const { return cargando_->isVisibleTo(const_cast<entra2*>(this)); }

void entra2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Starts the first phase. A repeated show event neither restarts a running animation nor revives
  // a finished one.
  if (!textos_.isActive() && !barras_.isActive() && !terminado_) textos_.start();
}

void entra2::paintEvent(QPaintEvent*) {
  QPainter p(this);
  pinta_fondo(p, rect(), s_);
  // One block centred on the screen: texts above and below the emblem.
  const QPoint c = rect().center();
  const QRect emblema(c.x() - kEmblema / 2, c.y() - kEmblema / 2, kEmblema, kEmblema);
  pinta_emblema(p, emblema, separacion_ + barra_);
  const QSize a = arriba_->sizeHint(), b = abajo_->sizeHint();
  // The labels are placed while painting, so each update() from a timer step also moves them. The
  // extra 200 px on either side leave room around the centred text.
  arriba_->setGeometry(c.x() - a.width() / 2 - 200, emblema.top() - a.height() - separacion_, a.width() + 400,
                       a.height());
  abajo_->setGeometry(c.x() - b.width() / 2 - 200, emblema.bottom() + separacion_, b.width() + 400, b.height());
  const int y = abajo_->geometry().bottom() + 24;
  cargando_->setGeometry(c.x() - 200, y, 400, 24);
  // The left edge stays 158 px left of the centre, so the bar grows to the right; the width is
  // kept at 1 px or more.
  progreso_->setGeometry(c.x() - kBarraMax / 2, y + 30, std::max(barra_, 1), 12);
}

void entra2::paso_textos() {
  separacion_ += 2;
  const int bajo = abajo_->sizeHint().height();
  // The gap grows until it reaches 80 px or the height of the lower text, whichever is larger. A
  // lower text 95 px high stops it at 96, since steps are 2 px.
  if (separacion_ >= std::max(kSeparacionMax, bajo)) {
    textos_.stop();
    cargando_->show();
    progreso_->show();
    barras_.start();
  }
  update();
}

void entra2::paso_barra() {
  // 158 steps of 2 px fill the bar, about 1.3 s at normal scale.
  barra_ = std::min(barra_ + 2, kBarraMax);
  progreso_->setValue(barra_);
  update();
  if (barra_ >= kBarraMax) {
    // The timer must stop before termina, because the fade runs an event loop in which it would go
    // on firing.
    barras_.stop();
    termina();
  }
}

void entra2::termina() {
  if (terminado_) return;
  // Set before the fade, which still processes events, so that Esc or a second call cannot end the
  // splash twice.
  terminado_ = true;
  // A start of 500 is capped at 255 and gives 26 steps, about 0.8 s at normal scale. With scale 0
  // the pauses return at once.
  desvanece([this](int o) { setWindowOpacity(o / 255.0); }, 500, 0.03 * escala_);
  s_.la_etapa = 2;
  accept();
}

void entra2::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Returning here also keeps the key from QDialog, whose own handling of Esc would reject the
    // dialog in the middle of the fade.
    if (terminado_) return;  // fading out: the splash ends as loaded
    terminado_ = true;
    textos_.stop();
    barras_.stop();
    s_.la_etapa = 5;
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

entra1::entra1(Session& s, Datos& db, Dialogos& d, CreaEtapa splash, CreaEtapa login, QWidget* parent,
               int intervalo_ms)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      s_(s), db_(db), d_(d), splash_(std::move(splash)), login_(std::move(login)) {
  setObjectName(QStringLiteral("entra1"));
  setWindowTitle(s.miproyecto.section(u'\n', 0, 0));
  setGeometry(pantalla_completa());
  timer_.setInterval(intervalo_ms);
  connect(&timer_, &QTimer::timeout, this, &entra1::tick);
  // The first tick comes one interval after the event loop starts, not during construction.
  timer_.start();
}

void entra1::paintEvent(QPaintEvent*) {
  QPainter p(this);
  pinta_fondo(p, rect(), s_);
}

void entra1::tick() {
  if (ocupado_) return;  // a stage screen is up: its own loop runs this timer too
  // Must be set before exec(), whose nested loop keeps delivering timeouts; without it a second
  // stage screen could open over the first.
  ocupado_ = true;
  switch (etapa_tick(s_)) {
    case AccionEtapa::AbreSplash:
    case AccionEtapa::AbreLogin: {
      const bool splash = etapa_tick(s_) == AccionEtapa::AbreSplash;
      std::unique_ptr<QDialog> w = (splash ? splash_ : login_)(s_, db_, d_);
      if (w) w->exec();
      // A stage screen that could not be made, or closed without saying how, ends the stages
      // instead of leaving the machine waiting at 0 for ever.
      if (!w || s_.la_etapa == 0) s_.la_etapa = 5;
      break;
    }
    case AccionEtapa::CierraEtapas:
      timer_.stop();
      accept();
      break;
    case AccionEtapa::Nada:
      break;
  }
  ocupado_ = false;
}

CreaEtapa crea_splash() {
  // The splash needs neither tables nor dialogs, so both are ignored, and the time scale stays at
  // 1.
  return [](Session& s, Datos&, Dialogos&) { return std::make_unique<entra2>(s); };
}

CreaEtapa crea_login() { return [](Session& s, Datos& db, Dialogos& d) { return crea_seguridad(s, db, d); }; }

bool corre_etapas(Session& s, Datos& db, Dialogos& d, CreaEtapa splash, CreaEtapa login, int intervalo_ms) {
  s.la_etapa = 1;
  {
    // The inner block destroys entra1 and its timer before fin_etapas runs, so no tick can touch
    // the session or tables after that.
    entra1 e(s, db, d, std::move(splash), std::move(login), nullptr, intervalo_ms);
    e.exec();
  }
  return fin_etapas(s, db) == TrasEtapas::AbreMenu;
}

}  // namespace qv::ui
