#include "frame/dialogos.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "frame/session.h"

namespace qv {

namespace {

QWidget* padre() { return QApplication::activeWindow(); }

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

}  // namespace

QString texto_mensaje01(const QString& texto) {
  return texto + QStringLiteral("\n\npresione Aceptar para continuar...");
}

void DialogosQt::aviso(const QString& titulo, const QString& texto, Icono icono) {
  QMessageBox box(icono_qt(icono), titulo, texto, QMessageBox::Ok, padre());
  encima(box);
  box.exec();
}

bool DialogosQt::pregunta(const QString& titulo, const QString& texto) {
  QMessageBox box(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, padre());
  encima(box);
  QPushButton* si = box.addButton(QStringLiteral("&Si"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  box.setDefaultButton(si);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == si;
}

bool DialogosQt::error(const QString& titulo, const QString& texto) {
  QMessageBox box(QMessageBox::Critical, titulo, texto, QMessageBox::Ok | QMessageBox::Cancel, padre());
  encima(box);
  return box.exec() == QMessageBox::Ok;
}

bool DialogosQt::salida(const QString& titulo, const QString& texto) {
  QMessageBox box(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, padre());
  box.setObjectName(QStringLiteral("salida"));
  encima(box);
  QPushButton* si = box.addButton(QStringLiteral("&Si"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  si->setShortcut(QKeySequence(Qt::Key_S));
  no->setShortcut(QKeySequence(Qt::Key_N));
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == si;
}

std::optional<QString> DialogosQt::entrada(const QString& titulo, const QString& etiqueta, const QString& inicial) {
  bool ok = false;
  QString t = QInputDialog::getText(padre(), titulo, etiqueta, QLineEdit::Normal, inicial, &ok,
                                    Qt::Dialog | Qt::WindowStaysOnTopHint);
  if (!ok) return std::nullopt;
  return t;
}

int DialogosQt::elige(const QString& titulo, const QString& etiqueta, const QStringList& opciones) {
  if (opciones.isEmpty()) return -1;
  bool ok = false;
  QString t = QInputDialog::getItem(padre(), titulo, etiqueta, opciones, 0, false, &ok,
                                    Qt::Dialog | Qt::WindowStaysOnTopHint);
  if (!ok) return -1;
  return static_cast<int>(opciones.indexOf(t));
}

bool DialogosQt::mensaje01(const QString& texto) {
  if (mensaje_) return mensaje_(texto, padre());
  QMessageBox box(QMessageBox::Information, QStringLiteral("Aviso del Sistema - Leer atentamente"),
                  texto_mensaje01(texto), QMessageBox::NoButton, padre());
  encima(box);
  QPushButton* aceptar = box.addButton(QStringLiteral("&Aceptar"), QMessageBox::AcceptRole);
  box.exec();
  return box.clickedButton() == aceptar;
}

}  // namespace qv
