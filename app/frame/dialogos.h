// The dialog seam: every message box, yes/no question, input box and chooser of the screens
// goes through one Dialogos, so a test can answer them. The program uses DialogosQt (real
// boxes); tests use a recording double that answers from a script.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace qv {

struct Session;

// A font as the font chooser gives it.
struct Fuente {
  QString nombre;
  int tamano = 0;
  bool negrita = false;
  bool cursiva = false;
};

class Dialogos {
 public:
  enum class Icono { Informacion, Advertencia, Critico, Pregunta };
  virtual ~Dialogos() = default;

  // A message with one "OK" button.
  virtual void aviso(const QString& titulo, const QString& texto, Icono icono = Icono::Informacion) = 0;
  // A question: true for "Si", false for "No" or any other close. Under the question mark, or
  // under Advertencia when the action asked about destroys data or takes long (a restore, an
  // import, a recalculation of every balance).
  virtual bool pregunta(const QString& titulo, const QString& texto, Icono icono = Icono::Pregunta) = 0;
  // The same question under the stop icon, for a confirmation that throws work away. By
  // default it is asked as any question.
  virtual bool pregunta_critica(const QString& titulo, const QString& texto) { return pregunta(titulo, texto); }
  // A question about something that cannot be undone: "No" is preselected, so Enter answers
  // it. By default it is asked as any question.
  virtual bool pregunta_no(const QString& titulo, const QString& texto) { return pregunta(titulo, texto); }
  // The error report's box (stop icon, OK and Cancel): true for OK.
  virtual bool error(const QString& titulo, const QString& texto) = 0;
  // The exit dialog: "Si" (S) answers true; "No" (N, Esc) or any other close false.
  virtual bool salida(const QString& titulo, const QString& texto) = 0;
  // An input box: the text typed, or nothing when cancelled.
  virtual std::optional<QString> entrada(const QString& titulo, const QString& etiqueta,
                                         const QString& inicial = {}) = 0;
  // An input box for a key: the typing is masked (the real boxes; a test answers it as any
  // input box). The text typed, or nothing when cancelled.
  virtual std::optional<QString> clave(const QString& titulo, const QString& etiqueta) { return entrada(titulo, etiqueta); }
  // A message with the information icon that closes by itself after `segundos` (above 0).
  virtual void aviso_temporal(const QString& titulo, const QString& texto, int segundos) {
    (void)segundos;
    aviso(titulo, texto, Icono::Informacion);
  }
  // A chooser: the index of the option picked, or -1 when cancelled or none was offered.
  virtual int elige(const QString& titulo, const QString& etiqueta, const QStringList& opciones) = 0;
  // The message dialog mensaje01: the text, then "presione Aceptar para continuar..."; true
  // when "Aceptar" was pressed.
  virtual bool mensaje01(const QString& texto) = 0;
  // The system's printer chooser, starting at the printer named `actual`: the name of the
  // printer picked, or nothing when cancelled or no printer was picked (printing to a file
  // names no printer: nothing was picked).
  virtual std::optional<QString> elige_impresora(const QString& titulo, const QString& actual) = 0;
  // The system's font chooser, starting at `actual`: the font picked, or nothing when cancelled.
  virtual std::optional<Fuente> elige_fuente(const QString& titulo, const Fuente& actual) = 0;
  // The system's folder chooser (with an edit box for a typed folder), starting at `inicial`:
  // the folder picked, or nothing when cancelled. By default nothing is picked.
  virtual std::optional<QString> elige_carpeta(const QString& titulo, const QString& etiqueta,
                                               const QString& inicial) {
    (void)titulo, (void)etiqueta, (void)inicial;
    return std::nullopt;
  }
  // The system's file chooser for one existing file matching `filtro` ("*.dbf", either case of
  // the extension), its open button captioned `boton`: the file picked, or nothing when
  // cancelled. By default nothing is picked.
  virtual std::optional<QString> elige_archivo(const QString& titulo, const QString& boton, const QString& filtro) {
    (void)titulo, (void)boton, (void)filtro;
    return std::nullopt;
  }
};

// The text mensaje01 shows for a given text: the text, two line breaks and "presione Aceptar
// para continuar...", unless the text already ends with that request.
QString texto_mensaje01(const QString& texto);

// The key box and the timed message over a given window, as DialogosQt shows them.
std::optional<QString> pide_clave_qt(QWidget* padre, const QString& titulo, const QString& etiqueta);
void aviso_temporal_qt(QWidget* padre, const QString& titulo, const QString& texto, int segundos);

// The real boxes, centred on the active window, titled as asked.
class DialogosQt : public Dialogos {
 public:
  explicit DialogosQt(const Session& s) : s_(s) {}
  // The message dialog as a screen of the program, once the tables are open; a plain box until then.
  void pon_mensaje(std::function<bool(const QString& texto, QWidget* padre)> f) { mensaje_ = std::move(f); }
  void aviso(const QString& titulo, const QString& texto, Icono icono) override;
  bool pregunta(const QString& titulo, const QString& texto, Icono icono) override;
  bool pregunta_critica(const QString& titulo, const QString& texto) override;
  bool pregunta_no(const QString& titulo, const QString& texto) override;
  bool error(const QString& titulo, const QString& texto) override;
  bool salida(const QString& titulo, const QString& texto) override;
  std::optional<QString> entrada(const QString& titulo, const QString& etiqueta, const QString& inicial) override;
  std::optional<QString> clave(const QString& titulo, const QString& etiqueta) override;
  void aviso_temporal(const QString& titulo, const QString& texto, int segundos) override;
  int elige(const QString& titulo, const QString& etiqueta, const QStringList& opciones) override;
  bool mensaje01(const QString& texto) override;
  std::optional<QString> elige_impresora(const QString& titulo, const QString& actual) override;
  std::optional<Fuente> elige_fuente(const QString& titulo, const Fuente& actual) override;
  std::optional<QString> elige_carpeta(const QString& titulo, const QString& etiqueta,
                                       const QString& inicial) override;
  std::optional<QString> elige_archivo(const QString& titulo, const QString& boton, const QString& filtro) override;

 private:
  const Session& s_;
  std::function<bool(const QString&, QWidget*)> mensaje_;
};

}  // namespace qv
