/*
 * Shows one month as a grid of 42 day buttons and lets the user pick a day by mouse or keyboard.
 * The constructor creates the widgets once; after that muestra refills them from llena_mes, and
 * mes_ holds the month on display, from which the year arrows step. Picking a day stores it and
 * accepts, and done then writes it as text into the session's wfecha1, so a caller can take the
 * date from there or from the return value. The window has no frame, so its own mouse handlers
 * move it.
 */
#include "frame/calendario2.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/fechas.h"
#include "frame/session.h"
#include "frame/titulo_ventana.h"

namespace qv::ui {
namespace {

// muestra fills %1 with the background and %2 with the digit colour. The disabled rule drops both
// background and border, so cells outside the month vanish into the dialog.
constexpr char kCelda[] =
    "QPushButton { border: 1px solid #c9d3de; background: %1; color: %2; font-weight: bold; }"
    "QPushButton:hover { background: #1f3b5c; color: #ffffff; }"
    "QPushButton:disabled { background: transparent; border: none; }";
constexpr char kPlano[] = "#ffffff";
constexpr char kHoy[] = "#ffd966";
constexpr char kDomingo[] = "#c00000";
constexpr char kDigito[] = "#1f1f1f";

QToolButton* flecha(QWidget* parent, const char* nombre, const QString& glifo, const QString& que) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setText(glifo);
  b->setAutoRaise(true);
  b->setAccessibleName(que);
  b->setToolTip(que);
  // Focus comes by Tab only, so a mouse click on an arrow changes the month without taking the
  // keyboard focus from where it was.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

calendario2::calendario2(Session& s, QDate hoy, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), s_(s), hoy_(hoy) {
  setObjectName(QStringLiteral("calendario2"));
  setWindowTitle(QStringLiteral("Calendario"));
  setModal(true);
  setAttribute(Qt::WA_StyledBackground, true);
  // The selector depends on the object name set above; if the two differ, the dialog loses this
  // background and the border that is its only visible edge.
  setStyleSheet(QStringLiteral("QDialog#calendario2 { background: %1; border: 2px solid %2; }"
                               " QToolButton { font-size: 16pt; font-weight: bold; color: %2; }")
                    .arg(QLatin1String(colores::kFondo), QLatin1String(colores::kTitulo)));

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(8, 8, 8, 8);

  auto* cabeza = new QHBoxLayout;
  auto* anio_menos = flecha(this, "anio_anterior", QStringLiteral("«"), QStringLiteral("Año anterior"));
  auto* mes_menos = flecha(this, "mes_anterior", QStringLiteral("‹"), QStringLiteral("Mes anterior"));
  auto* mes_mas = flecha(this, "mes_siguiente", QStringLiteral("›"), QStringLiteral("Mes siguiente"));
  auto* anio_mas = flecha(this, "anio_siguiente", QStringLiteral("»"), QStringLiteral("Año siguiente"));
  nombre_ = new QLabel(this);
  nombre_->setObjectName(QStringLiteral("mes"));
  nombre_->setAlignment(Qt::AlignCenter);
  anio_ = new QLabel(this);
  anio_->setObjectName(QStringLiteral("anio"));
  anio_->setAlignment(Qt::AlignCenter);
  QFont grande = nombre_->font();
  grande.setBold(true);
  grande.setPointSizeF(grande.pointSizeF() * 1.3);
  nombre_->setFont(grande);
  anio_->setFont(grande);
  cabeza->addWidget(anio_menos);
  cabeza->addWidget(mes_menos);
  cabeza->addWidget(nombre_, 1);
  cabeza->addWidget(anio_, 0);
  cabeza->addWidget(mes_mas);
  cabeza->addWidget(anio_mas);
  raiz->addLayout(cabeza);

  auto* rejilla = new QGridLayout;
  rejilla->setSpacing(2);
  const auto& dias = dias_semana();
  for (int c = 0; c < 7; ++c) {
    auto* t = new QLabel(dias[c], this);
    t->setAlignment(Qt::AlignCenter);
    if (c == 6) t->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kDomingo)));
    rejilla->addWidget(t, 0, c + 1);
  }
  for (int r = 0; r < 6; ++r) {
    auto* n = new QLabel(this);
    n->setObjectName(QStringLiteral("semana_%1").arg(r));
    n->setAlignment(Qt::AlignCenter);
    n->setStyleSheet(QStringLiteral("color: #6b7b8c;"));
    semanas_[r] = n;
    rejilla->addWidget(n, r + 1, 0);
    for (int c = 0; c < 7; ++c) {
      // Cells are numbered row by row, as in MesCalendario::celdas. The layout is shifted by one
      // both ways for the headings and the week numbers: cell 17 has r 2 and c 3, and sits at
      // layout row 3, column 4.
      const int i = r * 7 + c;
      auto* b = new QPushButton(this);
      b->setObjectName(QStringLiteral("dia_%1").arg(i));
      b->setFixedSize(34, 26);
      b->setFocusPolicy(Qt::TabFocus);
      b->setCursor(Qt::PointingHandCursor);
      // The cell number is captured, not a date: elige looks the date up at the click, so the
      // connection holds for whatever month is shown.
      connect(b, &QPushButton::clicked, this, [this, i] { elige(i); });
      celdas_[i] = b;
      rejilla->addWidget(b, r + 1, c + 1);
    }
  }
  raiz->addLayout(rejilla);

  auto* pie = new QHBoxLayout;
  auto* a_hoy = new QPushButton(QStringLiteral("Hoy: %1").arg(date_text(hoy_)), this);
  a_hoy->setObjectName(QStringLiteral("hoy"));
  a_hoy->setFlat(true);
  a_hoy->setFocusPolicy(Qt::TabFocus);
  auto* abandona = new QPushButton(QStringLiteral("[Esc] Abandonar"), this);
  abandona->setObjectName(QStringLiteral("abandonar"));
  abandona->setFlat(true);
  abandona->setFocusPolicy(Qt::TabFocus);
  pie->addWidget(a_hoy);
  pie->addStretch(1);
  pie->addWidget(abandona);
  raiz->addLayout(pie);

  connect(anio_menos, &QToolButton::clicked, this, [this] { muestra({mes_.anio - 1, mes_.mes}); });
  connect(anio_mas, &QToolButton::clicked, this, [this] { muestra({mes_.anio + 1, mes_.mes}); });
  connect(mes_menos, &QToolButton::clicked, this, [this] { muestra(mes_anterior(mostrado())); });
  connect(mes_mas, &QToolButton::clicked, this, [this] { muestra(mes_siguiente(mostrado())); });
  connect(a_hoy, &QPushButton::clicked, this, [this] { muestra({hoy_.year(), hoy_.month()}); });
  connect(abandona, &QPushButton::clicked, this, &QDialog::reject);

  muestra({hoy_.year(), hoy_.month()});
  // The keyboard starts on today: Tab walks the days, Space or Enter picks one.
  for (int i = 0; i < 42; ++i)
    if (mes_.celdas[i] == hoy_) celdas_[i]->setFocus();
}

void calendario2::muestra(AnioMes am) {
  // QDate has no year 0; the arrows step over it.
  if (am.anio == 0) am.anio = mes_.anio < 0 ? 1 : -1;
  // Replaced only after the year test above, which reads the old mes_ to learn the direction: a
  // step back from year 1 arrives as 0 and becomes -1, and a step forward from -1 arrives as 0 and
  // becomes 1.
  mes_ = llena_mes(am.anio, am.mes);
  nombre_->setText(nombre_mes(am.mes));
  anio_->setText(QString::number(am.anio));
  for (int i = 0; i < 42; ++i) {
    const QDate& d = mes_.celdas[i];
    QPushButton* b = celdas_[i];
    b->setEnabled(d.isValid());
    b->setText(d.isValid() ? QString::number(d.day()) : QString());
    b->setAccessibleName(d.isValid() ? date_text(d) : QString());
    const bool domingo = i % 7 == 6;
    // Background and digit colour are chosen independently, so when today is a Sunday the cell
    // carries both marks.
    b->setStyleSheet(QString::fromLatin1(kCelda).arg(QLatin1String(d == hoy_ ? kHoy : kPlano),
                                                     QLatin1String(domingo ? kDomingo : kDigito)));
  }
  for (int r = 0; r < 6; ++r) semanas_[r]->setText(QString::number(mes_.semanas[r]));
}

void calendario2::elige(int celda) {
  // An empty cell or an index outside the grid changes nothing and leaves the dialog open.
  if (celda < 0 || celda >= 42 || !mes_.celdas[celda].isValid()) return;
  resultado_ = mes_.celdas[celda];
  accept();
}

void calendario2::done(int r) {
  // Accepting and cancelling both end here, so wfecha1 is written either way. After a cancel it is
  // empty, and a date left there by an earlier use is not mistaken for a new pick.
  s_.wfecha1 = resultado_.isValid() ? date_text(resultado_) : QString();
  QDialog::done(r);
}

void calendario2::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    arrastra_ = true;
    // Keeps the pointer's offset inside the window. With the window at (100, 50) and the pointer
    // at (130, 60) it is (30, 10); moving the pointer to (200, 90) then places the window at (170,
    // 80).
    desde_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  QDialog::mousePressEvent(e);
}

void calendario2::mouseMoveEvent(QMouseEvent* e) {
  // The button state is tested as well as the flag, so a release that never reached the dialog
  // does not leave the window following the pointer.
  if (arrastra_ && (e->buttons() & Qt::LeftButton)) move(e->globalPosition().toPoint() - desde_);
  QDialog::mouseMoveEvent(e);
}

void calendario2::mouseReleaseEvent(QMouseEvent* e) {
  arrastra_ = false;
  QDialog::mouseReleaseEvent(e);
}

QDate abre_calendario2(Session& s, QWidget* parent) {
  calendario2 c(s, QDate::currentDate(), parent);
  // The size must be settled before the centring below, which reads it from rect().
  c.adjustSize();
  const QRect zona = parent ? parent->window()->frameGeometry()
                            : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                : QRect());
  // Centre minus centre gives the top left corner: a 300 by 280 dialog over a 1000 by 800 zone at
  // the origin goes to (499 - 149, 399 - 139), that is (350, 260). With neither a parent nor a
  // screen the zone is invalid and no position is set.
  if (zona.isValid()) c.move(zona.center() - c.rect().center());
  c.exec();
  return c.resultado();
}

}  // namespace qv::ui
