/*
 * Builds the quick-button editor and keeps its boxes in step with the `mimenu` and `botones`
 * tables. letra_ and digito_ name the button being edited; the combo boxes and the list both set
 * them through elige_menu and elige_boton. consultado_ and nombre_editado_ record what the boxes
 * hold, so that leaving a box looks up or writes only when needed. Table work is left to the
 * qv::pos functions, whose write failures are reported here. The constructor must create the
 * widgets before its first elige_menu, which reads and fills them.
 */
#include "pos/editarmenu.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/seguridad.h"
#include "frame/session.h"
#include "frame/suelta_tab.h"
#include "pos/menu_botones.h"
#include "pos/pdv1_buscar.h"

namespace qv::ui {
namespace {

QLineEdit* caja(const char* nombre, const QString& accesible, int largo, bool solo_lectura, QWidget* padre) {
  auto* e = new QLineEdit(padre);
  e->setObjectName(QLatin1String(nombre));
  e->setAccessibleName(accesible);
  e->setMaxLength(largo);
  e->setReadOnly(solo_lectura);
  if (solo_lectura) e->setFocusPolicy(Qt::NoFocus);
  else fuerza_mayusculas(e);
  return e;
}

QLabel* etiqueta(const QString& texto, QWidget* buddy, QWidget* padre) {
  auto* l = new QLabel(texto, padre);
  l->setBuddy(buddy);
  return l;
}

}  // namespace

editarmenu::editarmenu(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("editarmenu"), QStringLiteral("EDICION DEL MENU"), {}, parent) {
  resize(620, 480);
  auto* lay = new QVBoxLayout(cuerpo());
  auto* aviso = new QLabel(QStringLiteral("Seleccione el MENU y la OPCION a Actualizar"), cuerpo());
  aviso->setObjectName(QStringLiteral("aviso"));
  QFont negrita = aviso->font();
  negrita.setBold(true);
  aviso->setFont(negrita);
  lay->addWidget(aviso);

  menus_ = new QComboBox(cuerpo());
  menus_->setObjectName(QStringLiteral("menus"));
  menus_->setAccessibleName(QStringLiteral("Menú a editar"));
  // The letters go in before the signals are connected below, so filling the box does not call
  // elige_menu. The first item added becomes the current one, A, which matches the initial letra_.
  for (char16_t c = u'A'; c <= u'Z'; ++c) menus_->addItem(QString(QChar(c)));
  botones_ = new QComboBox(cuerpo());
  botones_->setObjectName(QStringLiteral("botones"));
  botones_->setAccessibleName(QStringLiteral("Opción a editar"));
  for (int i = 1; i <= 10; ++i) botones_->addItem(pos::digito_boton(i));

  menu_ = caja("menu", QStringLiteral("MENU"), 1, true, cuerpo());
  // guarda_nombre_menu cuts the name at the same 15 characters, so nothing typed here is lost when
  // it is stored.
  nombre_menu_ = caja("nombre_menu", QStringLiteral("DESCRIPCION"), 15, false, cuerpo());
  opcion_ = caja("opcion", QStringLiteral("OPCION"), 1, true, cuerpo());
  codigo_ = caja("codigo", QStringLiteral("CODIGO"), 15, false, cuerpo());
  producto_ = caja("producto", QStringLiteral("DESCRIPCION DEL PRODUCTO:"), 30, true, cuerpo());
  for (QLineEdit* e : {menu_, opcion_}) e->setMaximumWidth(48);
  buscar_ = new QPushButton(QStringLiteral("Buscar"), cuerpo());
  buscar_->setObjectName(QStringLiteral("buscar"));
  // Without this, Enter in one of the line edits could press the button, since a dialog treats its
  // push buttons as automatic defaults.
  buscar_->setAutoDefault(false);
  buscar_->setEnabled(false);

  auto* campos = new QGridLayout;
  campos->addWidget(etiqueta(QStringLiteral("&Menú:"), menus_, cuerpo()), 0, 0);
  campos->addWidget(menus_, 0, 1);
  campos->addWidget(etiqueta(QStringLiteral("MENU"), menu_, cuerpo()), 0, 2);
  campos->addWidget(menu_, 0, 3);
  campos->addWidget(etiqueta(QStringLiteral("DESCRIPCION"), nombre_menu_, cuerpo()), 0, 4);
  campos->addWidget(nombre_menu_, 0, 5, 1, 2);
  campos->addWidget(etiqueta(QStringLiteral("&Opción:"), botones_, cuerpo()), 1, 0);
  campos->addWidget(botones_, 1, 1);
  campos->addWidget(etiqueta(QStringLiteral("OPCION"), opcion_, cuerpo()), 1, 2);
  campos->addWidget(opcion_, 1, 3);
  campos->addWidget(etiqueta(QStringLiteral("CODIGO"), codigo_, cuerpo()), 1, 4);
  campos->addWidget(codigo_, 1, 5);
  campos->addWidget(buscar_, 1, 6);
  campos->addWidget(etiqueta(QStringLiteral("DESCRIPCION DEL PRODUCTO:"), producto_, cuerpo()), 2, 0, 1, 3);
  campos->addWidget(producto_, 2, 3, 1, 4);
  campos->setColumnStretch(5, 1);
  lay->addLayout(campos);

  lista_ = new QTableWidget(0, 4, cuerpo());
  lista_->setObjectName(QStringLiteral("lista"));
  lista_->setAccessibleName(QStringLiteral("Botones del menú"));
  lista_->setHorizontalHeaderLabels(
      {QStringLiteral("Menú"), QStringLiteral("Opción"), QStringLiteral("Código"), QStringLiteral("Descripción")});
  lista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lista_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lista_->setSelectionMode(QAbstractItemView::SingleSelection);
  lista_->verticalHeader()->setVisible(false);
  suelta_tab(lista_);
  lista_->horizontalHeader()->setStretchLastSection(true);
  lay->addWidget(lista_, 1);

  actualizar_ = new QPushButton(QStringLiteral("Actualizar Menú"), cuerpo());
  actualizar_->setObjectName(QStringLiteral("actualizar"));
  actualizar_->setAutoDefault(false);
  auto* fila = new QHBoxLayout;
  fila->addStretch(1);
  fila->addWidget(actualizar_);
  lay->addLayout(fila);

  connect(menus_, &QComboBox::currentTextChanged, this, &editarmenu::elige_menu);
  connect(botones_, &QComboBox::currentTextChanged, this, &editarmenu::elige_boton);
  connect(buscar_, &QPushButton::clicked, this, &editarmenu::on_buscar_clicked);
  connect(actualizar_, &QPushButton::clicked, this, &editarmenu::on_actualizar_clicked);
  // The two boxes act when they are left: by Enter, Tab or a click elsewhere.
  connect(nombre_menu_, &QLineEdit::returnPressed, this, &editarmenu::guarda_nombre);
  // textEdited comes from typing only, not from setText, so loading a name in elige_menu does not
  // mark it as edited.
  connect(nombre_menu_, &QLineEdit::textEdited, this, [this] { nombre_editado_ = true; });
  connect(codigo_, &QLineEdit::returnPressed, this, &editarmenu::consulta_codigo);
  nombre_menu_->installEventFilter(this);
  codigo_->installEventFilter(this);
  connect(lista_, &QTableWidget::cellClicked, this, [this](int r, int c) {
    if (c == 0) copia_fila(r);
  });
  connect(lista_, &QTableWidget::itemActivated, this, [this](QTableWidgetItem* i) { copia_fila(i->row()); });

  // Row by row, as they stand: the menu and its name, then the button and its code.
  setTabOrder(menus_, nombre_menu_);
  setTabOrder(nombre_menu_, botones_);
  setTabOrder(botones_, codigo_);
  pon_buscador([this](QWidget* padre) { return abre_pdv1_buscar(s_, db_, d_, padre); });
  abre_tablas();
  // The box already stands on A, so no signal will come; these direct calls do the first filling
  // of the boxes and the list.
  elige_menu(letra_);
  elige_boton(digito_);
  menus_->setFocus();
}

bool editarmenu::abre_tablas() {
  struct Orden { const char* tabla; const char* orden; };
  for (const Orden& o : {Orden{"mimenu", "mimenu"}, Orden{"botones", "botones"}, Orden{"almacen", "codigo"}}) {
    if (db_.abrir(o.tabla, o.orden)) continue;
    d_.aviso(s_.c_aviso,
             QStringLiteral("No se pudo abrir la tabla %1: %2")
                 .arg(QLatin1String(o.tabla), QString::fromStdString(db_.ultimo_error().message())),
             Dialogos::Icono::Critico);
    return false;
  }
  return true;
}

void editarmenu::pon_buscador(Buscador b) {
  buscador_ = std::move(b);
  buscar_->setEnabled(bool(buscador_));
}

void editarmenu::elige_menu(const QString& letra) {
  if (letra.isEmpty()) return;
  guarda_nombre();  // the name typed belongs to the letter being left
  letra_ = letra;
  // When the call did not come from the box, this raises currentTextChanged and runs the method a
  // second time from inside; that run finds the box already on the letter, so it goes no deeper.
  if (menus_->currentText() != letra) menus_->setCurrentText(letra);
  menu_->setText(letra);
  nombre_menu_->setText(pos::nombre_menu(db_, letra));
  nombre_editado_ = false;
  llena_lista();
}

// Changes only the target digit. The code and product boxes keep their contents, so a code on show
// can be stored on another button by picking a different digit and pressing "Actualizar Menú".
void editarmenu::elige_boton(const QString& digito) {
  if (digito.isEmpty()) return;
  digito_ = digito;
  if (botones_->currentText() != digito) botones_->setCurrentText(digito);
  opcion_->setText(digito);
}

// Called on Enter, on focus loss, on a menu change and on closing; nombre_editado_ makes the
// repeats do nothing. After a failed write the flag stays set, so the next Enter or focus loss
// tries again.
void editarmenu::guarda_nombre() {
  // A letter without a menu shows "Sin nombre"; passing through the box without typing does
  // not turn that into a menu called so.
  if (!nombre_editado_) return;
  if (!pos::guarda_nombre_menu(db_, letra_, nombre_menu_->text().trimmed())) {
    d_.aviso(s_.c_aviso, QStringLiteral("No se pudo guardar el nombre del menú %1").arg(letra_),
             Dialogos::Icono::Advertencia);
    return;
  }
  nombre_editado_ = false;
}

// Sets consultado_ and the product box together; other methods compare the code box with
// consultado_ to tell whether the description still belongs to it.
void editarmenu::consulta_codigo() {
  consultado_ = codigo_->text().trimmed();
  producto_->setText(pos::descripcion_producto(db_, consultado_));
}

void editarmenu::on_buscar_clicked() {
  if (!buscador_) return;
  const QString codigo = buscador_(this).trimmed();
  if (codigo.isEmpty()) return;
  codigo_->setText(codigo);
  consulta_codigo();
  actualizar_->setFocus();
}

void editarmenu::on_actualizar_clicked() {
  // The caption stored is the description of the code in the box, even when the box was
  // never left after typing it.
  if (codigo_->text().trimmed() != consultado_) consulta_codigo();
  // An empty code box makes actualiza_boton delete the button, whatever the product box says.
  if (!pos::actualiza_boton(db_, letra_, digito_, codigo_->text(), producto_->text())) {
    d_.aviso(s_.c_aviso, QStringLiteral("No se pudo guardar el botón %1%2").arg(letra_, digito_),
             Dialogos::Icono::Advertencia);
  }
  // Reloaded after a failure too, so that the list shows what the table holds and not what was
  // typed.
  llena_lista();
}

void editarmenu::llena_lista() {
  const std::vector<pos::Boton> filas = pos::botones_del_menu(db_, letra_);
  lista_->setRowCount(int(filas.size()));
  for (int r = 0; r < int(filas.size()); ++r) {
    const pos::Boton& b = filas[size_t(r)];
    int c = 0;
    // setItem hands the item to the table, which deletes the one it replaces, so refilling leaks
    // nothing.
    for (const QString& v : {b.mimenu, b.boton, b.codigo, b.nombre}) lista_->setItem(r, c++, new QTableWidgetItem(v));
  }
}

void editarmenu::copia_fila(int fila) {
  if (fila < 0 || fila >= lista_->rowCount()) return;
  auto celda = [&](int c) { return lista_->item(fila, c) ? lista_->item(fila, c)->text() : QString(); };
  const QString letra = celda(0), digito = celda(1);
  if (letra != letra_) elige_menu(letra);
  elige_boton(digito);
  codigo_->setText(celda(2));
  producto_->setText(celda(3));
  // The caption came from the button's row, not from `almacen`. Recording its code as already
  // looked up keeps on_actualizar_clicked from replacing it with the product's present
  // description: a row with code 100 and caption "CAFE", stored on another digit, keeps "CAFE".
  consultado_ = celda(2);
}

// Watches the two boxes without consuming the event: it still goes on to the base class, so the
// line edits do their own focus handling.
bool editarmenu::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusOut) {
    if (o == nombre_menu_) guarda_nombre();
    else if (o == codigo_ && (codigo_->text().trimmed() != consultado_ || producto_->text().isEmpty()))
      consulta_codigo();  // an empty box left as it was found is no product either
  }
  return Pantalla::eventFilter(o, e);
}

// QDialog's accept() and reject() both end here, so one override covers either way of closing.
void editarmenu::done(int r) {
  guarda_nombre();  // a name being typed is stored before the editor goes
  Pantalla::done(r);
}

}  // namespace qv::ui
