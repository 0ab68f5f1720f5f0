// Small pieces the screens share: a read-only list model over a vector of rows,
// filled at once or grown one row at a time (a scan adds one row without rebuilding the grid),
// and the validator that forces a box to upper case as it is typed.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QString>
#include <QTableView>
#include <QValidator>

#include "frame/suelta_tab.h"
#include "frame/celda_texto.h"

namespace qv::ui {

template <class T>
class ModeloLista : public QAbstractTableModel {
 public:
  struct Columna {
    QString titulo;
    std::function<QString(const T&)> texto;
    bool numero = false;  // right-aligned
  };

  ModeloLista(std::vector<Columna> columnas, QObject* parent)
      : QAbstractTableModel(parent), columnas_(std::move(columnas)) {}

  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(filas_.size()); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(columnas_.size()); }

  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid() || i.row() >= int(filas_.size()) || i.column() >= int(columnas_.size())) return {};
    const Columna& c = columnas_[size_t(i.column())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return c.texto(filas_[size_t(i.row())]);
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::Alignment((c.numero ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
  }

  QVariant headerData(int s, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < int(columnas_.size()))
      return columnas_[size_t(s)].titulo;
    return QAbstractTableModel::headerData(s, o, role);
  }

  void pon(std::vector<T> filas) {
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
  }

  void agrega(T fila) {
    const int n = int(filas_.size());
    beginInsertRows({}, n, n);
    filas_.push_back(std::move(fila));
    endInsertRows();
  }

  const std::vector<T>& filas() const { return filas_; }

 private:
  std::vector<Columna> columnas_;
  std::vector<T> filas_;
};

// A read-only list of whole rows over `modelo`: one row picked at a time, rows of one height (a
// long list lays out without measuring every row), column `estirada` taking the free width and
// the columns from `ocultas` on hidden. Its cells keep their laid-out text between paints.
inline QTableView* crea_lista(QAbstractItemModel* modelo, const QString& nombre, const QString& accesible,
                              int estirada, int ocultas, QWidget* padre) {
  auto* v = new QTableView(padre);
  v->setObjectName(nombre);
  v->setAccessibleName(accesible);
  v->setModel(modelo);
  v->setItemDelegate(new CeldaTexto(v));
  v->setWordWrap(false);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  suelta_tab(v);
  v->verticalHeader()->setVisible(false);
  v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  v->verticalHeader()->setDefaultSectionSize(26);
  v->horizontalHeader()->setSectionResizeMode(estirada, QHeaderView::Stretch);
  for (int c = ocultas; c < modelo->columnCount(); ++c) v->setColumnHidden(c, true);
  // Scroll bars in flat colours: the default style draws them with gradients and lines that the
  // raster engine splits over worker threads, and a list that grows by one row repaints its bar
  // each time; waiting for those threads on a busy machine took several milliseconds a row.
  const QString barra = QStringLiteral(
      "QScrollBar { background: #e3e8ee; border: none; margin: 0; }"
      "QScrollBar:vertical { width: 14px; } QScrollBar:horizontal { height: 14px; }"
      "QScrollBar::handle { background: #9aa8b8; border: none; }"
      "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: #6f8296; }"
      "QScrollBar::handle:vertical { min-height: 24px; } QScrollBar::handle:horizontal { min-width: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
  v->verticalScrollBar()->setStyleSheet(barra);
  v->horizontalScrollBar()->setStyleSheet(barra);
  return v;
}

// Codes, names and search texts are upper case as they are typed.
class Mayusculas : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& texto, int&) const override {
    texto = texto.toUpper();
    return Acceptable;
  }
};

}  // namespace qv::ui
