// The global error report and the exit dialog's texts. A run-time error that no routine can
// handle (a bug, a vanished disk, a settings table that cannot be read) ends up here: the user
// reads the report and either resumes (OK) or goes to the exit dialog (Cancel). The texts and
// the decision live in the core; the screen layer only shows the box through a callback.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include "frame/session.h"

namespace qv {

class Datos;

// Error numbers of this program's report (no operating-system numbers, except that a
// std::system_error reports its own code).
inline constexpr int kErrorInesperado = 1;  // any other exception
inline constexpr int kErrorNumerico = 2;    // arithmetic out of range, division by zero
inline constexpr int kErrorLectura = 3;     // a settings table or field that could not be read
inline constexpr int kErrorMemoria = 4;     // out of memory

// What the report says about one error. `area` is the table selected when it happened.
struct ErrorRuntime {
  int numero = kErrorInesperado;
  QString mensaje;
  QString linea_fuente;  // the failing statement, when known
  int linea = 0;
  QString rutina;
  QString area;
};

// The report's text, its lines separated by "\n" (none after the last):
//   COMUNIQUESE CON SOPORTE AL <c_telsoporte> Y
//   TOME NOTA DE LA SIGUIENTE INFORMACION
//   Nro. de Error: <numero>            Mensaje del Error: <mensaje>
//   Linea con el error: <linea_fuente> Nro de Linea del error: <linea>
//   Error ubicado en: <rutina>         Area en uso: <area>
// Numbers are plain digits, whatever the locale.
QString texto_error(const ErrorRuntime& e, const Session& s);

// A failure of the start-up reads (inicio) as a report.
ErrorRuntime error_de(const Fallo& f);

// An exception caught at the event loop's edge as a report: its number by kind, its what(),
// `rutina` where it was caught and the table selected in `db` at the time.
ErrorRuntime error_de(const std::exception& e, const QString& rutina, const Datos& db);
QString reporte_error(const std::exception& e, const QString& rutina, const Session& s, const Datos& db);

// The answer the screen layer's box gives: true for OK, false for Cancel or any other close.
// It is shown with a stop icon, OK and Cancel, titled `titulo` (c_aviso1).
using PreguntaError = std::function<bool(const QString& titulo, const QString& texto)>;

enum class TrasError {
  Reanuda,     // OK: go on with what follows the failing step
  AbreSalida,  // Cancel: swsalida is set; open the exit dialog, which reads texto_salida()
};

// The global error handler: shows the report through `pregunta`, and on Cancel sets swsalida.
// Without a `pregunta` nobody can answer OK, so it counts as Cancel.
TrasError errHandler(const ErrorRuntime& e, Session& s, const PreguntaError& pregunta);

// The exit dialog: its title (the first line of miproyecto) and its text, "Desea salir?", or
// "Debe salir del Sistema!!" when swsalida is set.
QString titulo_salida(const Session& s);
QString texto_salida(const Session& s);

// The exit dialog's answer: "Si" sets swsalir, and the main menu closes (ending the program)
// the next time it becomes active; "No" leaves everything as it was.
void responde_salida(Session& s, bool si);

// Catches what an event handler throws, at the one place every event passes, and hands it to
// `reporta` with the receiver's name as the routine; the event then counts as not handled and
// the loop goes on. Base is QCoreApplication here and QApplication in the program, so the core
// never includes widgets. `reporta` runs inside the event loop and may open a modal box.
template <class Base = QCoreApplication>
class Protegida : public Base {
 public:
  using Reporta = std::function<void(const std::exception& e, const QString& rutina)>;
  Protegida(int& argc, char** argv, Reporta reporta) : Base(argc, argv), reporta_(std::move(reporta)) {}

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return Base::notify(receiver, event);
    } catch (const std::exception& e) {
      report(receiver, e);
    } catch (...) {
      report(receiver, std::runtime_error("excepcion desconocida"));
    }
    return false;
  }

 private:
  void report(QObject* receiver, const std::exception& e) {
    if (!reporta_) return;
    QString rutina;
    if (receiver) {
      rutina = receiver->objectName();
      if (rutina.isEmpty()) rutina = QString::fromLatin1(receiver->metaObject()->className());
    }
    try {
      reporta_(e, rutina);
    } catch (...) {
      // A report that fails in turn must not take the loop down with it.
    }
  }

  Reporta reporta_;
};

}  // namespace qv
