// The price formula and calculator parsers over arbitrary bytes: every text must come back as a
// value or an error, never a crash, a hang or unbounded recursion.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "stock/formula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QString texto = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  qv::ValoresFormula v;
  v.xcosto = qv::Decimal(10);
  v.xmoneda = QStringLiteral("USD");
  v.xcambio = QStringLiteral("BS");
  v.xfactor = qv::Decimal(30);
  v.xfecha = QDate(2024, 3, 5);
  qv::FuncionCambio cambio = [](QDate, const QString&, const QString&) { return qv::Decimal(36); };
  qv::Evaluacion e = qv::evalua_formula(texto, v, cambio);
  if (e.ok() == e.error.isEmpty()) {
    (void)qv::valor_expresion(texto);
    return 0;
  }
  __builtin_trap();  // a result must be a value or an error, not both or neither
}
