/*
 * Drives the sale screen: products enter through the code box, the quick buttons or single keys,
 * and the grid, totals and quantity box are redrawn from the result. The sale itself lives behind
 * the pos:: functions, which work on db_ and estado_; modelo_ and totales_ are display copies that
 * recalcula rebuilds and agregar may extend by one line. An application-wide event filter turns
 * keys into actions. Boxes and child screens run with ocupado_ set, which stops those keys and
 * tells changeEvent whose focus change it sees. After a child screen, reabre reloads tables, rate,
 * menus and totals. Once done sets cerrado_, nothing reopens the tables.
 */
#include "pos/pdv1.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/mascaras.h"
#include "frame/session.h"
#include "pos/documento.h"
#include "pos/menu_botones.h"
#include "pos/pdv1_buscar.h"
#include "frame/vistas.h"
#include "tax/cambio.h"

namespace qv::ui {

// The quantity box: steps of 0.10, three decimals in the display convention, Enter reported.
// Its value is read back from the text as a Decimal, never through a double.
class CantidadVenta : public QDoubleSpinBox {
  Q_OBJECT
 public:
  CantidadVenta(const Session& s, QWidget* parent) : QDoubleSpinBox(parent), marcas_(s.marcas()) {
    setObjectName(QStringLiteral("Spinner1"));
    // The locale fixes the decimal mark the spin box shows and parses, so it has to agree with
    // marcas_, which valor and validate use on the same text.
    setLocale(s.c_elpunto == QStringLiteral(",") ? QLocale(QLocale::Spanish, QLocale::Venezuela) : QLocale::c());
    setGroupSeparatorShown(false);
    setDecimals(3);
    // The grid shows quantities in "999.999": the box keeps to what it can show. Zero and
    // negative quantities are the operator's business.
    setRange(-999.999, 999.999);
    setSingleStep(0.10);
    setAlignment(Qt::AlignRight);
    setKeyboardTracking(false);
  }
  // Empty when the text cannot be read as a number; fija_cantidad then leaves the sale untouched.
  std::optional<Decimal> valor() const { return parse_display_text(cleanText(), Blank::Zero, marcas_); }
  // The double is harmless in this direction: the spin box rounds to three decimals, so 1.250 goes
  // in and reads back as 1.250. A value beyond the range is clamped to its nearest end.
  void pon(Decimal d) { setValue(QString::fromStdString(d.machine_text(3)).toDouble()); }

  // The box never shows a grouping mark (its range is +-999.999): a "." or a "," typed, pasted or
  // sent by the keypad's decimal key is the decimal mark, never a thousands mark that the spin box
  // would drop ("2.5" stored 25).
  QValidator::State validate(QString& texto, int& pos) const override {
    // The text is a reference that the spin box takes back, so the rewrite shows in the box. With
    // a comma as decimal mark, a typed "2.5" becomes "2,5" before the base class judges it.
    texto = con_punto_decimal(texto, marcas_);
    return QDoubleSpinBox::validate(texto, pos);
  }

 signals:
  // Raised by Enter alone, not by losing the focus: a typed quantity reaches the sale through this
  // signal.
  void enter();

 protected:
  // Enter stops here. Passed on to the base class, it would be ignored there and travel up to the
  // dialog, which has its own use for it.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      // Commits the typed text first, so that the slot behind enter() reads a finished number
      // through valor().
      interpretText();
      emit enter();
      return;
    }
    QDoubleSpinBox::keyPressEvent(e);
  }

 private:
  Marcas marcas_;
};

// The Z reminder: a printer with a blinking "REPORTE Z" slip, drawn over the whole screen
// centre while it shows.
class AvisoZ : public QWidget {
 public:
  // The widget ignores the mouse, so clicks reach what lies under it while it shows. It starts
  // hidden; the constructor of pdv1 decides whether to show it.
  explicit AvisoZ(QWidget* parent) : QWidget(parent), paso_(new QTimer(this)) {
    setObjectName(QStringLiteral("aviso_z"));
    setAccessibleName(QStringLiteral("Reporte Z pendiente"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    paso_->setInterval(120);
    connect(paso_, &QTimer::timeout, this, [this] {
      // Eight phases of 120 ms make one cycle of just under a second, then the slip starts again
      // from its shortest length.
      fase_ = (fase_ + 1) % 8;
      update();
    });
    resize(360, 230);
    hide();
  }

 protected:
  // The animation timer runs only between show and hide, so a hidden reminder costs no repaints.
  void showEvent(QShowEvent*) override { paso_->start(); }
  void hideEvent(QHideEvent*) override { paso_->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 30, 45, 225));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(rect(), 18, 18);
    const QRect cuerpo(width() / 2 - 80, 70, 160, 70);
    // The slip comes out of the printer a little further at each step.
    const int salida = 8 + fase_ * 5;
    p.setBrush(Qt::white);
    // Drawn before the printer body, which then covers the slip's lowest 10 pixels so that it
    // seems to come out of it. At phase 0 the slip rises 8 pixels above the body, at phase 7 it
    // rises 43.
    p.drawRect(QRect(cuerpo.left() + 30, cuerpo.top() - salida, 100, salida + 10));
    // Odd phases are red and even ones amber, which gives the blink at each step.
    p.setBrush(fase_ % 2 ? QColor(230, 80, 60) : QColor(250, 170, 40));
    p.drawRoundedRect(cuerpo, 10, 10);
    p.setPen(Qt::white);
    QFont f = font();
    f.setBold(true);
    f.setPointSize(16);
    p.setFont(f);
    p.drawText(QRect(0, 150, width(), 34), Qt::AlignCenter, QStringLiteral("REPORTE Z PENDIENTE"));
    f.setPointSize(10);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 186, width(), 26), Qt::AlignCenter, QStringLiteral("Imprima el Reporte Z del día"));
  }

 private:
  QTimer* paso_;
  int fase_ = 0;
};

// Column positions matter: the constructor of pdv1 sets widths for columns 0, 2 and 3 by number
// and passes kColumnasVisibles to the list. Moving a column means changing those too.
class ModeloTicket : public ModeloLista<pos::Renglon> {
 public:
  ModeloTicket(Marcas m, QObject* parent) : ModeloLista(columnas(m), parent) {}

 private:
  // Static because it runs to build the base class argument, before the model itself exists.
  static std::vector<Columna> columnas(Marcas m) {
    // Builds the reader for one amount field from a member pointer, so the money columns share one
    // format. The marks and the pointer are captured by value, since the returned lambdas outlive
    // this call.
    auto monto = [m](Decimal pos::Renglon::*campo) {
      return [m, campo](const pos::Renglon& r) { return masked_text(r.*campo, kXpic1, m).trimmed(); };
    };
    return {{QStringLiteral("Cant."),
             [m](const pos::Renglon& r) { return masked_text(r.cantidad, u"999.999", m).trimmed(); }, true},
            {QStringLiteral("Descripcion"), [](const pos::Renglon& r) { return r.nombre.trimmed(); }, false},
            {QStringLiteral("Precio"), monto(&pos::Renglon::precio), true},
            {QStringLiteral("Total"), monto(&pos::Renglon::venta), true},
            {QStringLiteral("Codigo"), [](const pos::Renglon& r) { return r.codigo.trimmed(); }, false},
            {QStringLiteral("Base"), monto(&pos::Renglon::base), true},
            {QStringLiteral("IVA"), monto(&pos::Renglon::iva), true}};
  }
};

// A quick button's caption: the whole text on up to two lines in a fixed width, in a smaller
// font when even two lines cannot hold it, and in its tool tip.
class EtiquetaRapida : public QLabel {
 public:
  static constexpr int kAncho = 210;
  explicit EtiquetaRapida(QWidget* parent) : QLabel(parent), base_(font()) {
    setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setIndent(4);
    setFixedWidth(kAncho);
    // Room for two lines in the base font plus the frame and 6 pixels of slack. The height never
    // follows the text, so changing menus does not shift the button rows.
    setFixedHeight(2 * QFontMetrics(base_).lineSpacing() + 2 * frameWidth() + 6);
  }
  // Tries the base size first and goes down in half points to 6 until the wrapped text fits; from
  // 9 points that is 9, 8.5, 8 and so on. If nothing fits, the last size tried stays and the tool
  // tip still gives the whole text.
  void pon(const QString& texto) {
    setText(texto);
    setToolTip(texto);
    QFont f = base_;
    // A font set in pixels reports -1 as its point size; it is then used as it is, without
    // shrinking.
    if (f.pointSizeF() > 0) {
      const QRect caja = contentsRect().adjusted(indent(), 0, 0, 0);
      for (qreal pt = base_.pointSizeF(); pt >= 6; pt -= 0.5) {
        f.setPointSizeF(pt);
        // The height of 10000 lets the text wrap to as many lines as it needs, so the measured
        // height can be compared with the real box.
        const QRect r = QFontMetrics(f).boundingRect(QRect(0, 0, caja.width(), 10000), Qt::TextWordWrap, texto);
        if (r.width() <= caja.width() && r.height() <= caja.height()) break;
      }
    }
    setFont(f);
  }

 private:
  // The font as it was at construction. Each call of pon starts from it, so a short caption after
  // a long one gets its full size back.
  QFont base_;
};

namespace {

constexpr int kColumnasVisibles = 4;
constexpr int kAnchoBotonRapido = 48;

// The object name is what boton() and the style sheet find the button by. Without autoDefault,
// Enter in the code box does not also click a button.
QPushButton* crea_boton(const QString& texto, const QString& nombre, QWidget* padre) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(nombre);
  b->setAccessibleName(texto);
  b->setAutoDefault(false);
  // Tab reaches it; a click leaves the focus where it was (the bar-code reader types there).
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QLabel* crea_valor(const QString& nombre, QWidget* padre) {
  auto* l = new QLabel(padre);
  l->setObjectName(nombre);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

// Tells eventFilter which widgets keep their keystrokes. The menu chooser is neither kind, so a
// digit or letter pressed on it acts on the screen.
bool toma_texto(const QObject* o) {
  return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o);
}

}  // namespace

// Builds the widgets, connects them, and only then installs the event filter and loads the data,
// because the filter and reabre both use widgets made here. The buttons that open other screens
// stay disabled until pon_accion gives them a function.
pdv1::pdv1(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("pdv1"), QStringLiteral("PUNTO DE VENTA"), {}, parent) {
  resize(1024, 720);
  const Marcas marcas = s_.marcas();
  auto* lay = new QVBoxLayout(cuerpo());
  lay->setContentsMargins(12, 10, 12, 10);
  lay->setSpacing(8);

  // The code box, the lookup, the operator and the rate.
  auto* arriba = new QHBoxLayout;
  auto* eti_codigo = new QLabel(QStringLiteral("INDIQUE CODIGO A BUSCAR"), cuerpo());
  buscando_ = new QLineEdit(cuerpo());
  buscando_->setObjectName(QStringLiteral("buscando"));
  buscando_->setMaxLength(15);
  buscando_->setValidator(new Mayusculas(buscando_));
  // A width of its own: the rate or the operator's name never narrows it.
  buscando_->setFixedWidth(300);
  eti_codigo->setBuddy(buscando_);
  auto* buscar = crea_boton(QStringLiteral("Busca (/)"), QStringLiteral("busca"), cuerpo());
  usuario_ = new QLabel(s_.c_usuario, cuerpo());
  usuario_->setObjectName(QStringLiteral("usuario"));
  usuario_->setAccessibleName(QStringLiteral("Usuario"));
  tasa_ = new QLabel(cuerpo());
  tasa_->setObjectName(QStringLiteral("tasa"));
  arriba->addWidget(eti_codigo);
  arriba->addWidget(buscando_);
  arriba->addWidget(buscar);
  arriba->addStretch(1);
  arriba->addSpacing(20);
  arriba->addWidget(usuario_);
  arriba->addSpacing(20);
  arriba->addWidget(tasa_);
  lay->addLayout(arriba);

  auto* medio = new QHBoxLayout;
  // The lines, with the quantity keys under them.
  auto* izquierda = new QVBoxLayout;
  modelo_ = new ModeloTicket(marcas, this);
  grilla_ = crea_lista(modelo_, QStringLiteral("grdTicket"), QStringLiteral("Renglones del ticket"), 1,
                       kColumnasVisibles, cuerpo());
  grilla_->setColumnWidth(0, 90);
  grilla_->setColumnWidth(2, 140);
  grilla_->setColumnWidth(3, 150);
  izquierda->addWidget(grilla_, 1);
  auto* cantidades = new QHBoxLayout;
  auto* suma = crea_boton(QStringLiteral("Suma (+)"), QStringLiteral("suma"), cuerpo());
  auto* resta = crea_boton(QStringLiteral("Resta (-)"), QStringLiteral("resta"), cuerpo());
  auto* eti_cantidad = new QLabel(QStringLiteral("Cantidad"), cuerpo());
  cantidad_ = new CantidadVenta(s_, cuerpo());
  eti_cantidad->setBuddy(cantidad_);
  auto* quita = crea_boton(QStringLiteral("Quita"), QStringLiteral("quita"), cuerpo());
  auto* borrar = crea_boton(QStringLiteral("Borrar Ticket"), QStringLiteral("borrar"), cuerpo());
  cantidades->addWidget(suma);
  cantidades->addWidget(resta);
  cantidades->addWidget(eti_cantidad);
  cantidades->addWidget(cantidad_);
  cantidades->addStretch(1);
  cantidades->addWidget(quita);
  cantidades->addWidget(borrar);
  izquierda->addLayout(cantidades);
  medio->addLayout(izquierda, 3);

  // The quick-button menu, in a column of its own width: a long caption or menu name never
  // takes room from the lines.
  auto* columna = new QWidget(cuerpo());
  columna->setObjectName(QStringLiteral("columna_menu"));
  // 48 for the button, 210 for the caption and 10 to spare: 268 pixels in all.
  columna->setFixedWidth(kAnchoBotonRapido + EtiquetaRapida::kAncho + 10);
  auto* derecha = new QVBoxLayout(columna);
  derecha->setContentsMargins(0, 0, 0, 0);
  auto* titulo_menu = new QHBoxLayout;
  auto* anterior = new QToolButton(cuerpo());
  anterior->setObjectName(QStringLiteral("anterior"));
  anterior->setText(QStringLiteral("◀"));
  anterior->setAccessibleName(QStringLiteral("Menú anterior"));
  anterior->setFocusPolicy(Qt::TabFocus);
  auto* siguiente = new QToolButton(cuerpo());
  siguiente->setObjectName(QStringLiteral("siguiente"));
  siguiente->setText(QStringLiteral("▶"));
  siguiente->setAccessibleName(QStringLiteral("Menú siguiente"));
  siguiente->setFocusPolicy(Qt::TabFocus);
  menu1_ = new QLabel(cuerpo());
  menu1_->setObjectName(QStringLiteral("menu1"));
  menu1_->setAlignment(Qt::AlignCenter);
  titulo_menu->addWidget(anterior);
  titulo_menu->addWidget(menu1_, 1);
  titulo_menu->addWidget(siguiente);
  derecha->addLayout(titulo_menu);
  selector_ = new QComboBox(cuerpo());
  selector_->setObjectName(QStringLiteral("selector_menu"));
  selector_->setAccessibleName(QStringLiteral("Elegir menú"));
  derecha->addWidget(selector_);
  auto* rejilla = new QGridLayout;
  // Buttons count from 1 to 10 while the arrays count from 0. The tenth carries the digit 0, as on
  // the keyboard, so i = 10 sits at index 9 and answers to "0".
  for (int i = 1; i <= 10; ++i) {
    const QString digito = pos::digito_boton(i);
    auto* b = crea_boton(digito + u'.', QStringLiteral("boton%1").arg(i), cuerpo());
    b->setFixedWidth(kAnchoBotonRapido);
    auto* e = new EtiquetaRapida(cuerpo());
    e->setObjectName(QStringLiteral("etiqueta%1").arg(i));
    // At least as tall as its caption, so the two line up in the row.
    b->setMinimumHeight(e->height());
    rapidos_[i - 1] = b;
    etiquetas_[i - 1] = e;
    rejilla->addWidget(b, i - 1, 0);
    rejilla->addWidget(e, i - 1, 1);
    connect(b, &QPushButton::clicked, this, [this, i] { pulsa_boton(i); });
  }
  derecha->addLayout(rejilla);
  derecha->addStretch(1);
  medio->addWidget(columna);
  lay->addLayout(medio, 1);

  // The status panel and the buttons that go on from the sale.
  auto* estado = new QGridLayout;
  // Places a label and its value side by side and gives the value the label's text as accessible
  // name. Pairs start at column 0 or 3; column 2 stays empty and takes the stretch.
  auto par = [&](const QString& texto, QLabel* valor, int fila, int col) {
    auto* e = new QLabel(texto, cuerpo());
    e->setBuddy(valor);
    valor->setAccessibleName(texto);
    estado->addWidget(e, fila, col);
    estado->addWidget(valor, fila, col + 1);
  };
  renglones_ = crea_valor(QStringLiteral("renglones"), cuerpo());
  nrodeitems_ = crea_valor(QStringLiteral("nrodeitems"), cuerpo());
  totalticket_ = crea_valor(QStringLiteral("totalticket"), cuerpo());
  totaldivisas_ = crea_valor(QStringLiteral("totaldivisas"), cuerpo());
  ultimoticket_ = crea_valor(QStringLiteral("ultimoticket"), cuerpo());
  ultimoticket_->setCursor(Qt::PointingHandCursor);
  ultimoticket_->setToolTip(QStringLiteral("Totales del último ticket"));
  par(QStringLiteral("Renglones:"), renglones_, 0, 0);
  par(QStringLiteral("Cantidades:"), nrodeitems_, 1, 0);
  par(QStringLiteral("Ultimo Ticket Impreso"), ultimoticket_, 2, 0);
  par(QStringLiteral("Total  Venta Actual:"), totalticket_, 0, 3);
  par(QStringLiteral("Divisas:"), totaldivisas_, 1, 3);
  estado->setColumnStretch(2, 1);
  estado->setColumnMinimumWidth(4, 220);
  lay->addLayout(estado);
  auto* abajo = new QHBoxLayout;
  auto* ticket = crea_boton(QStringLiteral("Ticket(*)"), QStringLiteral("ticket"), cuerpo());
  auto* devolucion = crea_boton(QStringLiteral("Devolución"), QStringLiteral("devolucion"), cuerpo());
  auto* editar = crea_boton(QStringLiteral("Editar"), QStringLiteral("editar"), cuerpo());
  auto* clientes = crea_boton(QStringLiteral("Clientes"), QStringLiteral("clientes"), cuerpo());
  auto* caja = crea_boton(QStringLiteral("Caja"), QStringLiteral("caja"), cuerpo());
  for (QPushButton* b : {ticket, devolucion, editar, clientes, caja}) {
    b->setEnabled(false);  // until its screen is plugged in
    abajo->addWidget(b);
  }
  abajo->addStretch(1);
  lay->addLayout(abajo);

  // A child of the screen and in no layout, so it can float over the other widgets; alterna_ultimo
  // places it.
  panel_ultimo_ = new QLabel(this);
  panel_ultimo_->setObjectName(QStringLiteral("panel_ultimo"));
  panel_ultimo_->setAttribute(Qt::WA_TransparentForMouseEvents);
  panel_ultimo_->hide();
  aviso_z_ = new AvisoZ(this);
  // Takes the Z reminder away two seconds after it was started; done stops it if the screen closes
  // sooner.
  oculta_z_ = new QTimer(this);
  oculta_z_->setSingleShot(true);
  oculta_z_->setInterval(2000);
  connect(oculta_z_, &QTimer::timeout, aviso_z_, &QWidget::hide);

  connect(buscando_, &QLineEdit::returnPressed, this, [this] {
    if (buscando_->text().isEmpty()) return;
    agregar(buscando_->text());  // the code stays, selected: the reader's next code replaces it
  });
  connect(buscar, &QPushButton::clicked, this, &pdv1::busca);
  connect(suma, &QPushButton::clicked, this, &pdv1::suma);
  connect(resta, &QPushButton::clicked, this, &pdv1::resta);
  connect(cantidad_, &CantidadVenta::enter, this, [this] {
    fija_cantidad();
    // Back to the code box: the reader's next code adds a product instead of being typed into
    // the quantity.
    al_codigo();
  });
  connect(quita, &QPushButton::clicked, this, &pdv1::quita);
  connect(borrar, &QPushButton::clicked, this, &pdv1::borrar_ticket);
  connect(ticket, &QPushButton::clicked, this, &pdv1::ticket);
  connect(devolucion, &QPushButton::clicked, this, &pdv1::devolucion);
  connect(editar, &QPushButton::clicked, this, [this] { abre(Editar); });
  connect(clientes, &QPushButton::clicked, this, [this] { abre(Clientes); });
  connect(caja, &QPushButton::clicked, this, [this] { abre(Caja); });
  connect(anterior, &QToolButton::clicked, this, &pdv1::menu_anterior);
  connect(siguiente, &QToolButton::clicked, this, &pdv1::menu_siguiente);
  // The signal comes from a choice by the user, not from the index changes made in cargamenu and
  // llena_selector. Entries read letter, " - ", name, so the first character is the menu letter.
  connect(selector_, &QComboBox::activated, this, [this](int i) {
    const QString t = selector_->itemText(i);
    if (!t.isEmpty()) elige_menu(t.left(1));
    buscando_->setFocus();
  });
  // Keeps estado_.actual on the line the operator picks. The llenando_ test ignores row changes
  // caused by refilling the grid or by selecciona_actual, which would otherwise overwrite the
  // current line.
  connect(grilla_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            if (llenando_ || !i.isValid() || i.row() >= int(modelo_->filas().size())) return;
            // What is stored is the line's own `fila`, not its position in the grid.
            estado_.actual = modelo_->filas()[size_t(i.row())].fila;
          });

  // Set once every widget exists, so that each one is styled by its name.
  setStyleSheet(styleSheet() +
                QStringLiteral(" QLabel#totalticket { font-size: 30px; font-weight: bold; color: #0b4f2c; }"
                               " QLabel#totaldivisas { font-size: 18px; font-weight: bold; color: #1f3b5c; }"
                               " QLabel#menu1 { font-size: 15px; font-weight: bold; color: #1f3b5c; }"
                               " QLabel#ultimoticket { color: #1f3b5c; text-decoration: underline; }"
                               " QLabel#panel_ultimo { background: #fffbe6; border: 1px solid #c9b458;"
                               " padding: 8px; font-family: monospace; }"
                               " QLineEdit#buscando { font-size: 20px; padding: 4px; }"
                               " QPushButton { padding: 6px 10px; }"
                               " QPushButton:disabled { color: #9aa5b1; }"));

  // The digit, sign, slash and letter keys reach the screen from whichever of its widgets has the
  // focus; the boxes that take typing keep them.
  qApp->installEventFilter(this);

  // Comes before the rate label because it loads the day's rate into the session. The
  // pending-document check inside it does nothing yet, as the screen is not visible; showEvent
  // runs it later.
  reabre();
  tasa_->setText(QStringLiteral(" Tasa: ") + masked_text(s_.c_cambiodeldia, kXpic1, marcas).trimmed());
  if (pos::revisa_z(db_, s_, QDateTime::currentDateTime())) {
    aviso_z_->show();
    aviso_z_->raise();
    oculta_z_->start();
  }
  buscando_->setFocus();
}

pdv1::~pdv1() = default;

QDoubleSpinBox* pdv1::cantidad() const { return cantidad_; }

const std::vector<pos::Renglon>& pdv1::lineas() const { return modelo_->filas(); }

// Null when no button has that name, so callers must test the result, as pon_accion does.
QPushButton* pdv1::boton(const QString& nombre) const { return findChild<QPushButton*>(nombre); }
// Takes 1 to 10 and does not check it; other values would read outside the array.
QLabel* pdv1::etiqueta_rapida(int i) const { return etiquetas_[size_t(i - 1)]; }
QLabel* pdv1::etiqueta(const QString& nombre) const { return findChild<QLabel*>(nombre); }
// Asks whether the panel would show if the screen did, so the answer does not depend on the screen
// itself being visible.
bool pdv1::mostrando_ultimo() const { return panel_ultimo_->isVisibleTo(const_cast<pdv1*>(this)); }
bool pdv1::mostrando_aviso_z() const { return aviso_z_->isVisibleTo(const_cast<pdv1*>(this)); }

// The names are indexed by Accion, so their order must follow that enumeration. An empty function
// disables its button again.
void pdv1::pon_accion(Accion a, AbreDesdeVenta f) {
  static const char* const kNombres[kAcciones] = {"ticket", "devolucion", "clientes", "caja", "editar"};
  acciones_[a] = std::move(f);
  if (QPushButton* b = boton(QString::fromLatin1(kNombres[a]))) b->setEnabled(static_cast<bool>(acciones_[a]));
}

void pdv1::abre_tablas() {
  struct Abre { const char* tabla; const char* orden; };
  // `xivas` too: the VAT look-up of every scan then borrows it instead of opening it each time.
  static constexpr Abre kTablas[] = {{"mimenu", "mimenu"}, {"botones", "botones"}, {"ticket", ""},
                                     {"almacen", "codigo"}, {"facturas", "fecha"}, {"xcontrol", ""},
                                     {"clientes", ""}, {"moneda", ""}, {"xivas", ""}};
  QStringList fallas;
  for (const Abre& t : kTablas) {
    // A failure does not stop the loop: the remaining tables are still tried and one message lists
    // whatever could not be opened.
    if (!db_.abrir(t.tabla, t.orden))
      fallas << QStringLiteral("%1: %2").arg(QLatin1String(t.tabla), QString::fromStdString(db_.ultimo_error().message()));
  }
  if (!fallas.isEmpty())
    avisa({QStringLiteral("No se pudieron abrir las tablas de la venta:\n") + fallas.join(u'\n')});
}

// Runs at construction, after a child screen closes and when the window becomes active again. The
// order counts: tables open first, a pending document is finished before the sale is read, and the
// rate is loaded before recalcula converts with it. The test of cerrado_ keeps a late event from
// reopening tables that done has closed.
void pdv1::reabre() {
  if (cerrado_) return;
  abre_tablas();
  revisa_pendiente();
  s_.c_cambiodeldia = cambio_del_dia(db_);
  cargamenu();
  llena_selector();
  recalcula();
}

// A document the program stopped storing or printing (it was killed, the power went): its
// store is finished and the cashier may print it now. Once the screen shows, so the print
// window has the screen to sit on and its hook is plugged.
void pdv1::revisa_pendiente() {
  if (!isVisible()) return;
  const std::optional<pos::Pendiente> p = pos::completa_documento(db_);
  if (!p) return;
  avisa(p->avisos);
  // The cashier is asked only when there is a print job and a function to print it; otherwise just
  // the first line of the notice is shown.
  if (p->trabajo && imprime_pendiente_) {
    if (pregunta(pos::aviso_pendiente(p->numero))) imprime_pendiente_(this);
  } else {
    avisa({pos::aviso_pendiente(p->numero).section(u'\n', 0, 0)});
  }
  // Reached after a "no" as well as after printing: the cashier's answer settles the matter.
  pos::marca_impreso(db_);
}

// While a box is open ocupado_ keeps the key filter quiet and lets changeEvent recognise the focus
// change as ours. The earlier value is put back instead of false, so a box shown during a longer
// operation does not end its busy state.
void pdv1::avisa(const std::vector<QString>& avisos) {
  const bool antes = ocupado_;
  ocupado_ = true;
  for (const QString& a : avisos) d_.aviso(s_.c_aviso, a, Dialogos::Icono::Informacion);
  ocupado_ = antes;
}

// Guards ocupado_ in the same way as avisa; `critica` only selects the kind of box.
bool pdv1::pregunta(const QString& texto, bool critica) {
  const bool antes = ocupado_;
  ocupado_ = true;
  const bool si = critica ? d_.pregunta_critica(s_.c_aviso, texto) : d_.pregunta(s_.c_aviso, texto);
  ocupado_ = antes;
  return si;
}

// Takes a typed or scanned code as well as a quick button's digit. The new-sale flag and `primera`
// are copied before the call because pos::agregar works on estado_, and comparing them afterwards
// tells whether the sale is still the same one.
void pdv1::agregar(const QString& entrada) {
  const bool nueva = estado_.swticketnuevo;
  const uint32_t primera = estado_.primera;
  const std::vector<QString> avisos = pos::agregar(db_, estado_, entrada, QDate::currentDate());
  avisa(avisos);
  // A line added to a sale that was not emptied (emptying moves `primera`, also when a stored
  // sale's mark did it): the totals and the grid grow by that line alone, which is what a full
  // recompute would give.
  if (avisos.empty() && !nueva && estado_.primera == primera) {
    if (std::optional<pos::Renglon> r = pos::renglon(db_, estado_.actual)) {
      // Adds to the totals before the line is moved into the model, since the moved-from line can
      // no longer be read.
      pos::suma_renglon(totales_, *r, s_.c_cambiodeldia);
      modelo_->agrega(std::move(*r));
      muestra_totales();
      selecciona_actual();
      al_codigo();
      return;
    }
  }
  // The general path, for a new or emptied sale, for any notice, or when the line cannot be read
  // back.
  recalcula();
  al_codigo();
}

void pdv1::al_codigo() {
  buscando_->setFocus();
  buscando_->selectAll();
}

// Totals and lines come from one call, so the figures and the grid describe the same state.
// Replacing the rows can move the grid's current row; llenando_ keeps that from changing
// estado_.actual before selecciona_actual reads it.
void pdv1::recalcula() {
  std::vector<pos::Renglon> l;
  totales_ = pos::recalcula(db_, estado_, s_.c_cambiodeldia, &l);
  llenando_ = true;
  modelo_->pon(std::move(l));
  llenando_ = false;
  muestra_totales();
  selecciona_actual();
}

void pdv1::muestra_totales() {
  const Marcas m = s_.marcas();
  renglones_->setText(masked_text(Decimal(totales_.renglones), u"999", m).trimmed());
  nrodeitems_->setText(masked_text(totales_.nrodeitems, u"9,999.999", m).trimmed());
  totalticket_->setText(masked_text(totales_.totalticket, kXpic1, m).trimmed());
  totaldivisas_->setText(masked_text(totales_.totaldivisas, kXpic1, m).trimmed());
  ultimoticket_->setText(totales_.ultimoticket);
  // With no lines the box keeps its last number, as there is no quantity to show.
  if (totales_.renglones > 0) cantidad_->pon(totales_.cantidad_ultima);
}

// Turns estado_.actual into a grid row. With lines whose `fila` is 7, 9 and 12 and an actual of 9,
// row 1 is selected. The search goes from the end, where a line just added is found at once; with
// no match the selection is cleared.
void pdv1::selecciona_actual() {
  const auto& filas = modelo_->filas();
  int fila = -1;
  for (int i = int(filas.size()) - 1; i >= 0; --i) {
    if (filas[size_t(i)].fila == estado_.actual) {
      fila = i;
      break;
    }
  }
  llenando_ = true;
  if (fila >= 0) {
    const QModelIndex i = modelo_->index(fila, 0);
    grilla_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grilla_->scrollTo(i);
  } else {
    grilla_->selectionModel()->clearSelection();
  }
  llenando_ = false;
}

void pdv1::cargamenu() {
  menu1_->setText(pos::titulo_menu(db_, estado_.elmenu));
  const std::array<QString, 10> nombres = pos::nombres_botones(db_, estado_.elmenu);
  for (int i = 0; i < 10; ++i) etiquetas_[size_t(i)]->pon(nombres[size_t(i)]);
  // The chooser shows the menu on show too (none for a letter without a menu).
  const QSignalBlocker quieto(selector_);
  // The separator is part of the search, so the letter has to be the entire prefix. No match gives
  // -1, which leaves the chooser blank.
  selector_->setCurrentIndex(selector_->findText(estado_.elmenu + QStringLiteral(" - "), Qt::MatchStartsWith));
}

void pdv1::llena_selector() {
  const QSignalBlocker quieto(selector_);
  selector_->clear();
  int actual = -1;
  for (const QString& m : pos::lista_menus(db_)) {
    // The count before adding is the index the entry is about to get. If no entry matches, the
    // chooser ends with nothing selected.
    if (m.startsWith(estado_.elmenu + QStringLiteral(" - "))) actual = selector_->count();
    selector_->addItem(m);
  }
  selector_->setCurrentIndex(actual);
}

void pdv1::elige_menu(const QString& letra) {
  estado_.elmenu = letra;
  cargamenu();
}

void pdv1::menu_anterior() { elige_menu(pos::menu_vecino(db_, estado_.elmenu, -1)); }
void pdv1::menu_siguiente() { elige_menu(pos::menu_vecino(db_, estado_.elmenu, +1)); }

// The digit goes through agregar just like a code entered by hand, so clicks, keys and typed
// digits share one path.
void pdv1::pulsa_boton(int i) {
  if (i < 1 || i > 10) return;
  agregar(pos::digito_boton(i));
}

void pdv1::suma() {
  // Kept so that the same line is current after the rebuild, whatever recalcula leaves in
  // estado_.actual. resta and fija_cantidad do the same.
  const uint32_t fila = estado_.actual;
  if (!pos::suma(db_, estado_)) return;
  recalcula();
  estado_.actual = fila;
  selecciona_actual();
}

// Three outcomes: a question, where a yes removes the line; no change, where nothing is redrawn;
// or a changed quantity, where the line stays selected. After a removal `fila` is not put back,
// because that line is gone.
void pdv1::resta() {
  const uint32_t fila = estado_.actual;
  const pos::Resta r = pos::resta(db_, estado_);
  if (r.pregunta) {
    if (pregunta(*r.pregunta) && pos::quita(db_, estado_)) {
      recalcula();
      al_codigo();
    }
    return;
  }
  if (!r.cambio) return;
  recalcula();
  estado_.actual = fila;
  selecciona_actual();
}

void pdv1::fija_cantidad() {
  const uint32_t fila = estado_.actual;
  const std::optional<Decimal> v = cantidad_->valor();
  // An unreadable or refused quantity leaves the sale as it was, and the box keeps what was typed.
  if (!v || !pos::fija_cantidad(db_, estado_, *v)) return;
  recalcula();
  estado_.actual = fila;
  selecciona_actual();
}

void pdv1::quita() {
  // The order of the tests is the procedure: no question without a current line, no removal
  // without a yes, no redraw without a removal.
  if (pos::renglon(db_, estado_.actual) && pregunta(pos::kDeseaBorrar) && pos::quita(db_, estado_)) recalcula();
  // Answered either way, the button keeps no focus: the next scan must not press quick buttons.
  al_codigo();
}

void pdv1::borrar_ticket() {
  const std::optional<QString> q = pos::pregunta_borrar_ticket(db_);
  // Without a question text there is nothing to clear, and the focus stays where it is.
  if (!q || !pregunta(*q, true)) return;  // under the stop icon
  // Works on estado_ alone, without the database; recalcula then rebuilds the grid and totals from
  // the new state.
  pos::borra_ticket(estado_);
  recalcula();
  al_codigo();
}

void pdv1::ticket() {
  // Strictly above zero, while devolucion also accepts zero: a total of 0.00 opens the returns
  // screen but not this one, and a negative total opens neither.
  if (totales_.totalticket > Decimal()) abre(Ticket);
}

void pdv1::devolucion() {
  if (totales_.totalticket >= Decimal()) abre(Devolucion);
}

// Opens one of the plugged-in screens and waits for it. The first test also prevents opening a
// second screen on top of one already running.
void pdv1::abre(Accion a) {
  if (cerrado_ || ocupado_ || !acciones_[a]) return;
  oculta_ultimo();
  ocupado_ = true;
  const bool guardada = acciones_[a](s_, db_, d_, *this);
  ocupado_ = false;
  // True means the screen stored the document, so the sale is finished. The flag marks the next
  // line as the start of a new sale, and agregar then takes the full recompute.
  if (guardada) estado_.swticketnuevo = true;
  reabre();
  // Whatever had the focus when it opened (a button reached with Tab), the next customer's first
  // scan goes to the code box.
  al_codigo();
}

// Follows the same pattern as abre. The code is added only after reabre, since agregar needs the
// tables open and the totals current; an empty code means nothing was chosen.
void pdv1::busca() {
  if (cerrado_ || ocupado_) return;
  oculta_ultimo();
  ocupado_ = true;
  const QString codigo = abre_pdv1_buscar(s_, db_, d_, this);
  ocupado_ = false;
  reabre();
  if (codigo.isEmpty()) {
    al_codigo();
    return;
  }
  buscando_->setText(codigo);
  agregar(codigo);
}

void pdv1::alterna_ultimo() {
  if (mostrando_ultimo()) {
    oculta_ultimo();
    return;
  }
  const std::vector<QString> lineas = pos::panel_ultimo_ticket(db_);
  if (lineas.empty()) return;
  QStringList texto;
  for (const QString& l : lineas) texto << l;
  panel_ultimo_->setText(texto.join(u'\n'));
  // The size must be settled before the panel is placed, because its position is worked out from
  // its height.
  panel_ultimo_->adjustSize();
  // Converted to screen coordinates, since the label sits inside the body widget and the panel
  // does not. The panel goes 4 pixels above the label and is held at 0 so that it never starts off
  // the left or top edge.
  QPoint donde = ultimoticket_->mapTo(this, QPoint(0, 0));
  donde.ry() -= panel_ultimo_->height() + 4;
  panel_ultimo_->move(std::max(0, donde.x()), std::max(0, donde.y()));
  panel_ultimo_->show();
  panel_ultimo_->raise();
}

void pdv1::oculta_ultimo() { panel_ultimo_->hide(); }

// Returns true when the key was used, and eventFilter then swallows it. A key counts as used even
// if its action declines, such as "*" with a total of zero.
bool pdv1::tecla(const QString& texto) {
  if (texto.size() != 1) return false;
  const QChar c = texto.front();
  if (c >= u'0' && c <= u'9') {
    // "7" presses button 7 and "0" presses button 10.
    pulsa_boton(c == u'0' ? 10 : c.digitValue());
    return true;
  }
  switch (c.unicode()) {
    case u'+': suma(); return true;
    case u'-': resta(); return true;
    case u'*': ticket(); return true;
    case u'/': busca(); return true;
    default: break;
  }
  if (c.unicode() < 128) {
    if (std::optional<QString> letra = pos::letra_de_tecla(c)) {
      elige_menu(*letra);
      return true;
    }
  }
  return false;
}

// Installed on the application, so it sees the events of other windows too; hence the checks on
// the window and on the object. Returning true stops the event before its target gets it.
bool pdv1::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress && o->isWidgetType() && !cerrado_ && !ocupado_) {
    auto* w = static_cast<QWidget*>(o);
    auto* k = static_cast<QKeyEvent*>(e);
    const bool propia = w->window() == this;
    // Ctrl, Alt and Meta combinations are left for shortcuts. Shift is not excluded, because on
    // many keyboards "+", "*" and "/" need it.
    if (propia && !toma_texto(o) && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        tecla(k->text()))
      return true;
    return false;
  }
  // The list is read again on entering the chooser, so it offers the menus as they are now.
  if (o == selector_ && e->type() == QEvent::FocusIn) llena_selector();
  if (o == ultimoticket_) {
    if (e->type() == QEvent::MouseButtonPress) {
      alterna_ultimo();
      return true;
    }
    if (e->type() == QEvent::Leave) oculta_ultimo();
  }
  if (e->type() == QEvent::MouseButtonPress) {
    for (int i = 0; i < 10; ++i) {
      if (o != etiquetas_[size_t(i)]) continue;
      // The caption sends its button's digit to whatever has the focus: in the code box it is
      // typed, anywhere else it presses the button.
      QWidget* destino = QApplication::focusWidget();
      // With no focus widget, or one in another window, the key goes to the screen itself. It then
      // passes through this same filter, where tecla presses the button.
      if (!destino || destino->window() != this) destino = this;
      const QString digito = pos::digito_boton(i + 1);
      // Index 0 gives Key_1 and index 8 gives Key_9; index 9 carries "0", which does not follow
      // Key_9 and is handled apart.
      const int k = digito == u"0" ? Qt::Key_0 : Qt::Key_1 + i;
      QKeyEvent pulsa(QEvent::KeyPress, k, Qt::NoModifier, digito);
      QKeyEvent suelta(QEvent::KeyRelease, k, Qt::NoModifier, digito);
      QApplication::sendEvent(destino, &pulsa);
      QApplication::sendEvent(destino, &suelta);
      return true;
    }
  }
  return Pantalla::eventFilter(o, e);
}

void pdv1::changeEvent(QEvent* e) {
  Pantalla::changeEvent(e);
  if (e->type() != QEvent::ActivationChange || cerrado_) return;
  if (!isActiveWindow()) {
    // Losing the focus to a box or screen of our own: its return is handled where it was opened.
    propio_ = ocupado_;
    return;
  }
  // The window is back from one of our own boxes or screens. The caller does its own refresh, so a
  // second one here would repeat the work. A separate flag is needed because ocupado_ may already
  // be false when this event arrives.
  if (propio_) {
    propio_ = false;
    return;
  }
  // Before the first show there is nothing to refresh: the constructor has just loaded everything.
  if (!visto_) return;
  // Back from another window: tables, rate, menus and totals are read again in case they changed
  // meanwhile.
  reabre();
  al_codigo();
}

void pdv1::showEvent(QShowEvent* e) {
  Pantalla::showEvent(e);
  // The zero timer waits for the event loop, when the screen is visible and revisa_pendiente no
  // longer returns early. recalcula follows because finishing a document may change the sale.
  if (!visto_) {
    // Once the screen is up: a document the program stopped storing or printing comes first.
    QTimer::singleShot(0, this, [this] {
      revisa_pendiente();
      recalcula();
    });
  }
  visto_ = true;
  const QRect r = rect();
  // Centred here and not in the constructor, because abre_pdv1 sets the final size after
  // construction.
  aviso_z_->move(r.center() - QPoint(aviso_z_->width() / 2, aviso_z_->height() / 2));
  buscando_->setFocus();
}

// The flag is set before the tables are closed, so that a focus or key event arriving during the
// close does not use or reopen them. A second call skips this part.
void pdv1::done(int r) {
  if (!cerrado_) {
    cerrado_ = true;
    oculta_z_->stop();
    db_.cerrar_todo();
  }
  Pantalla::done(r);
}

void abre_pdv1(Session& s, Datos& db, Dialogos& d, QWidget* padre, const std::function<void(pdv1&)>& conecta) {
  pdv1 v(s, db, d, padre);
  // The functions must be plugged in before exec shows the screen, since the first show may need
  // the one that prints a pending document.
  if (conecta) conecta(v);
  // Fills the parent's screen, or the primary one when there is no parent. If neither is found,
  // the size set in the constructor stays.
  if (QScreen* sc = padre && padre->screen() ? padre->screen() : QGuiApplication::primaryScreen())
    v.setGeometry(sc->availableGeometry());
  v.exec();
}

}  // namespace qv::ui

#include "pdv1.moc"
