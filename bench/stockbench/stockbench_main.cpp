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
#include "vigia.h"

namespace {

using posbench::ms;
using posbench::Reloj;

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
    if (!posbench::pintada(a->lista()->viewport(), [&] { a->show(); })) {
      std::fprintf(stderr, "stockbench: the list never painted\n");
      return 1;
    }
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
  posbench::Filtro filtro(espera_caja, a.lista()->viewport());
  std::vector<double> modelo, pintura;
  std::vector<double> modelo_todo, pintura_todo;  // the box emptied: the whole catalogue
  auto tecla = [&](auto&& pulsa) {
    double m = 0, p = 0;
    if (!filtro.tecla(pulsa, m, p)) {
      std::fprintf(stderr, "stockbench: the list never filtered or painted (\"%s\")\n", qPrintable(a.buscar()->text()));
      return false;
    }
    const bool todo = a.buscar()->text().trimmed().isEmpty();
    (todo ? modelo_todo : modelo).push_back(m);
    (todo ? pintura_todo : pintura).push_back(p);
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
