/*
 * Sets a blank-filled date mask on a line box and tells whether anything was typed into it.
 */
#include "frame/caja_fecha.h"

#include <QLineEdit>

namespace qv::ui {

void pon_caja_fecha(QLineEdit* caja) { caja->setInputMask(QStringLiteral("99.99.9999; ")); }

bool fecha_vacia(const QLineEdit* caja) {
  for (QChar c : caja->text())
    if (c != u'.' && c != u' ') return false;
  return true;
}

}  // namespace qv::ui
