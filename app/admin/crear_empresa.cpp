/*
 * Captures a company's data on a form, hands it to crea_empresa() for checking and storing, and
 * shows the box that comes back. The session flag swkambio links the entry function to the form:
 * abre_crear_empresa() sets it before building the screen, whose constructor reads it to decide
 * which boxes can be edited. At start, ofrece_empresa() goes through that same entry and then
 * reloads the company into the session. Success travels back as creada_, which stays false on
 * every other way out.
 */
#include "admin/crear_empresa.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/empresa.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/errores.h"
#include "frame/permiso.h"
#include "frame/session.h"

namespace qv::ui {

namespace {

// Without autoDefault, pressing Enter in the form does not click one of these buttons, so a
// company is not stored or cancelled by a stray key.
QPushButton* boton_nuevo(const QString& texto, const char* nombre, const QString& ayuda, QWidget* padre) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setToolTip(ayuda);
  b->setAutoDefault(false);
  return b;
}

// Tab moves on to the next control instead of being typed into the text. The sample is a
// placeholder, which toPlainText() does not return, so an untouched box reads as empty.
QPlainTextEdit* texto_largo(const char* nombre, const QString& ayuda, const QString& muestra, QWidget* padre) {
  auto* e = new QPlainTextEdit(padre);
  e->setObjectName(QString::fromLatin1(nombre));
  e->setToolTip(ayuda);
  e->setPlaceholderText(muestra);
  e->setTabChangesFocus(true);
  e->setMaximumHeight(80);
  return e;
}

}  // namespace

crear_empresa::crear_empresa(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("crear_empresa"),
               QStringLiteral("CREAR EMPRESA - Los datos de la empresa son obligatorios"), QStringLiteral("sin-ayuda"),
               parent) {
  titulo()->boton_cerrar()->hide();  // only "Cancelar (Esc)" leaves without storing
  resize(560, 420);
  auto* lay = new QVBoxLayout(cuerpo());
  auto* g = new QGridLayout;
  rif_ = new QLineEdit(cuerpo());
  rif_->setObjectName(QStringLiteral("rif"));
  rif_->setToolTip(QStringLiteral("RIF DE LA EMPRESA"));
  // With a mask set, text() keeps the separators: an untouched box returns "--", not an empty
  // string. The check for a complete RIF refuses that too.
  rif_->setInputMask(QString::fromLatin1(kMascaraRif));
  rif_->setMaxLength(13);
  rif_->setMaximumWidth(180);
  nombre_ = texto_largo("nombre", QStringLiteral("NOMBRE DE LA EMPRESA COMO LO INDICA EL RIF"),
                        QStringLiteral("BODEGA EJEMPLO, C.A."), cuerpo());
  direccion_ = texto_largo("direccion", QStringLiteral("DIRECCION DE LA EMPRESA"),
                           QStringLiteral("Av. Principal, Local 1, Caracas"), cuerpo());
  int fila = 0;
  for (const auto& [caption, caja] : {std::pair<QString, QWidget*>{QStringLiteral("R.I.F.:"), rif_},
                                      {QStringLiteral("Nombre:"), nombre_},
                                      {QStringLiteral("Dirección:"), direccion_}}) {
    auto* l = new QLabel(caption, cuerpo());
    l->setBuddy(caja);
    g->addWidget(l, fila, 0, Qt::AlignTop);
    g->addWidget(caja, fila++, 1);
  }
  lay->addLayout(g);
  // The identification is fixed unless the entry procedure opened the screen.
  rif_->setReadOnly(!s.swkambio);
  nombre_->setReadOnly(!s.swkambio);

  auto* botones = new QHBoxLayout;
  auto* crear = boton_nuevo(QStringLiteral("CREAR\nEMPRESA"), "crear", QStringLiteral("Actualiza los Datos de la Empresa"), cuerpo());
  auto* cancelar = boton_nuevo(QStringLiteral("Cancelar (Esc)"), "cancelar", QStringLiteral("Cancela la actualización de los datos"), cuerpo());
  botones->addStretch(1);
  botones->addWidget(crear);
  botones->addWidget(cancelar);
  lay->addLayout(botones);

  auto* contacto_fila = new QHBoxLayout;
  auto* etiqueta = new QLabel(QStringLiteral("CONTACTO:"), cuerpo());
  // The button's text is taken from the session's support fields once, here; a later change to
  // them would not show on an open screen.
  auto* soporte = boton_nuevo(QStringLiteral("%1 - %2\n%3 - %4").arg(s.c_telsoporte, s.c_soporte_horario,
                                                                      s.c_soporte_mensajeria, s.c_soporte_web),
                              "contacto", QStringLiteral("CONTACTO DE SOPORTE"), cuerpo());
  soporte->setFlat(true);
  etiqueta->setBuddy(soporte);
  contacto_fila->addWidget(etiqueta);
  contacto_fila->addWidget(soporte, 1);
  lay->addLayout(contacto_fila);

  connect(crear, &QPushButton::clicked, this, &crear_empresa::crear);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(soporte, &QPushButton::clicked, this, [this] { contacto(s_, db_, d_, this).exec(); });
  (s.swkambio ? static_cast<QWidget*>(rif_) : direccion_)->setFocus();
}

// Searches below the body by object name; gives null when no button there has that name.
QPushButton* crear_empresa::boton(const char* nombre) const {
  return cuerpo()->findChild<QPushButton*>(QString::fromLatin1(nombre));
}

// Both outcomes show the title and message prepared by crea_empresa(); only the icon differs.
// After a refusal the screen stays open with what was typed, ready to correct. creada_ is set
// before accept() so the caller finds it once exec() returns.
void crear_empresa::crear() {
  const AltaEmpresa r = crea_empresa(db_, s_, rif_->text(), nombre_->toPlainText(), direccion_->toPlainText());
  d_.aviso(r.titulo, r.mensaje, r.ok ? Dialogos::Icono::Informacion : Dialogos::Icono::Critico);
  if (!r.ok) return;
  creada_ = true;
  accept();
}

bool abre_crear_empresa(Session& s, Datos& db, Dialogos& d, QWidget* padre, const CostoClave& costo) {
  // A refused key ends here, before the session flag is touched or a screen is built.
  if (!permiso(s.zubica, preguntas_permiso(d), costo)) return false;
  // Must be on before the next line: the constructor reads it once to unlock the RIF and name and
  // to choose the first focus. It is switched off after exec() so that a screen opened by another
  // route keeps the identification fixed.
  s.swkambio = true;
  crear_empresa pantalla(s, db, d, padre);
  pantalla.exec();
  s.swkambio = false;
  return pantalla.creada();
}

bool ofrece_empresa(Session& s, Datos& db, Dialogos& d, QWidget* padre, const CostoClave& costo) {
  // Either value being filled is enough to count as having a company; the offer needs both blank.
  if (!s.zempresa.trimmed().isEmpty() || !s.zrif.trimmed().isEmpty()) return false;
  if (!d.pregunta(s.c_aviso, QString::fromUtf16(kOfreceEmpresa))) return false;
  if (!abre_crear_empresa(s, db, d, padre, costo)) return false;
  // Tables are closed before the reload so that it opens them afresh, and closed again afterwards
  // so none stays open from it. A failure in the reload is reported but the result is still true,
  // since the company has been stored.
  db.cerrar_todo();
  // What the start-up reads: the first row, now the company's.
  for (const Fallo& f : datos_empresa(db, s)) reporta_error(s, d, error_de(f));
  db.cerrar_todo();
  return true;
}

}  // namespace qv::ui
