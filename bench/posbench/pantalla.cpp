#include "pantalla.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <thread>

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

// The processor time this thread has used, in milliseconds: beside the wall time it tells the
// screen's own work from the time it waited (for the processor on a busy machine, or for the
// painting's helper threads).
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The machine's load over the last minute, as the kernel reports it (-1 when unknown).
double carga() {
  double l = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = -1;
    std::fclose(f);
  }
  return l;
}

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
  // The Z reminder (the shop's data has no Z report) covers the grid for its first two seconds
  // and animates over it; the scans measure the till as it works after that.
  if (w.mostrando_aviso_z()) {
    const auto t = Reloj::now();
    while (w.mostrando_aviso_z() && ms(t, Reloj::now()) < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("pantalla: aviso del reporte Z oculto tras %.0f ms; los scans empiezan sin el\n", ms(abre, Reloj::now()));
  }

  std::vector<double> manejo, con_pintura, cpu_pintura;
  int esperando = 0;  // scans whose wall time passed their processor time by more than 3 ms
  const double carga_antes = carga();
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
    const double c0 = cpu_ms();
    QTest::keyClick(caja, Qt::Key_Return);
    while (modelo->rowCount() < esperadas && ms(t0, Reloj::now()) < 5000) QCoreApplication::processEvents();
    const auto t1 = Reloj::now();
    QCoreApplication::processEvents();  // the grid's and labels' repaint
    const auto t2 = Reloj::now();
    const double c2 = cpu_ms();
    if (modelo->rowCount() != esperadas || d.cajas > 0) {
      std::fprintf(stderr, "posbench: scan %zu (%s) did not show its line (caja \"%s\", %d mensajes: %s)\n", i,
                   codigos[i].c_str(), caja->text().toUtf8().constData(), d.cajas, d.ultima.toUtf8().constData());
      return 1;
    }
    manejo.push_back(ms(t0, t1));
    con_pintura.push_back(ms(t0, t2));
    cpu_pintura.push_back(c2 - c0);
    if (ms(t0, t2) - (c2 - c0) > 3) ++esperando;
  }
  imprime("pantalla Enter -> fila en la rejilla", cifras(manejo));
  imprime("pantalla Enter -> fila pintada", cifras(con_pintura));
  imprime("pantalla Enter -> fila pintada (CPU del hilo)", cifras(cpu_pintura));
  std::printf("  %d de %zu scans esperaron mas de 3 ms sin CPU; carga de la maquina %.1f antes, %.1f despues (%u nucleos)\n",
              esperando, codigos.size(), carga_antes, carga(), std::thread::hardware_concurrency());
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
