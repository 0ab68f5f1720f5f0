/*
 * Turns a failure into a report and carries the user's decision to the exit dialog. Either
 * error_de overload fills an ErrorRuntime, texto_error renders it, and errHandler shows it through
 * the callback. The outcome travels in two Session flags: errHandler sets swsalida, which changes
 * the exit dialog's text, and responde_salida sets swsalir once the user agrees to leave. Nothing
 * here clears either flag.
 */
#include "frame/errores.h"

#include <new>
#include <stdexcept>
#include <system_error>

#include "frame/datos.h"
#include "frame/decimal.h"

namespace qv {

QString texto_error(const ErrorRuntime& e, const Session& s) {
  // QString::number never follows the locale: plain digits, a minus sign, no grouping.
  return QStringLiteral("COMUNIQUESE CON SOPORTE AL ") + s.c_telsoporte + QStringLiteral(" Y\n") +
         QStringLiteral("TOME NOTA DE LA SIGUIENTE INFORMACION\n") +
         QStringLiteral("Nro. de Error: ") + QString::number(e.numero) + u'\n' +
         QStringLiteral("Mensaje del Error: ") + e.mensaje + u'\n' +
         QStringLiteral("Linea con el error: ") + e.linea_fuente + u'\n' +
         QStringLiteral("Nro de Linea del error: ") + QString::number(e.linea) + u'\n' +
         QStringLiteral("Error ubicado en: ") + e.rutina + u'\n' +
         QStringLiteral("Area en uso: ") + e.area;
}

// A Fallo carries no source line, so linea_fuente stays empty and linea stays 0 in the report.
ErrorRuntime error_de(const Fallo& f) {
  ErrorRuntime e;
  e.numero = kErrorLectura;
  e.mensaje = f.mensaje;
  e.rutina = f.rutina;
  e.area = f.area;
  return e;
}

ErrorRuntime error_de(const std::exception& ex, const QString& rutina, const Datos& db) {
  ErrorRuntime e;
  // The casts also match derived classes. A system code may equal one of the kError constants, so
  // the number alone does not identify the kind of error.
  if (const auto* sys = dynamic_cast<const std::system_error*>(&ex)) e.numero = sys->code().value();
  else if (dynamic_cast<const DecimalError*>(&ex)) e.numero = kErrorNumerico;
  else if (dynamic_cast<const std::bad_alloc*>(&ex)) e.numero = kErrorMemoria;
  else e.numero = kErrorInesperado;
  e.mensaje = QString::fromUtf8(ex.what());
  e.rutina = rutina;
  e.area = QString::fromStdString(db.seleccionada());
  return e;
}

QString reporte_error(const std::exception& e, const QString& rutina, const Session& s, const Datos& db) {
  return texto_error(error_de(e, rutina, db), s);
}

TrasError errHandler(const ErrorRuntime& e, Session& s, const PreguntaError& pregunta) {
  // An empty callback short-circuits to false and takes the Cancel path.
  const bool ok = pregunta && pregunta(s.c_aviso1, texto_error(e, s));
  if (ok) return TrasError::Reanuda;
  s.swsalida = true;
  return TrasError::AbreSalida;
}

// Without a line break the whole of miproyecto is the title.
QString titulo_salida(const Session& s) { return s.miproyecto.section(u'\n', 0, 0); }

QString texto_salida(const Session& s) {
  return s.swsalida ? QStringLiteral("Debe salir del Sistema!!") : QStringLiteral("Desea salir?");
}

void responde_salida(Session& s, bool si) {
  if (si) s.swsalir = true;
}

}  // namespace qv
