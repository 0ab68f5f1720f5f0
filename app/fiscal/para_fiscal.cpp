/*
 * Builds the settings screen, where an edit is written to its table as it is made, with no
 * separate save step. The constructor opens the tables first, then campo() creates each text
 * field, loads it through lee() and ties typing to graba(). Buttons put their result in a field
 * with pon_texto(), which has to write it explicitly. On closing, done() reads the parameters back
 * into the session, and abre_para_fiscal() then looks at the session to decide whether the program
 * must end.
 */
#include "fiscal/para_fiscal.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "fiscal/parametros.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/seguridad.h"
#include "frame/errores.h"
#include "frame/session.h"

namespace qv::ui {

namespace {

// The current row's text of a field, without its blank padding; "" when the table has no row.
QString lee(Datos& db, const char* tabla, const char* campo) {
  dbf::Table* t = db.tabla(tabla);
  if (!t) return {};
  // Reading may move the table: from beyond either end it goes to the first row and stays there.
  // The position is tested again afterwards, so a table still without a current row gives an empty
  // text.
  if ((t->eof() || t->bof()) && !t->go_top().is_ok()) return {};
  if (t->eof()) return {};
  return QString::fromStdString(t->text(campo));
}

QLabel* nota(const QString& texto, QWidget* padre) {
  auto* l = new QLabel(texto, padre);
  l->setWordWrap(true);
  return l;
}

// `accesible` tells apart the buttons that share a caption ("busca").
QPushButton* boton(const QString& texto, const QString& nombre, const QString& accesible, QWidget* padre) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(nombre);
  b->setAccessibleName(accesible);
  return b;
}

}  // namespace

QString aviso_para_fiscal() {
  return QStringLiteral("Guarde o copie en lugar seguro la información del Sistema y de la Impresora.\n"
                        "Solo ingrese si tiene el conocimiento o la asesoría respectiva para cambiar los "
                        "datos de configuración.\n"
                        "presione Aceptar para continuar...");
}

para_fiscal::para_fiscal(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("para_fiscal"), QStringLiteral("PARAMETROS - Monitor Fiscal"), {}, parent) {
  resize(720, 520);
  // The tables must be open before the pages are built, because every field reads its value while
  // it is being created. A failed opening is told and the screen is still built; lee() gives an
  // empty text where there is no table.
  for (const char* t : {"xcontrol", "sistema", "impresora"}) {
    if (!db_.abrir(t))
      d_.aviso(s_.c_aviso,
               QStringLiteral("No se pudo abrir la tabla %1: %2")
                   .arg(QLatin1String(t), QString::fromStdString(db_.ultimo_error().message())),
               Dialogos::Icono::Advertencia);
  }

  auto* lay = new QVBoxLayout(cuerpo());
  paginas_ = new QTabWidget(cuerpo());
  paginas_->setObjectName(QStringLiteral("paginas"));
  lay->addWidget(paginas_);

  // "Sistema".
  auto* sistema = new QWidget(paginas_);
  auto* fs = new QFormLayout(sistema);
  QLineEdit* moneda = campo(sistema, "sistema", "moneda", 3, true);
  fs->addRow(QStringLiteral("Moneda Nacional:"), moneda);
  formula_ = campo(sistema, "sistema", "f_precio", 100, false);
  // The standard formula is read whole, with room for a few more terms.
  formula_->setMinimumWidth(formula_->fontMetrics().horizontalAdvance(fiscal::kFormulaEstandar + QString(12, u'x')));
  auto* recupera = boton(QStringLiteral("recupera"), QStringLiteral("recupera"),
                        QStringLiteral("Recuperar la formula de calculo de precio"), sistema);
  auto* ff = new QHBoxLayout;
  ff->addWidget(formula_, 1);
  ff->addWidget(recupera);
  // The row holds a layout and not a single widget, so the form cannot pair the label with the
  // field by itself. The buddy is set by hand, here and in the other rows that carry a button or a
  // legend.
  auto* lf = new QLabel(QStringLiteral("Formula de Calculo de Precio"), sistema);
  lf->setBuddy(formula_);
  fs->addRow(lf, ff);
  fs->addRow(QStringLiteral("Contador de Ticket:"), campo(sistema, "xcontrol", "factura", 10, true));
  // This "impresora" is a field of `sistema`, the report printer's name; the next page edits the
  // table called `impresora`.
  impresora_ = campo(sistema, "sistema", "impresora", 100, false);
  auto* busca1 = boton(QStringLiteral("busca"), QStringLiteral("busca_impresora"),
                       QStringLiteral("Buscar la impresora para reportes"), sistema);
  auto* fi = new QHBoxLayout;
  fi->addWidget(impresora_, 1);
  fi->addWidget(busca1);
  auto* li = new QLabel(QStringLiteral("Nombre de la Impresora para Reportes"), sistema);
  li->setBuddy(impresora_);
  fs->addRow(li, fi);
  paginas_->addTab(sistema, QStringLiteral("Sistema"));

  // "Impresora Fiscal".
  auto* fiscal = new QWidget(paginas_);
  auto* vf = new QVBoxLayout(fiscal);
  auto* fp = new QFormLayout;
  fp->addRow(QStringLiteral("Puerto de la Impresora:"), campo(fiscal, "impresora", "puerto", 10, false));
  QLineEdit* pie1 = campo(fiscal, "impresora", "pie1", 50, false);
  fp->addRow(QStringLiteral("Mensaje pie de Factura:"), pie1);
  fp->addRow(QString(), campo(fiscal, "impresora", "pie2", 50, false));
  fp->addRow(QString(), campo(fiscal, "impresora", "pie3", 50, false));
  // These two rows have an empty label, so each field gets an accessible name ending in its own
  // digit: "pie3" becomes "Mensaje pie de Factura 3". They are found by the object name campo()
  // gave them.
  for (const char* n : {"pie2", "pie3"})
    fiscal->findChild<QLineEdit*>(QLatin1String(n))->setAccessibleName(QStringLiteral("Mensaje pie de Factura ") + QLatin1String(n).right(1));
  // Makes a one-character field with its legend beside it. Both the field and the layout are
  // returned because the form row takes the layout while the label's buddy must be the field.
  auto con_ayuda = [&](const char* nombre, const QString& ayuda) {
    auto* f = new QHBoxLayout;
    QLineEdit* e = campo(fiscal, "impresora", nombre, 1, false);
    e->setMaximumWidth(40);
    f->addWidget(e);
    f->addWidget(new QLabel(ayuda, fiscal));
    f->addStretch();
    return std::pair{e, f};
  };
  auto [modelo, fm] = con_ayuda("modelo", QStringLiteral("1 = PNP, 2 = Vantor"));
  auto* lm = new QLabel(QStringLiteral("Modelo de impresora:"), fiscal);
  lm->setBuddy(modelo);
  fp->addRow(lm, fm);
  auto [tipo, ft] = con_ayuda("tipo", QStringLiteral("1 = USB, 2 = Serial"));
  auto* lt = new QLabel(QStringLiteral("Tipo de conexión:"), fiscal);
  lt->setBuddy(tipo);
  fp->addRow(lt, ft);
  fp->addRow(QStringLiteral("Serial Máquina Fiscal:"), campo(fiscal, "impresora", "maquina", 10, true));
  vf->addLayout(fp);
  auto* importante = new QGroupBox(QStringLiteral("IMPORTANTE"), fiscal);
  importante->setObjectName(QStringLiteral("importante"));
  auto* vi = new QVBoxLayout(importante);
  vi->addWidget(nota(QStringLiteral("Verifique los datos con detenimiento, si no tiene el conocimiento para alterar "
                                    "esta información, llame a su asesor de confianza o al soporte del sistema."),
                     importante));
  auto* cambio = nota(QStringLiteral("AL CAMBIAR UN VALOR DE LA IMPRESORA, DEBE CERRAR Y ABRIR NUEVAMENTE EL "
                                     "SISTEMA, PARA QUE LOS CAMBIOS SEAN EFECTIVOS."),
                      importante);
  cambio->setStyleSheet(QStringLiteral("color: #a01010; font-weight: bold;"));
  vi->addWidget(cambio);
  vf->addWidget(importante);
  vf->addStretch();
  paginas_->addTab(fiscal, QStringLiteral("Impresora Fiscal"));

  // "Ticket Comanda".
  auto* comanda = new QWidget(paginas_);
  auto* vc = new QVBoxLayout(comanda);
  auto* fc = new QFormLayout;
  tiquera_ = campo(comanda, "sistema", "tiquera", 100, false);
  auto* busca2 = boton(QStringLiteral("busca"), QStringLiteral("busca_tiquera"),
                       QStringLiteral("Buscar la impresora del ticket comanda"), comanda);
  auto* ftq = new QHBoxLayout;
  ftq->addWidget(tiquera_, 1);
  ftq->addWidget(busca2);
  auto* ltq = new QLabel(QStringLiteral("Nombre de la Impresora"), comanda);
  ltq->setBuddy(tiquera_);
  fc->addRow(ltq, ftq);
  fuente_ = campo(comanda, "sistema", "fuente", 100, false);
  auto* letra = boton(QStringLiteral("Tipo de Letra"), QStringLiteral("tipo_letra"), QStringLiteral("Tipo de Letra"), comanda);
  auto* ffu = new QHBoxLayout;
  ffu->addWidget(fuente_, 1);
  ffu->addWidget(letra);
  auto* lfu = new QLabel(QStringLiteral("Tipo de letra"), comanda);
  lfu->setBuddy(fuente_);
  fc->addRow(lfu, ffu);
  vc->addLayout(fc);
  auto* parametros = new QGroupBox(QStringLiteral("Parámetros de la comanda"), comanda);
  auto* fpar = new QFormLayout(parametros);
  fpar->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);  // two-digit spinners, not page-wide bars
  for (const fiscal::AjusteComanda& a : fiscal::ajustes_comanda()) {
    auto* sb = new QSpinBox(parametros);
    sb->setObjectName(QLatin1String(a.campo));
    // The range goes before the value, since a spin box clamps what it is given to the range it
    // has at that moment.
    sb->setRange(a.minimo, a.maximo);
    // An empty or non-numeric text reads as 0 and is then raised to the minimum if that is higher.
    // The signal is connected only afterwards, so loading, even with a clamped value, writes
    // nothing to the table.
    sb->setValue(lee(db_, "sistema", a.campo).toInt());
    // The handler copies this pointer and uses it at every change, so the name it points to must
    // outlive the screen.
    const char* nombre = a.campo;
    connect(sb, &QSpinBox::valueChanged, this,
            [this, nombre](int v) { graba("sistema", nombre, dbf::Value::of_number(std::to_string(v))); });
    fpar->addRow(QString::fromUtf8(a.etiqueta), sb);
  }
  vc->addWidget(parametros);
  vc->addWidget(nota(QStringLiteral("Definir valores del Formato de la Comanda"), comanda));
  vc->addWidget(nota(QStringLiteral("Las medidas del Ticket comanda, se indican en caracteres.\n"
                                    "La suma de los valores indicados, no debe superar el ancho del Ticket"),
                     comanda));
  vc->addStretch();
  paginas_->addTab(comanda, QStringLiteral("Ticket Comanda"));

  connect(recupera, &QPushButton::clicked, this, &para_fiscal::recupera);
  connect(busca1, &QPushButton::clicked, this, &para_fiscal::busca_impresora);
  connect(busca2, &QPushButton::clicked, this, &para_fiscal::busca_tiquera);
  connect(letra, &QPushButton::clicked, this, &para_fiscal::elige_letra);
  moneda->setFocus();
}

// `ancho` is the most characters the field takes, and a longer stored text is shown cut to it. The
// object name is the table field's name, which pon_texto() relies on. `tabla` and `nombre` are
// kept as bare pointers by the handler, so callers must pass strings that outlive the widget, such
// as literals.
QLineEdit* para_fiscal::campo(QWidget* padre, const char* tabla, const char* nombre, int ancho, bool mayusculas) {
  auto* e = new QLineEdit(padre);
  e->setObjectName(QLatin1String(nombre));
  e->setMaxLength(ancho);
  e->setText(lee(db_, tabla, nombre));
  e->setCursorPosition(0);  // a long formula or printer name reads from its start
  solo_imprimibles(e);
  // textEdited comes only from the user's typing, not from setText(). Changing the text inside the
  // handler therefore does not call it again, and loading a field does not write it.
  connect(e, &QLineEdit::textEdited, this, [this, e, tabla, nombre, mayusculas](const QString& t) {
    if (mayusculas && t != t.toUpper()) {
      // setText() sends the cursor to the end. Typing "b" between "A" and "C" leaves the cursor at
      // 2; it is put back there after the text becomes "ABC", so typing goes on in the middle.
      const int c = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(c);
    }
    // The text is taken from the field and not from `t`, which may still hold the lower-case
    // letters.
    graba(tabla, nombre, dbf::Value::of_text(e->text().toStdString()));
  });
  return e;
}

// A message from graba_parametro() means the write failed; it is shown, and the field keeps what
// was typed.
void para_fiscal::graba(const char* tabla, const char* campo, const dbf::Value& v) {
  if (auto m = fiscal::graba_parametro(db_, tabla, campo, v)) d_.aviso(s_.c_aviso, *m, Dialogos::Icono::Advertencia);
}

// For fields of `sistema` only, as the table is fixed here and the column comes from the object
// name. The text is cut to the field's length, and what the field then holds is written, so screen
// and table get the same value.
void para_fiscal::pon_texto(QLineEdit* e, const QString& t) {
  e->setText(t.left(e->maxLength()));
  graba("sistema", e->objectName().toLatin1().constData(), dbf::Value::of_text(e->text().toStdString()));
}

void para_fiscal::recupera() { pon_texto(formula_, fiscal::kFormulaEstandar); }

void para_fiscal::busca_en(QLineEdit* e, const QString& titulo) {
  // When no printer is chosen, neither the field nor the table is touched.
  if (auto nombre = d_.elige_impresora(titulo, e->text())) pon_texto(e, *nombre);
}

void para_fiscal::busca_impresora() { busca_en(impresora_, QStringLiteral("Impresora para Reportes")); }
void para_fiscal::busca_tiquera() { busca_en(tiquera_, QStringLiteral("Impresora del Ticket Comanda")); }

void para_fiscal::elige_letra() {
  // A scratch session receives the parsed font, so opening the font dialog leaves the running
  // session's own font alone. Its style is split into bold and italic for the dialog, and the
  // choice is joined into one text again for the field.
  Session actual;
  lee_fuente(fuente_->text().trimmed(), actual);
  const Fuente inicial{actual.c_fuente, actual.c_tamano, fiscal::estilo_negrita(actual.c_estilo),
                       fiscal::estilo_cursiva(actual.c_estilo)};
  if (auto f = d_.elige_fuente(QStringLiteral("Tipo de Letra"), inicial))
    pon_texto(fuente_, fiscal::texto_fuente(f->nombre, f->tamano, f->negrita, f->cursiva));
}

void para_fiscal::done(int r) {
  // The reload runs once, even if done() is called again; the flag is set first, so a call
  // arriving while a failure is being reported does not repeat it. Failures are told one by one
  // and do not keep the screen open.
  if (!cerrado_) {
    cerrado_ = true;
    for (const Fallo& f : fiscal::recarga_parametros(db_, s_)) reporta_error(s_, d_, error_de(f));
  }
  QDialog::done(r);
}

void abre_para_fiscal(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  if (!d.mensaje01(aviso_para_fiscal())) return;
  {
    // exec() returns after done() has reloaded the parameters, so the session is tested below with
    // its new values. The inner block destroys the screen before that test.
    para_fiscal p(s, db, d, padre);
    p.exec();
  }
  // The library bound at the main menu is of the old model: the program ends without asking.
  if (s.swsalida) s.swsalir = true;
}

}  // namespace qv::ui
