// stockbench: the product list "PRODUCTOS EN ALMACEN" over a large catalogue, the real screen
// offscreen. It builds a data directory with 100,000 products, then prints, median and worst:
//   - opening the list: built, shown and its first rows painted (goal under 300 ms), and the
//     re-read it does each time a record or count screen closes over it;
//   - a keystroke in the name box: from its 400 ms wait firing to the list model up to date, and
//     to the list painted (goal under 50 ms), typing names letter by letter and deleting them
//     again (the box emptied shows the whole catalogue).
//
//   stockbench [--productos N] [--veces N] [--dir D]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "almacen_grande.h"
#include "frame/datos.h"
#include "frame/session.h"
#include "silencio.h"
#include "stock/almacen.h"

namespace {

using Reloj = std::chrono::steady_clock;

double ms(Reloj::time_point a, Reloj::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Marks the moment `objeto` gets an event of type `tipo`, running `al_llegar` then.
class Vigia : public QObject {
 public:
  Vigia(QObject* objeto, QEvent::Type tipo, std::function<void()> al_llegar)
      : objeto_(objeto), tipo_(tipo), al_llegar_(std::move(al_llegar)) {
    objeto_->installEventFilter(this);
  }
  ~Vigia() override { objeto_->removeEventFilter(this); }
  bool visto = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == objeto_ && e->type() == tipo_) {
      visto = true;
      if (al_llegar_) al_llegar_();
    }
    return false;
  }

 private:
  QObject* objeto_;
  QEvent::Type tipo_;
  std::function<void()> al_llegar_;
};

// Runs the event loop until `hecho` holds or five seconds pass; false on the time out. It sleeps
// between events (a guard timer wakes it), so the waiting costs nothing the measures see.
bool espera(const std::function<bool()>& hecho) {
  QTimer guarda;
  guarda.start(100);
  const auto t0 = Reloj::now();
  while (!hecho()) {
    if (ms(t0, Reloj::now()) > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

struct Opciones {
  posbench::Tienda tienda{100000, 0, 0};
  int veces = 20;
  std::filesystem::path dir;
};

bool lee(int argc, char** argv, Opciones& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--productos")) o.tienda.productos = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
    else if (!std::strcmp(argv[i], "--veces")) o.veces = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir")) o.dir = argv[i + 1];
    else return false;
  }
  return argc % 2 == 1 && o.tienda.productos > 0 && o.veces > 0;
}

int mide(const Opciones& o, qv::Session& s, qv::Datos& db) {
  posbench::Silencio d;
  // Opening: the screen built, shown, and its list painted once.
  std::vector<double> abre, reabre;
  for (int i = 0; i < o.veces; ++i) {
    const auto t0 = Reloj::now();
    auto a = std::make_unique<qv::ui::almacen>(s, db, d);
    Vigia pinta(a->lista()->viewport(), QEvent::Paint, {});
    a->show();
    if (!espera([&] { return pinta.visto; })) {
      std::fprintf(stderr, "stockbench: the list never painted\n");
      return 1;
    }
    QCoreApplication::processEvents();
    abre.push_back(ms(t0, Reloj::now()));
    if (a->filas() != int(o.tienda.productos)) {
      std::fprintf(stderr, "stockbench: the list shows %d products of %u\n", a->filas(), o.tienda.productos);
      return 1;
    }
    const auto t1 = Reloj::now();
    a->relee();
    reabre.push_back(ms(t1, Reloj::now()));
  }
  posbench::imprime("almacen abre (construida, mostrada, pintada)", posbench::cifras(abre));
  posbench::imprime("almacen relee (al volver de la ficha)", posbench::cifras(reabre));

  // Keystrokes: each one waits for the box's timer, which is where the measure starts.
  qv::ui::almacen a(s, db, d);
  a.show();
  if (!QTest::qWaitForWindowExposed(&a)) {
    std::fprintf(stderr, "stockbench: the list never showed\n");
    return 1;
  }
  QTimer* espera_caja = a.findChild<QTimer*>(QStringLiteral("espera"));
  if (!espera_caja) {
    std::fprintf(stderr, "stockbench: the name box has no wait timer\n");
    return 1;
  }
  Reloj::time_point disparo{}, al_dia{};
  bool fuera = false;
  Vigia timer(espera_caja, QEvent::Timer, [&] {
    disparo = Reloj::now();
    // Queued now, it runs once the timer's handler (the filter) has returned.
    QMetaObject::invokeMethod(&a, [&] {
      al_dia = Reloj::now();
      fuera = true;
    }, Qt::QueuedConnection);
  });
  // The first paint of the list after the filter fired; queued from it, the mark lands once the
  // whole repaint is done.
  Reloj::time_point pintada_en{};
  bool pintada = false;
  Vigia pinta(a.lista()->viewport(), QEvent::Paint, [&] {
    if (!fuera || pintada) return;
    pintada = true;
    QMetaObject::invokeMethod(&a, [&] { pintada_en = Reloj::now(); }, Qt::QueuedConnection);
  });
  std::vector<double> modelo, pintura;
  std::vector<double> modelo_todo, pintura_todo;  // the box emptied: the whole catalogue
  auto tecla = [&](auto&& pulsa) {
    fuera = pintada = false;
    pintada_en = {};
    pulsa();
    if (!espera([&] { return fuera; })) {
      std::fprintf(stderr, "stockbench: the name box's wait never fired (\"%s\")\n", qPrintable(a.buscar()->text()));
      return false;
    }
    if (!espera([&] { return pintada_en != Reloj::time_point{}; })) {
      std::fprintf(stderr, "stockbench: the list never painted (\"%s\")\n", qPrintable(a.buscar()->text()));
      return false;
    }
    const bool todo = a.buscar()->text().trimmed().isEmpty();
    (todo ? modelo_todo : modelo).push_back(ms(disparo, al_dia));
    (todo ? pintura_todo : pintura).push_back(ms(disparo, pintada_en));
    return true;
  };
  a.buscar()->setFocus();
  for (const char* nombre : {"ARROZ", "PRODUCTO 00012", "CAFE", "QUESO PRODUCTO 0009"}) {
    for (const char* c = nombre; *c; ++c)
      if (!tecla([&] { QTest::keyClick(a.buscar(), *c); })) return 1;
    const int quedan = a.filas();
    while (!a.buscar()->text().isEmpty())
      if (!tecla([&] { QTest::keyClick(a.buscar(), Qt::Key_Backspace); })) return 1;
    std::printf("  \"%s\": %d productos; vacia: %d\n", nombre, quedan, a.filas());
  }
  posbench::imprime("filtro: disparo -> modelo al dia", posbench::cifras(modelo));
  posbench::imprime("filtro: disparo -> lista pintada", posbench::cifras(pintura));
  posbench::imprime("filtro vaciado: disparo -> modelo al dia", posbench::cifras(modelo_todo));
  posbench::imprime("filtro vaciado: disparo -> lista pintada", posbench::cifras(pintura_todo));
  if (d.cajas > 0) std::fprintf(stderr, "stockbench: %d boxes, the last: %s\n", d.cajas, qPrintable(d.ultima));
  return d.cajas == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Opciones o;
  if (!lee(argc, argv, o)) {
    std::fprintf(stderr, "uso: stockbench [--productos N] [--veces N] [--dir D]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool temporal = o.dir.empty();
  o.dir = posbench::directorio_de_trabajo(o.dir, "stockbench");
  if (o.dir.empty()) return 1;
  std::printf("directorio: %s\n", o.dir.c_str());
  int rc = posbench::construye(o.dir, o.tienda) ? 0 : 1;
  if (rc == 0) {
    QApplication app(argc, argv);
    qv::Session s = qv::Session::en(o.dir);
    qv::Datos db(o.dir);
    rc = mide(o, s, db);
  }
  if (temporal) std::filesystem::remove_all(o.dir);
  std::printf("%s\n", rc == 0 ? "ok" : "FALLO");
  return rc;
}
