/*
 * Lets the operator copy the data directory into a folder or bring it back from one, with a single
 * screen whose mode, fixed at construction, picks the captions, the editable path box and the copy
 * function. A folder reaches the free path box through buscar() or, for a backup, by typing;
 * iniciar() reads it from there, checks it, asks for confirmation and runs the copy on the
 * interface thread. The copy reports back through a callback that moves the bar and lets pending
 * events run. The flag copiando_ is shared with reject(), which ignores requests to close while it
 * is set.
 */
#include "admin/copia_datos.h"

#include <QCoreApplication>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/respaldo.h"
#include "frame/datos.h"
#include "frame/decimal.h"
#include "frame/dialogos.h"
#include "frame/espera.h"

namespace qv::ui {

namespace {

const QString kTitulo = QStringLiteral("AVISO IMPORTANTE");

// Builds one row of the grid, label in column 0 and box in column 1, and returns the box so the
// constructor can keep it. The object name is what a lookup by name finds.
QLineEdit* campo(QGridLayout* g, int fila, const QString& etiqueta, const QString& nombre, QWidget* padre) {
  auto* l = new QLabel(etiqueta, padre);
  auto* e = new QLineEdit(padre);
  e->setObjectName(nombre);
  l->setBuddy(e);
  g->addWidget(l, fila, 0);
  g->addWidget(e, fila, 1);
  return e;
}

// fromStdString reads the bytes as UTF-8, so accented folder names come out right where the path's
// narrow form is UTF-8.
QString texto_ruta(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

copia_datos::copia_datos(Session& s, Datos& db, Dialogos& d, Modo modo, QWidget* parent)
    : Pantalla(s, db, d, modo == Modo::Respaldo ? QStringLiteral("copiar_datos") : QStringLiteral("recuperar_datos"),
               modo == Modo::Respaldo ? QStringLiteral("RESPALDAR DATOS") : QStringLiteral("RECUPERAR DATOS"), {}, parent),
      modo_(modo) {
  const bool respaldo = modo == Modo::Respaldo;
  auto* lay = new QVBoxLayout(cuerpo());
  auto* g = new QGridLayout;
  origen_ = campo(g, 0, QStringLiteral("ORIGEN DE DATOS:"), QStringLiteral("origen"), cuerpo());
  destino_ = campo(g, 1, QStringLiteral("DESTINO DE DATOS:"), QStringLiteral("destino"), cuerpo());
  lay->addLayout(g);
  // The data directory is shown as it is: on this system an upper-cased path names another folder.
  (respaldo ? origen_ : destino_)->setText(texto_ruta(db.zudat()));
  (respaldo ? origen_ : destino_)->setReadOnly(true);
  // The origin is read only in both modes: in a backup it is the data directory, in a restore it
  // is filled by buscar(). Together with the lines above this leaves the destination of a backup
  // as the one box that can be typed in.
  origen_->setReadOnly(true);

  auto* botones = new QHBoxLayout;
  buscar_ = new QPushButton(respaldo ? QStringLiteral("Buscar Destino") : QStringLiteral("Busca Origen"), cuerpo());
  buscar_->setObjectName(QStringLiteral("buscar"));
  iniciar_ = new QPushButton(respaldo ? QStringLiteral("Iniciar Respaldo") : QStringLiteral("Iniciar Recuperación"), cuerpo());
  iniciar_->setObjectName(QStringLiteral("iniciar"));
  botones->addWidget(buscar_);
  botones->addWidget(iniciar_);
  lay->addLayout(botones);

  auto* marcas = new QHBoxLayout;
  marcas->addWidget(new QLabel(QStringLiteral("0%"), cuerpo()));
  barra_ = new QProgressBar(cuerpo());
  barra_->setObjectName(QStringLiteral("barra"));
  // The bar counts thousandths of the job, not bytes, so its int range holds whatever the size of
  // the data; iniciar() does the scaling.
  barra_->setRange(0, 1000);
  barra_->setValue(0);
  barra_->setTextVisible(false);
  barra_->setAccessibleName(QStringLiteral("Progreso"));
  marcas->addWidget(barra_, 1);
  marcas->addWidget(new QLabel(QStringLiteral("100%"), cuerpo()));
  lay->addLayout(marcas);
  progreso_ = new QLabel(respaldo ? QStringLiteral("Progreso del RESPALDO 0/0") : QStringLiteral("Progreso de la RECUPERACION 0/0"), cuerpo());
  progreso_->setObjectName(QStringLiteral("progreso"));
  archivo_ = new QLabel(cuerpo());
  archivo_->setVisible(false);
  aviso_ = new QLabel(cuerpo());
  aviso_->setObjectName(QStringLiteral("aviso"));
  aviso_->setVisible(false);
  lay->addWidget(progreso_);
  lay->addWidget(archivo_);
  lay->addWidget(aviso_);

  connect(buscar_, &QPushButton::clicked, this, &copia_datos::buscar);
  connect(iniciar_, &QPushButton::clicked, this, &copia_datos::iniciar);
  // carpeta() depends on modo_ and on both path boxes, so this must come after they are set.
  setTabOrder(carpeta(), buscar_);
  setTabOrder(buscar_, iniciar_);
  (respaldo ? static_cast<QWidget*>(destino_) : buscar_)->setFocus();
}

// Puts a folder into the box that carpeta() names for the mode. It copies nothing, but for a
// backup it may create the destination folder on disk.
void copia_datos::buscar() {
  const bool respaldo = modo_ == Modo::Respaldo;
  const auto elegida = respaldo ? d_.elige_carpeta(QStringLiteral("RESPALDO DE DATOS"), QStringLiteral("Seleccione la carpeta destino"), QStringLiteral("/"))
                                : d_.elige_carpeta(QStringLiteral("RECUPERAR DATOS"), QStringLiteral("Seleccione la carpeta origen"), QStringLiteral("/"));
  // Cancelling the choice empties the box, even if it held a folder before, so a following
  // iniciar() stops at its empty-folder warning.
  if (!elegida) {
    carpeta()->clear();
    return;
  }
  // A restore takes the folder exactly as chosen; whether it holds a backup is checked later, in
  // iniciar().
  if (!respaldo) {
    origen_->setText(*elegida);
    return;
  }
  // For a backup the chosen folder is just the starting point: carpeta_respaldo() works out the
  // real destination from it and today's date, and that result is what the box shows.
  const std::filesystem::path p = carpeta_respaldo(elegida->toStdString(), QDate::currentDate());
  // With an error_code these filesystem calls report a failure through it instead of throwing out
  // of the button's slot.
  std::error_code ec;
  if (std::filesystem::exists(p, ec)) {
    d_.aviso(kTitulo, QStringLiteral("YA EXISTE LA CARPETA PARA EL RESPALDO\nPUEDE CONTINUAR, PERO SE RECOMIENDA UNA NUEVA CARPETA"),
             Dialogos::Icono::Advertencia);
  } else {
    std::filesystem::create_directories(p, ec);
  }
  destino_->setText(texto_ruta(p));
}

// Runs the checks from cheapest to final: folder given, folder suited to the mode, operator's
// confirmation. Each refusal returns before the controls are touched or a file is copied.
void copia_datos::iniciar() {
  const bool respaldo = modo_ == Modo::Respaldo;
  // Trimmed because the destination of a backup can be typed by hand; a box with just spaces
  // counts as empty.
  const QString elegida = carpeta()->text().trimmed();
  const auto advierte = [&](const QString& t) { d_.aviso(kTitulo, t, Dialogos::Icono::Advertencia); };
  if (elegida.isEmpty()) {
    advierte(respaldo ? QStringLiteral("EL PARAMETRO DE CARPETA DESTINO DEL RESPALDO, SE ENCUENTRA VACIO\nSELECCIONE UNA CARPETA VALIDA PARA EL PROCESO")
                      : QStringLiteral("EL PARAMETRO DE CARPETA ORIGEN DE LA RECUPERACION, SE ENCUENTRA VACIO\nSELECCIONE UNA CARPETA VALIDA PARA EL PROCESO"));
    return;
  }
  const std::filesystem::path p = elegida.toStdString();
  // The question is reached only for a backup into a folder that already holds one. Answering no
  // shows the warning and leaves the screen as it was.
  if (respaldo && es_respaldo(p) &&
      !d_.pregunta(kTitulo, QStringLiteral("YA EXISTE UN RESPALDO EN LA CARPETA INDICADA\nCONFIRME SI DESEA SOBRE-ESCRIBIR LOS ARCHIVOS"),
                   Dialogos::Icono::Advertencia)) {
    advierte(QStringLiteral("YA EXISTE UN RESPALDO EN LA CARPETA INDICADA\nSELECCIONE UNA CARPETA VACIA PARA EL PROCESO"));
    return;
  }
  if (!respaldo && !es_respaldo(p)) {
    advierte(QStringLiteral("NO EXISTE UN RESPALDO EN LA CARPETA INDICADA\nSELECCIONE UNA CARPETA CON INFORMACION VALIDA"));
    return;
  }
  if (!d_.pregunta(kTitulo, respaldo ? QStringLiteral("SE PROCEDERA CON EL RESPALDO DE LOS ARCHIVOS")
                                     : QStringLiteral("SE PROCEDERA CON LA RECUPERACION DE LOS ARCHIVOS"),
                   Dialogos::Icono::Advertencia))
    return;

  const QString linea = respaldo ? QStringLiteral("Progreso del RESPALDO: %1/%2") : QStringLiteral("Progreso de la RECUPERACION: %1/%2");
  // Number of the last file paused for. However many times the same file is reported, the pause is
  // taken once, at the first report with a new number.
  int ultimo = 0;
  const AlAvanzar al_avanzar = [&](const Avance& a) {
    archivo_->setText(QStringLiteral("Copiando archivo: ") + QString::fromStdString(a.archivo));
    archivo_->setVisible(true);
    // Scales bytes to the bar's 0 to 1000: 512 copied of 2048 gives 512000 / 2048 = 250, a
    // quarter. Multiplying first matters for whole-number counts, where dividing first would give
    // 0 until the end. A total of zero shows a full bar and avoids dividing by zero.
    barra_->setValue(a.total ? int(a.copiados * 1000 / a.total) : 1000);
    progreso_->setText(linea.arg(a.i).arg(a.n));
    // The copy occupies the interface thread, so the new texts and bar are painted here. This also
    // lets clicks and keys in, which is why the controls are disabled and copiando_ is set before
    // the copy starts.
    QCoreApplication::processEvents();
    if (a.i != ultimo) {
      ultimo = a.i;
      espera(pausa_);
    }
  };
  copiando_ = true;
  buscar_->setEnabled(false);
  iniciar_->setEnabled(false);
  carpeta()->setEnabled(false);
  const Copia c = respaldo ? respalda(db_, p, QDate::currentDate(), al_avanzar) : recupera(db_, p, al_avanzar);
  copiando_ = false;
  buscar_->setEnabled(true);
  iniciar_->setEnabled(true);
  carpeta()->setEnabled(true);
  archivo_->setVisible(false);
  // On failure the message is shown and the screen stays open with its controls back on, so
  // another folder can be tried.
  if (!c) {
    d_.aviso(kTitulo, *c.error, Dialogos::Icono::Critico);
    return;
  }
  // The byte count goes through text into a Decimal, falling back to zero if it does not parse;
  // 1536 bytes give 1.5 Kb.
  const Decimal kb = Decimal::parse(std::to_string(c.bytes)).value_or(Decimal()) / Decimal(1024);
  aviso_->setText(QStringLiteral("\n*   ARCHIVOS %1: %2\n*   ESPACIO UTILIZADO = %3 Kb.\n")
                      .arg(respaldo ? QStringLiteral("RESPALDADOS") : QStringLiteral("RECUPERADOS"))
                      .arg(c.archivos)
                      .arg(kb.display_text(2)));
  // The summary is visible while the closing notice is handled and hidden again before the screen
  // closes.
  aviso_->setVisible(true);
  advierte(respaldo ? QStringLiteral("EL PROCESO FINALIZO CON EXITO, SE RECOMIENDA\nVERIFICAR LOS ARCHIVOS EN EL DESTINO DEL RESPALDO")
                    : QStringLiteral("EL PROCESO FINALIZO CON EXITO, SE RECOMIENDA\nVERIFICAR LOS ARCHIVOS RECUPERADOS"));
  aviso_->setVisible(false);
  accept();
}

// QDialog sends both Esc and a window close through reject(), so ignoring the call here covers
// them. Closing midway would end the screen while iniciar() is still running and updating its
// widgets.
void copia_datos::reject() {
  if (!copiando_) Pantalla::reject();
}

}  // namespace qv::ui
