// "Imprimiendo..." (title strip "COMANDA"): prints the order slip of the sale just stored
// (pos/comanda.h) as plain text on the ticket printer named in the settings (the system's
// default printer when the name is empty) with the slip font, echoing every line on a panel of
// 33 lines with a short pause after each, then clears the panel and closes itself. When the
// printer cannot be used, the slip is still shown in full and the cashier is told why it was
// not printed; the sale stays stored either way.
#pragma once

#include <functional>
#include <memory>

#include "frame/titulo_ventana.h"
#include "pos/comanda.h"

class QLabel;
class QPlainTextEdit;
class QPainter;
class QPrinter;

namespace qv::ui {

// Plain text through Qt's printing: one drawn line per call, a new page when the page is full.
class SalidaImpresora : public pos::SalidaTexto {
 public:
  SalidaImpresora();
  ~SalidaImpresora() override;
  std::optional<QString> abre(const QString& impresora, const QString& fuente, int tamano,
                              const QString& estilo) override;
  void linea(const QString& texto) override;
  std::optional<QString> cierra() override;

 private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  QString nombre_;
  int y_ = 0;
};

// objectName "imprimir_comanda". The state label is "estado", the progress label "progreso",
// the panel "panel".
class imprimir_comanda : public Pantalla {
  Q_OBJECT
 public:
  // `salida` is where the slip goes (SalidaImpresora when none); `pausa` waits its seconds
  // between the panel's lines (espera when none).
  imprimir_comanda(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr,
                   std::unique_ptr<pos::SalidaTexto> salida = {}, std::function<void(double)> pausa = {});
  ~imprimir_comanda() override;

  // Prints and echoes the slip, then clears the panel and closes; runs by itself half a second
  // after the screen shows.
  void corre();
  bool terminado() const { return terminado_; }
  // The printer's failure, as reported to the cashier; empty when the slip was printed.
  const QString& fallo() const { return fallo_; }

  const pos::PanelEco& panel() const { return panel_; }
  QString estado() const;
  QString progreso() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;  // no closing while the slip prints

 private:
  void eco(const QString& linea);

  std::unique_ptr<pos::SalidaTexto> salida_;
  std::function<void(double)> pausa_;
  pos::PanelEco panel_;
  QLabel* estado_;
  QLabel* progreso_;
  QPlainTextEdit* texto_;
  QString fallo_;
  bool empezado_ = false;
  bool terminado_ = false;
};

// Opens the slip screen modally over `padre` and waits until it closed. Fits the checkout's
// hook Impresion::comanda (pos/pantalla_documento.h).
void abre_imprimir_comanda(Session& s, Datos& db, Dialogos& d, QWidget* padre);

}  // namespace qv::ui
