// Table maintenance over every table the catalogue `datos` lists: "Ordenar Archivos" packs each
// table (its deleted rows go for good) and rebuilds its index tags; "Reconstruir" rebuilds each table
// from its empty template in `origen` and puts its live rows back, so that it takes the template's
// current structure and a fresh index file. The saved rows of a rebuild stay in `t_<name>.dbf` in
// the program directory until the next rebuild.
//
// A table another screen holds, or that cannot be opened, is skipped; a catalogue that cannot be
// opened is one failed step for `datos`, and no table is touched. A table whose template is
// missing is not rebuilt (its files would be deleted with nothing to make it again): it is only
// packed, and said so.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "frame/datos.h"

namespace qv {

struct PasoTabla {
  enum class Como { Hecha, Saltada, SinPlantilla, Fallida };
  std::string tabla;
  Como como = Como::Hecha;
  QString motivo;  // why it was skipped or failed
  int i = 0, n = 0;  // table i of n in catalogue order
};
using AlProcesar = std::function<void(const PasoTabla&)>;

// `indices`: packs every catalogued table. One step per catalogue row, in its order:
// `al_empezar` is called before a table is touched (with `como` still Hecha), `al_procesar` once
// it is done with, whatever came of it.
std::vector<PasoTabla> ordena_archivos(Datos& db, const AlProcesar& al_procesar = {}, const AlProcesar& al_empezar = {});

// `reconstruir2`: rebuilds every catalogued table from its template (see above), with the same
// calls.
std::vector<PasoTabla> reconstruye(Datos& db, const AlProcesar& al_procesar = {}, const AlProcesar& al_empezar = {});

}  // namespace qv
