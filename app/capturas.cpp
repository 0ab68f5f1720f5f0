// Pictures of the screens for the documentation: builds the splash, the login (over the stage
// screen, as it shows at start), the message dialog and the main menu on a demo program
// directory and saves each as a PNG. Usage: qv_capturas <program dir> <output dir>
// [width height].
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "frame/arranque.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/etapas.h"
#include "frame/inicio.h"
#include "frame/programa.h"
#include "frame/session.h"
#include "frame/titulo_ventana.h"

namespace {

// Lets the shown windows lay out and paint.
void asienta() {
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QEventLoop l;
    QTimer::singleShot(30, &l, &QEventLoop::quit);
    l.exec();
  }
}

bool guarda(const QPixmap& foto, const QString& archivo) {
  const bool ok = foto.save(archivo, "PNG");
  std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED", qPrintable(archivo));
  return ok;
}

// Shows the window, lets it lay out and paint, and saves what it shows.
bool guarda(QWidget& w, const QSize& tam, const QString& archivo) {
  w.setGeometry(QRect(QPoint(0, 0), tam));
  w.show();
  asienta();
  const bool ok = guarda(w.grab(), archivo);
  w.hide();
  return ok;
}

// A modal screen as the user meets it: over the full-screen stage screen, whose timer is held
// still so that no stage runs. On a real display the picture is the screen itself, with the
// window where it placed itself; elsewhere the window is centred and drawn onto the stage
// screen's picture.
bool guarda_sobre_etapas(qv::Session& s, qv::Datos& db, qv::Dialogos& d, QWidget& w, const QSize& tam,
                         const QString& archivo) {
  qv::entra1 fondo(s, db, d, {}, {}, nullptr, std::numeric_limits<int>::max());
  fondo.setGeometry(QRect(QPoint(0, 0), tam));
  fondo.show();
  QScreen* sc = QGuiApplication::primaryScreen();
  const bool pantalla = QGuiApplication::platformName() == QLatin1String("xcb") && sc && sc->geometry().size() == tam;
  if (!pantalla) {
    QRect r(QPoint(0, 0), w.size());
    r.moveCenter(fondo.geometry().center());
    w.move(r.topLeft());
  }
  w.show();
  asienta();
  QPixmap foto = pantalla ? sc->grabWindow(0) : QPixmap();
  if (foto.size() == tam) {
    std::fprintf(stderr, "grabbed from the screen: ");
  } else {
    foto = fondo.grab();
    QPainter p(&foto);
    p.drawPixmap(w.geometry().topLeft() - fondo.geometry().topLeft(), w.grab());
  }
  const bool ok = guarda(foto, archivo);
  w.hide();
  fondo.hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: qv_capturas <program dir> <output dir> [width height]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const QString salida = QString::fromLocal8Bit(argv[2]);
  const QSize tam = argc >= 5 ? QSize(std::atoi(argv[3]), std::atoi(argv[4])) : QSize(1024, 768);
  QDir().mkpath(salida);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  qv::Session s = qv::Session::en(dir);
  std::optional<qv::Datos> db;
  if (qv::arranque(s, db).siguiente != qv::Arranque::Siguiente::Etapas || !db) {
    std::fprintf(stderr, "the program is already running\n");
    return 1;
  }
  qv::DialogosQt d(s);
  bool ok = true;
  {
    qv::entra2 splash(s, nullptr, 1000.0);  // held still: the timers never tick in time
    ok &= guarda(splash, tam, salida + QStringLiteral("/entra2.png"));
  }
  if (auto login = qv::crea_seguridad(s, *db, d))
    ok &= guarda_sobre_etapas(s, *db, d, *login, tam, salida + QStringLiteral("/seguridad.png"));
  {
    class qv::mensaje01 m(s, *db, d, QStringLiteral("Guarde o copie en lugar seguro la información de el Sistema."));
    ok &= guarda(m, m.size(), salida + QStringLiteral("/mensaje01.png"));
  }
  if (s.c_usuario.isEmpty()) s.c_usuario = QStringLiteral("ADMINISTRADOR");
  {
    class qv::inicio menu(s, *db, d);
    qv::conecta_pantallas(menu);
    ok &= guarda(menu, tam, salida + QStringLiteral("/inicio.png"));
  }
  db->cerrar_todo();
  return ok ? 0 : 1;
}
