// The pieces the customer screens are built from: a labelled box in a grid row, a button that
// Enter does not press, and the "GRABAR DATOS" / "ANULAR CAMBIOS" pair.
#pragma once

#include <utility>

#include <QString>

class QBoxLayout;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qv::ui {

// A box named `nombre` with its label `caption` (its buddy) in row `fila` of `rejilla`;
// read-only boxes take the focus only by a click.
QLineEdit* caja_con_etiqueta(QGridLayout* rejilla, int fila, const char* nombre, const QString& caption,
                             QWidget* padre, bool solo_lectura = false);
QPushButton* boton_pantalla(const QString& texto, const char* nombre, QWidget* padre);
// "GRABAR DATOS" ("grabar") and "ANULAR CAMBIOS" ("anular") side by side at the end of `lay`.
std::pair<QPushButton*, QPushButton*> botones_grabar(QBoxLayout* lay, QWidget* padre);

}  // namespace qv::ui
