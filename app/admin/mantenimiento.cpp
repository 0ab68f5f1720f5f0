#include "admin/mantenimiento.h"

#include <system_error>

#include "frame/tablas.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

struct Renglon {
  std::string archivo;
  bool zapi = false;
};

// The catalogue read whole first, so that no walk of it runs while tables are replaced; nothing
// when it cannot be opened, with the reason in `error`.
std::vector<Renglon> catalogo(Datos& db, QString& error) {
  std::vector<Renglon> r;
  Prestamo p(db, "datos");
  if (!p) {
    error = p.error().isEmpty() ? QStringLiteral("No se puede abrir la tabla datos") : p.error();
    return r;
  }
  for (Recorrido w(p); w.valid(); w.next())
    r.push_back({p.texto("archivo").trimmed().toStdString(), p.logico("zapi")});
  return r;
}

using Trabajo = std::function<void(Datos&, const Renglon&, PasoTabla&)>;

// Runs `trabajo` on each catalogued table that opens exclusively and no screen holds; the table is
// open and selected when `trabajo` starts, and closed after it.
std::vector<PasoTabla> por_tabla(Datos& db, const AlProcesar& al_procesar, const AlProcesar& al_empezar,
                                 const Trabajo& trabajo) {
  QString error;
  const std::vector<Renglon> renglones = catalogo(db, error);
  std::vector<PasoTabla> pasos;
  if (!error.isEmpty()) {
    db.cerrar_todo();
    PasoTabla paso{"datos", PasoTabla::Como::Fallida, error, 1, 1};
    if (al_procesar) al_procesar(paso);
    return {std::move(paso)};
  }
  for (const Renglon& r : renglones) {
    PasoTabla paso{r.archivo, PasoTabla::Como::Hecha, {}, int(pasos.size()) + 1, int(renglones.size())};
    if (al_empezar) al_empezar(paso);
    if (!es_nombre_tabla(r.archivo)) {
      paso.como = PasoTabla::Como::Saltada;
      paso.motivo = "Nombre de tabla no válido";
    } else if (db.abierta(r.archivo)) {
      paso.como = PasoTabla::Como::Saltada;
      paso.motivo = "La tabla está en uso";
    } else if (!db.abrir(r.archivo)) {
      paso.como = PasoTabla::Como::Saltada;
      paso.motivo = motivo(db.ultimo_error());
    } else {
      trabajo(db, r, paso);
      if (db.abierta(r.archivo)) db.cerrar(r.archivo);
    }
    if (al_procesar) al_procesar(paso);
    pasos.push_back(std::move(paso));
  }
  db.cerrar_todo();
  return pasos;
}

bool falla(PasoTabla& paso, const Status& s) {
  if (s) return false;
  paso.como = PasoTabla::Como::Fallida;
  paso.motivo = motivo(s);
  return true;
}

// Every file named `nombre` with any extension in `carpeta`, the table file last.
Status borra_tabla(const fs::path& carpeta, const std::string& nombre) {
  std::vector<fs::path> archivos;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(carpeta, ec))
    if (e.path().stem() == nombre && e.path().has_extension()) archivos.push_back(e.path());
  std::stable_partition(archivos.begin(), archivos.end(), [](const fs::path& p) { return p.extension() != ".dbf"; });
  for (const fs::path& p : archivos) {
    fs::remove(p, ec);
    if (ec) return Status::io(p.string() + ": " + ec.message());
  }
  return Status::ok();
}

}  // namespace

std::vector<PasoTabla> ordena_archivos(Datos& db, const AlProcesar& al_procesar, const AlProcesar& al_empezar) {
  return por_tabla(db, al_procesar, al_empezar, [](Datos& d, const Renglon&, PasoTabla& paso) { falla(paso, d.tabla()->pack()); });
}

std::vector<PasoTabla> reconstruye(Datos& db, const AlProcesar& al_procesar, const AlProcesar& al_empezar) {
  return por_tabla(db, al_procesar, al_empezar, [](Datos& d, const Renglon& r, PasoTabla& paso) {
    dbf::Table& t = *d.tabla();
    if (falla(paso, t.pack())) return;
    std::error_code ec;
    if (!fs::exists(d.origen() / (r.archivo + ".dbf"), ec)) {
      paso.como = PasoTabla::Como::SinPlantilla;
      paso.motivo = "No existe la plantilla de la tabla; solo se ordenó";
      return;
    }
    const fs::path guardada = d.zubica() / ("t_" + r.archivo + ".dbf");
    if (falla(paso, t.copy_to(guardada.string()))) return;
    const fs::path donde = fs::path(t.path()).parent_path();
    if (falla(paso, d.cerrar(r.archivo) ? Status::ok() : d.ultimo_error())) return;
    if (falla(paso, borra_tabla(donde, r.archivo))) return;

    if (!d.abrir(r.archivo)) {
      falla(paso, Status::io("No se puede crear la tabla desde su plantilla (sus registros quedan en " +
                             guardada.filename().string() + "): " + d.ultimo_error().message()));
      return;
    }
    dbf::Table& nueva = *d.tabla();
    if (r.zapi && falla(paso, nueva.zap())) return;
    auto copia = dbf::Table::open(guardada.string());
    if (!copia) {
      falla(paso, copia.status());
      return;
    }
    falla(paso, nueva.append_from(**copia));
    (void)(*copia)->close();
  });
}

}  // namespace qv
