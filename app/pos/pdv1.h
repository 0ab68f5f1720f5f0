// "PUNTO DE VENTA": the sale screen. Products come in by code (typed or scanned into the code
// box `buscando`, then Enter), by the ten quick buttons of the menu on show, or through the
// product lookup; the lines live in `ticket` (pos/venta.h), written at once, so an unfinished
// sale comes back when the screen opens again. The screen reopens its tables and recomputes
// every time it gets the focus back, and closes every table when it closes.
//
// Keys: the digits press the quick buttons, "+" "Suma (+)", "-" "Resta (-)", "*" "Ticket(*)",
// "/" "Busca (/)", and A..Z (either case) switch the quick-button menu; all of them only while
// the focus is not in a box that takes typing (the code box, the quantity box), where they are
// typed. Buttons take the focus with Tab but not with a click, so a mouse click never takes the
// bar-code reader's keys away from the code box; clicking the grid gives it the focus, and from
// there the keys above act on the sale. After a line is added or removed, the sale is stored or
// discarded, and whenever the screen gets the focus back (a plugged screen, the lookup, "Quita"
// answered), the focus is in the code box with its text selected: the next scan replaces it.
// The quantity box takes "." and "," alike as its decimal mark (it never shows a grouping mark).
//
// A code scanned into a sale that was not emptied (`swticketnuevo` clear and `primera` not moved
// by a stored sale's mark) reads only the new line and adds it to the totals and the grid; any
// other scan recomputes the whole sale. Totals saturate at the end of the Decimal range, which
// the masks show as overflowed, so a damaged ticket never stops the screen from opening. The
// menu chooser's current item follows `elmenu` (none for a letter without a menu). The code
// box, the menu column "columna_menu" and the quick buttons' captions have fixed widths, so
// nothing moves when the rate, the operator or a caption changes; a caption takes two lines, in
// a smaller font (down to 6 pt) when it does not fit, with the whole text as its tool tip. The Z
// reminder "aviso_z" hides after 2 s.
//
// Names tests and benchmarks find: code box "buscando", grid "grdTicket", quantity "Spinner1",
// buttons "boton1".."boton10", "suma", "resta", "quita", "borrar", "ticket", "devolucion",
// "busca", "editar", "clientes", "caja"; labels "menu1", "renglones", "nrodeitems",
// "totalticket", "totaldivisas", "ultimoticket", "tasa", "usuario".
//
// Plug-in point for the screens the sale screen opens but does not build itself. Plug them in
// from conecta_venta() in program/programa.cpp, which runs on every sale screen the program opens:
//
//   void conecta_venta(pdv1& v) {
//     v.pon_accion(pdv1::Ticket, [](Session& s, Datos& db, Dialogos& d, pdv1& venta) {
//       pdv1_ticket t(s, db, d, &venta);   // the sale screen is the parent
//       t.exec();
//       return t.guardada();               // true: the sale in progress was stored
//     });
//   }
//
// The function opens its screen modally above `venta` and answers true when that screen stored
// the sale in progress (checkout, return); the sale screen then starts a new sale, exactly as
// when `swticketnuevo` is set (pdv1::estado()). Answer false for screens that store no sale
// (customers, till summary, editor). A button without a function stays disabled. The rules on
// the totals stay here: "Ticket(*)" opens only when the total is above 0, "Devolución" only when
// it is 0 or more. After the function returns the screen reopens its tables and recomputes, so
// the plugged screen may close tables. The product lookup for other screens is abre_pdv1_buscar
// in pos/pdv1_buscar.h.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QString>

#include "frame/titulo_ventana.h"
#include "pos/venta.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace qv::ui {

class CantidadVenta;
class EtiquetaRapida;
class ModeloTicket;
class AvisoZ;

class pdv1 : public Pantalla {
  Q_OBJECT
 public:
  enum Accion { Ticket, Devolucion, Clientes, Caja, Editar, kAcciones };
  using AbreDesdeVenta = std::function<bool(Session&, Datos&, Dialogos&, pdv1& venta)>;

  pdv1(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);
  ~pdv1() override;

  // Plugs a screen into its button (see the top of this file).
  void pon_accion(Accion a, AbreDesdeVenta f);
  // The fiscal print window, for a stored document the program stopped before printing: once
  // the screen shows, and each time it gets the focus back, completa_documento finishes such a
  // store and the cashier is asked (aviso_pendiente) whether to print it now; either way it is
  // then marked printed (marca_impreso).
  void pon_impresion_pendiente(std::function<void(QWidget* padre)> f) { imprime_pendiente_ = std::move(f); }

  // The sale in progress as the screen holds it; a screen may set estado().swticketnuevo.
  pos::EstadoVenta& estado() { return estado_; }
  Session& sesion() { return s_; }
  Datos& datos() { return db_; }
  Dialogos& dialogos() { return d_; }
  const pos::Totales& totales() const { return totales_; }
  // The visible lines, as the grid shows them.
  const std::vector<pos::Renglon>& lineas() const;

  // The actions, as their buttons and keys run them.
  void agregar(const QString& entrada);  // a quick-button digit or a product code
  void recalcula();
  void cargamenu();
  void pulsa_boton(int i);  // quick button i = 1..10
  void suma();
  void resta();
  void fija_cantidad();     // Enter in the quantity box
  void quita();
  void borrar_ticket();
  void ticket();
  void devolucion();
  void busca();
  void abre(Accion a);
  void menu_anterior();
  void menu_siguiente();
  void elige_menu(const QString& letra);
  // The screen's tables opened again, the rate of the day read, the menu shown and the sale
  // recomputed: what getting the focus does.
  void reabre();
  void revisa_pendiente();

  QLineEdit* codigo() const { return buscando_; }
  QTableView* grilla() const { return grilla_; }
  QPushButton* boton(const QString& nombre) const;
  QPushButton* boton_rapido(int i) const { return rapidos_[i - 1]; }
  QLabel* etiqueta_rapida(int i) const;  // the caption beside quick button i
  QLabel* etiqueta(const QString& nombre) const;
  QComboBox* selector_menu() const { return selector_; }
  QDoubleSpinBox* cantidad() const;  // the quantity box `Spinner1`
  bool mostrando_ultimo() const;
  bool mostrando_aviso_z() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  bool tecla(const QString& texto);
  // The focus in the code box with its text selected, so the reader's next code replaces it.
  void al_codigo();
  void abre_tablas();
  void muestra_totales();
  void selecciona_actual();
  void llena_selector();
  void alterna_ultimo();
  void oculta_ultimo();
  void avisa(const std::vector<QString>& avisos);
  bool pregunta(const QString& texto, bool critica = false);

  pos::EstadoVenta estado_;
  pos::Totales totales_;
  std::array<AbreDesdeVenta, kAcciones> acciones_{};
  std::function<void(QWidget* padre)> imprime_pendiente_;
  std::array<QPushButton*, 10> rapidos_{};
  std::array<EtiquetaRapida*, 10> etiquetas_{};
  QLineEdit* buscando_;
  QLabel* menu1_;
  QComboBox* selector_;
  CantidadVenta* cantidad_;
  QTableView* grilla_;
  ModeloTicket* modelo_;
  QLabel* renglones_;
  QLabel* nrodeitems_;
  QLabel* totalticket_;
  QLabel* totaldivisas_;
  QLabel* ultimoticket_;
  QLabel* panel_ultimo_;
  QLabel* tasa_;
  QLabel* usuario_;
  AvisoZ* aviso_z_;
  QTimer* oculta_z_;
  bool cerrado_ = false;
  bool ocupado_ = false;  // a box or a screen of ours is up: its return is no new focus
  bool llenando_ = false;
  bool propio_ = false;   // the focus went to one of those: its return is handled where it opened
  bool visto_ = false;
};

// Opens the sale screen modally above `padre`, with `conecta` plugging its screens in.
void abre_pdv1(Session& s, Datos& db, Dialogos& d, QWidget* padre, const std::function<void(pdv1&)>& conecta = {});

}  // namespace qv::ui
