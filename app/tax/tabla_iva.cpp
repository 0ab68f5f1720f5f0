/*
 * Shows one dbf table in a grid that is edited in place and, at the end, sets that grid up for the
 * VAT rates. llena copies the rows in and keeps their physical numbers in filas_; an edit then
 * runs from the Mascara editor through itemChanged to escribe, which writes by that number and
 * shows the stored text again. llenando_ marks the grid changes made by the code itself, so that
 * they are not written back. Closing sets cerrado_, after which tabla() returns null and the
 * handlers that go through it do nothing.
 */
#include "tax/tabla_iva.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frame/caja_fecha.h"
#include "frame/datos.h"
#include "frame/decimal.h"
#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "frame/suelta_tab.h"
#include "frame/tablas.h"

namespace qv::ui {
namespace {

constexpr char16_t kRecalcular[] =
    u"Se procederá a recalcular los precios de los artículos en el Almacén, en los registros que tengan "
    u"activada la respectiva opción, por favor confirme aquí si desea continuar.";

// Whole and decimal digit positions of a display mask ("999,999.9999" -> 6, 4).
std::pair<int, int> digitos(QStringView mascara) {
  // Only the nines count, so grouping commas add nothing: "99.99" gives 2 and 2. A mask without a
  // point is all whole digits, with 0 decimals.
  const qsizetype punto = mascara.indexOf(u'.');
  const QStringView entera = punto < 0 ? mascara : mascara.left(punto);
  const QStringView decimal = punto < 0 ? QStringView() : mascara.mid(punto + 1);
  return {int(entera.count(u'9')), int(decimal.count(u'9'))};
}

// Digits and one decimal mark, where "." and "," both type the display decimal mark (the box
// takes no grouping marks, so neither can be one): "36.5" is 36,5, never 365.
class DecimalTecleado : public QRegularExpressionValidator {
 public:
  DecimalTecleado(const QRegularExpression& patron, Marcas m, QObject* parent)
      : QRegularExpressionValidator(patron, parent), m_(m) {}
  State validate(QString& texto, int& pos) const override {
    // The rewrite must come before the match: the pattern knows only the display mark, so a typed
    // "." would be refused where that mark is ",".
    texto = con_punto_decimal(texto, m_);
    return QRegularExpressionValidator::validate(texto, pos);
  }

 private:
  Marcas m_;
};

// The editors carry the column's mask: a date box, digits with the display decimal mark, or
// three characters in upper case. Number editors start from the value without grouping marks.
class Mascara : public QStyledItemDelegate {
 public:
  Mascara(const ColumnaTasa& c, Marcas m, QObject* parent) : QStyledItemDelegate(parent), c_(c), m_(m) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setAccessibleName(QString::fromUtf8(c_.titulo));
    switch (c_.tipo) {
      case ColumnaTasa::Tipo::Fecha:
        pon_caja_fecha(e);
        break;
      case ColumnaTasa::Tipo::Numero: {
        const auto [enteros, decimales] = digitos(QStringView(c_.mascara));
        // With the mask "99.99" and "," as the mark this is \d{0,2}(\,\d{0,2})?, which takes "7",
        // "21,5" and "21,50" but not "121". Both digit runs may be empty, so an emptied box also
        // passes and can be committed.
        const QString patron = QStringLiteral("\\d{0,%1}(\\%2\\d{0,%3})?").arg(enteros).arg(m_.elpunto).arg(decimales);
        e->setValidator(new DecimalTecleado(QRegularExpression(patron), m_, e));
        e->setAlignment(Qt::AlignRight);
        break;
      }
      case ColumnaTasa::Tipo::Codigo:
        e->setMaxLength(3);
        // textEdited fires for typing only, not for setText, so the handler does not call itself.
        // setText sends the cursor to the end, hence the saved position: without it, typing in the
        // middle of a code would jump.
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
          const int pos = e->cursorPosition();
          e->setText(t.toUpper());
          e->setCursorPosition(pos);
        });
        break;
    }
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    QString t = index.data(Qt::EditRole).toString();
    // The editor's pattern has no room for grouping marks: a cell showing "1,234.5000" must start
    // as "1234.5000" or the validator would refuse it as it stands.
    if (c_.tipo == ColumnaTasa::Tipo::Numero) t.remove(m_.lacoma);
    static_cast<QLineEdit*>(editor)->setText(t);
  }

 private:
  ColumnaTasa c_;
  Marcas m_;
};

}  // namespace

QString texto_recalcular() { return QString::fromUtf16(kRecalcular); }

TablaTasas::TablaTasas(Session& s, Datos& db, Dialogos& d, const QString& nombre, const QString& caption,
                       std::string nombre_tabla, std::vector<ColumnaTasa> columnas, bool crece, QWidget* parent)
    : Pantalla(s, db, d, nombre, caption, {}, parent),
      tabla_(std::move(nombre_tabla)),
      columnas_(std::move(columnas)),
      crece_(crece) {
  resize(640, 420);
  auto* lay = new QVBoxLayout(cuerpo());
  grilla_ = new QTableWidget(0, int(columnas_.size()), cuerpo());
  grilla_->setObjectName(QStringLiteral("grilla"));
  grilla_->setAccessibleName(caption);
  grilla_->setSelectionMode(QAbstractItemView::SingleSelection);
  grilla_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  grilla_->verticalHeader()->setVisible(false);
  grilla_->horizontalHeader()->setStretchLastSection(true);
  QStringList titulos;
  for (size_t i = 0; i < columnas_.size(); ++i) {
    titulos << QString::fromUtf8(columnas_[i].titulo);
    // The grid does not take ownership of a column delegate; passing grilla_ as the parent is what
    // frees it. Each column needs its own, since the delegate holds that column's mask.
    grilla_->setItemDelegateForColumn(int(i), new Mascara(columnas_[i], s_.marcas(), grilla_));
  }
  grilla_->setHorizontalHeaderLabels(titulos);
  // Lets eventFilter see the grid's key presses before the grid does, which is how Down on the
  // last row can add one.
  grilla_->installEventFilter(this);
  suelta_tab(grilla_);
  lay->addWidget(grilla_, 1);
  // Must exist before the first pon_boton, which adds its button to this layout.
  botones_ = new QHBoxLayout;
  lay->addLayout(botones_);
  connect(pon_boton("nuevo", QStringLiteral("Nuevo")), &QPushButton::clicked, this, &TablaTasas::nuevo);
  connect(pon_boton("borrar", QStringLiteral("Borrar")), &QPushButton::clicked, this, &TablaTasas::borrar);
  botones_->addStretch(1);
  connect(pon_boton("recalcular", QStringLiteral("Recalcular los Precios con selección Automático")),
          &QPushButton::clicked, this, &TablaTasas::recalcular);
  connect(grilla_, &QTableWidget::itemChanged, this, &TablaTasas::escribe);

  if (!db_.abrir(tabla_)) {
    d_.aviso(s_.c_aviso1,
             QStringLiteral("No se pudo abrir la tabla %1: %2")
                 .arg(QString::fromStdString(tabla_), QString::fromStdString(db_.ultimo_error().message())),
             Dialogos::Icono::Critico);
  } else {
    (void)tabla()->set_order("");
  }
  llena(0);
  grilla_->setFocus();
}

QPushButton* TablaTasas::pon_boton(const char* nombre, const QString& texto) {
  auto* b = new QPushButton(texto, cuerpo());
  b->setObjectName(QString::fromLatin1(nombre));
  // Otherwise Enter in the dialog could press one of these buttons while the user is working in
  // the grid.
  b->setAutoDefault(false);
  botones_->addWidget(b);
  return b;
}

QPushButton* TablaTasas::boton(const char* nombre) const { return findChild<QPushButton*>(QString::fromLatin1(nombre)); }

// Null once the screen has closed its tables, so callers must check it each time and not keep the
// pointer across a close.
dbf::Table* TablaTasas::tabla() { return cerrado_ ? nullptr : db_.tabla(tabla_); }

// Reads whichever row the table stands on, so the caller must move it there first: llena does so
// by walking the rows, escribe with go_to. The table must be open.
QString TablaTasas::texto_celda(const ColumnaTasa& c) const {
  dbf::Table* t = const_cast<TablaTasas*>(this)->db_.tabla(tabla_);
  const std::string crudo = t->text(c.campo);
  switch (c.tipo) {
    case ColumnaTasa::Tipo::Fecha: {
      const auto f = parse_dbf_date(crudo);
      return f ? date_text(*f) : QString();
    }
    case ColumnaTasa::Tipo::Numero: {
      // A blank number counts as zero and shows as one under the mask; text that is no number
      // leaves the cell empty.
      const auto v = Decimal::parse(QString::fromStdString(crudo).trimmed(), Blank::Zero);
      return v ? masked_text(*v, QStringView(c.mascara), s_.marcas()).trimmed() : QString();
    }
    case ColumnaTasa::Tipo::Codigo:
      break;
  }
  QString texto = QString::fromStdString(crudo);
  while (texto.endsWith(u' ')) texto.chop(1);
  return texto;
}

void TablaTasas::llena(int fila_actual) {
  // The current cell has to be read before the rows are dropped, because emptying the grid loses
  // it.
  if (fila_actual < 0) fila_actual = grilla_->currentRow();
  const int columna = std::max(grilla_->currentColumn(), 0);
  llenando_ = true;
  grilla_->setRowCount(0);
  filas_.clear();
  if (dbf::Table* t = tabla()) {
    for (Recorrido r(*t, Recorrido::Desde::Fisico); r.valid(); r.next()) {
      const int fila = grilla_->rowCount();
      grilla_->insertRow(fila);
      // filas_ grows in step with the grid, so filas_[n] is the record behind grid row n. The two
      // numbers part as soon as the walk skips a row.
      filas_.push_back(t->recno());
      for (size_t c = 0; c < columnas_.size(); ++c) {
        auto* item = new QTableWidgetItem(texto_celda(columnas_[c]));
        if (columnas_[c].tipo == ColumnaTasa::Tipo::Numero) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grilla_->setItem(fila, int(c), item);
      }
    }
  }
  llenando_ = false;
  // The clamp lets callers ask for a row past the end: with 5 rows, 5 selects row 4. The check for
  // an empty grid is needed because the clamp's upper bound would be -1, below its lower one.
  if (grilla_->rowCount() > 0) grilla_->setCurrentCell(std::clamp(fila_actual, 0, grilla_->rowCount() - 1), columna);
}

// Slot for itemChanged, which also fires for changes made in code; those are dropped through
// llenando_. The index checks keep a cell without a matching record or column from being written.
void TablaTasas::escribe(QTableWidgetItem* item) {
  if (llenando_ || !item) return;
  dbf::Table* t = tabla();
  const int fila = item->row(), col = item->column();
  if (!t || fila < 0 || fila >= int(filas_.size()) || col < 0 || col >= int(columnas_.size())) return;
  const ColumnaTasa& c = columnas_[col];
  const Celda e = escribe_celda(*t, tabla_.c_str(), filas_[fila], c, item->text(), s_.marcas());
  if (e.estado == Celda::Estado::Invalida) d_.aviso(s_.c_aviso1, e.mensaje, Dialogos::Icono::Advertencia);
  else if (e.estado == Celda::Estado::Fallo) falla(e.mensaje);
  // The cell shows what the table holds now: the value written, or the old one.
  llenando_ = true;
  // Goes back to the record before reading it, as texto_celda depends on the table's position. The
  // setText would raise itemChanged again and re-enter this method if llenando_ were not set
  // around it.
  if (t->go_to(filas_[fila]).is_ok()) item->setText(texto_celda(c));
  llenando_ = false;
}

void TablaTasas::falla(const QString& que) { d_.aviso(s_.c_aviso1, que, Dialogos::Icono::Critico); }

bool TablaTasas::agrega(const std::vector<dbf::Value>& valores) {
  dbf::Table* t = tabla();
  if (!t) return false;
  const Status st = t->append(valores);
  if (!st.is_ok()) {
    falla(QStringLiteral("No se pudo agregar el registro: %1").arg(QString::fromStdString(st.message())));
    return false;
  }
  return true;
}

void TablaTasas::nuevo() {
  confirma_edicion();
  // The row count is taken before the refill, so it is the index the added row gets: with 3 rows,
  // 0 to 2, it asks for row 3.
  if (agrega(fila_nueva())) llena(grilla_->rowCount());
}

void TablaTasas::borrar() {
  dbf::Table* t = tabla();
  const int fila = grilla_->currentRow();
  if (!t || fila < 0 || fila >= int(filas_.size())) return;
  Status st = t->go_to(filas_[fila]);
  if (st.is_ok()) st = t->remove();
  if (!st.is_ok()) falla(QStringLiteral("No se pudo borrar el registro: %1").arg(QString::fromStdString(st.message())));
  // Refilled even after a failure. After a removal the old filas_ would pair grid rows with the
  // wrong records, so it must be rebuilt before the next edit.
  llena(0);
}

void TablaTasas::recalcular() {
  confirma_edicion();
  const bool si = d_.pregunta(s_.c_aviso1, texto_recalcular(), Dialogos::Icono::Advertencia);
  // Set before the tables close so that done, called below, does not try to write an edit into
  // them; a pending edit was already saved before the question. A "no" closes the tables and the
  // screen just the same.
  cerrado_ = true;
  db_.cerrar_todo();
  hide();
  // Runs with the tables closed and this screen hidden, and before done, so the dialog's result
  // comes only after the re-pricing returns.
  if (si && al_recalcular_) al_recalcular_(parentWidget());
  done(si ? QDialog::Accepted : QDialog::Rejected);
}

void TablaTasas::confirma_edicion() {
  const QModelIndex i = grilla_->currentIndex();
  // indexWidget gives the open editor of the current cell, or null when nothing is being edited.
  // commitData comes first: it puts the typed text into the item, which reaches escribe through
  // itemChanged before the call returns. Closing the editor first would lose that text.
  if (QWidget* editor = grilla_->indexWidget(i)) {
    QAbstractItemDelegate* m = grilla_->itemDelegateForColumn(i.column());
    emit m->commitData(editor);
    emit m->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TablaTasas::done(int r) {
  // The edit has to be written while the tables are still open. When recalcular got here first,
  // cerrado_ is already set and this step is skipped.
  if (!cerrado_) confirma_edicion();
  cerrado_ = true;
  db_.cerrar_todo();
  Pantalla::done(r);
}

bool TablaTasas::eventFilter(QObject* o, QEvent* e) {
  // Moving down past the last row adds an empty row (no date, rates 0) where the grid grows.
  // While a cell is edited its keys go to the editor, so this sees only the grid's own moves.
  if (crece_ && o == grilla_ && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down &&
      grilla_->currentRow() == grilla_->rowCount() - 1) {
    // An empty grid gets here too: its current row is -1, which equals 0 - 1, so Down adds the
    // first row. The key is consumed whether or not the append worked, since llena has already
    // chosen the row to stand on.
    confirma_edicion();
    if (agrega({})) llena(grilla_->rowCount());
    return true;
  }
  return Pantalla::eventFilter(o, e);
}

namespace {

std::vector<ColumnaTasa> columnas_iva() {
  using T = ColumnaTasa::Tipo;
  return {{"fecha", "Fecha", T::Fecha},
          {"iva_a", "IVA 1", T::Numero, u"99.99", 2},
          {"iva_b", "IVA 2", T::Numero, u"99.99", 2},
          {"iva_c", "IVA 3", T::Numero, u"99.99", 2},
          {"iva_d", "Percibido", T::Numero, u"99.99", 2}};
}

}  // namespace

tabla_iva::tabla_iva(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : TablaTasas(s, db, d, QStringLiteral("tabla_iva"), QStringLiteral("Valores del I.V.A."), "xivas", columnas_iva(),
                 true, parent) {}

std::vector<dbf::Value> tabla_iva::fila_nueva() {
  const dbf::Value cero = dbf::Value::of_number("0.00");
  // The values go by position: the date, then the four rates.
  return {dbf::Value::of_date(dbf_date(QDate::currentDate())), cero, cero, cero, cero};
}

}  // namespace qv::ui
