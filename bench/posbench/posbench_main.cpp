// posbench: the till's scan time on a large shop. It builds a data directory with a big
// catalogue and sales history, then scans codes one after another and prints the time from
// Enter in the code box to the line shown, median and worst:
//   - core: agregar and what the sale screen does after it: the new line read back and added
//     to the totals, and, as a second pass, the full recompute reading every line;
//   - screen (when built with the sale screen): the real screen offscreen, the code typed into
//     its code box and Enter pressed, timed until the grid shows the new row.
// The sale is emptied every --vacia scans (not timed), as a shop's tickets are short.
//
//   posbench [--productos N] [--movi N] [--ticket-borradas N] [--scans N] [--vacia N] [--dir D] [--solo-nucleo]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

#include "almacen_grande.h"
#include "frame/datos.h"
#include "pos/venta.h"
#include "tax/cambio.h"

#ifdef POSBENCH_PANTALLA
#include "pantalla.h"
#endif

namespace {

using Reloj = std::chrono::steady_clock;

struct Opciones {
  posbench::Tienda tienda;
  int scans = 1000;
  int vacia = 50;
  std::filesystem::path dir;
  bool solo_nucleo = false;
};

// The codes scanned: products spread over the whole catalogue, one in ten by its alternative code.
std::vector<std::string> codigos(const Opciones& o) {
  std::mt19937 gen(20251222);
  std::uniform_int_distribution<uint32_t> producto(1, o.tienda.productos);
  std::vector<std::string> out;
  for (int i = 0; i < o.scans; ++i) {
    const uint32_t p = producto(gen);
    out.push_back(i % 10 == 9 ? posbench::codigo_alterno(p) : posbench::codigo_producto(p));
  }
  return out;
}

int mide_nucleo(const Opciones& o, const std::vector<std::string>& cods) {
  qv::Datos db(o.dir);
  // What the sale screen opens when it loads.
  for (auto [t, orden] : {std::pair{"mimenu", "mimenu"}, {"botones", "botones"}, {"ticket", ""}, {"almacen", "codigo"},
                          {"facturas", "fecha"}, {"xcontrol", ""}, {"clientes", ""}, {"moneda", ""}}) {
    if (!db.abrir(t, orden)) {
      std::fprintf(stderr, "posbench: %s: %s\n", t, db.ultimo_error().message().c_str());
      return 1;
    }
  }
  const qv::Decimal cambio = qv::cambio_del_dia(db);
  const QDate hoy = QDate::currentDate();
  // Two passes over the same codes, each from an empty sale: the sale screen's own path (the
  // new line read back and added to the totals) and the full recompute with every line read
  // for the grid, which the screen runs when a sale starts or it gets the focus back.
  for (const bool completo : {false, true}) {
    qv::pos::EstadoVenta estado;
    estado.swticketnuevo = true;
    qv::pos::Totales tot = qv::pos::recalcula(db, estado, cambio);
    std::vector<double> ms, solo_agregar;
    for (int i = 0; i < int(cods.size()); ++i) {
      if (i > 0 && i % o.vacia == 0) {
        qv::pos::borra_ticket(estado);
        tot = qv::pos::recalcula(db, estado, cambio);
      }
      const QString codigo = QString::fromStdString(cods[size_t(i)]);
      const auto t0 = Reloj::now();
      const std::vector<QString> avisos = qv::pos::agregar(db, estado, codigo, hoy);
      const auto t1 = Reloj::now();
      bool vista = false;
      if (completo) {
        std::vector<qv::pos::Renglon> lineas;
        tot = qv::pos::recalcula(db, estado, cambio, &lineas);
        vista = !lineas.empty() && lineas.back().fila == estado.actual;
      } else if (std::optional<qv::pos::Renglon> r = qv::pos::renglon(db, estado.actual)) {
        qv::pos::suma_renglon(tot, *r, cambio);
        vista = true;
      }
      const auto t2 = Reloj::now();
      if (!avisos.empty() || !vista || tot.renglones != i % o.vacia + 1) {
        std::fprintf(stderr, "posbench: scan %d (%s) did not add its line\n", i, cods[size_t(i)].c_str());
        return 1;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
      solo_agregar.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    if (!completo) posbench::imprime("nucleo agregar", posbench::cifras(solo_agregar));
    posbench::imprime(completo ? "nucleo agregar+recalcula (todas las lineas)" : "nucleo agregar+renglon+suma (como pdv1)",
                      posbench::cifras(ms));
  }
  return 0;
}

bool lee(int argc, char** argv, Opciones& o) {
  for (int i = 1; i < argc; ++i) {
    auto valor = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* a = argv[i];
    const char* v = nullptr;
    if (!std::strcmp(a, "--solo-nucleo")) { o.solo_nucleo = true; continue; }
    if (!(v = valor())) return false;
    if (!std::strcmp(a, "--productos")) o.tienda.productos = uint32_t(std::strtoul(v, nullptr, 10));
    else if (!std::strcmp(a, "--movi")) o.tienda.movimientos = uint32_t(std::strtoul(v, nullptr, 10));
    else if (!std::strcmp(a, "--ticket-borradas")) o.tienda.ticket_borradas = uint32_t(std::strtoul(v, nullptr, 10));
    else if (!std::strcmp(a, "--scans")) o.scans = std::atoi(v);
    else if (!std::strcmp(a, "--vacia")) o.vacia = std::atoi(v);
    else if (!std::strcmp(a, "--dir")) o.dir = v;
    else return false;
  }
  return o.tienda.productos > 0 && o.scans > 0 && o.vacia > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Opciones o;
  if (!lee(argc, argv, o)) {
    std::fprintf(stderr, "uso: posbench [--productos N] [--movi N] [--ticket-borradas N] [--scans N] [--vacia N] [--dir D] [--solo-nucleo]\n");
    return 2;
  }
  const bool temporal = o.dir.empty();
  o.dir = posbench::directorio_de_trabajo(o.dir, "posbench");
  if (o.dir.empty()) return 1;
  std::printf("directorio: %s\n", o.dir.c_str());
  std::printf("%d scans, venta vaciada cada %d (fuera de la medida)\n", o.scans, o.vacia);
  int rc = posbench::construye(o.dir, o.tienda) ? 0 : 1;
  const std::vector<std::string> cods = codigos(o);
  if (rc == 0) rc = mide_nucleo(o, cods);
#ifdef POSBENCH_PANTALLA
  if (rc == 0 && !o.solo_nucleo) rc = posbench::mide_pantalla(argc, argv, o.dir, cods, o.vacia);
#endif
  if (temporal) std::filesystem::remove_all(o.dir);
  return rc;
}
