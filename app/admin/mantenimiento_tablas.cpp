#include "admin/mantenimiento_tablas.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/session.h"

namespace qv::ui {

QString resumen_mantenimiento(const QString& final, const std::vector<PasoTabla>& pasos) {
  QStringList lineas;
  int hechas = 0;
  for (const PasoTabla& p : pasos) {
    const QString t = QString::fromStdString(p.tabla);
    switch (p.como) {
      case PasoTabla::Como::Hecha: ++hechas; break;
      case PasoTabla::Como::Saltada: lineas << QStringLiteral("%1: omitida (%2)").arg(t, p.motivo); break;
      case PasoTabla::Como::SinPlantilla:
        lineas << QStringLiteral("%1: no se reconstruyó porque falta su plantilla en origen; se ordenó y conserva sus registros")
                      .arg(t);
        break;
      case PasoTabla::Como::Fallida: lineas << QStringLiteral("%1: falló (%2)").arg(t, p.motivo); break;
    }
  }
  lineas.prepend(QStringLiteral("Tablas procesadas: %1 de %2").arg(hechas).arg(pasos.size()));
  lineas.prepend(final);
  return lineas.join(QLatin1Char('\n'));
}

mantenimiento_tablas::mantenimiento_tablas(Session& s, Datos& db, Dialogos& d, Modo modo, QWidget* parent)
    : Pantalla(s, db, d, modo == Modo::Ordenar ? QStringLiteral("indices") : QStringLiteral("reconstruir2"),
               modo == Modo::Ordenar ? QStringLiteral("ORDENAR ARCHIVOS") : QStringLiteral("RECONSTRUIR ARCHIVOS"),
               QStringLiteral("sin-ayuda"), parent),
      modo_(modo) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(cuerpo());
  tabla_ = new QLabel(QStringLiteral("Tabla: "), cuerpo());
  tabla_->setObjectName(QStringLiteral("tabla"));
  barra_ = new QProgressBar(cuerpo());
  barra_->setObjectName(QStringLiteral("barra"));
  barra_->setAccessibleName(QStringLiteral("Progreso"));
  barra_->setRange(0, 1);
  barra_->setValue(0);
  barra_->setFormat(QStringLiteral("%v/%m"));
  progreso_ = new QLabel(QStringLiteral("Tablas procesadas: 0/0"), cuerpo());
  progreso_->setObjectName(QStringLiteral("progreso"));
  lay->addWidget(tabla_);
  lay->addWidget(barra_);
  lay->addWidget(progreso_);
  resize(460, 150);
}

bool mantenimiento_tablas::corre() {
  const bool ordena = modo_ == Modo::Ordenar;
  db_.cerrar_todo();
  if (!d_.pregunta_no(s_.c_aviso, ordena ? QStringLiteral("Desea organizar los Archivos del Sistema")
                                         : QStringLiteral("Desea RECONSTRUIR los Archivos del Sistema")))
    return false;
  setModal(true);
  show();
  corriendo_ = true;
  const AlProcesar al_empezar = [this](const PasoTabla& p) {
    barra_->setMaximum(std::max(p.n, 1));
    tabla_->setText(QStringLiteral("Tabla: ") + QString::fromStdString(p.tabla));
    QCoreApplication::processEvents();
  };
  const AlProcesar al_procesar = [this](const PasoTabla& p) {
    barra_->setValue(p.i);
    progreso_->setText(QStringLiteral("Tablas procesadas: %1/%2").arg(p.i).arg(p.n));
    QCoreApplication::processEvents();
  };
  pasos_ = ordena ? ordena_archivos(db_, al_procesar, al_empezar) : reconstruye(db_, al_procesar, al_empezar);
  db_.cerrar_todo();
  corriendo_ = false;
  tabla_->setText(QStringLiteral("Tabla: "));
  d_.aviso(s_.c_aviso, resumen_mantenimiento(ordena ? QStringLiteral("Proceso Culminado") : QStringLiteral("Reconstrucción Finalizada"), pasos_));
  accept();
  return true;
}

void mantenimiento_tablas::reject() {
  if (!corriendo_) Pantalla::reject();
}

}  // namespace qv::ui
