/*
 * Shows modal Qt boxes and turns the user's answer into a bool, an index or an optional value.
 * Each method builds its dialog on the stack with the active window as parent, sets it up, blocks
 * in exec() and reads the answer before the dialog is destroyed. Cancelling a chooser or an input
 * box gives nullopt or -1, which callers can tell from an accepted empty text. Only mensaje01
 * depends on stored state: once pon_mensaje has installed a function, that function replaces the
 * plain box.
 */
#include "frame/dialogos.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

#include "frame/session.h"

namespace qv {

namespace {

// Evaluated at each call, so a box opened from another box gets that box as its parent. It is null
// when no window of the program is active, and the dialog then has no parent.
QWidget* padre() { return QApplication::activeWindow(); }

// Informacion leaves the switch and shares the final return, which also covers any value outside
// the enum.
QMessageBox::Icon icono_qt(Dialogos::Icono i) {
  switch (i) {
    case Dialogos::Icono::Advertencia: return QMessageBox::Warning;
    case Dialogos::Icono::Critico: return QMessageBox::Critical;
    case Dialogos::Icono::Pregunta: return QMessageBox::Question;
    case Dialogos::Icono::Informacion: break;
  }
  return QMessageBox::Information;
}

// A box always on top of the screens, which are always on top themselves.
void encima(QWidget& w) { w.setWindowFlag(Qt::WindowStaysOnTopHint, true); }

// The standard boxes speak Spanish whatever translations the machine has.
void en_castellano(QInputDialog& box) {
  // Changes only the button captions; the title and the label are set by each caller.
  box.setOkButtonText(QStringLiteral("Aceptar"));
  box.setCancelButtonText(QStringLiteral("Cancelar"));
}

// Sets the common captions, so a caller that wants its own wording for one of them must set it
// after this call, as elige_carpeta and elige_archivo do.
void en_castellano(QFileDialog& dlg, bool carpeta) {
  dlg.setLabelText(QFileDialog::FileName, carpeta ? QStringLiteral("Carpeta:") : QStringLiteral("Archivo:"));
  dlg.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
  dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Seleccionar"));
  dlg.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
  dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
}

// A question with "Si" (the default unless `no_primero`) and "No" (also Esc).
bool pregunta_si_no(QMessageBox::Icon icono, const QString& titulo, const QString& texto, bool no_primero = false) {
  QMessageBox box(icono, titulo, texto, QMessageBox::NoButton, padre());
  // Must come before exec(): changing window flags on a widget that is already visible hides it.
  encima(box);
  QPushButton* si = box.addButton(QStringLiteral("&Si"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  box.setDefaultButton(no_primero ? no : si);
  // Esc and closing the window count as a click on "No", so the comparison below gives false for
  // them.
  box.setEscapeButton(no);
  box.exec();
  // With custom buttons the value of exec() is opaque, so the answer is found by comparing the
  // clicked button.
  return box.clickedButton() == si;
}

}  // namespace

QString texto_mensaje01(const QString& texto) {
  // Trailing blanks are ignored only for the comparison; the text itself is returned as it came.
  static const QString kFin = QStringLiteral("presione Aceptar para continuar...");
  // A notice that already ends with the request (the settings screen's way in) shows it once.
  if (texto.trimmed().endsWith(kFin)) return texto;
  return texto + QStringLiteral("\n\n") + kFin;
}

void DialogosQt::aviso(const QString& titulo, const QString& texto, Icono icono) {
  QMessageBox box(icono_qt(icono), titulo, texto, QMessageBox::Ok, padre());
  encima(box);
  box.exec();
}

bool DialogosQt::pregunta(const QString& titulo, const QString& texto, Icono icono) {
  return pregunta_si_no(icono_qt(icono), titulo, texto);
}

bool DialogosQt::pregunta_critica(const QString& titulo, const QString& texto) {
  return pregunta_si_no(QMessageBox::Critical, titulo, texto);
}

bool DialogosQt::pregunta_no(const QString& titulo, const QString& texto) {
  return pregunta_si_no(QMessageBox::Warning, titulo, texto, true);
}

bool DialogosQt::error(const QString& titulo, const QString& texto) {
  QMessageBox box(QMessageBox::Critical, titulo, texto, QMessageBox::Ok | QMessageBox::Cancel, padre());
  encima(box);
  // Standard buttons are used here, so exec() returns the button itself; Esc gives Cancel and
  // therefore false.
  return box.exec() == QMessageBox::Ok;
}

bool DialogosQt::salida(const QString& titulo, const QString& texto) {
  QMessageBox box(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, padre());
  // Where the application object is a Protegida, this name is what it reports as the routine if an
  // event sent to this box throws.
  box.setObjectName(QStringLiteral("salida"));
  encima(box);
  QPushButton* si = box.addButton(QStringLiteral("&Si"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  // Replaces the shortcut that the "&" in the caption installed, so plain S answers without Alt.
  // It has to follow addButton, because setting the caption sets the shortcut again.
  si->setShortcut(QKeySequence(Qt::Key_S));
  no->setShortcut(QKeySequence(Qt::Key_N));
  // Enter answers "No", so leaving the program takes a deliberate "Si".
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == si;
}

std::optional<QString> DialogosQt::entrada(const QString& titulo, const QString& etiqueta, const QString& inicial) {
  QInputDialog box(padre());
  encima(box);
  en_castellano(box);
  box.setWindowTitle(titulo);
  box.setLabelText(etiqueta);
  box.setTextValue(inicial);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  // Accepting an empty box gives an empty string, not nullopt.
  return box.textValue();
}

// Takes the parent as an argument, so it also works for code that has no DialogosQt; the parameter
// hides the function padre() in this body.
std::optional<QString> pide_clave_qt(QWidget* padre, const QString& titulo, const QString& etiqueta) {
  QInputDialog box(padre);
  encima(box);
  en_castellano(box);
  box.setWindowTitle(titulo);
  box.setLabelText(etiqueta);
  // Masks only what is displayed; textValue() still returns the text as typed.
  box.setTextEchoMode(QLineEdit::Password);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.textValue();
}

void aviso_temporal_qt(QWidget* padre, const QString& titulo, const QString& texto, int segundos) {
  QMessageBox box(QMessageBox::Information, titulo, texto, QMessageBox::Ok, padre);
  encima(box);
  // The box is the timer's context object: if the user closes it first, its destruction cancels
  // the pending call, which would otherwise reach a dead object. With 3 seconds accept() runs
  // after 3000 ms and ends exec(); with 0 or less the box waits for the user.
  if (segundos > 0) QTimer::singleShot(segundos * 1000, &box, &QMessageBox::accept);
  box.exec();
}

std::optional<QString> DialogosQt::clave(const QString& titulo, const QString& etiqueta) {
  return pide_clave_qt(padre(), titulo, etiqueta);
}

void DialogosQt::aviso_temporal(const QString& titulo, const QString& texto, int segundos) {
  aviso_temporal_qt(padre(), titulo, texto, segundos);
}

int DialogosQt::elige(const QString& titulo, const QString& etiqueta, const QStringList& opciones) {
  // Answers without opening a box, since there would be nothing to pick.
  if (opciones.isEmpty()) return -1;
  QInputDialog box(padre());
  encima(box);
  en_castellano(box);
  box.setWindowTitle(titulo);
  box.setLabelText(etiqueta);
  box.setComboBoxItems(opciones);
  // Keeps the user to the listed options, so the text looked up below is one of them.
  box.setComboBoxEditable(false);
  if (box.exec() != QDialog::Accepted) return -1;
  // The index is recovered from the text, and indexOf returns the first match. Options should
  // therefore differ: picking the third of "A", "B", "A" gives 0.
  return static_cast<int>(opciones.indexOf(box.textValue()));
}

bool DialogosQt::mensaje01(const QString& texto) {
  // The installed function receives the text without the closing request; only the plain box below
  // adds it through texto_mensaje01.
  if (mensaje_) return mensaje_(texto, padre());
  QMessageBox box(QMessageBox::Information, QStringLiteral("Aviso del Sistema - Leer atentamente"),
                  texto_mensaje01(texto), QMessageBox::NoButton, padre());
  encima(box);
  QPushButton* aceptar = box.addButton(QStringLiteral("&Aceptar"), QMessageBox::AcceptRole);
  box.exec();
  return box.clickedButton() == aceptar;
}

std::optional<QString> DialogosQt::elige_impresora(const QString& titulo, const QString& actual) {
  // Declared before the dialog, which keeps a pointer to it and writes the user's choice into it;
  // the result is read from here, not from the dialog.
  QPrinter printer;
  // A blank name leaves the printer that QPrinter selected by default.
  if (!actual.trimmed().isEmpty()) printer.setPrinterName(actual.trimmed());
  QPrintDialog dlg(&printer, padre());
  dlg.setWindowTitle(titulo);
  encima(dlg);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  // Printing to a file has no printer name: nothing was chosen.
  if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty()) return std::nullopt;
  return printer.printerName();
}

std::optional<Fuente> DialogosQt::elige_fuente(const QString& titulo, const Fuente& actual) {
  // An empty name or a size of 0 or less, as in a default Fuente, starts the chooser at Courier 8.
  QFont inicial(actual.nombre.isEmpty() ? QStringLiteral("Courier") : actual.nombre, actual.tamano > 0 ? actual.tamano : 8);
  inicial.setBold(actual.negrita);
  inicial.setItalic(actual.cursiva);
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, inicial, padre(), titulo);
  // On cancel getFont returns the initial font, so only ok tells a cancel from picking the same
  // font again.
  if (!ok) return std::nullopt;
  // pointSize() is -1 for a font sized in pixels; 8 stands in, so the returned size is always
  // positive.
  return Fuente{f.family(), f.pointSize() > 0 ? f.pointSize() : 8, f.bold(), f.italic()};
}

std::optional<QString> DialogosQt::elige_carpeta(const QString& titulo, const QString& etiqueta,
                                                 const QString& inicial) {
  QFileDialog dlg(padre(), titulo, inicial);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  en_castellano(dlg, true);
  // Replaces the "Buscar en:" set just before; in the opposite order the caller's label would be
  // lost.
  dlg.setLabelText(QFileDialog::LookIn, etiqueta);
  // The list is tested before first(), which must not be called on an empty list.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().first();
}

std::optional<QString> DialogosQt::elige_archivo(const QString& titulo, const QString& boton, const QString& filtro) {
  QFileDialog dlg(padre(), titulo);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  // The extension in either case: tables copied from other systems often come upper-cased.
  dlg.setNameFilter(filtro + u' ' + filtro.toUpper());
  en_castellano(dlg, false);
  // Puts the caller's caption over the "Seleccionar" that en_castellano has just set.
  dlg.setLabelText(QFileDialog::Accept, boton);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().first();
}

}  // namespace qv
