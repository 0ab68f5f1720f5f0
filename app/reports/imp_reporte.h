// The output of every report: `imp_reporte` fixes the printer (the configured report printer,
// else the printer chooser, with the "Desea Cancelar el Reporte??" loop), reads the request's
// layout and shows the report in the maximised preview `repwindow`, whose own commands print it
// (after the printer dialog), write it to PDF, or export its result set to CSV or Excel. The
// result set is handed over explicitly; the request is also left in the session
// (xtitulo1, xformato1, xcondicion1), and the printer fixed in `c_impresora_salida`. The preview
// opens with its pages at the window's width; PDF, CSV and Excel go to `<program dir>/<layout>`
// with their extension, after the overwrite question.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QString>

#include "reports/formato.h"
#include "reports/informe.h"
#include "reports/resultado.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qv {
struct Session;
class Datos;
class Dialogos;
}  // namespace qv

namespace qv::ui {

// The pages of a report one under the other, drawn as they are scrolled into view.
class HojasVista : public QWidget {
  Q_OBJECT
 public:
  explicit HojasVista(const reports::Informe& inf, QWidget* parent = nullptr);
  void pon_escala(double e);
  double escala() const { return escala_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const reports::Informe& inf_;
  double escala_ = 1.3;
};

// The preview window: caption " *** Vista Previa *** " + title, always on top, maximised.
// objectName "repwindow"; buttons "imprimir", "pdf", "csv", "excel", "acercar", "alejar", "cerrar".
class repwindow : public QDialog {
  Q_OBJECT
 public:
  // `impresora` is the session's output printer; the report is drawn from `inf`.
  repwindow(Session& s, Dialogos& d, const reports::Informe& inf, const QString& impresora, QWidget* parent = nullptr);

  // What the print command does with the printer the dialog chose: true when it printed. The
  // program prints through QPrinter; tests plug in their own.
  using Imprime = std::function<bool(const reports::Informe&, const QString& impresora)>;
  void pon_imprime(Imprime f) { imprime_ = std::move(f); }
  // Opens a created file with its associated program (QDesktopServices by default).
  void pon_abre(std::function<void(const QString&)> f) { abre_ = std::move(f); }

  void imprimir();
  void a_pdf();
  void a_csv();
  void a_excel();
  const HojasVista* hojas() const { return hojas_; }
  const reports::Informe& informe() const { return inf_; }
  // The scale at which a page fills the window's width.
  void ajusta_ancho();
  // The file each export writes: the layout name in the program directory.
  std::filesystem::path archivo(const char* extension) const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // The overwrite question; true when the file may be written.
  bool puede_escribir(const std::filesystem::path& p);
  void exporta(const char* extension, const std::function<QString(const std::filesystem::path&)>& escribe);

  Session& s_;
  Dialogos& d_;
  const reports::Informe& inf_;
  QString impresora_;
  HojasVista* hojas_;
  QScrollArea* area_;
  bool ajustada_ = false;
  Imprime imprime_;
  std::function<void(const QString&)> abre_;
};

// Prints on the named printer through QPrinter; false when the printer is not usable.
bool imprime_en(const reports::Informe& inf, const QString& impresora);

enum class FinReporte { Mostrado, Cancelado, Error };

// Runs one report request over `r`: printer choice, layout, preview. `muestra` shows the
// preview (modal, maximised, by default); tests pass their own to look at it.
FinReporte imp_reporte(Session& s, Datos& db, Dialogos& d, const reports::Resultado& r, const reports::Peticion& p,
                   QWidget* padre = nullptr, std::function<void(repwindow&)> muestra = {});

// The heading of a report for the session's company, printed now.
reports::Encabezado encabezado_de(const Session& s, const reports::Peticion& p);

}  // namespace qv::ui
