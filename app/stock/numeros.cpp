/*
 * Builds the on-screen keypads: each button runs an action and then repaints both boxes, and a
 * physical key works by clicking its button, so mouse and keyboard share one path. The base
 * constructor lays out the boxes and an empty grid, which each derived constructor fills with its
 * own keys. numeros answers its value however it is closed, while calculadora stores finished
 * expressions in the history and can take one back. A count shared by all calculators keeps
 * abre_calculadora from opening a second one.
 */
#include "stock/numeros.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "stock/his_calculo.h"

namespace qv::ui {

namespace {
const QString kCaption = QStringLiteral("CALCULADORA");
// Raised in calculadora's constructor and lowered in its destructor, so it follows the life of the
// object, not its visibility.
int abiertas = 0;  // calculators open now
}  // namespace

TecladoCalculo::TecladoCalculo(Session& s, Datos& db, Dialogos& d, const QString& nombre, QWidget* parent)
    : Pantalla(s, db, d, nombre, kCaption, QStringLiteral("sin-ayuda"), parent) {
  auto* lay = new QVBoxLayout(cuerpo());
  // The tuples carry the addresses of the member pointers, so one loop creates both boxes. Neither
  // takes the focus, so that typed keys go to keyPressEvent.
  for (auto [caja, rotulo, nombre_caja] : {std::tuple{&expresion_, QStringLiteral("Operación:"), QStringLiteral("expresion")},
                                           std::tuple{&resultado_, QStringLiteral("Resultado:"), QStringLiteral("resultado")}}) {
    *caja = new QLineEdit(cuerpo());
    (*caja)->setObjectName(nombre_caja);
    (*caja)->setReadOnly(true);
    (*caja)->setFocusPolicy(Qt::NoFocus);
    (*caja)->setAlignment(Qt::AlignRight);
    auto* e = new QLabel(rotulo, cuerpo());
    e->setBuddy(*caja);
    lay->addWidget(e);
    lay->addWidget(*caja);
  }
  teclas_ = new QGridLayout;
  lay->addLayout(teclas_);
  muestra();
}

QPushButton* TecladoCalculo::pon_boton(const QString& texto, int fila, int col, std::function<void()> accion, int tecla) {
  auto* b = new QPushButton(texto, cuerpo());
  b->setObjectName(QStringLiteral("tecla_") + QString::number(fila) + u'_' + QString::number(col));
  // Buttons in a dialog are autoDefault unless told otherwise, and a focused one would then take
  // Enter for itself; this way Enter reaches keyPressEvent and the button registered for
  // Key_Return.
  b->setAutoDefault(false);
  connect(b, &QPushButton::clicked, this, [this, accion = std::move(accion)] {
    accion();
    muestra();
  });
  teclas_->addWidget(b, fila, col);
  // 0 means no key; the digit "0" is registered by its character code, 48, so the two do not
  // clash. A key registered twice presses the later button.
  if (tecla) por_tecla_[tecla] = b;
  return b;
}

void TecladoCalculo::pon_cifras(int fila) {
  // The last row has no fourth key: with pon_cifras(1) that gap is row 4, column 3, where
  // calculadora puts "=".
  static const char* const kFilas[4][4] = {{"7", "8", "9", "/"}, {"4", "5", "6", "*"}, {"1", "2", "3", "-"}, {"0", ".", "+", nullptr}};
  for (int f = 0; f < 4; ++f)
    for (int c = 0; c < 4; ++c)
      if (const char* t = kFilas[f][c]) {
        const QString texto = QString::fromLatin1(t);
        pon_boton(texto, fila + f, c, [this, texto] { calculo_.tecla(texto); }, texto.at(0).unicode());
      }
}

QPushButton* TecladoCalculo::boton(const QString& texto) const {
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->text() == texto) return b;
  return nullptr;
}

void TecladoCalculo::muestra() {
  expresion_->setText(calculo_.expresion());
  resultado_->setText(masked_text(calculo_.valor(), u"999,999,999,999.99", s_.marcas()).trimmed());
}

void TecladoCalculo::keyPressEvent(QKeyEvent* e) {
  // A key that a button answers to presses it; the others go on as usual.
  // Special keys by their code (Enter on the keypad as Return), printable ones by their text.
  const QString t = e->text();
  // Qt numbers its special keys from Key_Escape up, so those keep their code even when they carry
  // text, as Backspace does. A "*" typed with Shift is taken by its text, code 42, the same number
  // pon_cifras registered.
  const int k = e->key() == Qt::Key_Enter ? int(Qt::Key_Return)
                : e->key() >= Qt::Key_Escape || t.size() != 1 ? e->key()
                                                              : t.at(0).unicode();
  if (auto i = por_tecla_.find(k); i != por_tecla_.end()) {
    i->second->click();
    return;
  }
  Pantalla::keyPressEvent(e);
}

numeros::numeros(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : TecladoCalculo(s, db, d, QStringLiteral("numeros"), parent) {
  pon_cifras(0);
  pon_boton(QStringLiteral("<"), 4, 3, [this] { calculo_.borra_ultimo(); }, Qt::Key_Backspace);
  QPushButton* ok = pon_boton(QStringLiteral("Aceptar"), 5, 0, [this] { confirma(); }, Qt::Key_Return);
  // Adding the button again moves it from its single cell to a place spanning the four columns.
  teclas_->addWidget(ok, 5, 0, 1, 4);
  ok->setFocus();
}

void numeros::confirma() {
  // The expression becomes its value; an invalid one leaves the last valid value.
  calculo_.igual();
  muestra();
  accept();
}

void numeros::keyPressEvent(QKeyEvent* e) {
  // Caught before the base class, where Esc would normally reject the dialog without running igual
  // on what was typed.
  if (e->key() == Qt::Key_Escape) {
    confirma();
    return;
  }
  TecladoCalculo::keyPressEvent(e);
}

Decimal abre_numeros(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  numeros n(s, db, d, padre);
  n.exec();
  return n.valor();
}

calculadora::calculadora(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : TecladoCalculo(s, db, d, QStringLiteral("calculadora"), parent) {
  ++abiertas;
  pon_boton(QStringLiteral("C"), 0, 0, [this] { calculo_.limpia(); });
  pon_boton(QStringLiteral("B"), 0, 1, [this] { calculo_.borra_ultimo(); }, Qt::Key_Backspace);
  pon_boton(QStringLiteral("00"), 0, 2, [this] { calculo_.tecla(u"00"); });
  QPushButton* historia = pon_boton(QStringLiteral("Historial"), 0, 3, [this] { ver_historial(); });
  historia->setObjectName(QStringLiteral("historial"));
  historia->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  historia->setToolTip(QStringLiteral("Ver Historial de Calculos"));
  pon_cifras(1);
  QPushButton* igual_b = pon_boton(QStringLiteral("="), 4, 3, [this] { igual(); }, Qt::Key_Return);
  pon_boton(QStringLiteral("M+"), 5, 0, [this] { calculo_.m_mas(); });
  pon_boton(QStringLiteral("M-"), 5, 1, [this] { calculo_.m_menos(); });
  QPushButton* mr = pon_boton(QStringLiteral("MR"), 5, 2, [this] { calculo_.mr(); });
  pon_boton(QStringLiteral("MC"), 5, 3, [this] { calculo_.mc(); });
  QPushButton* copiar = pon_boton(QStringLiteral("Copiar Total"), 6, 0, [this] { copia_total(); });
  teclas_->addWidget(copiar, 6, 0, 1, 4);
  // MR stands out while a memory holds something.
  for (QPushButton* b : findChildren<QPushButton*>())
    connect(b, &QPushButton::clicked, mr, [this, mr] {
      // Slots run in the order they were connected, and pon_boton connected the action first, so
      // the memory is already up to date here. A button created after this loop would not refresh
      // the mark.
      mr->setStyleSheet(calculo_.memoria_activa() ? QStringLiteral("font-weight: bold; color: red;") : QString());
    });
  igual_b->setFocus();
}

calculadora::~calculadora() { --abiertas; }

bool calculadora::abierta() { return abiertas > 0; }

void calculadora::igual() {
  const QString hecha = calculo_.igual();
  if (hecha.isEmpty()) return;
  if (auto e = agrega_historial(db_, hecha)) d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Advertencia);
}

void calculadora::ver_historial() {
  const QString e = abre_his_calculo(s_, db_, d_, this);
  if (!e.isEmpty()) calculo_.pon_expresion(e);
}

void calculadora::copia_total() {
  QApplication::clipboard()->setText(resultado()->text());
  accept();
}

void abre_calculadora(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  if (calculadora::abierta()) return;
  // The temporary lives until exec returns, so abierta() holds for as long as the calculator is on
  // screen.
  calculadora(s, db, d, padre).exec();
}

}  // namespace qv::ui
