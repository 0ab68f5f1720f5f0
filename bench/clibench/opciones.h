// What a clibench run builds and how often it measures.
#pragma once

#include <filesystem>

#include "almacen_grande.h"

namespace clibench {

struct Opciones {
  // No products nor sales lines: the customers, their documents and payments only.
  posbench::Tienda tienda{.productos = 0,
                          .movimientos = 0,
                          .ticket_borradas = 0,
                          .clientes = 20000,
                          .facturas = 1000000,
                          .pagos = 20000,
                          .del_cliente = 2000,
                          .pagos_del_cliente = 500};
  int veces = 10;
  bool solo_nucleo = false;
  std::filesystem::path dir;
};

}  // namespace clibench
