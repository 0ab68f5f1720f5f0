/*
 * Builds the reports menu: a column of family buttons and, beside it, one panel of entries per
 * family, with a single panel shown at a time. Hovering over a family button lets its panel grow
 * on a timer, while keyboard focus opens it at once; both go through despliega, which resets the
 * panel, and crece, which sets the height and reveals the entries. A click goes through pulsa, to
 * the fiscal report request or to the parameter screen of that entry. The open family, the current
 * height and the timer are shared state, so a panel should be opened only through despliega.
 */
#include "reports/reportes.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/session.h"
#include "pos/pdv1_caja.h"
#include "reports/rep_parametros.h"

namespace qv::ui {

namespace {

// The label may hold a line break for the button face and is read as UTF-8, while the object name
// is read as Latin-1.
struct DefEntrada {
  Entrada entrada;
  const char* nombre;    // objectName: the screen it opens
  const char* rotulo;
};

// The name becomes the family button's object name and, prefixed with "panel_", the panel's; the
// heading also serves as the button's accessible name.
struct DefFamilia {
  const char* nombre;
  const char* boton;
  const char* cabeza;
  std::vector<DefEntrada> entradas;
};

// The order of the rows matters: a row's index is cast to Familia and also indexes the buttons,
// panels and bands, so the rows must follow that enumeration.
const std::array<DefFamilia, reportes::kFamilias>& familias() {
  static const std::array<DefFamilia, reportes::kFamilias> k = {{
      {"fiscales", "Fiscales", "Reportes Fiscales",
       {{Entrada::ReporteZ, "reporte_z", "REPORTE Z"}, {Entrada::ReporteX, "reporte_x", "REPORTE X"}}},
      {"ventas", "Ventas", "Reportes de Ventas",
       {{Entrada::Clientes, "rep_clientes", "CLIENTES"},
        {Entrada::Facturas, "rep_facturas", "FACTURAS"},
        {Entrada::Movimientos, "rep_movimientos", "MOVIMIENTOS"},
        {Entrada::ResuVen, "rep_resu_ven", "RESUMEN\nVENTAS"},
        {Entrada::MasVendido, "rep_masvendido", "MAS VENDIDO"},
        {Entrada::LosHuesos, "rep_loshuesos", "LOS HUESOS"}}},
      {"compras", "Compras", "Reportes de Compras",
       {{Entrada::Proveedores, "rep_proveedores", "PROVEEDORES"},
        {Entrada::Compras, "rep_compras", "COMPRAS"},
        {Entrada::MovCompras, "rep_movcompras", "MOVIMIENTOS"}}},
      {"almacen", "Almacen", "Reportes de Almacen",
       {{Entrada::Productos, "rep_productos", "PRODUCTOS"},
        {Entrada::Precios, "rep_precios", "PRECIOS"},
        {Entrada::MovAlma, "rep_movalma", "MOVIMIENTOS"},
        {Entrada::Existencias, "rep_existencias", "EXISTENCIAS Y COSTOS"}}},
  }};
  return k;
}

// Panel geometry: the heading, then one entry every kPaso pixels, then the bottom band. The
// stock panel's design height (room for the longest family, six entries) is every panel's.
constexpr int kAncho = 340;
constexpr int kCabeza = 40;
constexpr int kPaso = 50;
constexpr int kAltoEntrada = 42;
constexpr int kBanda = 10;
constexpr int kFilasDiseno = 6;
// Pixels by which an entry may still stick out below the growing panel when it is shown.
constexpr int kHolgura = 3;

constexpr char kFamiliaPlana[] =
    "QPushButton { background: #dfe6ee; color: #1f3b5c; border: 1px solid #9fb0c3; font-size: 13pt;"
    " font-weight: bold; border-radius: 6px; }";
constexpr char kFamiliaResaltada[] =
    "QPushButton { background: #1f3b5c; color: #ffffff; border: 1px solid #1f3b5c; font-size: 13pt;"
    " font-weight: bold; border-radius: 6px; }";
constexpr char kEntrada[] =
    "QPushButton { background: #ffffff; color: #1f3b5c; border: 1px solid #c9d3de; font-weight: bold;"
    " border-radius: 4px; }"
    "QPushButton:hover, QPushButton:focus { background: #ffd966; color: #1f1f1f; border-color: #b08b00; }";

}  // namespace

// Gives an empty string for the two fiscal entries, although the table has names for them, because
// they open no parameter screen; an entry absent from the table also gives an empty string.
QString pantalla_de(Entrada e) {
  if (e == Entrada::ReporteZ || e == Entrada::ReporteX) return {};
  for (const DefFamilia& f : familias())
    for (const DefEntrada& d : f.entradas)
      if (d.entrada == e) return QString::fromLatin1(d.nombre);
  return {};
}

reportes::reportes(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("reportes"), QStringLiteral("Reportes - Punto de Venta"), {}, parent) {
  s_.swseleimpre = true;
  // 40 + 6 * 50 + 10 = 350 pixels, the full height of a panel whatever its number of entries.
  alto_ = kCabeza + kFilasDiseno * kPaso + kBanda;
  abre_ = [this](Entrada e, QWidget* padre) { abre_parametros(s_, db_, d_, e, padre); };

  auto* fila = new QHBoxLayout(cuerpo());
  fila->setContentsMargins(16, 16, 16, 16);
  fila->setSpacing(16);
  auto* izquierda = new QVBoxLayout;
  izquierda->setSpacing(10);
  auto* zona = new QWidget(cuerpo());
  zona->setObjectName(QStringLiteral("zona"));
  // The area keeps its full size from the start, so a growing panel does not move or resize the
  // rest of the dialog.
  zona->setFixedSize(kAncho, alto_);

  QWidget* anterior = nullptr;
  // Links each control after the previous one, giving the Tab round a family button, then its
  // entries, then the next family; focusNextPrevChild relies on this order.
  const auto encadena = [&anterior](QWidget* w) {
    if (anterior) QWidget::setTabOrder(anterior, w);
    anterior = w;
  };
  for (int f = 0; f < kFamilias; ++f) {
    const DefFamilia& def = familias()[f];
    auto* b = new QPushButton(QString::fromLatin1(def.boton), cuerpo());
    b->setObjectName(QString::fromLatin1(def.nombre));
    b->setAccessibleName(QString::fromLatin1(def.cabeza));
    b->setFixedSize(170, 64);
    b->setStyleSheet(QString::fromLatin1(kFamiliaPlana));
    b->setAutoDefault(false);
    b->installEventFilter(this);
    izquierda->addWidget(b);
    familias_[f] = b;
    encadena(b);

    auto* panel = new QFrame(zona);
    panel->setObjectName(QStringLiteral("panel_") + QString::fromLatin1(def.nombre));
    // The selector carries the object name because a QLabel is also a QFrame: without it the
    // heading would take the panel's border too.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: #eef2f6; border: 1px solid #9fb0c3; }")
                             .arg(panel->objectName()));
    panel->setGeometry(0, 0, kAncho, alto_);
    auto* cabeza = new QLabel(QString::fromLatin1(def.cabeza), panel);
    cabeza->setObjectName(QStringLiteral("cabeza"));
    cabeza->setAlignment(Qt::AlignCenter);
    cabeza->setStyleSheet(QStringLiteral("background: #1f3b5c; color: #ffffff; font-size: 12pt; font-weight: bold;"));
    cabeza->setGeometry(0, 0, kAncho, kCabeza - 6);
    for (size_t i = 0; i < def.entradas.size(); ++i) {
      const DefEntrada& de = def.entradas[i];
      auto* e = new QPushButton(QString::fromUtf8(de.rotulo), panel);
      e->setObjectName(QString::fromLatin1(de.nombre));
      // The line break becomes a space, so "RESUMEN\nVENTAS" is announced as "RESUMEN VENTAS".
      e->setAccessibleName(QString::fromUtf8(de.rotulo).replace(u'\n', u' '));
      e->setStyleSheet(QString::fromLatin1(kEntrada));
      e->setCursor(Qt::PointingHandCursor);
      e->setAutoDefault(false);
      // The third entry (i = 2) starts at 40 + 2 * 50 = 140 and ends 8 pixels before the fourth.
      e->setGeometry(20, kCabeza + static_cast<int>(i) * kPaso, kAncho - 40, kAltoEntrada);
      const Entrada cual = de.entrada;
      connect(e, &QPushButton::clicked, this, [this, cual] { pulsa(cual); });
      // The value of the Entrada is the index here, so the array must be large enough for the
      // highest one.
      entradas_[static_cast<size_t>(cual)] = e;
      encadena(e);
    }
    auto* banda = new QFrame(panel);
    banda->setObjectName(QStringLiteral("banda"));
    banda->setStyleSheet(QStringLiteral("background: #ffd966;"));
    banda->setGeometry(0, alto_ - kBanda, kAncho, kBanda);
    bandas_[f] = banda;
    panel->hide();
    paneles_[f] = panel;
  }
  izquierda->addStretch(1);
  fila->addLayout(izquierda);
  fila->addWidget(zona, 0, Qt::AlignTop);

  reloj_ = new QTimer(this);
  reloj_->setInterval(kTick);
  connect(reloj_, &QTimer::timeout, this, &reportes::crece);
  puntero_ = new QTimer(this);
  puntero_->setSingleShot(true);
  puntero_->setInterval(kTick);
  // Runs once, after the dialog is first activated: the button's centre is mapped to screen
  // coordinates, which need the window in its final place. The family is also opened directly,
  // without waiting for an Enter event.
  connect(puntero_, &QTimer::timeout, this, [this] {
    QPushButton* b = familias_[Fiscales];
    QCursor::setPos(b->mapToGlobal(b->rect().center()));
    despliega(Fiscales);
  });
  familias_[Fiscales]->setFocus();
  adjustSize();
}

// The running timer is the only record that a panel is growing, so whatever ends the growth must
// stop it.
bool reportes::creciendo() const { return reloj_->isActive(); }

// Opens a family, closing the others. Asking again for the open one does not restart it, but a
// request without animation completes a growth in progress.
void reportes::despliega(Familia f, bool animado) {
  if (f == abierta_) {
    if (!animado && creciendo()) {
      reloj_->stop();
      alto_actual_ = alto_;
      crece();
    }
    // A panel left partly grown with its timer stopped, as done can leave it, passes this test and
    // starts again from zero.
    if (creciendo() || alto_actual_ == alto_) return;
  }
  for (int i = 0; i < kFamilias; ++i) {
    familias_[i]->setStyleSheet(QString::fromLatin1(i == f ? kFamiliaResaltada : kFamiliaPlana));
    paneles_[i]->hide();
  }
  abierta_ = f;
  QFrame* p = paneles_[f];
  // Hidden explicitly, since otherwise showing the panel would show its entries with it; crece
  // brings them back.
  for (QPushButton* e : p->findChildren<QPushButton*>()) e->hide();
  bandas_[f]->show();
  alto_actual_ = 0;
  p->setFixedHeight(0);
  p->show();
  if (animado) {
    reloj_->start();
  } else {
    reloj_->stop();
    // Starting from the full height makes the single call to crece take its final branch, which
    // reveals every entry.
    alto_actual_ = alto_;
    crece();
  }
}

// One step of the growth, also called directly to finish it.
void reportes::crece() {
  if (abierta_ < 0) return;
  QFrame* p = paneles_[abierta_];
  // The step is at least one pixel, so the height always advances even if the integer division
  // gives zero.
  alto_actual_ = std::min(alto_, alto_actual_ + std::max(1, alto_ / kPasos));
  // Past nine tenths the panel jumps to its end: with 350 pixels, any height above 315 becomes
  // 350.
  if (alto_actual_ > alto_ * 9 / 10) {
    alto_actual_ = alto_;
    bandas_[abierta_]->hide();
    reloj_->stop();
  }
  p->setFixedHeight(alto_actual_);
  // The first entry has its bottom at 40 + 42 - 1 = 81, so it appears once the height reaches 78.
  // A sixth would need 328, and so comes with the final jump.
  for (QPushButton* e : p->findChildren<QPushButton*>())
    if (!e->isVisible() && alto_actual_ + kHolgura >= e->geometry().bottom()) e->show();
}

void reportes::pulsa(Entrada e) {
  if (e == Entrada::ReporteZ || e == Entrada::ReporteX) {
    pide_reporte_fiscal(s_, db_, d_, e == Entrada::ReporteZ ? pos::Reporte::Z : pos::Reporte::X, this, fiscal_);
    return;
  }
  if (abre_) abre_(e, this);
}

// Hidden entries are not Tab stops, so going backwards would skip those of a closed panel. The
// panel is opened first, and the base class then moves the focus: Shift+Tab from "Ventas" lands on
// "REPORTE X".
bool reportes::focusNextPrevChild(bool next) {
  QWidget* actual = QApplication::focusWidget();
  if (!next && actual) {
    for (QWidget* w = actual->previousInFocusChain(); w && w != actual; w = w->previousInFocusChain()) {
      if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) break;  // a stop that shows
      // Only a button inside a panel counts; other hidden controls are passed over and the walk
      // goes on, ending if it comes back round to the start.
      const auto panel = std::find_if(paneles_.begin(), paneles_.end(), [w](QFrame* p) { return p->isAncestorOf(w); });
      if (panel != paneles_.end() && qobject_cast<QPushButton*>(w)) {
        despliega(static_cast<Familia>(panel - paneles_.begin()), false);
        break;
      }
    }
  }
  return Pantalla::focusNextPrevChild(next);
}

// Focus opens the panel without animation so that its entries are already visible when the next
// Tab looks for them.
bool reportes::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Enter || e->type() == QEvent::FocusIn)
    for (int f = 0; f < kFamilias; ++f)
      if (o == familias_[f]) despliega(static_cast<Familia>(f), e->type() == QEvent::Enter);
  return Pantalla::eventFilter(o, e);
}

// Only the first activation moves the pointer, so returning from a report screen leaves it alone.
// Losing activation before the timer fires cancels the move for good.
bool reportes::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && primera_) {
    primera_ = false;
    puntero_->start();
  } else if (e->type() == QEvent::WindowDeactivate) {
    primera_ = false;
    puntero_->stop();
  }
  return Pantalla::event(e);
}

// The timers stop first, so no growth step or pointer move comes after the menu closes; the tables
// are closed before the base class finishes.
void reportes::done(int r) {
  reloj_->stop();
  puntero_->stop();
  db_.cerrar_todo();
  Pantalla::done(r);
}

}  // namespace qv::ui
