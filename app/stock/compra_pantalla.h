// "COMPRAS - Punto de Venta": a supplier's invoice entered line by line (rules in stock/compra.h).
// Header mode takes the key (supplier, invoice number, date) with its two searches, the date
// picker and the supplier list; Enter in the date box, or Tab out of a date typed, confirms the
// key, loads a stored purchase's lines and enters line mode, where the header is read-only and
// lines are added, removed, saved ("GRABAR COMPRA", back to header mode) or abandoned ("ANULA
// COMPRA", closes). Shift+Tab and the mouse leave the date without confirming, so the number
// can still be fixed; Tab through an empty date passes on to the picker and the supplier list
// untold; a refused key is told and Tab moves on.
// Enter moves from box to box; Enter on an empty code, a double click on it or its "BUSCAR"
// opens the product search, and Enter on the cost adds the line. A right click (or the menu key)
// on the quantity or cost box opens the keypad. Every table is closed when the screen closes.
#pragma once

#include <functional>

#include <QDate>
#include <QString>

#include "frame/decimal.h"
#include "frame/titulo_ventana.h"
#include "stock/compra.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qv::ui {

template <class T>
class ModeloLista;

// objectName "compra". Boxes "provee", "numcom", "fecha", "codigo", "descrip" (read-only),
// "cantidad", "costo", the read-only "tasa", "base", "iva", "total"; buttons "buscar_provee",
// "buscar_numcom", "calendario", "proveedores", "buscar_codigo", "agrega", "elimina", "anula",
// "graba"; the grid "lineas".
class compra : public Pantalla {
  Q_OBJECT
 public:
  compra(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // What the screen opens, each replaceable (tests put their own). The product search answers
  // a main code or ""; it has none until the program's wiring gives it (conecta_compra plugs in
  // the sale screen's pdv1_buscar, so stock never includes pos; until then its button stays
  // disabled). The keypad answers the value typed; the date picker a date or an invalid one.
  using BuscaProducto = std::function<QString(QWidget*)>;
  void pon_busca_producto(BuscaProducto f);
  void pon_teclado(std::function<Decimal(QWidget*)> f) { teclado_ = std::move(f); }
  void pon_calendario(std::function<QDate(QWidget*)> f) { calendario_ = std::move(f); }
  void pon_proveedores(std::function<void(QWidget*)> f) { proveedores_ = std::move(f); }

  Session& sesion() { return s_; }
  Datos& datos() { return db_; }
  Dialogos& dialogos() { return d_; }

  bool en_lineas() const { return en_lineas_; }
  Decimal cambio() const { return cambio_; }
  QLineEdit* caja(const QString& nombre) const;
  QPushButton* boton(const QString& nombre) const;
  QLabel* etiqueta_proveedor() const { return nombre_provee_; }
  QTableView* lineas() const { return lineas_; }
  int filas() const;

  // The actions, as their buttons and keys run them.
  void busca_proveedor();
  void busca_factura();
  void elige_fecha();
  void abre_proveedores();
  void confirma_clave();
  void busca_articulo();
  void agrega();
  void elimina();
  void anula();
  void graba();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  ClaveCompra clave() const;
  void muestra_proveedor();
  void muestra_articulo();
  void teclado(QLineEdit* caja);
  void modo_lineas(bool si);
  void relee();

  Decimal cambio_;
  bool en_lineas_ = false;
  QLineEdit *provee_, *numcom_, *fecha_, *codigo_, *descrip_, *cantidad_, *costo_;
  QLineEdit *tasa_, *base_, *iva_, *total_;
  QLabel* nombre_provee_;
  QPushButton *buscar_provee_, *buscar_numcom_, *calendario_b_, *proveedores_b_, *buscar_codigo_;
  QPushButton *agrega_, *elimina_, *anula_, *graba_;
  QTableView* lineas_;
  ModeloLista<LineaCompra>* modelo_;
  BuscaProducto busca_producto_;
  std::function<Decimal(QWidget*)> teclado_;
  std::function<QDate(QWidget*)> calendario_;
  std::function<void(QWidget*)> proveedores_;
};

}  // namespace qv::ui
