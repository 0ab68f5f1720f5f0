// The import screen importar_datos ("IMPORTAR DATOS"): the target chosen under "IMPORTAR:", the
// source table chosen with "Origen", pairs of a system column and a source column built with
// "AGREGAR CAMPOS" / "QUITAR CAMPOS", and "IMPORTAR DATOS", which confirms the number of rows and
// appends them (admin/importa.h). A done import closes the screen; a refusal leaves it open with its
// mapping. Closing it closes every table of the session and the source. The options of
// "IMPORTAR:" are plain radio buttons the screen keeps one at a time, since an exclusive group
// would take the ones not picked out of the Tab chain.
#pragma once

#include <array>
#include <vector>

#include "admin/importa.h"
#include "frame/titulo_ventana.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace qv::ui {

// objectName "importar_datos". The options are "clientes", "almacen" and "provee", the lists
// "sistema", "campos_origen" and "seleccionados", the source box "archivo", the buttons "origen",
// "agregar", "quitar" and "importar".
class importar_datos : public Pantalla {
  Q_OBJECT
 public:
  importar_datos(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  void elige_destino(Destino destino);  // an option of "IMPORTAR:"
  void elige_origen();                  // "Origen": the file chooser, then abre_origen()
  // Opens `archivo` as the source and lists its columns; a file that is no table is named and no
  // source is left open.
  void abre_origen(const QString& archivo);
  void agrega();                        // "AGREGAR CAMPOS"
  void quita();                         // "QUITAR CAMPOS"
  void importa();                       // "IMPORTAR DATOS"

  Destino destino() const { return destino_; }
  const std::vector<Par>& pares() const { return pares_; }
  QRadioButton* opcion(Destino d) const { return opciones_[size_t(d)]; }
  QListWidget* sistema() const { return sistema_; }
  QListWidget* campos_origen() const { return campos_origen_; }
  QListWidget* seleccionados() const { return seleccionados_; }
  QLineEdit* archivo() const { return archivo_; }
  QPushButton* boton(const char* nombre) const;

 protected:
  void done(int r) override;

 private:
  Destino destino_ = Destino::Clientes;
  OrigenImportacion origen_;
  std::vector<Par> pares_;
  std::array<QRadioButton*, 3> opciones_{};
  QListWidget* sistema_;
  QListWidget* campos_origen_;
  QListWidget* seleccionados_;
  QLineEdit* archivo_;
};

}  // namespace qv::ui
