// What the checkout `pdv1_ticket` and the returns screen `pdv1_devolu` share: the totals of the
// sale in progress, the customer's id and name with the look-up on leaving the id box, the
// foreign-currency view, and "IMPRIMIR", which stores the document (pos/documento.h), shows
// what went wrong and hands over to the print screen before closing.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "frame/titulo_ventana.h"
// moc cannot read the C++20 library headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "pos/documento.h"
#endif

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

// The print screens the two screens hand over to once the document is stored, plugged in by
// the program: the order slip (a sale without a fiscal machine) and the fiscal print window.
// Either may be empty; the document then stays stored with its print job written.
struct Impresion {
  std::function<void(QWidget* padre)> comanda;
  std::function<void(QWidget* padre)> fiscal;
};

class PantallaDocumento : public Pantalla {
  Q_OBJECT
 public:
  // True once "IMPRIMIR" has stored the document: the sale in progress is finished.
  bool guardada() const { return guardada_; }
  void pon_impresion(Impresion i) { impresion_ = std::move(i); }

  QLineEdit* rif() const { return rif_; }
  QLineEdit* nombre() const { return nombre_; }
  QPushButton* boton(const QString& nombre) const;
  // The shown value of a total, by its caption ("Venta:", "Base:", ...).
  QString total(const QString& caption) const;
  const pos::TotalesDocumento& totales() const { return totales_; }

  // Enter in the id box, or leaving it (not for a menu or another window taking the focus a
  // while): a customer found by its first 12 characters gives its name.
  void busca_rif();
  void en_divisas(Decimal monto);

 protected:
  PantallaDocumento(Session& s, Datos& db, Dialogos& d, pos::EstadoVenta& estado, const QString& nombre,
                    const QString& caption, QWidget* parent);
  // Lays out the totals, each caption beside its value (two decimals), into `rejilla` from `fila`.
  void pon_totales(QGridLayout* rejilla, int fila, const std::vector<std::pair<QString, Decimal>>& totales);
  // The id box (15 characters, upper case) and the name box (100) with their labels.
  void pon_cliente(QGridLayout* rejilla, int fila);
  // A button that is never the default: Enter in a box (a scanned id ends with one) presses none.
  QPushButton* pon_boton(const QString& nombre, const QString& texto);
  // A customer was found on leaving the id box.
  virtual void cliente_encontrado(const pos::Cliente& c);
  bool eventFilter(QObject* o, QEvent* e) override;
  // Stores `doc` for the session's printer, shows every message, then hands over to the order
  // slip (`comanda` true) or the fiscal print window and closes. Nothing is stored when the
  // counter cannot be taken or the fiscal printer would refuse a line (shown as a stop box);
  // the screen then stays open.
  void imprime(const pos::Documento& doc, bool comanda);

  pos::EstadoVenta& estado_;
  pos::TotalesDocumento totales_;

 private:
  QLineEdit* rif_ = nullptr;
  QLineEdit* nombre_ = nullptr;
  std::vector<std::pair<QString, QLabel*>> valores_;
  Impresion impresion_;
  bool guardada_ = false;
};

}  // namespace qv::ui
