/*
 * Runs the purchase screen in two states held in en_lineas_: first the key (supplier, number,
 * date) is typed, then the lines. Enter or Tab on the date reaches confirma_clave, which loads the
 * work table and switches to the lines; agrega and elimina change that table, and relee rebuilds
 * the list and totals from it. The widgets hold no purchase data of their own beyond the key and
 * the line being typed. graba stores the purchase and goes back to the key, while anula empties
 * the work lines and closes the screen.
 */
#include "stock/compra_pantalla.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "frame/busca.h"
#include "frame/caja_fecha.h"
#include "frame/calendario2.h"
#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "frame/vistas.h"
#include "stock/almacen_ficha.h"
#include "stock/numeros.h"
#include "stock/provee.h"
#include "stock/proveedor.h"
#include "tax/cambio.h"

namespace qv::ui {

namespace {

const QString kImporte = QStringLiteral("999,999,999,999.99");
// Quantity and cost are stored with three decimals, so they are shown with three, while amounts of
// money show two.
const QString kCifra = QStringLiteral("999,999,999,999.999");
const QString kTasa = QStringLiteral("999,999,999.9999");
const QString kSinNombre = QStringLiteral("Nombre del Proveedor...");

QLineEdit* cifra_vista(QWidget* padre, const QString& nombre) {
  QLineEdit* c = caja_vista(padre, nombre);
  c->setAlignment(Qt::AlignRight);
  return c;
}

QPushButton* boton_de(const QString& texto, const QString& nombre, QWidget* padre, const QString& accesible = {}) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(nombre);
  // In a dialog Qt makes push buttons auto-default, and Enter in a box could then press one of
  // them; here Enter is for moving between boxes.
  b->setAutoDefault(false);
  if (!accesible.isEmpty()) b->setAccessibleName(accesible);
  return b;
}

QLabel* rotulo(const QString& texto, QWidget* caja, QWidget* padre) {
  auto* e = new QLabel(texto, padre);
  e->setBuddy(caja);
  return e;
}

bool es_enter(QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  const auto* k = static_cast<QKeyEvent*>(e);
  return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier;
}

// Shift+Tab does not match, so going backwards out of the date never confirms the key.
bool es_tab(QEvent* e) {
  return e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab &&
         static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier;
}

}  // namespace

compra::compra(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("compra"), QStringLiteral("COMPRAS - Punto de Venta"), {}, parent) {
  resize(900, 640);
  // A table that fails is told, one message each, and the loop goes on: the screen still opens,
  // and later operations report their own failures.
  for (const char* t : {"almacen", "compra", "compra_r", "provee", "compra_d", "moneda"})
    if (!db_.abrir(t))
      d_.aviso(s_.c_aviso,
               QStringLiteral("No se pudo abrir la tabla %1: %2")
                   .arg(QString::fromLatin1(t), QString::fromStdString(db_.ultimo_error().message())),
               Dialogos::Icono::Critico);
  // Read once, so the rate shown in tasa_ is the same one graba stores, however long the screen
  // stays open.
  cambio_ = cambio_del_dia(db_);
  // The helper windows are kept as functions and tested before use. busca_producto_ gets no
  // default here, so the product search stays disabled until pon_busca_producto supplies one.
  teclado_ = [this](QWidget* padre) { return abre_numeros(s_, db_, d_, padre); };
  calendario_ = [this](QWidget* padre) { return abre_calendario2(s_, padre); };
  proveedores_ = [this](QWidget* padre) { provee(s_, db_, d_, padre).exec(); };

  // Widgets are made in the order Tab visits them.
  auto* lay = new QVBoxLayout(cuerpo());
  auto* cab = new QGroupBox(QStringLiteral("Datos de la Factura"), cuerpo());
  auto* gc = new QGridLayout(cab);
  provee_ = caja_texto(cab, QStringLiteral("provee"), 10);
  // Three buttons read BUSCAR; the accessible name is what tells them apart for a screen reader.
  buscar_provee_ = boton_de(QStringLiteral("BUSCAR"), QStringLiteral("buscar_provee"), cab, QStringLiteral("Buscar proveedor"));
  nombre_provee_ = new QLabel(kSinNombre, cab);
  nombre_provee_->setObjectName(QStringLiteral("nombre_provee"));
  numcom_ = caja_texto(cab, QStringLiteral("numcom"), 10);
  buscar_numcom_ = boton_de(QStringLiteral("BUSCAR"), QStringLiteral("buscar_numcom"), cab, QStringLiteral("Buscar factura"));
  fecha_ = new QLineEdit(cab);
  fecha_->setObjectName(QStringLiteral("fecha"));
  pon_caja_fecha(fecha_);
  calendario_b_ = boton_de(QStringLiteral("Calendario"), QStringLiteral("calendario"), cab);
  proveedores_b_ = boton_de(QStringLiteral("Proveedores"), QStringLiteral("proveedores"), cab);
  tasa_ = cifra_vista(cab, QStringLiteral("tasa"));
  tasa_->setText(masked_text(cambio_, kTasa, s_.marcas()).trimmed());
  gc->addWidget(rotulo(QStringLiteral("Código Proveedor:"), provee_, cab), 0, 0);
  gc->addWidget(provee_, 0, 1);
  gc->addWidget(buscar_provee_, 0, 2);
  gc->addWidget(nombre_provee_, 0, 3, 1, 4);
  gc->addWidget(rotulo(QStringLiteral("Nro. FACTURA:"), numcom_, cab), 1, 0);
  gc->addWidget(numcom_, 1, 1);
  gc->addWidget(buscar_numcom_, 1, 2);
  gc->addWidget(rotulo(QStringLiteral("FECHA:"), fecha_, cab), 1, 3);
  gc->addWidget(fecha_, 1, 4);
  gc->addWidget(calendario_b_, 1, 5);
  // Its place in the grid does not alter the Tab order: it sits on the first row but is visited
  // after the calendar button.
  gc->addWidget(proveedores_b_, 0, 7);
  gc->addWidget(rotulo(QStringLiteral("Tasa del día:"), tasa_, cab), 1, 6);
  gc->addWidget(tasa_, 1, 7);
  gc->setColumnStretch(3, 1);
  lay->addWidget(cab);

  auto* lin = new QGroupBox(QStringLiteral("Artículos de la Factura"), cuerpo());
  auto* gl = new QGridLayout(lin);
  codigo_ = caja_texto(lin, QStringLiteral("codigo"), 15);
  buscar_codigo_ = boton_de(QStringLiteral("BUSCAR"), QStringLiteral("buscar_codigo"), lin, QStringLiteral("Buscar producto"));
  descrip_ = caja_vista(lin, QStringLiteral("descrip"));
  descrip_->setAccessibleName(QStringLiteral("Descripción del producto"));
  cantidad_ = caja_numero(lin, QStringLiteral("cantidad"), 20);
  costo_ = caja_numero(lin, QStringLiteral("costo"), 24);
  for (QLineEdit* c : {cantidad_, costo_}) {
    // With this policy Qt emits customContextMenuRequested in place of showing the box's edit
    // menu, which frees the right click for the keypad.
    c->setContextMenuPolicy(Qt::CustomContextMenu);
    c->setToolTip(QStringLiteral("Clic derecho: teclado numérico"));
    // c is captured by value: the loop variable is gone by the time the click arrives.
    connect(c, &QWidget::customContextMenuRequested, this, [this, c] { teclado(c); });
  }
  agrega_ = boton_de(QStringLiteral("AGREGA"), QStringLiteral("agrega"), lin);
  elimina_ = boton_de(QStringLiteral("ELIMINA"), QStringLiteral("elimina"), lin);
  gl->addWidget(rotulo(QStringLiteral("CODIGO:"), codigo_, lin), 0, 0);
  gl->addWidget(codigo_, 0, 1);
  gl->addWidget(buscar_codigo_, 0, 2);
  gl->addWidget(descrip_, 0, 3, 1, 5);
  gl->addWidget(rotulo(QStringLiteral("CANTIDAD:"), cantidad_, lin), 1, 0);
  gl->addWidget(cantidad_, 1, 1);
  gl->addWidget(rotulo(QStringLiteral("COSTO:"), costo_, lin), 1, 3);
  gl->addWidget(costo_, 1, 4);
  gl->addWidget(agrega_, 1, 6);
  gl->addWidget(elimina_, 1, 7);
  gl->setColumnStretch(5, 1);

  // The column functions below copy m, because they run long after the constructor has returned.
  const Marcas m = s_.marcas();
  modelo_ = new ModeloLista<LineaCompra>(
      {{QStringLiteral("CODIGO"), [](const LineaCompra& l) { return l.item; }, false},
       {QStringLiteral("DESCRIPCION"), [](const LineaCompra& l) { return l.descrip; }, false},
       {QStringLiteral("CANTIDAD"), [m](const LineaCompra& l) { return masked_text(l.cantidad, kCifra, m).trimmed(); }, true},
       {QStringLiteral("COSTO"), [m](const LineaCompra& l) { return masked_text(l.costo, kCifra, m).trimmed(); }, true},
       {QStringLiteral("TOTAL"), [m](const LineaCompra& l) { return masked_text(l.costo_tot, kImporte, m).trimmed(); }, true}},
      this);
  lineas_ = crea_lista(modelo_, QStringLiteral("lineas"), QStringLiteral("Líneas de la compra"), 1, 5, lin);
  gl->addWidget(lineas_, 2, 0, 1, 8);
  gl->setRowStretch(2, 1);
  lay->addWidget(lin, 1);

  auto* pie = new QHBoxLayout;
  base_ = cifra_vista(cuerpo(), QStringLiteral("base"));
  iva_ = cifra_vista(cuerpo(), QStringLiteral("iva"));
  total_ = cifra_vista(cuerpo(), QStringLiteral("total"));
  anula_ = boton_de(QStringLiteral("ANULA COMPRA"), QStringLiteral("anula"), cuerpo());
  graba_ = boton_de(QStringLiteral("GRABAR COMPRA"), QStringLiteral("graba"), cuerpo());
  pie->addWidget(anula_);
  pie->addWidget(graba_);
  pie->addStretch(1);
  for (auto [texto, caja] : {std::pair{QStringLiteral("Base:"), base_}, std::pair{QStringLiteral("I.V.A.:"), iva_},
                             std::pair{QStringLiteral("Total Compra:"), total_}}) {
    pie->addWidget(rotulo(texto, caja, cuerpo()));
    pie->addWidget(caja);
  }
  lay->addLayout(pie);

  // The filter sees keys before the boxes do, so Enter can be given a different meaning in each
  // one.
  for (QLineEdit* c : {provee_, numcom_, fecha_, codigo_, cantidad_, costo_}) c->installEventFilter(this);
  // Enter is taken by the filter and does not reach the box, but moving the focus away still fires
  // editingFinished, so the name is looked up either way.
  connect(provee_, &QLineEdit::editingFinished, this, &compra::muestra_proveedor);
  connect(codigo_, &QLineEdit::editingFinished, this, &compra::muestra_articulo);
  connect(buscar_provee_, &QPushButton::clicked, this, &compra::busca_proveedor);
  connect(buscar_numcom_, &QPushButton::clicked, this, &compra::busca_factura);
  connect(calendario_b_, &QPushButton::clicked, this, &compra::elige_fecha);
  connect(proveedores_b_, &QPushButton::clicked, this, &compra::abre_proveedores);
  connect(buscar_codigo_, &QPushButton::clicked, this, &compra::busca_articulo);
  connect(agrega_, &QPushButton::clicked, this, &compra::agrega);
  connect(elimina_, &QPushButton::clicked, this, &compra::elimina);
  connect(anula_, &QPushButton::clicked, this, &compra::anula);
  connect(graba_, &QPushButton::clicked, this, &compra::graba);

  // Has to follow the creation of the widgets, as it touches nearly all of them.
  modo_lineas(false);
  // The totals start from an empty TotalesCompra and not from compra_d, which may still hold lines
  // of an abandoned purchase until a key is confirmed.
  const TotalesCompra cero;
  for (QLineEdit* c : {base_, iva_, total_}) c->setText(masked_text(cero.base, kImporte, m).trimmed());
  provee_->setFocus();
}

void compra::pon_busca_producto(BuscaProducto f) {
  busca_producto_ = std::move(f);
  // Tests the member and not f, which has just been moved from. The button needs both a search
  // function and the line state.
  buscar_codigo_->setEnabled(en_lineas_ && busca_producto_);
}

// Looks the box up by its object name; null when no box has it, so renaming one in the constructor
// affects callers.
QLineEdit* compra::caja(const QString& nombre) const { return cuerpo()->findChild<QLineEdit*>(nombre); }

QPushButton* compra::boton(const QString& nombre) const { return cuerpo()->findChild<QPushButton*>(nombre); }

int compra::filas() const { return modelo_->rowCount(); }

// Built from the boxes at each call. It stays the same during line entry because modo_lineas locks
// them. A date that does not parse becomes an invalid QDate, which revisa_clave refuses.
ClaveCompra compra::clave() const {
  return {provee_->text().trimmed(), numcom_->text().trimmed(), parse_date_text(fecha_->text()).value_or(QDate())};
}

// The one place that changes en_lineas_, so the flag and the widgets stay in step. The key boxes
// become read-only and not disabled, which keeps their text selectable and legible, and without a
// focus policy Tab skips them.
void compra::modo_lineas(bool si) {
  en_lineas_ = si;
  for (QLineEdit* c : {provee_, numcom_, fecha_}) {
    c->setReadOnly(si);
    c->setFocusPolicy(si ? Qt::NoFocus : Qt::StrongFocus);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{buscar_provee_, buscar_numcom_, calendario_b_, proveedores_b_})
    w->setEnabled(!si);
  for (QWidget* w : std::initializer_list<QWidget*>{codigo_, cantidad_, costo_, agrega_, elimina_, lineas_, anula_, graba_})
    w->setEnabled(si);
  buscar_codigo_->setEnabled(si && busca_producto_);
}

// Called after each change to the work table, so the list and the totals come from the same rows.
void compra::relee() {
  modelo_->pon(lineas_compra(db_));
  const TotalesCompra t = totales_compra(db_);
  const Marcas m = s_.marcas();
  base_->setText(masked_text(t.base, kImporte, m).trimmed());
  iva_->setText(masked_text(t.iva, kImporte, m).trimmed());
  total_->setText(masked_text(t.total, kImporte, m).trimmed());
  // An empty list leaves no current row, which elimina checks for.
  if (modelo_->rowCount() > 0) lineas_->setCurrentIndex(modelo_->index(0, 0));
}

void compra::muestra_proveedor() {
  if (provee_->text().trimmed().isEmpty()) return;
  nombre_provee_->setText(nombre_proveedor(db_, provee_->text()).value_or(QStringLiteral("Proveedor no encontrado...")));
}

void compra::muestra_articulo() {
  if (codigo_->text().trimmed().isEmpty()) return;
  descrip_->setText(nombre_articulo(db_, codigo_->text()).value_or(QStringLiteral("Artículo no encontrado...")));
  // setText leaves the cursor at the end, so a long description would show its tail; this brings
  // its beginning into view.
  descrip_->setCursorPosition(0);
}

void compra::busca_proveedor() {
  const QString c = abre_busca(s_, db_, d_, QString::fromUtf8(kBuscaProveedores), this);
  // An empty answer means nothing was picked, and the box keeps what it had.
  if (c.isEmpty()) return;
  provee_->setText(c);
  // setText does not fire editingFinished, so the name has to be refreshed by hand.
  muestra_proveedor();
  numcom_->setFocus();
}

void compra::busca_factura() {
  if (provee_->text().trimmed().isEmpty()) {
    d_.aviso(s_.c_aviso,
             QStringLiteral("Es necesario indicar previamente el código del Proveedor, verifique la información por favor"),
             Dialogos::Icono::Advertencia);
    provee_->setFocus();
    return;
  }
  busca b(s_, db_, d_, busca_compras(provee_->text()), this);
  b.exec();
  if (b.resultado().isEmpty()) return;
  numcom_->setText(b.resultado());
  // The search hands back the date as raw table text, not in the form the box shows.
  const std::optional<QDate> f = parse_dbf_date(b.otro_valor().toStdString());
  // A date that cannot be read empties the box; leaving the former one would pair the picked
  // number with another purchase's date.
  fecha_->setText(f && f->isValid() ? date_text(*f) : QString());
  fecha_->setFocus();
  fecha_->selectAll();
}

void compra::elige_fecha() {
  const QDate f = calendario_ ? calendario_(this) : QDate();
  if (f.isValid()) fecha_->setText(date_text(f));
  fecha_->setFocus();
}

void compra::abre_proveedores() {
  if (proveedores_) proveedores_(this);
  muestra_proveedor();  // the supplier may have been created or renamed there
  provee_->setFocus();
}

void compra::confirma_clave() {
  // A second confirmation would run abre_compra again and wipe the lines entered so far.
  if (en_lineas_) return;
  const std::optional<QDate> f = parse_date_text(fecha_->text());
  const ClaveCompra k = clave();
  std::optional<QString> e = revisa_clave(k);
  // revisa_clave sees only an invalid date and calls it empty. When supplier and number are filled
  // and the text did not parse, the message says instead that the date is not valid.
  if (e && !f && !k.provee.isEmpty() && !k.numcom.isEmpty()) e = QStringLiteral("La fecha indicada no es válida");
  if (!e) e = abre_compra(db_, k);
  if (e) {
    d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Advertencia);
    return;
  }
  fecha_->setText(date_text(k.emision));
  // Comes before the focus change below: codigo_ is disabled until now, and a disabled box cannot
  // take the focus.
  modo_lineas(true);
  relee();
  codigo_->setFocus();
}

void compra::busca_articulo() {
  // The button is disabled in these cases, but the event filter also calls this, on a double click
  // or on Enter.
  if (!en_lineas_ || !busca_producto_) return;
  const QString c = busca_producto_(this);
  if (c.isEmpty()) {
    codigo_->setFocus();
    return;
  }
  codigo_->setText(c);
  muestra_articulo();
  cantidad_->setFocus();
  cantidad_->selectAll();
}

void compra::teclado(QLineEdit* caja) {
  if (!caja->isEnabled() || !teclado_) return;
  const Decimal v = teclado_(this);
  caja->setText(masked_text(v, kCifra, s_.marcas()).trimmed());
  caja->setFocus();
}

// Both figures must be readable before the table is touched, and a refused line keeps all its
// boxes as typed, so only the wrong one has to be corrected.
void compra::agrega() {
  const std::optional<Decimal> cantidad = lee_numero(cantidad_, QStringLiteral("CANTIDAD"), s_, d_);
  if (!cantidad) return;
  const std::optional<Decimal> costo = lee_numero(costo_, QStringLiteral("COSTO"), s_, d_);
  if (!costo) return;
  if (auto e = agrega_linea(db_, clave(), codigo_->text(), *cantidad, *costo)) {
    d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Advertencia);
    // The focus goes to the box to mend, its text selected for typing over.
    QLineEdit* mal = *e == QLatin1String(kCodigoNoEncontrado) || codigo_->text().trimmed().isEmpty() ? codigo_
                     : cantidad->is_zero() || cantidad->is_negative()                               ? cantidad_
                                                                                                    : costo_;
    // The tests run in the order the boxes are filled: a known code with quantity 0 and cost 0
    // goes to the quantity.
    mal->setFocus();
    mal->selectAll();
    return;
  }
  relee();
  // relee has just selected the first row; the new line was appended, so it is the last one.
  lineas_->setCurrentIndex(modelo_->index(modelo_->rowCount() - 1, 0));
  for (QLineEdit* c : {codigo_, descrip_, cantidad_, costo_}) c->clear();
  codigo_->setFocus();
}

void compra::elimina() {
  // The row is -1 with nothing selected. Otherwise it can be passed on as it is, since the model
  // was filled from lineas_compra in the order elimina_linea counts.
  const int r = lineas_->currentIndex().row();
  if (r < 0 || r >= modelo_->rowCount()) return;
  elimina_linea(db_, r);
  relee();
}

void compra::anula() {
  if (!d_.pregunta_critica(s_.c_aviso, QStringLiteral("Perderá la información que trabajó, Desea abandonar la compra?")))
    return;
  anula_compra(db_);
  relee();
  // Closing comes last because done closes the tables that the two calls above use.
  reject();
}

void compra::graba() {
  // On failure the screen stays in line state with the key locked, so pressing the button again
  // retries the same purchase, and graba_compra first finishes any pending mark.
  if (auto e = graba_compra(db_, clave(), cambio_)) {
    d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Critico);
    return;
  }
  modo_lineas(false);
  // The save has emptied the work lines, so this clears the list and brings the totals to zero.
  relee();
  // A line typed but not added is dropped here; it was not part of the save.
  for (QLineEdit* c : {codigo_, descrip_, cantidad_, costo_}) c->clear();
  provee_->setFocus();
}

bool compra::eventFilter(QObject* o, QEvent* e) {
  if (o == fecha_ && !en_lineas_ && (es_enter(e) || (es_tab(e) && !fecha_vacia(fecha_)))) {
    // Enter, or Tab out of a date typed, confirms the key; a refused key is told and Tab moves
    // on. Tab through an empty date passes on to the picker and the supplier list untold.
    confirma_clave();
    // After a confirmed key, Tab is swallowed too; otherwise it would move the focus on from
    // codigo_, where confirma_clave has just put it. A refused key lets Tab through but still
    // consumes Enter.
    return en_lineas_ || es_enter(e);
  }
  if (o == codigo_ && e->type() == QEvent::MouseButtonDblClick && en_lineas_) {
    busca_articulo();
    return true;
  }
  if (es_enter(e)) {
    // Enter on a blank code opens the product search; on a filled one it falls to the pairs below
    // and goes to the quantity.
    if (o == codigo_ && codigo_->text().trimmed().isEmpty()) {
      busca_articulo();
      return true;
    }
    // Enter on the cost adds the line, and agrega returns the focus to the code, so a whole
    // invoice can be entered from the keyboard.
    if (o == costo_) {
      agrega();
      return true;
    }
    // Enter moves on to the next box, past the buttons beside it.
    for (auto [de, a] : {std::pair{provee_, numcom_}, std::pair{numcom_, fecha_}, std::pair{codigo_, cantidad_},
                         std::pair{cantidad_, costo_}})
      if (o == de) {
        // fecha_ and costo_ start no pair, since their Enter is handled above.
        a->setFocus(Qt::TabFocusReason);
        a->selectAll();
        return true;
      }
  }
  return Pantalla::eventFilter(o, e);
}

// Accepting, rejecting and Escape all end here in a Qt dialog, so the tables are closed however
// the screen is left. Work lines not saved remain in compra_d until the next abre_compra or
// anula_compra empties it.
void compra::done(int r) {
  db_.cerrar_todo();
  Pantalla::done(r);
}

}  // namespace qv::ui
