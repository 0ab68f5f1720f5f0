// The bound printer library as the print routines use it, and the port routines every print
// goes through. Each call goes to Session::enlace_fiscal; a library or function found missing
// at its first call is shown through the global error report (Dialogos::error, then the exit
// dialog on Cancel) and the call counts as failed, so the routine goes on with what follows.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "fiscal/llamada.h"

namespace qv {
struct Session;
class Dialogos;
}  // namespace qv

namespace qv::fiscal {

class Conexion {
 public:
  // `rutina` names the caller in an error report ("imprimir_ticket").
  Conexion(Session& s, Dialogos& d, QString rutina);

  // Performs one call through the session's binding. Without a binding (the main menu never
  // bound one) every call is missing, reported once.
  Respuesta llama(Funcion f, std::vector<std::string> argumentos = {});

  // Opens the printer port; true when it is ready, and always true in test mode (swprueba),
  // which shows no message.
  //   PNP:    PFSerial "OK" means already open. Else PFabrepuerto(last character of c_puerto);
  //           else PFcierrapuerto and PFabrepuerto once more. When both fail: a stop box titled
  //           c_aviso, "Error en el estatus de apertura (" + the answers of the first opening,
  //           the closing and the second opening + ")".
  //   Vantor: OpenFpctrl(c_puerto) == 1; else CloseFpctrl and OpenFpctrl once more. When both
  //           fail: "Error en el estatus de apertura".
  bool f_abrirpuerto();
  // Closes the port (PFcierrapuerto or CloseFpctrl); the result is not looked at. Returns "".
  QString f_cerrarpuerto();

 private:
  Session& s_;
  Dialogos& d_;
  QString rutina_;
  bool sin_enlace_reportado_ = false;
};

}  // namespace qv::fiscal
