#include "pantalla.h"

#include <chrono>
#include <cstdio>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "almacen_grande.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/session.h"
#include "pos/pdv1.h"
#include "silencio.h"

namespace posbench {
namespace {

using Reloj = std::chrono::steady_clock;

double ms(Reloj::time_point a, Reloj::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int mide_pantalla(int argc, char** argv, const std::filesystem::path& dir, const std::vector<std::string>& codigos,
                  int vacia) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::Session s = qv::Session::en(dir);
  s.c_usuario = QStringLiteral("BENCH");
  qv::Datos db(dir);
  Silencio d;
  const auto abre = Reloj::now();
  qv::ui::pdv1 w(s, db, d);
  w.show();
  QApplication::setActiveWindow(&w);
  if (!QTest::qWaitForWindowActive(&w)) {
    std::fprintf(stderr, "posbench: the sale screen did not become active\n");
    return 1;
  }
  std::printf("pantalla: abierta y activa en %.1f ms\n", ms(abre, Reloj::now()));
  QLineEdit* caja = w.codigo();
  QAbstractItemModel* modelo = w.grilla()->model();
  if (!caja || !modelo) return 1;
  caja->setFocus();

  std::vector<double> manejo, con_pintura;
  for (size_t i = 0; i < codigos.size(); ++i) {
    if (i > 0 && i % size_t(vacia) == 0) {
      w.estado().swticketnuevo = true;
      w.recalcula();
      QCoreApplication::processEvents();
    }
    const int esperadas = modelo->rowCount() + 1;
    // The box keeps the last code selected, so the reader's next code replaces it.
    QTest::keyClicks(caja, QString::fromStdString(codigos[i]));
    const auto t0 = Reloj::now();
    QTest::keyClick(caja, Qt::Key_Return);
    while (modelo->rowCount() < esperadas && ms(t0, Reloj::now()) < 5000) QCoreApplication::processEvents();
    const auto t1 = Reloj::now();
    QCoreApplication::processEvents();  // the grid's and labels' repaint
    const auto t2 = Reloj::now();
    if (modelo->rowCount() != esperadas || d.cajas > 0) {
      std::fprintf(stderr, "posbench: scan %zu (%s) did not show its line (caja \"%s\", %d mensajes: %s)\n", i,
                   codigos[i].c_str(), caja->text().toUtf8().constData(), d.cajas, d.ultima.toUtf8().constData());
      return 1;
    }
    manejo.push_back(ms(t0, t1));
    con_pintura.push_back(ms(t0, t2));
  }
  imprime("pantalla Enter -> fila en la rejilla", cifras(manejo));
  imprime("pantalla Enter -> fila pintada", cifras(con_pintura));
  // What the screen does each time it gets the focus back (tables, rate, menu, full recompute).
  std::vector<double> reabre;
  for (int i = 0; i < 50; ++i) {
    const auto t0 = Reloj::now();
    w.reabre();
    reabre.push_back(ms(t0, Reloj::now()));
  }
  imprime("pantalla reabre (foco de vuelta)", cifras(reabre));
  w.close();
  return 0;
}

}  // namespace posbench
