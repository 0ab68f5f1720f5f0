// The print-job reader and the command builder over arbitrary bytes taken as a job (one line per
// "\n"): every line must read as one kind with values that stop at their ">", and both printer
// families must build their calls without a crash or a hang.
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "fiscal/comandos.h"
#include "fiscal/trabajo.h"
#include "frame/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QStringList lineas =
      QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
  for (const QString& l : lineas) {
    const qv::fiscal::LineaLeida j = qv::fiscal::lee_linea(l);
    if (j.clase != qv::fiscal::Clase::Ninguna && !j.linea.startsWith(u'<')) __builtin_trap();
    for (const QString* v : {&j.rif, &j.razon, &j.comprobante, &j.maquina, &j.fecha, &j.hora, &j.descripcion,
                             &j.cantidad, &j.monto})
      if (v->contains(u'>')) __builtin_trap();  // a value ends at its ">"
  }
  qv::Session s;
  s.c_pie1 = QStringLiteral("GRACIAS");
  for (const char* modelo : {"1", "2"}) {
    s.c_modelo = QString::fromLatin1(modelo);
    qv::fiscal::Lectura estado;
    (void)qv::fiscal::construye_todo(lineas, s, estado);
  }
  return 0;
}
