// The backup screen copiar_datos ("RESPALDAR DATOS") and the restore screen recuperar_datos
// ("RECUPERAR DATOS"): one folder chosen, the copy run with a bar in bytes, the notice of what was
// copied. While the copy runs its buttons are off and Esc and the close button wait for its end.
// The copy itself is admin/respaldo.h.
#pragma once

#include <filesystem>

#include "frame/titulo_ventana.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qv::ui {

class copia_datos : public Pantalla {
  Q_OBJECT
 public:
  enum class Modo { Respaldo, Recuperacion };
  copia_datos(Session& s, Datos& db, Dialogos& d, Modo modo, QWidget* parent = nullptr);

  void buscar();   // "Buscar Destino" / "Busca Origen"
  void iniciar();  // "Iniciar Respaldo" / "Iniciar Recuperación"
  // The pause after each file, 0.3 s on screen.
  void pon_pausa(double segundos) { pausa_ = segundos; }

  QLineEdit* origen() const { return origen_; }
  QLineEdit* destino() const { return destino_; }
  QProgressBar* barra() const { return barra_; }
  QLabel* progreso() const { return progreso_; }

  // Not while the files are being copied.
  void reject() override;

 private:
  QLineEdit* carpeta() const { return modo_ == Modo::Respaldo ? destino_ : origen_; }

  Modo modo_;
  double pausa_ = 0.3;
  bool copiando_ = false;  // the buttons are off and the screen stays until the copy ends
  QLineEdit* origen_;
  QLineEdit* destino_;
  QPushButton* buscar_;
  QPushButton* iniciar_;
  QProgressBar* barra_;
  QLabel* progreso_;
  QLabel* archivo_;
  QLabel* aviso_;
};

}  // namespace qv::ui
