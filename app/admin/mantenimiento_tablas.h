// The table maintenance screens of the options screen: indices ("ORDENAR ARCHIVOS") packs every
// catalogued table, reconstruir2 ("RECONSTRUIR ARCHIVOS") rebuilds each from its template. Both
// ask first, then show a bar over the catalogue and the name of the table in hand, and end with a
// message that says what was not done (a table skipped, failed, or not rebuilt because its
// template is missing). The work itself is admin/mantenimiento.h.
#pragma once

#include <vector>

#include "admin/mantenimiento.h"
#include "frame/titulo_ventana.h"

class QLabel;
class QProgressBar;

namespace qv::ui {

class mantenimiento_tablas : public Pantalla {
  Q_OBJECT
 public:
  enum class Modo { Ordenar, Reconstruir };
  mantenimiento_tablas(Session& s, Datos& db, Dialogos& d, Modo modo, QWidget* parent = nullptr);

  // Closes every table and asks the confirmation; on "Si" shows the screen, runs over the
  // catalogue, shows the closing message and closes the screen. False when the user said no
  // (nothing touched, the screen never shown).
  bool corre();
  // What the last run did, one step per catalogued table.
  const std::vector<PasoTabla>& pasos() const { return pasos_; }

  QProgressBar* barra() const { return barra_; }
  QLabel* tabla() const { return tabla_; }
  QLabel* progreso() const { return progreso_; }

  void reject() override;  // not while the tables are being worked on

 private:
  Modo modo_;
  bool corriendo_ = false;
  std::vector<PasoTabla> pasos_;
  QProgressBar* barra_;
  QLabel* tabla_;
  QLabel* progreso_;
};

// The closing message of a run: the final line, how many tables were done, then one line per
// table that was not simply done.
QString resumen_mantenimiento(const QString& final, const std::vector<PasoTabla>& pasos);

}  // namespace qv::ui
