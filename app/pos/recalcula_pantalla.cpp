/*
 * Runs a long job behind a modal message, in three timed steps: showEvent() schedules corre(),
 * corre() does the work and shows the count, and a last timer closes the tables and the dialog.
 * Everything runs on the interface thread, so the window does not repaint while proceso_ works.
 */
#include "pos/recalcula_pantalla.h"

#include <QDate>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/session.h"
#include "frame/titulo_ventana.h"
#include "pos/recalcula.h"

namespace qv::ui {

recalcula::recalcula(Session& s, Datos& db, QWidget* parent, std::function<int()> proceso)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      db_(db),
      proceso_(std::move(proceso)) {
  setObjectName(QStringLiteral("recalcula"));
  setWindowTitle(QStringLiteral("Recalculando precios"));
  setModal(true);
  if (!proceso_) {
    // Holds references to the session and the data, which must outlive the dialog. The qv:: prefix
    // is needed because this class has the same name as the routine.
    proceso_ = [&s, &db] { return qv::recalcula(db, s.c_formulaprecio, QDate::currentDate()); };
  }
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("QDialog#recalcula { background: %1; border: 2px solid %2; }")
                    .arg(QLatin1String(colores::kFondo), QLatin1String(colores::kTitulo)));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 24, 24, 24);
  mensaje_ = new QLabel(QStringLiteral("Recalculando precios de artículos en Almacen, con selección en Automático"), this);
  mensaje_->setObjectName(QStringLiteral("mensaje"));
  mensaje_->setAlignment(Qt::AlignCenter);
  mensaje_->setWordWrap(true);
  mensaje_->setMinimumWidth(360);
  QFont f = mensaje_->font();
  f.setBold(true);
  mensaje_->setFont(f);
  lay->addWidget(mensaje_);
}

QString recalcula::mensaje() const { return mensaje_->text(); }

void recalcula::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A dialog can be shown more than once; the flag keeps the work to a single run.
  if (empezado_) return;
  empezado_ = true;
  // Returning to the event loop first lets the message be painted before the work blocks it.
  QTimer::singleShot(500, this, &recalcula::corre);
}

void recalcula::corre() {
  cuenta_ = proceso_();
  mensaje_->setText(QStringLiteral("Proceso Finalizado\nRegistros Actualizados\n%1").arg(cuenta_));
  QTimer::singleShot(1000, this, [this] {
    // Closes the caller's tables too, so code running after abre_recalcula() must open again what
    // it needs.
    db_.cerrar_todo();
    done(QDialog::Accepted);
  });
}

int abre_recalcula(Session& s, Datos& db, QWidget* parent) {
  recalcula r(s, db, parent);
  r.exec();
  return r.cuenta();
}

}  // namespace qv::ui
