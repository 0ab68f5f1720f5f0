/*
 * Builds the labelled boxes and buttons of the customer screens, giving each box and button an
 * object name it can be found by and a parent widget that owns it.
 */
#include "customers/formulario.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv::ui {

QLineEdit* caja_con_etiqueta(QGridLayout* rejilla, int fila, const char* nombre, const QString& caption,
                             QWidget* padre, bool solo_lectura) {
  auto* caja = new QLineEdit(padre);
  caja->setObjectName(QLatin1String(nombre));
  if (solo_lectura) {
    caja->setReadOnly(true);
    caja->setFocusPolicy(Qt::ClickFocus);
  }
  auto* etiqueta = new QLabel(caption, padre);
  etiqueta->setBuddy(caja);
  rejilla->addWidget(etiqueta, fila, 0);
  rejilla->addWidget(caja, fila, 1);
  return caja;
}

QPushButton* boton_pantalla(const QString& texto, const char* nombre, QWidget* padre) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(QLatin1String(nombre));
  // In a dialog an auto-default button is pressed by Enter, which would store or cancel while the
  // user is still typing.
  b->setAutoDefault(false);
  b->setMinimumHeight(36);
  return b;
}

// Connects nothing: the caller wires the clicks, taking `grabar` first and `anular` second. The
// row has no owner until addLayout hands it to `lay`.
std::pair<QPushButton*, QPushButton*> botones_grabar(QBoxLayout* lay, QWidget* padre) {
  auto* fila = new QHBoxLayout;
  auto* grabar = boton_pantalla(QStringLiteral("GRABAR DATOS"), "grabar", padre);
  auto* anular = boton_pantalla(QStringLiteral("ANULAR CAMBIOS"), "anular", padre);
  fila->addWidget(grabar);
  fila->addWidget(anular);
  lay->addLayout(fila);
  return {grabar, anular};
}

}  // namespace qv::ui
