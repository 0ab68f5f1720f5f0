// The title strip every screen carries in place of a system title bar, and the screen frame
// that puts it on top: a frameless, modal, always-on-top window whose window title is its
// caption and whose objectName is the screen's exact name.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace qv {

struct Session;
struct ErrorRuntime;
class Datos;
class Dialogos;

}  // namespace qv

namespace qv::ui {

// The caption across the window's width (dragging it moves the window), a help button and a
// close button. objectName "titulo_ventana". Both buttons are in the Tab chain (after the screen's
// own controls) but a click does not take the focus.
class titulo_ventana : public QWidget {
  Q_OBJECT
 public:
  titulo_ventana(const QString& caption, bool con_ayuda, QWidget* parent);
  void pon_caption(const QString& caption);
  QToolButton* boton_ayuda() const { return ayuda_; }
  QToolButton* boton_cerrar() const { return cerrar_; }

 signals:
  void cerrar();
  void ayuda();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QLabel* caption_;
  QToolButton* ayuda_;
  QToolButton* cerrar_;
  bool arrastra_ = false;
  QPoint desde_;
};

// A screen: the title strip above a body that the screen fills. The help button shows only
// when `tag` does not contain "sin-ayuda" and the data directory holds the help table; it opens
// ayuda01 with the screen's name in upper case. The close button and Esc close the screen.
class Pantalla : public QDialog {
  Q_OBJECT
 public:
  Pantalla(Session& s, Datos& db, Dialogos& d, const QString& nombre, const QString& caption,
           const QString& tag = {}, QWidget* parent = nullptr);
  titulo_ventana* titulo() const { return titulo_; }
  QWidget* cuerpo() const { return cuerpo_; }
  bool tiene_ayuda() const;

 protected:
  // Masked boxes read their mask character from the style sheet only on a change of style, which
  // never reaches them under a window that has a sheet of its own: one is sent on showing.
  void showEvent(QShowEvent* e) override;

  Session& s_;
  Datos& db_;
  Dialogos& d_;

 private:
  titulo_ventana* titulo_;
  QWidget* cuerpo_;
};

// The help dialog: "Instrucciones del Sistema", the help text of `pantalla` (editable only with
// eayuda.txt), "Aceptar" stores the text and answers true.
class ayuda01 : public Pantalla {
  Q_OBJECT
 public:
  ayuda01(Session& s, Datos& db, Dialogos& d, const QString& pantalla, QWidget* parent = nullptr);
  QString texto() const;
  void pon_texto(const QString& t);
  void aceptar();

 private:
  QString pantalla_;
  QPlainTextEdit* area_;
};

// Opens the help dialog modally; true when it closed with "Aceptar".
bool abre_ayuda(Session& s, Datos& db, Dialogos& d, const QString& pantalla, QWidget* parent);

// The support contact screen: the maker's support lines from the session's settings.
class contacto : public Pantalla {
  Q_OBJECT
 public:
  contacto(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr);
};

// The message dialog: "Aviso del Sistema - Leer atentamente", the text read-only followed by
// "presione Aceptar para continuar...", "Aceptar" (answers true) and the support contact button.
class mensaje01 : public Pantalla {
  Q_OBJECT
 public:
  mensaje01(Session& s, Datos& db, Dialogos& d, const QString& texto, QWidget* parent = nullptr);
  QString texto() const;

 private:
  QPlainTextEdit* area_;
};

// The error report of a screen: the report's box and, on Cancel, the exit dialog with its
// "Debe salir del Sistema!!".
void reporta_error(Session& s, Dialogos& d, const ErrorRuntime& e);

// The exit dialog: its title and text from the session, "Si" sets swsalir.
void salida(Session& s, Dialogos& d);

// The colours of the screens, one place.
namespace colores {
inline constexpr char kTitulo[] = "#1f3b5c";
inline constexpr char kTituloTexto[] = "#ffffff";
inline constexpr char kFondo[] = "#eef2f6";
}  // namespace colores

}  // namespace qv::ui
