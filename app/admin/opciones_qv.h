// The options screen opciones_qv ("Opciones - Punto de Venta"): the administrator's hub. Its
// buttons open the settings, users, backup, restore, import, rate and company screens and the
// change of the security key handed in by the program (conecta_opciones; a button with nothing
// handed in stays disabled), run the table maintenance (admin/mantenimiento_tablas.h), and
// recalculate the customers' balances and then the invoices' totals ("RECALCULAR SALDOS",
// after a question). It shows the active company. When it shows and after every button it
// closes every table of the session, and it closes itself when the session is ending
// (`swsalida`); so the screens it opens are modal, or they would lose their tables under them.
// Buttons are named "impresora", "respaldar", "recuperar", "usuarios", "ordenar", "reconstruir",
// "recalcular", "retasas", "importar", "clave" and "crear_empresa". "Clave de Seguridad" is the
// only way to crear_permiso: it asks the current security key, then the new one.
#pragma once

#include <array>
#include <functional>

#include "frame/titulo_ventana.h"

class QLineEdit;
class QPushButton;

namespace qv::ui {

class opciones_qv : public Pantalla {
  Q_OBJECT
 public:
  enum Boton {
    Impresora, Respaldar, Recuperar, Usuarios, Ordenar, Reconstruir, Recalcular, Retasas, Importar, Clave, Empresa,
    kBotones
  };
  using Accion = std::function<void(Session&, Datos&, Dialogos&, QWidget*)>;

  opciones_qv(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // The screen a button opens; the button is enabled from then on.
  void pon_accion(Boton b, Accion a);
  QPushButton* boton(Boton b) const { return botones_[b]; }
  void pulsa(Boton b);
  QLineEdit* empresa() const { return empresa_; }
  QLineEdit* rif() const { return rif_; }

  // The screen's own operations.
  void ordena();
  void reconstruye();
  void recalcula();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void de_vuelta();  // tables closed; closes itself when the session is ending

  std::array<QPushButton*, kBotones> botones_{};
  std::array<Accion, kBotones> acciones_{};
  QLineEdit* empresa_;
  QLineEdit* rif_;
};

}  // namespace qv::ui
