/*
 * Lets the operator pick a target table, open a source file and pair their columns, then runs the
 * import and closes on success. Choosing a target fills one list and opening a source fills
 * another; agrega() and quita() turn selections from them into pares_, the mapping passed to
 * qv::importa(). The list of selected pairs mirrors pares_ row by row, so both must change
 * together. The open source is a member and lives across these steps until done() closes it.
 */
#include "admin/importar_datos.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/session.h"

namespace qv::ui {

namespace {

// Keeps Enter from clicking a button in the dialog, among them the one that starts the import.
QPushButton* boton_nuevo(const QString& texto, const char* nombre, QWidget* padre) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setAutoDefault(false);
  return b;
}

// A list under its caption, in column `col` of `g`.
QListWidget* lista(QGridLayout* g, int col, const QString& caption, const char* nombre, QWidget* padre) {
  auto* l = new QLabel(caption, padre);
  auto* w = new QListWidget(padre);
  w->setObjectName(QString::fromLatin1(nombre));
  l->setBuddy(w);
  g->addWidget(l, 0, col);
  g->addWidget(w, 1, col);
  return w;
}

}  // namespace

importar_datos::importar_datos(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("importar_datos"), QStringLiteral("IMPORTAR DATOS"), {}, parent) {
  auto* lay = new QVBoxLayout(cuerpo());

  auto* caja = new QGroupBox(QStringLiteral("IMPORTAR:"), cuerpo());
  auto* fila = new QHBoxLayout(caja);
  // The order must follow the enumerators of Destino, because the loop index is cast straight to
  // that type. The second name is the option's object name.
  const std::pair<const char*, const char*> nombres[] = {{"CLIENTES", "clientes"}, {"ALMACEN", "almacen"},
                                                        {"PROVEEDORES", "provee"}};
  // One option at a time, kept by elige_destino: an exclusive group would take the options that
  // are not picked out of the Tab chain.
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(nombres[i].first), caja);
    r->setObjectName(QString::fromLatin1(nombres[i].second));
    r->setAutoExclusive(false);
    fila->addWidget(r);
    opciones_[size_t(i)] = r;
    connect(r, &QRadioButton::clicked, this, [this, i] { elige_destino(static_cast<Destino>(i)); });
  }
  fila->addStretch(1);
  lay->addWidget(caja);

  auto* fuente = new QHBoxLayout;
  auto* origen = boton_nuevo(QStringLiteral("Origen"), "origen", cuerpo());
  archivo_ = new QLineEdit(cuerpo());
  archivo_->setObjectName(QStringLiteral("archivo"));
  archivo_->setReadOnly(true);
  // Reachable by mouse, to select or copy the path, but left out of the Tab chain.
  archivo_->setFocusPolicy(Qt::ClickFocus);
  archivo_->setAccessibleName(QStringLiteral("Tabla de origen"));
  fuente->addWidget(origen);
  fuente->addWidget(archivo_, 1);
  lay->addLayout(fuente);

  auto* g = new QGridLayout;
  sistema_ = lista(g, 0, QStringLiteral("CAMPOS SISTEMA"), "sistema", cuerpo());
  campos_origen_ = lista(g, 1, QStringLiteral("CAMPOS ORIGEN"), "campos_origen", cuerpo());
  auto* medio = new QVBoxLayout;
  auto* agregar = boton_nuevo(QStringLiteral("AGREGAR CAMPOS"), "agregar", cuerpo());
  auto* quitar = boton_nuevo(QStringLiteral("QUITAR CAMPOS"), "quitar", cuerpo());
  medio->addStretch(1);
  medio->addWidget(agregar);
  medio->addWidget(quitar);
  medio->addStretch(1);
  g->addLayout(medio, 1, 2);
  seleccionados_ = lista(g, 3, QStringLiteral("DATOS SELECCIONADOS"), "seleccionados", cuerpo());
  lay->addLayout(g, 1);
  auto* importar = boton_nuevo(QStringLiteral("IMPORTAR DATOS"), "importar", cuerpo());
  lay->addWidget(importar, 0, Qt::AlignRight);

  connect(origen, &QPushButton::clicked, this, &importar_datos::elige_origen);
  connect(agregar, &QPushButton::clicked, this, &importar_datos::agrega);
  connect(quitar, &QPushButton::clicked, this, &importar_datos::quita);
  connect(importar, &QPushButton::clicked, this, &importar_datos::importa);
  // The Tab order follows the work: target, source, the two column lists, the pairing buttons, the
  // result, the import. Both buttons stand between the lists although the grid places them in its
  // third column.
  setTabOrder(opciones_[2], origen);
  setTabOrder(origen, sistema_);
  setTabOrder(sistema_, campos_origen_);
  setTabOrder(campos_origen_, agregar);
  setTabOrder(agregar, quitar);
  setTabOrder(quitar, seleccionados_);
  setTabOrder(seleccionados_, importar);
  resize(820, 520);
  // Needs the options and the system list to exist already. It checks the first option and loads
  // its columns, so the screen opens with a valid target.
  elige_destino(Destino::Clientes);
  opciones_[0]->setFocus();
}

// Finds a button by object name below the body, or gives null when none matches; the radio buttons
// are not QPushButtons and are not found here.
QPushButton* importar_datos::boton(const char* nombre) const {
  return cuerpo()->findChild<QPushButton*>(QString::fromLatin1(nombre));
}

// Records the target, brings the three options into line and reloads the system columns. If the
// table does not open, the list is left empty and the reason is shown.
void importar_datos::elige_destino(Destino destino) {
  destino_ = destino;
  // Clicking the option already chosen would uncheck it, since these buttons are not exclusive;
  // this loop checks it again. setChecked() does not emit clicked, so the loop does not call this
  // method back.
  for (size_t i = 0; i < opciones_.size(); ++i) opciones_[i]->setChecked(i == size_t(destino));
  const CamposDestino c = campos_destino(db_, destino);
  sistema_->clear();
  sistema_->addItems(c.campos);
  if (!c.error.isEmpty()) d_.aviso(s_.c_aviso, c.error, Dialogos::Icono::Critico);
}

void importar_datos::elige_origen() {
  const auto elegido = d_.elige_archivo(QStringLiteral("Seleccione DBF"), QStringLiteral("Seleccionar"), QStringLiteral("*.dbf"));
  archivo_->clear();
  if (elegido) abre_origen(*elegido);  // cancelled: the source open before, if any, stays
}

// Path and source columns are cleared before opening because abre() drops the previous table even
// when the new one fails; the screen then shows no source, matching what is held. The path is
// written back only after a successful open.
void importar_datos::abre_origen(const QString& archivo) {
  archivo_->clear();
  campos_origen_->clear();
  if (const auto e = origen_.abre(archivo.toStdString())) {
    d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Advertencia);
    return;
  }
  archivo_->setText(archivo);
  campos_origen_->addItems(origen_.campos());
}

void importar_datos::agrega() {
  const QListWidgetItem* a = sistema_->currentItem();
  const QListWidgetItem* b = campos_origen_->currentItem();
  // A list can have a current row that is not selected, so both are required: a pair is made only
  // from two visibly marked columns.
  if (!a || !b || !a->isSelected() || !b->isSelected()) return;
  // The pair goes to pares_ and its text to the list in the same step, which keeps row i of the
  // list equal to entry i of the mapping.
  pares_.push_back({a->text().trimmed(), b->text().trimmed()});
  seleccionados_->addItem(pares_.back().texto());
}

void importar_datos::quita() {
  const int i = seleccionados_->currentRow();
  // Guards the empty list, where currentRow() is -1, and a row that is current but not marked.
  if (i < 0 || i >= int(pares_.size()) || !seleccionados_->currentItem()->isSelected()) return;
  pares_.erase(pares_.begin() + i);
  // takeItem() hands the item over to the caller, so it has to be deleted here. The same index is
  // used as for pares_, keeping the two aligned.
  delete seleccionados_->takeItem(i);
}

// The qv:: prefix is needed because this method's own name hides the free function. The question
// is asked from inside the import, once the rows have been counted, and its answer decides whether
// anything is written.
void importar_datos::importa() {
  const Importado r = qv::importa(db_, destino_, origen_, pares_, [this](int n) {
    return d_.pregunta(s_.c_aviso, pregunta_importar(n), Dialogos::Icono::Advertencia);
  });
  switch (r.como) {
    // An empty mapping or a declined question leaves the screen open without a message, with the
    // pairs intact for another attempt.
    case Importado::Como::Nada:
    case Importado::Como::Cancelado: return;
    case Importado::Como::Error:
    case Importado::Como::Vacio: d_.aviso(s_.c_aviso, r.mensaje, Dialogos::Icono::Informacion); return;
    case Importado::Como::Hecho:
      d_.aviso(s_.c_aviso, r.mensaje, Dialogos::Icono::Informacion);
      // Only a finished import closes the screen; after an error or an empty source the operator
      // can change the pairs or the file.
      accept();
      return;
  }
}

// QDialog's accept() and reject() both end in done(), so the source and the system tables are
// closed whichever way the screen is left. The closing comes before the base call, which ends the
// dialog.
void importar_datos::done(int r) {
  origen_.cierra();
  db_.cerrar_todo();
  Pantalla::done(r);
}

}  // namespace qv::ui
