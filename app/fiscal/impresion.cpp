/*
 * Runs one print job as a queue of small steps, so a window can repaint between them. abre reads
 * the job lines, creates the list `salida` and queues genera; genera builds the printer calls and
 * queues conecta; conecta opens the port and queues the strip lines, the calls and the closing
 * work. paso runs one step and returns the pause to make after it, and imprime loops over paso
 * until the queue is empty. cierra comes last and logs the lines once.
 */
#include "fiscal/impresion.h"

#include <filesystem>
#include <set>
#include <string>

#include "frame/archivo.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/espera.h"
#include "frame/esquema.h"
#include "frame/session.h"
#include "frame/tablas.h"
#include "fiscal/trabajo.h"

namespace qv::fiscal {

namespace {

constexpr double kPausa = 0.2;
constexpr double kPausaVacia = 0.05;
// Longest text written to a field of `salida` or `rreporte`; the lines and calls in memory keep
// their full length.
constexpr int kAnchoCampo = 200;


dbf::Value texto_campo(const QString& t) { return dbf::Value::of_text(t.left(kAnchoCampo).toStdString()); }

}  // namespace

Impresion::Impresion(Session& s, Datos& db, Dialogos& d)
    : s_(s), db_(db), d_(d), conexion_(s, d, QStringLiteral("imprimir_ticket")),
      estado_(QStringLiteral("Proceso de Impresión")) {
  // Fills the strip to its fixed length, which empuja relies on when it removes the last line.
  for (int i = 0; i < kLineasTira; ++i) tira_ << QString();
}

Impresion::~Impresion() {
  if (salida_) (void)salida_->close();
}

// On failure it returns false with the reason in error_, and no step has been queued, so paso has
// nothing to run.
bool Impresion::abre() {
  lectura_ = Lectura{};
  trabajos_.clear();
  pasos_.clear();
  titulo_ = QStringLiteral("Documento...");
  {
    Prestamo fiscal(db_, "fiscal");
    if (!fiscal) {
      error_ = QStringLiteral("No se puede abrir el trabajo de impresión (fiscal): ") + motivo(db_.ultimo_error());
      return false;
    }
    // Removes the rows marked as deleted before the lines are read; guarda_documento later copies
    // this same table.
    if (Status st = fiscal->pack(); !st) {
      error_ = QStringLiteral("No se puede preparar el trabajo de impresión (fiscal): ") + motivo(st);
      return false;
    }
    lineas_.clear();
    for (const QString& l : lee_trabajo(db_)) lineas_ << l;
  }
  if (const QString t = titulo_trabajo(lineas_); !t.isEmpty()) titulo_ = t;

  // The table may still be open through db_ or from an earlier abre, so both are closed before the
  // file is created again.
  if (db_.abierta("salida")) db_.cerrar("salida");
  if (salida_) (void)salida_->close();
  auto t = crea_tabla(db_.zubica() / "salida", *tabla_def("salida"));
  if (!t) {
    error_ = QStringLiteral("No se puede crear la lista de impresión (salida): ") + motivo(t.status());
    return false;
  }
  salida_ = std::move(t.value());
  abierta_ = true;
  pasos_.push_back([this] {
    genera();
    return 0.0;
  });
  return true;
}

// The total is the number of printer calls, not of job lines: on the third of twelve it reads
// "3/12", without zero padding.
QString Impresion::progreso() const {
  if (trabajos_.empty() || actual_ == 0) return QStringLiteral("00/00");
  return QStringLiteral("%1/%2").arg(actual_).arg(trabajos_.size());
}

// The step leaves the queue before it runs, because genera and conecta append to that queue while
// running. nullopt means the run is over, while 0.0 means go on without a pause.
std::optional<double> Impresion::paso() {
  if (pasos_.empty()) return std::nullopt;
  Paso p = std::move(pasos_.front());
  pasos_.pop_front();
  return p();
}

// `cambio` comes before the pause, so what the step changed is on screen while waiting. Without a
// `pausa` function the wait is done by espera.
void Impresion::imprime(const std::function<void()>& cambio, const std::function<void(double)>& pausa) {
  while (auto espera_s = paso()) {
    if (cambio) cambio();
    if (pausa) pausa(*espera_s);
    else espera(*espera_s);
  }
}

// Steps run in the order they are queued, so conecta must be queued last here: what it appends
// then follows everything queued in this method.
void Impresion::genera() {
  estado_ = QStringLiteral("Generando...");
  trabajos_ = construye_todo(lineas_, s_, lectura_);
  std::vector<std::vector<dbf::Value>> filas;
  for (const Trabajo& w : trabajos_) filas.push_back({texto_campo(w.linea), texto_campo(w.imprime), texto_campo(w.recibe)});
  if (!filas.empty()) {
    Status st = salida_->append_rows(filas);
    if (st) st = salida_->flush(false);
    // The list on disk is a record for whoever looks later; the run works from memory.
    if (!st) avisa(QStringLiteral("No se pudo escribir la lista de impresión (salida): ") + motivo(st));
  }
  pasos_.push_back([this] {
    estado_ = QStringLiteral("Conectando...");
    return kPausa;
  });
  pasos_.push_back([this] {
    estado_ = QStringLiteral("Imprimiendo...");
    if (trabajos_.empty()) return 0.0;
    actual_ = 1;
    return kPausa;
  });
  // Opening the port can take seconds (the printer's handshake): the window says so while it
  // waits, then goes back to printing. A job the printer cannot carry opens no port.
  if (lectura_.rechazos.isEmpty())
    pasos_.push_back([this] {
      estado_ = QString::fromUtf16(kAbriendoPuerto);
      return 0.0;
    });
  pasos_.push_back([this] {
    conecta();
    return 0.0;
  });
}

void Impresion::conecta() {
  // A document the printer's fields cannot carry would come out with other numbers than the
  // stored sale: none of it is sent, and the cashier is told which lines.
  if (!lectura_.rechazos.isEmpty()) {
    avisa(aviso_rechazos(lectura_.rechazos));
    pasos_.push_back([this] {
      estado_ = QStringLiteral("Documento no impreso");
      return 0.0;
    });
  } else if ((listo_ = conexion_.f_abrirpuerto() || s_.swprueba)) {
    estado_ = QStringLiteral("Imprimiendo...");
    for (size_t k = 0; k < trabajos_.size(); ++k) {
      pasos_.push_back([this, k] {
        actual_ = int(k) + 1;
        return 0.0;
      });
      // The strip lines go ahead of the call they describe. A row whose `imprime` is "A\nB" makes
      // four steps: counter, A, B, call.
      simulando(trabajos_[k].imprime, pasos_);
      pasos_.push_back([this, k] {
        // Steps hold the index and not the row, so trabajos_ must stay unchanged until the queue
        // is empty.
        const Llamada& c = trabajos_[k].llamada;
        conexion_.llama(c.funcion, c.argumentos);
        return 0.0;
      });
    }
    // Queued after the last call, so the copies and the Z time are written once all rows have been
    // run.
    pasos_.push_back([this] {
      guarda_documento();
      if (lectura_.z) guarda_z();
      estado_ = QStringLiteral("Finalizado");
      conexion_.f_cerrarpuerto();
      return 0.0;
    });
  } else {
    pasos_.push_back([this] {
      estado_ = QStringLiteral("Error de Puerto");
      return 0.0;
    });
  }
  // Shared by all three outcomes, so f_cerrarpuerto runs a second time after a finished print and
  // also when no port was opened.
  pasos_.push_back([this] {
    conexion_.f_cerrarpuerto();
    return 0.0;
  });
  // One blank per strip line pushes out whatever is still showing.
  for (int i = 0; i < kLineasTira; ++i) simulando(QString(), pasos_);
}

// Splitting an empty text gives one empty line, so it still moves the strip by one. The pause is
// chosen from the whole text: a blank line within a longer text waits the full kPausa.
void Impresion::simulando(const QString& texto, std::deque<Paso>& cola) {
  const double espera_s = texto.isEmpty() ? kPausaVacia : kPausa;
  for (const QString& linea : texto.split(u'\n'))
    cola.push_back([this, linea, espera_s] { return empuja(linea, espera_s); });
}

// The newest line sits at index 0 and the oldest drops off the end, keeping the length constant.
double Impresion::empuja(const QString& linea, double espera_s) {
  tira_.removeLast();
  tira_.prepend(linea);
  return espera_s;
}

// Copies the job table as the last invoice, the last return, or both, by the headers read. A job
// with only a Z or X report leaves the earlier copies alone.
void Impresion::guarda_documento() {
  if (!lectura_.factura && !lectura_.devolucion) return;
  Prestamo fiscal(db_, "fiscal");
  if (!fiscal) {
    avisa(QStringLiteral("No se pudo guardar la copia del documento: ") + motivo(db_.ultimo_error()));
    return;
  }
  namespace fs = std::filesystem;
  for (const char* nombre : {"u_factura", "u_devolucion"}) {
    if (std::string_view(nombre) == "u_factura" ? !lectura_.factura : !lectura_.devolucion) continue;
    // Written under another name and renamed over the old copy, so the last good copy stays
    // whole whatever happens in between.
    const fs::path destino = db_.zubica() / (std::string(nombre) + ".dbf");
    const fs::path nuevo = db_.zubica() / (std::string(nombre) + std::string(kCopiaNueva));
    if (db_.abierta(nombre)) db_.cerrar(nombre);
    std::error_code ec;
    fs::remove(nuevo, ec);  // a copy an earlier stop left (or a link put there) is not written through
    Status st = fiscal->copy_to(nuevo.string());
    // Only a complete copy replaces the old one; a failed one is deleted.
    if (st) st = reemplaza(nuevo, destino);
    else fs::remove(nuevo, ec);
    if (!st)
      avisa(QStringLiteral("No se pudo guardar la copia del documento en %1: %2").arg(QString::fromLatin1(nombre), motivo(st)));
  }
}

// Stamps the time of the Z report on the first row of `impresora`, adding a row when the table is
// empty. Each step runs only if the ones before it succeeded, so the message carries the first
// error.
void Impresion::guarda_z() {
  Prestamo t(db_, "impresora");
  Status st = t ? Status() : db_.ultimo_error();
  if (st && t->record_count() == 0) st = t->append_blank();
  if (st) st = t->go_to(1);
  const QDateTime ahora = reloj_ ? reloj_() : QDateTime::currentDateTime();
  // 5 March 2024 at 14:07:09 is stored as "20240305140709".
  if (st) st = t.pon("fecha", dbf::Value::of_datetime(ahora.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString()));
  if (st) st = t->flush(true);
  if (!st) avisa(QStringLiteral("No se pudo guardar la hora del Reporte Z: ") + motivo(st));
}

void Impresion::cierra(const QDateTime& ahora) {
  // Makes a second call harmless: the job would otherwise be logged twice.
  if (impreso_) return;
  if (s_.swimprimez)
    d_.mensaje01(QStringLiteral("Por favor, presione Aceptar,\ncuando el Reporte Z finalice completamente..."));
  if (!lineas_.isEmpty()) {
    Prestamo t(db_, "rreporte");
    Status st = t ? Status() : db_.ultimo_error();
    const dbf::Value fecha = dbf::Value::of_datetime(ahora.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString());
    std::vector<std::vector<dbf::Value>> filas;
    // All lines of the job share one timestamp, which keeps them together in the log.
    for (const QString& l : lineas_) filas.push_back({fecha, texto_campo(l)});
    if (st) st = t->append_rows(filas);
    if (st) st = t->flush(true);
    if (!st) avisa(QStringLiteral("No se pudo anotar el documento en el registro (rreporte): ") + motivo(st));
  }
  if (salida_) (void)salida_->close();
  salida_.reset();
  // Set even when the log could not be written, so that failure is told once and not retried.
  impreso_ = true;
}

void Impresion::avisa(const QString& texto) { d_.aviso(s_.c_aviso, texto, Dialogos::Icono::Critico); }

}  // namespace qv::fiscal
