// The fiscal print session: the job in `fiscal` becomes the work list `salida`, the printer port
// is opened and the calls are performed one by one while their lines go through a 33-line paper
// strip; afterwards the printed document is kept (`u_factura`, `u_devolucion`, each written whole
// as a copy beside it and renamed over, frame/archivo.h), a Z report's
// time is stored (`impresora.fecha`), and on closing the job's lines are logged in `rreporte`.
// This is the window's whole behaviour without the window: the screen only shows estado(),
// progreso() and tira() and waits as each step asks.
//
// How a screen drives it:
//   Impresion run(s, db, d);
//   if (!run.abre()) { d.aviso(s.c_aviso, run.error()); close(); }   // when the window opens
//   setWindowTitle(run.titulo());
//   ... half a second after showing:
//   while (auto espera_s = run.paso()) { show(run.estado(), run.progreso(), run.tira());
//                                        qv::espera(*espera_s); }
//   (or run.imprime([&]{ show(...); }) which does exactly that), then post Escape;
//   on closing (Escape, once the run is over): run.cierra();
// Keys typed while it runs take effect afterwards: a document is never interrupted.
//
// Printer texts always use "." as decimal mark and no grouping (Decimal::machine_text), so the
// session's display marks need no switching while the window is open.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "dbf/table.h"
#include "fiscal/comandos.h"
#include "fiscal/puerto.h"

namespace qv {
struct Session;
class Datos;
class Dialogos;
}  // namespace qv

namespace qv::fiscal {

inline constexpr int kLineasTira = 33;
// The status caption while the printer port opens.
inline constexpr char16_t kAbriendoPuerto[] = u"Abriendo puerto de la impresora...";

class Impresion {
 public:
  // The binding is the session's (Session::enlace_fiscal); messages go through `d`.
  Impresion(Session& s, Datos& db, Dialogos& d);
  ~Impresion();
  Impresion(const Impresion&) = delete;
  Impresion& operator=(const Impresion&) = delete;

  // Opening: the reading state reset, `fiscal` opened with its deleted rows removed for good
  // and read, `salida` made anew (empty) in the program folder, the title worked out. False
  // when the job cannot be opened or the work list cannot be made; error() says why, nothing
  // has been sent, and the window shows the message and closes.
  bool abre();
  const QString& error() const { return error_; }
  // "Documento...", or the last of "FACTURA", "DEVOLUCION", "REPORTE-Z", "REPORTE-X" (tested in
  // this order) whose tag a job line holds.
  const QString& titulo() const { return titulo_; }

  // What the window shows.
  const QString& estado() const { return estado_; }  // "Proceso de Impresión" until the run starts
  QString progreso() const;                          // "00/00", then "k/n"
  const QStringList& tira() const { return tira_; }  // kLineasTira lines; [0] is position 1, the newest

  // Performs the next step of the run and returns the seconds to wait before the following one;
  // nothing once the run is over (the window then posts Escape). The steps:
  //   "Generando...": every job line built (construye) into the work list and `salida`;
  //   "Conectando...", 0.2 s; "Imprimiendo...", progress 1/n and 0.2 s when there are calls;
  //   "Abriendo puerto de la impresora..." (shown while f_abrirpuerto waits), f_abrirpuerto;
  //   when ready (always in test mode): "Imprimiendo..." again, for each row, progress k/n, its display
  //   lines into the strip (0.2 s each), the call itself (its answer not examined); then the
  //   copy into u_factura / u_devolucion, the Z time, "Finalizado" and f_cerrarpuerto;
  //   otherwise "Error de Puerto" and nothing sent or stored. A job with items the printer's
  //   fields cannot carry (Lectura::rechazos) opens no port: the message, "Documento no
  //   impreso", nothing sent or stored;
  //   f_cerrarpuerto again; 33 empty lines through the strip (0.05 s each).
  std::optional<double> paso();
  // The whole run: paso() until it is over, calling `cambio` after each step and `pausa` with
  // its wait (espera when none is given).
  void imprime(const std::function<void()>& cambio = {}, const std::function<void(double)>& pausa = {});
  bool terminada() const { return abierta_ && pasos_.empty(); }

  // Closing: when a Z report is overdue (swimprimez) the message window asks to wait for it;
  // every job line is appended to `rreporte` with `ahora`; the printed flag is set. Once only.
  void cierra(const QDateTime& ahora = QDateTime::currentDateTime());
  bool impreso() const { return impreso_; }

  // The time stored in impresora.fecha after a Z report (the current time unless set).
  void pon_reloj(std::function<QDateTime()> reloj) { reloj_ = std::move(reloj); }

  const Lectura& lectura() const { return lectura_; }
  const std::vector<Trabajo>& trabajos() const { return trabajos_; }
  const QStringList& lineas() const { return lineas_; }
  // The port opened (or test mode let the run go ahead); false before that step or after a port error.
  bool puerto_listo() const { return listo_; }

 private:
  using Paso = std::function<double()>;
  void genera();
  void conecta();
  void guarda_documento();
  void guarda_z();
  void simulando(const QString& texto, std::deque<Paso>& cola);
  double empuja(const QString& linea, double espera);
  void avisa(const QString& texto);

  Session& s_;
  Datos& db_;
  Dialogos& d_;
  Conexion conexion_;
  Lectura lectura_;
  QStringList lineas_;
  std::vector<Trabajo> trabajos_;
  std::unique_ptr<dbf::Table> salida_;
  std::deque<Paso> pasos_;
  std::function<QDateTime()> reloj_;
  QString error_, titulo_, estado_;
  QStringList tira_;
  int actual_ = 0;
  bool abierta_ = false, listo_ = false, impreso_ = false;
};

}  // namespace qv::fiscal
