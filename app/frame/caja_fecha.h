// The date box every screen uses: a line box masked dd.mm.yyyy. Digits typed fill it part by part
// ("30122026" reads 30.12.2026), a "." typed early moves to the next part ("1.3.24"), and an
// untouched box holds only its separators, which parse_date_text (frame/fechas.h) reads as the
// empty date.
#pragma once

class QLineEdit;

namespace qv::ui {

// Gives `caja` the date mask (blank when empty).
void pon_caja_fecha(QLineEdit* caja);

// Whether a date box holds nothing typed: only blanks and separators.
bool fecha_vacia(const QLineEdit* caja);

}  // namespace qv::ui
