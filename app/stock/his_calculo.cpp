/*
 * Shows the stored calculator expressions in a modal list and hands the chosen one back as text.
 * The constructor reads the history once and puts the cursor on the last row; double click and
 * Space both end in elige, which fills elegido_ before closing. abre_his_calculo reads elegido_
 * after the dialog ends, so an empty text covers both closing without a pick and deleting the
 * history.
 */
#include "stock/his_calculo.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/session.h"
#include "frame/vistas.h"
#include "stock/calculo.h"

namespace qv::ui {

namespace {
// At 26 pixels a row plus 120 for the rest, 20 rows make the constructor ask for a height of 640.
constexpr int kEnVista = 20;  // the last expressions shown when the list opens
}

his_calculo::his_calculo(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("his_calculo"), QStringLiteral("Histórico Calculadora"), QStringLiteral("sin-ayuda"),
               parent) {
  auto* lay = new QVBoxLayout(cuerpo());
  modelo_ = new ModeloLista<QString>(
      {{QStringLiteral("Seleccione el Cálculo (Doble Click / Espacio)"), [](const QString& e) { return e; }, false}}, this);
  const QStringList h = historial(db_);
  modelo_->pon(std::vector<QString>(h.begin(), h.end()));
  lista_ = crea_lista(modelo_, QStringLiteral("lista"), QStringLiteral("Cálculos"), 0, 1, cuerpo());
  // The list holds the focus and gets Space first, so the filter has to sit on it; a key handler
  // on the dialog would come too late.
  lista_->installEventFilter(this);
  lay->addWidget(lista_, 1);

  auto* fila = new QHBoxLayout;
  papelera_ = new QToolButton(cuerpo());
  papelera_->setObjectName(QStringLiteral("papelera"));
  papelera_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  papelera_->setText(QStringLiteral("Eliminar"));
  papelera_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  papelera_->setToolTip(QStringLiteral("Eliminar el histórico de cálculos"));
  papelera_->setAccessibleName(papelera_->toolTip());
  fila->addStretch();
  fila->addWidget(papelera_);
  lay->addLayout(fila);

  // The row height is fixed, so the last kEnVista rows fill the list's height.
  resize(360, 26 * kEnVista + 120);
  connect(lista_, &QTableView::doubleClicked, this, &his_calculo::elige);
  connect(papelera_, &QToolButton::clicked, this, &his_calculo::borra);
  if (modelo_->rowCount() > 0) {
    lista_->setCurrentIndex(modelo_->index(modelo_->rowCount() - 1, 0));
    lista_->scrollToBottom();
  }
  lista_->setFocus();
}

bool his_calculo::eventFilter(QObject* o, QEvent* e) {
  // Space picks, where the list would only select.
  if (o == lista_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
    elige();
    return true;
  }
  return Pantalla::eventFilter(o, e);
}

void his_calculo::elige() {
  // An empty list has no current index, so row() is -1 and Space does nothing.
  const int r = lista_->currentIndex().row();
  if (r < 0 || r >= modelo_->rowCount()) return;
  elegido_ = modelo_->filas()[size_t(r)].trimmed();
  accept();
}

void his_calculo::borra() {
  if (!d_.pregunta_no(QStringLiteral("Mensaje Sistema"), QStringLiteral("Desea eliminar el histórico de Calculos?"))) return;
  // When the deletion fails the dialog stays open with its list still shown; only a success goes
  // on to close it.
  if (auto e = borra_historial(db_)) {
    d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Advertencia);
    return;
  }
  elegido_.clear();
  reject();
}

QString abre_his_calculo(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  his_calculo h(s, db, d, padre);
  h.exec();
  return h.elegido();
}

}  // namespace qv::ui
