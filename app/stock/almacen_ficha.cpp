/*
 * Edits one product through a working copy. The constructor loads producto_ from the table, or
 * takes the defaults for a new one, and fills the boxes from it; de_pantalla later lays the boxes
 * over a copy of producto_, and both the price calculation and the save start from that result.
 * fila_ decides what a save means: 0 for a new product, otherwise the row being edited. The box
 * builders and lee_numero at the top are shared with other stock screens.
 */
#include "stock/almacen_ficha.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "frame/vistas.h"

namespace qv::ui {

namespace {

// Display masks. The price, factor and cost boxes are filled through them and de_pantalla parses
// the same text back, so a mask with fewer decimals would also affect what is saved from a box
// nobody touched.
const QString kPrecio = QStringLiteral("999,999,999,999.9999");
const QString kCosto = QStringLiteral("999,999,999,999.999");
const QString kFactor = QStringLiteral("999.999");
const QString kExistencia = QStringLiteral("999,999,999.999");
const QString kImporte = QStringLiteral("999,999,999,999.99");

// A date that was never set shows as an empty box.
QString fecha(QDate d) { return d.isValid() ? date_text(d) : QString(); }

}  // namespace

QLineEdit* caja_vista(QWidget* padre, const QString& nombre, const QString& texto) {
  auto* c = new QLineEdit(texto, padre);
  c->setObjectName(nombre);
  c->setReadOnly(true);
  c->setFocusPolicy(Qt::NoFocus);
  return c;
}

QLineEdit* caja_texto(QWidget* padre, const QString& nombre, int largo) {
  auto* c = new QLineEdit(padre);
  c->setObjectName(nombre);
  c->setMaxLength(largo);
  c->setValidator(new Mayusculas(c));
  return c;
}

// Takes two grid columns, the label in `col` and the box in `col` + 1, so a second pair on the
// same row starts at `col` + 2, as "Mostrar en:" does beside "Moneda:".
void pon_caja(QGridLayout* g, int fila, int col, const QString& rotulo, QWidget* caja, QWidget* padre) {
  auto* e = new QLabel(rotulo, padre);
  e->setBuddy(caja);
  g->addWidget(e, fila, col);
  g->addWidget(caja, fila, col + 1);
}

// No validator is set here, so wrong text can be typed; it is caught when lee_numero reads the
// box.
QLineEdit* caja_numero(QWidget* padre, const QString& nombre, int largo) {
  auto* c = new QLineEdit(padre);
  c->setObjectName(nombre);
  c->setMaxLength(largo);
  c->setAlignment(Qt::AlignRight);
  return c;
}

// A blank box counts as zero and is not an error. On bad text the focus goes to the box after the
// warning, so callers just have to stop when they get no value.
std::optional<Decimal> lee_numero(QLineEdit* caja, const QString& rotulo, Session& s, Dialogos& d) {
  if (auto v = parse_typed_number(caja->text(), Blank::Zero, s.marcas())) return v;
  d.aviso(s.c_aviso, QStringLiteral("El valor de %1 no es un número válido").arg(rotulo), Dialogos::Icono::Advertencia);
  caja->setFocus();
  return std::nullopt;
}

// A mode containing "NUEVO" forces row 0, whatever row was passed.
almacen_ficha::almacen_ficha(Session& s, Datos& db, Dialogos& d, const QString& modo, uint32_t fila, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("almacen_ficha"), QStringLiteral("FICHA DEL PRODUCTO"), {}, parent),
      fila_(modo.contains(QStringLiteral("NUEVO")) ? 0 : fila) {
  // If the row can no longer be read, the screen turns into a new record; fila_ has to go back to
  // 0 so that the code check and the save treat it as one.
  if (fila_ != 0) {
    if (auto p = lee_producto(db_, fila_)) producto_ = *p;
    else fila_ = 0;
  }
  if (fila_ == 0) producto_ = producto_nuevo(db_, QDate::currentDate());
  const Marcas m = s_.marcas();
  auto* lay = new QVBoxLayout(cuerpo());
  auto* g = new QGridLayout;
  lay->addLayout(g);

  codigo_ = caja_texto(cuerpo(), QStringLiteral("codigo"), 15);
  nombre_ = caja_texto(cuerpo(), QStringLiteral("nombre"), 50);
  alterno_ = caja_texto(cuerpo(), QStringLiteral("alterno"), 15);
  iva_ = new QComboBox(cuerpo());
  iva_->setObjectName(QStringLiteral("iva"));
  // The blank first item stands for an exempt product. It must stay at index 0, which is also
  // where the selection falls back below.
  iva_->addItems({QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
  precio_ = caja_numero(cuerpo(), QStringLiteral("precio"), 24);
  const ListasMoneda listas = listas_moneda(db_);
  moneda_ = new QComboBox(cuerpo());
  moneda_->setObjectName(QStringLiteral("moneda"));
  moneda_->addItems(listas.monedas);
  cambio_ = new QComboBox(cuerpo());
  cambio_->setObjectName(QStringLiteral("cambio"));
  cambio_->addItems(listas.cambios);
  factor_ = caja_numero(cuerpo(), QStringLiteral("factor"), 8);
  costo_ = caja_numero(cuerpo(), QStringLiteral("costo"), 24);
  recalc_ = new QCheckBox(QStringLiteral("Recalcular Precio Automáticamente"), cuerpo());
  recalc_->setObjectName(QStringLiteral("recalc"));

  pon_caja(g, 0, 0, QStringLiteral("Código:"), codigo_, cuerpo());
  pon_caja(g, 1, 0, QStringLiteral("Nombre:"), nombre_, cuerpo());
  pon_caja(g, 2, 0, QStringLiteral("Código de Barras:"), alterno_, cuerpo());
  pon_caja(g, 3, 0, QStringLiteral("I.V.A."), iva_, cuerpo());
  g->addWidget(new QLabel(QStringLiteral("A=Ordinario, B=Reducido, C=Lujo, D=Percibido\nEXENTO EN BLANCO"), cuerpo()), 3, 2, 1, 2);
  pon_caja(g, 4, 0, QStringLiteral("Precio:"), precio_, cuerpo());
  pon_caja(g, 5, 0, QStringLiteral("Moneda:"), moneda_, cuerpo());
  pon_caja(g, 5, 2, QStringLiteral("Mostrar en:"), cambio_, cuerpo());
  pon_caja(g, 6, 0, QStringLiteral("Factor de Ganancia:"), factor_, cuerpo());
  g->addWidget(new QLabel(QStringLiteral("%"), cuerpo()), 6, 2);
  pon_caja(g, 7, 0, QStringLiteral("COSTO:"), costo_, cuerpo());
  g->addWidget(recalc_, 8, 0, 1, 4);
  // The name (50 characters) takes the whole width.
  g->removeWidget(nombre_);
  g->addWidget(nombre_, 1, 1, 1, 3);

  // What the record only shows.
  auto* v = new QGridLayout;
  lay->addLayout(v);
  // A reference, not a copy: producto_ is complete by now, and the shown fields and the boxes are
  // filled from it.
  const Producto& p = producto_;
  int c = 0;
  for (auto [rotulo, texto] : {std::pair{QStringLiteral("Ultimo Proveedor"), p.ult_prove},
                               std::pair{QStringLiteral("Existencia\nActual"), masked_text(p.existe_act, kExistencia, m).trimmed()},
                               std::pair{QStringLiteral("Fecha Ultima Compra"), fecha(p.fecha_uc)},
                               std::pair{QStringLiteral("Fecha Ultima Venta"), fecha(p.fecha_sal)},
                               std::pair{QStringLiteral("Fecha de\nCreación"), fecha(p.fecha_crea)},
                               std::pair{QStringLiteral("Unidades Acumuladas\nen Compras"), masked_text(p.acu_ent, kExistencia, m).trimmed()},
                               std::pair{QStringLiteral("Unidades Acumuladas\nen Ventas"), masked_text(p.acu_sal, kExistencia, m).trimmed()},
                               std::pair{QStringLiteral("Importe Acumulado\nde Compras"), masked_text(p.acu_cos, kImporte, m).trimmed()},
                               std::pair{QStringLiteral("Importe Acumulado\nde Ventas"), masked_text(p.acu_ven, kImporte, m).trimmed()}}) {
    auto* caja = caja_vista(cuerpo(), QStringLiteral("vista%1").arg(c), texto);
    auto* e = new QLabel(rotulo, cuerpo());
    e->setBuddy(caja);
    // Five to a row, so the record fits a 1024-pixel screen.
    v->addWidget(e, c / 5 * 2, c % 5);
    // Each group of five uses two grid rows, labels above boxes. For c = 7 the label goes to row
    // 2, column 2, and its box to row 3, column 2.
    v->addWidget(caja, c / 5 * 2 + 1, c % 5);
    ++c;
  }

  auto* botones = new QHBoxLayout;
  lay->addLayout(botones);
  recalcular_ = new QPushButton(QStringLiteral("Recalcular Precio"), cuerpo());
  recalcular_->setObjectName(QStringLiteral("recalcular"));
  ayuda_precio_ = new QPushButton(QStringLiteral("?"), cuerpo());
  ayuda_precio_->setObjectName(QStringLiteral("ayuda_precio"));
  ayuda_precio_->setAccessibleName(QStringLiteral("Cómo se calcula el precio"));
  guardar_ = new QPushButton(QStringLiteral("Guardar Información"), cuerpo());
  guardar_->setObjectName(QStringLiteral("guardar"));
  anular_ = new QPushButton(QStringLiteral("ANULAR CAMBIOS"), cuerpo());
  anular_->setObjectName(QStringLiteral("anular"));
  for (QPushButton* b : {recalcular_, ayuda_precio_, guardar_, anular_}) {
    b->setAutoDefault(false);
    botones->addWidget(b);
  }

  codigo_->setText(p.codigo);
  nombre_->setText(p.nombre);
  alterno_->setText(p.alterno);
  // findText gives -1 for a value not in the list; std::max turns that into 0, the blank item.
  iva_->setCurrentIndex(std::max(0, iva_->findText(p.iva)));
  for (auto [combo, valor] : {std::pair{moneda_, p.moneda}, std::pair{cambio_, p.cambio}}) {
    // A stored currency missing from the lists is added to the combo. Otherwise nothing would be
    // selected, de_pantalla would read an empty text, and saving would lose the stored value.
    if (!valor.isEmpty() && combo->findText(valor) < 0) combo->addItem(valor);
    combo->setCurrentIndex(combo->findText(valor));
  }
  muestra_precio(p.precio);
  factor_->setText(masked_text(p.f_gprecio, kFactor, m).trimmed());
  costo_->setText(masked_text(p.costo_act, kCosto, m).trimmed());
  recalc_->setChecked(p.recalc);

  codigo_->installEventFilter(this);
  connect(recalcular_, &QPushButton::clicked, this, &almacen_ficha::recalcula_precio);
  connect(ayuda_precio_, &QPushButton::clicked, this, [this] {
    d_.mensaje01(QStringLiteral("El Sistema toma en cuenta el COSTO, lo convierte en la moneda indicada, lo "
                                "multiplica por el FACTOR DE GANANCIA, y seguidamente le adiciona el IVA respectivo"));
  });
  connect(guardar_, &QPushButton::clicked, this, &almacen_ficha::guarda);
  connect(anular_, &QPushButton::clicked, this, &almacen_ficha::anula);
  codigo_->setFocus();
}

// Checks the code just for focus changes made by Tab, Shift+Tab, the mouse or a shortcut.
// Switching to another window or opening a popup also sends FocusOut, with other reasons, and must
// not raise the warning. The event is passed on in either case, since the box still has to handle
// its own loss of focus.
bool almacen_ficha::eventFilter(QObject* o, QEvent* e) {
  // Leaving the code box by the keyboard or the mouse checks it; the focus stays on a refusal.
  if (o == codigo_ && e->type() == QEvent::FocusOut) {
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
        r == Qt::ShortcutFocusReason) {
      if (auto aviso = revisa_codigo(db_, codigo_->text(), fila_)) {
        d_.aviso(s_.c_aviso, *aviso, Dialogos::Icono::Advertencia);
        // The focus change is still under way inside FocusOut, so setting the focus here could be
        // undone by it. The zero timer waits for the event loop, and with the box as context the
        // call is dropped if the box is destroyed first.
        QTimer::singleShot(0, codigo_, [c = codigo_] { c->setFocus(); });
      }
    }
  }
  return Pantalla::eventFilter(o, e);
}

void almacen_ficha::muestra_precio(Decimal p) { precio_->setText(masked_text(p, kPrecio, s_.marcas()).trimmed()); }

// Starts from a copy of producto_ so that the fields without an editable box, such as the
// accumulated amounts and dates, keep their loaded values. producto_ itself is not changed.
// Reading stops at the first bad number, so the operator gets one warning at a time.
std::optional<Producto> almacen_ficha::de_pantalla() {
  Producto p = producto_;
  p.codigo = codigo_->text();
  p.nombre = nombre_->text();
  p.alterno = alterno_->text();
  p.iva = iva_->currentText();
  p.moneda = moneda_->currentText();
  p.cambio = cambio_->currentText();
  p.recalc = recalc_->isChecked();
  // The pointers lead into the local copy `p`, so each number read lands in its own field.
  for (auto [caja, rotulo, valor] : {std::tuple{precio_, QStringLiteral("Precio"), &p.precio},
                                     std::tuple{factor_, QStringLiteral("Factor de Ganancia"), &p.f_gprecio},
                                     std::tuple{costo_, QStringLiteral("COSTO"), &p.costo_act}}) {
    auto v = lee_numero(caja, rotulo, s_, d_);
    if (!v) return std::nullopt;
    *valor = *v;
  }
  return p;
}

// Works from what is on the screen now, saved or not, so a cost or factor just typed counts. The
// result goes to the price box alone; the table is not written until guarda runs.
void almacen_ficha::recalcula_precio() {
  std::optional<Producto> p = de_pantalla();
  if (!p) return;
  // The formula is the session's c_formulaprecio. It is evaluated with the product's values and
  // today's date, and a formula that fails gives an error text in place of a value.
  Evaluacion e = precio_recalculado(db_, s_.c_formulaprecio, *p, QDate::currentDate());
  if (!e.ok()) {
    d_.error(s_.c_aviso, e.error);  // the price box keeps its value
    return;
  }
  muestra_precio(*e.valor);
  guardar_->setFocus();
}

void almacen_ficha::guarda() {
  std::optional<Producto> p = de_pantalla();
  if (!p) return;
  // On an error the screen stays open with everything typed, so the operator can correct it and
  // save again.
  Guardado g = guarda_producto(db_, *p, fila_);
  if (!g.ok()) {
    d_.mensaje01(g.error);
    return;
  }
  // For a new product this replaces the 0, so the opener can ask fila() which row was stored.
  fila_ = g.fila;
  guardado_ = true;
  accept();
}

// Answering no leaves the screen and its boxes as they are.
void almacen_ficha::anula() {
  if (d_.pregunta(QStringLiteral("AVISO"), QStringLiteral("Desea abandonar los cambios?"))) reject();
}

}  // namespace qv::ui
