/*
 * Screen that browses, adds, edits and deletes the rows of the users table, opened under the
 * session's alias. The slots reach the table through tabla() and do nothing with a null one,
 * except leaving. editando_ and nuevo_ hold the mode, and modo_edicion() sets them together with
 * the boxes and buttons, so a change of mode should go through it. Writing and deleting are left
 * to graba_usuario() and borra_usuario(); this code shows their outcome. Leaving by any route ends
 * in on_salir_clicked(), which closes the table.
 */
#include "frame/usuarios.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/seguridad.h"
#include "frame/session.h"
#include "frame/tablas.h"

namespace qv::ui {

namespace {

enum Movimiento { kInicio, kAnterior, kSiguiente, kFinal };

// Push buttons in a dialog are auto-default unless told otherwise, and Enter in a text box would
// then click one of them.
QPushButton* boton(const QString& texto, const char* nombre, QWidget* padre) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(QLatin1String(nombre));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

usuarios::usuarios(Session& s, Datos& db, Dialogos& d, CostoClave costo, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("usuarios"), QStringLiteral("USUARIOS DEL SISTEMA"), {}, parent),
      alias_(s.alias_usuario.toStdString()), costo_(costo) {
  titulo()->boton_cerrar()->hide();  // only "Salir" closes it

  auto* lay = new QVBoxLayout(cuerpo());
  auto* campos = new QGridLayout;
  nombre_ = new QLineEdit(cuerpo());
  nombre_->setObjectName(QStringLiteral("nombre"));
  nombre_->setAccessibleName(QStringLiteral("Nombre del usuario"));
  nombre_->setMaxLength(30);
  fuerza_mayusculas(nombre_);  // names are upper case as they are typed
  clave_ = new QLineEdit(cuerpo());
  clave_->setObjectName(QStringLiteral("clave"));
  clave_->setAccessibleName(QStringLiteral("Clave de acceso"));
  clave_->setEchoMode(QLineEdit::Password);
  // 42 is the character code of "*". The box takes it up when Pantalla::showEvent() sends the
  // change of style.
  clave_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  clave_->setMaxLength(kLargoClaveUsuario);
  clave_->setAttribute(Qt::WA_InputMethodEnabled, false);
  auto* l_nombre = new QLabel(QStringLiteral("Nombre del usuario:"), cuerpo());
  auto* l_clave = new QLabel(QStringLiteral("Clave de acceso:"), cuerpo());
  l_nombre->setBuddy(nombre_);
  l_clave->setBuddy(clave_);
  campos->addWidget(l_nombre, 0, 0);
  campos->addWidget(nombre_, 0, 1);
  campos->addWidget(l_clave, 1, 0);
  campos->addWidget(clave_, 1, 1);
  lay->addLayout(campos);

  // The navigation bar; its search and print buttons are not part of this screen.
  auto* barra = new QHBoxLayout;
  inicio_ = boton(QStringLiteral("Inicio"), "inicio", cuerpo());
  anterior_ = boton(QStringLiteral("Anterior"), "anterior", cuerpo());
  siguiente_ = boton(QStringLiteral("Siguiente"), "siguiente", cuerpo());
  final_ = boton(QStringLiteral("Final"), "final", cuerpo());
  nuevo_btn_ = boton(QStringLiteral("Nuevo"), "nuevo", cuerpo());
  editar_ = boton(QStringLiteral("Editar"), "editar", cuerpo());
  borrar_ = boton(QStringLiteral("Borrar"), "borrar", cuerpo());
  salir_ = boton(QStringLiteral("Salir"), "salir", cuerpo());
  for (QPushButton* b : {inicio_, anterior_, siguiente_, final_, nuevo_btn_, editar_, borrar_, salir_}) barra->addWidget(b);
  lay->addLayout(barra);

  connect(inicio_, &QPushButton::clicked, this, &usuarios::on_inicio_clicked);
  connect(anterior_, &QPushButton::clicked, this, &usuarios::on_anterior_clicked);
  connect(siguiente_, &QPushButton::clicked, this, &usuarios::on_siguiente_clicked);
  connect(final_, &QPushButton::clicked, this, &usuarios::on_final_clicked);
  connect(nuevo_btn_, &QPushButton::clicked, this, &usuarios::on_nuevo_clicked);
  connect(editar_, &QPushButton::clicked, this, &usuarios::on_editar_clicked);
  connect(borrar_, &QPushButton::clicked, this, &usuarios::on_borrar_clicked);
  connect(salir_, &QPushButton::clicked, this, &usuarios::on_salir_clicked);

  if (db_.abrir(alias_)) {
    (void)tabla()->go_top();
  } else {
    // A failed open is reported while the screen is still being built, and the constructor then
    // goes on: without a table only "Salir" stays enabled.
    const ErrorRuntime e =
        error_de(Fallo{QStringLiteral("usuarios"), QString::fromStdString(db_.ultimo_error().message()), s_.alias_usuario});
    if (errHandler(e, s_, [this](const QString& t, const QString& x) { return d_.error(t, x); }) ==
        TrasError::AbreSalida)
      responde_salida(s_, d_.salida(titulo_salida(s_), texto_salida(s_)));
  }
  // Also the first fill of the boxes, so it must follow both the creation of the buttons and the
  // attempt to open.
  modo_edicion(false, false);
}

// Looked up on each call instead of kept, so no pointer outlives the closing of the table.
dbf::Table* usuarios::tabla() { return db_.tabla(alias_); }

void usuarios::muestra() {
  dbf::Table* t = tabla();
  nombre_->setText(t && !t->eof() ? QString::fromStdString(t->text("nombre")) : QString());
  clave_->clear();  // a stored key is never shown
}

// (true, true) empties the boxes for a new row, (true, false) edits the current one, and (false,
// false) goes back to browsing, dropping what was typed. nuevo_ is never set outside an edit.
void usuarios::modo_edicion(bool on, bool nuevo) {
  editando_ = on;
  nuevo_ = on && nuevo;
  const bool hay_tabla = tabla() != nullptr;
  nombre_->setReadOnly(!on);
  clave_->setReadOnly(!on);
  nuevo_btn_->setText(on ? QStringLiteral("Grabar") : QStringLiteral("Nuevo"));
  editar_->setText(on ? QStringLiteral("Anular") : QStringLiteral("Editar"));
  // Moving and deleting are off during an edit, so the current row stays the one being edited.
  for (QPushButton* b : {inicio_, anterior_, siguiente_, final_, borrar_}) b->setEnabled(!on && hay_tabla);
  nuevo_btn_->setEnabled(hay_tabla);
  editar_->setEnabled(hay_tabla);
  if (nuevo_) {
    nombre_->clear();
    clave_->clear();
  } else {
    muestra();
  }
  if (on) clave_->setFocus();
}

void usuarios::mueve(int como) {
  dbf::Table* t = tabla();
  if (!t || editando_) return;
  switch (como) {
    case kInicio: (void)t->go_top(); break;
    case kFinal: (void)t->go_bottom(); break;
    case kAnterior:
      (void)t->skip(-1);
      // Stepping past an end comes back to the last row there: on row 3 of 3, skip(1) reaches the
      // end of the table and go_bottom() returns to row 3.
      if (t->bof()) (void)t->go_top();
      break;
    case kSiguiente:
      (void)t->skip(1);
      if (t->eof()) (void)t->go_bottom();
      break;
  }
  muestra();
}

void usuarios::on_inicio_clicked() { mueve(kInicio); }
void usuarios::on_anterior_clicked() { mueve(kAnterior); }
void usuarios::on_siguiente_clicked() { mueve(kSiguiente); }
void usuarios::on_final_clicked() { mueve(kFinal); }

void usuarios::on_nuevo_clicked() {
  if (!tabla()) return;
  // One button serves as "Nuevo" and "Grabar"; the mode decides, not its label.
  if (editando_) graba();
  else modo_edicion(true, true);
}

void usuarios::on_editar_clicked() {
  dbf::Table* t = tabla();
  if (!t) return;
  if (editando_) {
    modo_edicion(false, false);  // "Anular": the row as stored
  } else if (!t->eof()) {
    modo_edicion(true, false);
  }
}

void usuarios::graba() {
  using E = GrabaUsuario::Estado;
  // Only Grabado leaves the edit. Every other outcome keeps the mode and the typed values, so the
  // operator can correct them and try again.
  const GrabaUsuario g = graba_usuario(db_, alias_, nuevo_, nombre_->text(), clave_->text(), costo_);
  switch (g.estado) {
    case E::Grabado:
      modo_edicion(false, false);
      return;
    case E::ClaveEnBlanco:
      d_.aviso(s_.c_aviso1, QString::fromUtf16(kCampoEnBlanco), Dialogos::Icono::Advertencia);
      clave_->setFocus();
      return;
    case E::NoCabe:
      d_.aviso(s_.c_aviso1, QString::fromUtf16(kClaveNoCabe), Dialogos::Icono::Advertencia);
      return;
    case E::Fallo:
      d_.aviso(s_.c_aviso1, QStringLiteral("No se pudo grabar el usuario: ") + g.mensaje, Dialogos::Icono::Critico);
      return;
  }
}

void usuarios::on_borrar_clicked() {
  dbf::Table* t = tabla();
  if (!t || editando_ || t->eof()) return;
  if (!d_.pregunta(s_.c_aviso1, QString::fromUtf16(kEliminarRegistro), Dialogos::Icono::Advertencia)) return;
  if (Status s = borra_usuario(*t); !s)
    d_.aviso(s_.c_aviso1, QStringLiteral("No se pudo borrar el usuario: ") + motivo(s), Dialogos::Icono::Critico);
  // Runs after a failure too, so the boxes show the row the table now stands on, or blanks at its
  // end.
  muestra();
}

void usuarios::on_salir_clicked() {
  clave_->clear();
  editando_ = nuevo_ = false;
  db_.cerrar(alias_);
  // Qualified on purpose: the class's own reject() calls this slot, so a plain call would recurse
  // without end.
  QDialog::reject();
}

// Esc arrives here, so it also clears the key and closes the table.
void usuarios::reject() { on_salir_clicked(); }

}  // namespace qv::ui
