/*
 * Sends printer calls through the session's binding and opens or closes the port for whichever
 * family the model setting selects. Every port routine goes through llama(), which reports a
 * missing function and still returns an answer. Opening closes the port and tries once more before
 * giving up.
 */
#include "fiscal/puerto.h"

#include "fiscal/comandos.h"
#include "fiscal/enlace.h"
#include "frame/dialogos.h"
#include "frame/errores.h"
#include "frame/session.h"

namespace qv::fiscal {

Conexion::Conexion(Session& s, Dialogos& d, QString rutina) : s_(s), d_(d), rutina_(std::move(rutina)) {}

Respuesta Conexion::llama(Funcion f, std::vector<std::string> argumentos) {
  Llamada c{f, std::move(argumentos)};
  Respuesta r;
  // Without a binding only the first call fills `falta`, so one report appears. Later calls return
  // the default answer, 0 and an empty text, which the port routines read as failure.
  if (s_.enlace_fiscal) r = s_.enlace_fiscal->llama(c);
  else if (!sin_enlace_reportado_) r.falta = QStringLiteral("No hay biblioteca de impresora fiscal enlazada");
  if (!s_.enlace_fiscal) sin_enlace_reportado_ = true;
  if (r.falta) {
    QStringList textos;
    for (const std::string& a : c.argumentos) textos << QString::fromLatin1(a);
    ErrorRuntime e;
    e.numero = kErrorInesperado;
    e.mensaje = *r.falta;
    e.linea_fuente = texto_llamada(f, textos);
    e.rutina = rutina_;
    if (errHandler(e, s_, [this](const QString& t, const QString& x) { return d_.error(t, x); }) ==
        TrasError::AbreSalida)
      responde_salida(s_, d_.salida(titulo_salida(s_), texto_salida(s_)));
  }
  return r;
}

bool Conexion::f_abrirpuerto() {
  if (familia_de(s_.c_modelo) == Familia::Pnp) {
    if (llama(Funcion::PFSerial).texto == "OK") return true;
    // PNP receives only the last character of the port setting, "1" for "COM1", while Vantor below
    // receives the whole text.
    const std::string numero = bytes_impresora(s_.c_puerto.right(1));
    const std::string primera = llama(Funcion::PFabrepuerto, {numero}).texto;
    if (primera == "OK") return true;
    const std::string cierre = llama(Funcion::PFcierrapuerto).texto;
    const std::string segunda = llama(Funcion::PFabrepuerto, {numero}).texto;
    if (segunda == "OK") return true;
    if (!s_.swprueba)
      d_.aviso(s_.c_aviso,
               QStringLiteral("Error en el estatus de apertura (") + QString::fromLatin1(primera + cierre + segunda) +
                   u')',
               Dialogos::Icono::Critico);
    // Reached when both attempts failed: test mode still answers true, so printing routines carry
    // on without a printer.
    return s_.swprueba;
  }
  const std::string puerto = bytes_impresora(s_.c_puerto);
  if (llama(Funcion::OpenFpctrl, {puerto}).resultado == 1) return true;
  llama(Funcion::CloseFpctrl);
  if (llama(Funcion::OpenFpctrl, {puerto}).resultado == 1) return true;
  if (!s_.swprueba)
    d_.aviso(s_.c_aviso, QStringLiteral("Error en el estatus de apertura"), Dialogos::Icono::Critico);
  return s_.swprueba;
}

QString Conexion::f_cerrarpuerto() {
  llama(familia_de(s_.c_modelo) == Familia::Pnp ? Funcion::PFcierrapuerto : Funcion::CloseFpctrl);
  return {};
}

}  // namespace qv::fiscal
