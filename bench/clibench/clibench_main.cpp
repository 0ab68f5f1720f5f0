// clibench: the customers over 20,000 customers and 1,000,000 documents, 2,000 of them one
// customer's credit sales (with 500 of 20,000 payments). It prints, median and worst:
//   - the rules alone: the list read under a filter text (lista_clientes), and that customer's
//     statement built and laid out (estado_cuenta + texto_estado);
//   - the screens offscreen, when they are built: the customer list "CONTROL CLIENTES" opening
//     and its filter answering a keystroke, from its 400 ms wait firing to the list painted
//     (goal under 50 ms), and the account screen "PAGOS DEL CLIENTE" opening with that
//     customer's statement shown (goal under 200 ms) and building it again on gaining the focus.
//
//   clibench [--clientes N] [--facturas N] [--del-cliente N] [--veces N] [--dir D] [--solo-nucleo]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "almacen_grande.h"
#include "customers/estado_cuenta.h"
#include "frame/datos.h"
#include "opciones.h"
#include "vigia.h"
#ifdef CLIBENCH_PANTALLA
#include "pantalla.h"
#endif

namespace {

using posbench::ms;
using posbench::Reloj;

bool lee(int argc, char** argv, clibench::Opciones& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--solo-nucleo")) {
      o.solo_nucleo = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    const uint32_t n = uint32_t(std::strtoul(v, nullptr, 10));
    if (!std::strcmp(a, "--clientes")) o.tienda.clientes = n;
    else if (!std::strcmp(a, "--facturas")) o.tienda.facturas = n;
    else if (!std::strcmp(a, "--del-cliente")) o.tienda.del_cliente = n;
    else if (!std::strcmp(a, "--veces")) o.veces = int(n);
    else if (!std::strcmp(a, "--dir")) o.dir = v;
    else return false;
  }
  return o.tienda.clientes > 1 && o.tienda.del_cliente <= o.tienda.facturas && o.veces > 0;
}

int mide_nucleo(const clibench::Opciones& o) {
  qv::Datos db(o.dir);
  // What the list did on each pause in typing before it kept the customers it read: the whole
  // list read again under the text.
  std::vector<double> lista;
  size_t vistos = 0;
  for (int vuelta = 0; vuelta < 3; ++vuelta)
    for (const char* t : {"M", "MA", "MAR", "MARI", "MARIA", "MARIA P", "ROJ", "9999", ""}) {
      const auto t0 = Reloj::now();
      vistos += qv::clientes::lista_clientes(db, QString::fromLatin1(t)).size();
      lista.push_back(ms(t0, Reloj::now()));
    }
  posbench::imprime("nucleo: lista_clientes con un texto", posbench::cifras(lista));
  std::printf("  %zu filas vistas\n", vistos);

  std::vector<double> estado;
  size_t movimientos = 0, largo = 0;
  const QString rif = QString::fromStdString(posbench::rif_cliente(0));
  for (int vuelta = 0; vuelta < o.veces; ++vuelta) {
    const auto t0 = Reloj::now();
    const qv::clientes::EstadoCuenta e = qv::clientes::estado_cuenta(db, rif);
    largo = size_t(qv::clientes::texto_estado(e).size());
    estado.push_back(ms(t0, Reloj::now()));
    movimientos = e.movimientos.size();
  }
  posbench::imprime("nucleo: estado de cuenta (lee y arma el texto)", posbench::cifras(estado));
  std::printf("  %zu movimientos, %zu caracteres\n", movimientos, largo);
  return movimientos == size_t(o.tienda.del_cliente + o.tienda.pagos_del_cliente) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  clibench::Opciones o;
  if (!lee(argc, argv, o)) {
    std::fprintf(stderr,
                 "uso: clibench [--clientes N] [--facturas N] [--del-cliente N] [--veces N] [--dir D] [--solo-nucleo]\n");
    return 2;
  }
  const bool temporal = o.dir.empty();
  o.dir = posbench::directorio_de_trabajo(o.dir, "clibench");
  if (o.dir.empty()) return 1;
  std::printf("directorio: %s\n", o.dir.c_str());
  int rc = posbench::construye(o.dir, o.tienda) ? 0 : 1;
  if (rc == 0) rc = mide_nucleo(o);
#ifdef CLIBENCH_PANTALLA
  if (rc == 0 && !o.solo_nucleo) rc = clibench::mide_pantallas(argc, argv, o);
#endif
  if (temporal) std::filesystem::remove_all(o.dir);
  std::printf("%s\n", rc == 0 ? "ok" : "FALLO");
  return rc;
}
