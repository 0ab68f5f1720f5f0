// "PRODUCTOS EN ALMACEN": the product list in name order, narrowed by the name box 400 ms after
// the last keystroke. "NUEVO" and "EDITAR" open the record, "EXISTE" the stock count, "BORRAR"
// deletes the current product at once; the list is read again whenever one of them closes. The
// box narrows the products last read without walking the table again: nothing else writes
// `almacen` while the list is up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QStringList>
#include <QTableView>

#include "frame/titulo_ventana.h"
#include "stock/producto.h"

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QTimer;

namespace qv::ui {

// Pieces the stock lists share. The name box with its label beside it: upper case, 20 characters.
QLineEdit* caja_busca(QWidget* padre, QBoxLayout* lay, const QString& rotulo);
// The wait of 400 ms after the last keystroke in `caja`, then `relee` (the timer is named "espera").
QTimer* espera_busca(QLineEdit* caja, QObject* dueno, std::function<void()> relee);
// A row of buttons, each named after its text in lower case.
std::vector<QPushButton*> fila_botones(QWidget* padre, QBoxLayout* lay, const QStringList& textos);
// The physical row (`fila`) of the list's current row, 0 when there is none.
template <class T>
uint32_t fila_de(const QTableView* lista, const std::vector<T>& filas) {
  const int r = lista->currentIndex().row();
  return r >= 0 && r < int(filas.size()) ? filas[size_t(r)].fila : 0;
}

template <class T>
class ModeloLista;

class almacen : public Pantalla {
  Q_OBJECT
 public:
  almacen(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);

  // The physical row of the current product, 0 when the list is empty.
  uint32_t fila_actual() const;
  int filas() const;

  QLineEdit* buscar() const { return buscar_; }
  QTableView* lista() const { return lista_; }
  QPushButton* nuevo() const { return nuevo_; }
  QPushButton* editar() const { return editar_; }
  QPushButton* borrar() const { return borrar_; }
  QPushButton* existe() const { return existe_; }

  // How the record and the count are opened (modal by default); tests put their own.
  using Abre = std::function<void(almacen&, const QString& modo, uint32_t fila)>;
  void pon_abre(Abre abre) { abre_ = std::move(abre); }

  void relee();   // reads the products again, then filtra()
  void filtra();  // the products read narrowed to the box's text, first product current
  void nuevo_producto();
  void editar_producto();
  void borrar_producto();
  void existe_producto();

 private:
  void abre(const QString& modo, uint32_t fila);

  ModeloLista<FilaAlmacen>* modelo_;
  std::vector<FilaAlmacen> todos_;  // every product, as last read
  QLineEdit* buscar_;
  QTableView* lista_;
  QPushButton *nuevo_, *editar_, *borrar_, *existe_;
  QTimer* espera_;
  Abre abre_;
};

}  // namespace qv::ui
