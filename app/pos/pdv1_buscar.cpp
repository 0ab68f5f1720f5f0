/*
 * Looks up a product by description or by code and hands back the chosen main code. Changes to the
 * search text, the check box and the clear button all start one shared timer, whose timeout runs
 * reconstruye; that refills the model and makes the first row current. A change of current row
 * runs muestra_fila, which fills the code and display boxes, and their textChanged signals run
 * habilita for the select button. seleccionar resolves whatever the code box holds, and done saves
 * the search once on the way out.
 */
#include "pos/pdv1_buscar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/session.h"

namespace qv::ui {
namespace {

// Serves as the screen's name and as the key for both reading and writing the search memory; the
// two must match or the saved search is not found again.
const QString kNombre = QStringLiteral("pdv1_buscar");
constexpr int kEspera = 500;      // typing in the search box
constexpr int kEsperaCorta = 50;  // the box, the clear button, the restored memory

QLineEdit* caja_vista(QWidget* padre, const QString& nombre) {
  auto* c = new QLineEdit(padre);
  c->setObjectName(nombre);
  c->setReadOnly(true);
  c->setFocusPolicy(Qt::ClickFocus);
  return c;
}

}  // namespace

// The signals are connected before the first fill, so making row 0 current already fills the boxes
// and enables the button through the same path as later moves.
pdv1_buscar::pdv1_buscar(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, kNombre, QStringLiteral("Busqueda de Producto"), {}, parent) {
  resize(780, 560);
  // Cleared at opening so that a lookup closed without a choice does not leave an earlier code for
  // the caller to read.
  s_.xretorno.clear();
  const Marcas m = s_.marcas();
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(12, 10, 12, 10);

  auto* fila_buscar = new QHBoxLayout;
  auto* eti_buscar = new QLabel(QStringLiteral("DESCRIPCION A BUSCAR:"), cuerpo());
  buscar_ = new QLineEdit(cuerpo());
  buscar_->setObjectName(QStringLiteral("buscar"));
  buscar_->setValidator(new Mayusculas(buscar_));
  eti_buscar->setBuddy(buscar_);
  limpiar_ = new QToolButton(cuerpo());
  limpiar_->setObjectName(QStringLiteral("limpiar"));
  limpiar_->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
  limpiar_->setAccessibleName(QStringLiteral("Limpiar"));
  limpiar_->setToolTip(QStringLiteral("Limpiar"));
  limpiar_->setFocusPolicy(Qt::TabFocus);
  fila_buscar->addWidget(eti_buscar);
  fila_buscar->addWidget(buscar_, 1);
  fila_buscar->addWidget(limpiar_);
  lay->addLayout(fila_buscar);
  inicio_ = new QCheckBox(QStringLiteral("Desde el inicio de la descripción"), cuerpo());
  inicio_->setObjectName(QStringLiteral("inicio"));
  lay->addWidget(inicio_);

  modelo_ = new ModeloLista<pos::Producto>(
      {{QStringLiteral("Nombre Producto"), [](const pos::Producto& p) { return p.nombre; }, false},
       {QStringLiteral("Precio"),
        [m](const pos::Producto& p) { return masked_text(p.precio, u"999,999,999.99", m).trimmed(); }, true},
       {QStringLiteral("Codigo"), [](const pos::Producto& p) { return p.codigo; }, false}},
      this);
  lista_ = crea_lista(modelo_, QStringLiteral("lista"), QStringLiteral("Productos"), 0, 2, cuerpo());
  lista_->setColumnWidth(1, 150);
  lay->addWidget(lista_, 1);

  auto* datos = new QGridLayout;
  auto* eti_codigo = new QLabel(QStringLiteral("CODIGO A BUSCAR:"), cuerpo());
  codigo_ = new QLineEdit(cuerpo());
  codigo_->setObjectName(QStringLiteral("codigo"));
  codigo_->setMaxLength(15);
  codigo_->setValidator(new Mayusculas(codigo_));
  eti_codigo->setBuddy(codigo_);
  producto_ = caja_vista(cuerpo(), QStringLiteral("producto"));
  precio_ = caja_vista(cuerpo(), QStringLiteral("precio"));
  precio_->setAlignment(Qt::AlignRight);
  existencia_ = caja_vista(cuerpo(), QStringLiteral("existencia"));
  existencia_->setAlignment(Qt::AlignRight);
  int fila = 0;
  for (auto [texto, caja] : {std::pair{QStringLiteral("CODIGO A BUSCAR:"), codigo_},
                             std::pair{QStringLiteral("Producto:"), producto_},
                             std::pair{QStringLiteral("Precio:"), precio_},
                             std::pair{QStringLiteral("Existencia:"), existencia_}}) {
    // Row 0 reuses the label made above for the code box; the other rows get a new one.
    QLabel* e = fila == 0 ? eti_codigo : new QLabel(texto, cuerpo());
    e->setBuddy(caja);
    datos->addWidget(e, fila, 0);
    datos->addWidget(caja, fila, 1);
    ++fila;
  }
  datos->setColumnStretch(1, 1);
  lay->addLayout(datos);
  auto* pista = new QLabel(
      QStringLiteral("Toque el producto con un click del ratón dos veces y se ejecutará la selección del mismo"),
      cuerpo());
  pista->setWordWrap(true);
  lay->addWidget(pista);
  selecciona_ = new QPushButton(QStringLiteral("Selecciona PRODUCTO"), cuerpo());
  selecciona_->setObjectName(QStringLiteral("selecciona"));
  // Enter in a dialog's line edit also presses an auto-default button; with this off, Enter in the
  // code box runs consulta without choosing the product too.
  selecciona_->setAutoDefault(false);
  lay->addWidget(selecciona_, 0, Qt::AlignRight);

  espera_ = new QTimer(this);
  espera_->setSingleShot(true);
  espera_->setTimerType(Qt::PreciseTimer);  // the pause is never shorter than its time
  connect(espera_, &QTimer::timeout, this, &pdv1_buscar::reconstruye);
  // Starting a running timer restarts it, and the latest start sets the wait: keys at 0 and 300 ms
  // give one rebuild at 800 ms, while ticking the check box at 400 ms would bring it forward to
  // 450 ms.
  connect(buscar_, &QLineEdit::textChanged, this, [this] { espera_->start(kEspera); });
  connect(inicio_, &QCheckBox::toggled, this, [this] { espera_->start(kEsperaCorta); });
  connect(limpiar_, &QToolButton::clicked, this, [this] {
    {
      const QSignalBlocker quieto(buscar_);
      buscar_->clear();
    }
    espera_->start(kEsperaCorta);
  });
  // The selection model belongs to the model set on the view, so this connection has to come after
  // crea_lista.
  connect(lista_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { muestra_fila(i.row()); });
  connect(lista_, &QTableView::clicked, this, [this](const QModelIndex& i) { clic(i.row()); });
  // The second click of a double click comes as doubleClicked, not clicked: it counts as a click.
  connect(lista_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { clic(i.row()); });
  connect(codigo_, &QLineEdit::returnPressed, this, &pdv1_buscar::consulta);
  connect(codigo_, &QLineEdit::textChanged, this, &pdv1_buscar::habilita);
  connect(producto_, &QLineEdit::textChanged, this, &pdv1_buscar::habilita);
  connect(selecciona_, &QPushButton::clicked, this, &pdv1_buscar::seleccionar);

  // Every product first; the remembered search, when there is one, narrows it 50 ms later.
  modelo_->pon(pos::busca_productos(db_, QString(), false));
  ++reconstrucciones_;
  if (modelo_->rowCount() > 0) lista_->setCurrentIndex(modelo_->index(0, 0));
  habilita();
  if (std::optional<pos::MemoriaBusqueda> mem = pos::lee_memoria(db_.zubica(), kNombre)) {
    {
      // Both widgets are silenced so that restoring them does not start the timer through their
      // own signals; the single start below covers both values.
      const QSignalBlocker a(buscar_), b(inicio_);
      buscar_->setText(mem->wwbuscar.toUpper());
      inicio_->setChecked(mem->wwinicio);
    }
    restaurada_ = !buscar_->text().isEmpty();
    espera_->start(kEsperaCorta);
  }
  buscar_->setFocus();
}

// Also callable directly, so it stops the timer first; otherwise a wait still running would
// rebuild the list a second time.
void pdv1_buscar::reconstruye() {
  if (cerrado_) return;
  espera_->stop();
  modelo_->pon(pos::busca_productos(db_, buscar_->text(), inicio_->isChecked()));
  ++reconstrucciones_;
  if (modelo_->rowCount() > 0) lista_->setCurrentIndex(modelo_->index(0, 0));
  buscar_->setFocus();
  if (primera_) {
    primera_ = false;
    // The remembered text is selected once, so that typing replaces it.
    if (restaurada_) buscar_->selectAll();
  }
}

// The row can be -1 when no row is current, and the boxes then keep what they show. With three
// products, rows 0 to 2 pass.
void pdv1_buscar::muestra_fila(int fila) {
  const auto& filas = modelo_->filas();
  if (fila < 0 || fila >= int(filas.size())) return;
  const pos::Producto& p = filas[size_t(fila)];
  const Marcas m = s_.marcas();
  codigo_->setText(p.codigo);
  producto_->setText(p.nombre);
  precio_->setText(masked_text(p.precio, u"999,999,999.99", m).trimmed());
  existencia_->setText(masked_text(p.existe_act, u"999,999,999.999", m).trimmed());
}

// Needs text in both boxes. consulta empties the product box when a code is not found, which
// disables the button through this method.
void pdv1_buscar::habilita() {
  selecciona_->setEnabled(!codigo_->text().trimmed().isEmpty() && !producto_->text().trimmed().isEmpty());
}

// Leaves the typed code as it is and fills only the three display boxes. When nothing is found
// they are emptied before the notice opens, so no other product's data stands behind it.
void pdv1_buscar::consulta() {
  const Marcas m = s_.marcas();
  if (std::optional<pos::Producto> p = pos::consulta_codigo(db_, codigo_->text())) {
    producto_->setText(p->nombre);
    precio_->setText(masked_text(p->precio, u"999,999,999.99", m).trimmed());
    existencia_->setText(masked_text(p->existe_act, u"999,999,999.999", m).trimmed());
    return;
  }
  // The boxes no longer describe the code typed.
  producto_->clear();
  precio_->clear();
  existencia_->clear();
  d_.aviso(QString(), pos::kProductoNoEncontrado, Dialogos::Icono::Informacion);
}

// Closes the screen whatever the outcome. A notice is shown first if there is one, and with an
// empty code xretorno stays as the constructor cleared it.
void pdv1_buscar::seleccionar() {
  if (cerrado_) return;
  const pos::Seleccion sel = pos::selecciona_producto(db_, codigo_->text());
  if (sel.aviso) d_.aviso(s_.c_aviso, *sel.aviso, Dialogos::Icono::Informacion);
  resultado_ = sel.codigo;
  if (!resultado_.isEmpty()) s_.xretorno = resultado_;
  accept();
}

void pdv1_buscar::clic(int fila) {
  if (!clicada_) {
    clicada_ = true;  // the very first click only moves to the row
    return;
  }
  const auto& filas = modelo_->filas();
  // Pressing on another row has already made it current and put its code in the box, so the codes
  // match and the click selects. If another code was typed meanwhile, a click on the row already
  // current changes nothing, the codes differ and no selection is made.
  if (fila >= 0 && fila < int(filas.size()) && filas[size_t(fila)].codigo == codigo_->text().trimmed()) seleccionar();
}

// A failed save only warns; the screen closes all the same.
void pdv1_buscar::guarda() {
  if (!pos::guarda_memoria(db_.zubica(), kNombre, {buscar_->text(), inicio_->isChecked()}))
    d_.aviso(s_.c_aviso, QStringLiteral("No se pudo guardar la última búsqueda."), Dialogos::Icono::Advertencia);
}

void pdv1_buscar::done(int r) {
  if (!cerrado_) {
    // Set before guarda, whose warning can keep the screen waiting: a second done in that time
    // skips the save, and reconstruye and seleccionar return at once.
    cerrado_ = true;
    espera_->stop();
    guarda();
  }
  Pantalla::done(r);
}

// The result is read after exec returns and before the local screen is destroyed.
QString abre_pdv1_buscar(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  pdv1_buscar b(s, db, d, padre);
  b.exec();
  return b.resultado();
}

}  // namespace qv::ui
