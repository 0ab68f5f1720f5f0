#include "frame/arranque.h"


#include <system_error>

#include "frame/archivo.h"
#include "frame/datos.h"
#include "frame/esquema.h"
#include "frame/tablas.h"

namespace qv {

QString error_verificacion(const QString& archivo) {
  return QStringLiteral("Error en la Verificación de la Información...\nArchivo: ") + archivo;
}

Status crea_fiscal(Datos& db) {
  // Closed first so that the lock test below does not meet the table this same `db` holds.
  if (db.abierta("fiscal")) db.cerrar("fiscal");
  std::error_code ec;
  std::filesystem::create_directories(db.zudat(), ec);
  if (ec) return Status::io(db.zudat().string() + ": " + ec.message());
  const std::filesystem::path stem = db.zudat() / "fiscal";
  std::filesystem::path file = stem;
  file += ".dbf";
  // Creating truncates without asking for the lock, so ask first: another program's print
  // job is never emptied under it.
  if (std::filesystem::exists(file, ec)) {
    // Only a lock stops the work. A file that cannot be opened for another reason is passed over
    // and created again, and one that opens is closed before it is replaced.
    auto held = dbf::Table::open(file.string());
    if (!held && held.status().code() == StatusCode::Locked) return held.status();
    if (held) QV_TRY(held.value()->close());
  }
  auto t = crea_tabla(stem, *tabla_def("fiscal"));
  if (!t) return t.status();
  QV_TRY(t.value()->flush(true));
  return t.value()->close();
}

std::vector<Fallo> inicio(Datos& db, Session& s, const Reparaciones& r) {
  // Every default, for the program directory of the tables.
  s = Session::en(db.zubica());
  los_sets(s);
  db.cerrar_todo();

  std::vector<Fallo> fallos = var_sistema(db, s);
  for (auto&& f : datos_empresa(db, s)) fallos.push_back(std::move(f));
  for (auto&& f : var_impresora(db, s)) fallos.push_back(std::move(f));
  db.cerrar("sistema");

  // What a stop left half done is finished before anything else uses the tables.
  if (r.tras_los_ajustes)
    for (auto&& f : r.tras_los_ajustes(db)) fallos.push_back(std::move(f));

  if (Status st = crea_fiscal(db); !st)
    fallos.push_back({QStringLiteral("inicio"),
                      QStringLiteral("No se puede crear la tabla fiscal: ") + QString::fromStdString(st.message()),
                      QStringLiteral("fiscal")});
  db.cerrar_todo();
  s.mi_version = Session{}.mi_version;
  s.miproyecto = Session::proyecto(s.mi_version);
  return fallos;
}

Arranque arranque(Session& s, std::optional<Datos>& db, const QString& titulo, const Reparaciones& r) {
  Arranque a;
  std::error_code ec;
  std::filesystem::path zubica = std::filesystem::current_path(ec);
  if (ec) zubica = ".";  // a directory that vanished under us: relative paths still reach it
  if (ya_abierta(titulo)) return a;

  db.reset();
  db.emplace(zubica);
  // What a stop in the middle of a replacement left behind (the old file is still whole).
  quita_temporales(db->zubica());
  quita_temporales(db->zudat());
  // And what a restore stopped half way left beside the data directory.
  if (r.antes_de_abrir) r.antes_de_abrir(db->zudat());
  a.fallos = inicio(*db, s, r);
  a.avisos = ubica_archivo(*db);
  db->cerrar_todo();
  s.la_etapa = 1;
  a.siguiente = Arranque::Siguiente::Etapas;
  return a;
}

AccionEtapa etapa_tick(const Session& s) {
  switch (s.la_etapa) {
    case 1: return AccionEtapa::AbreSplash;
    case 2: return AccionEtapa::AbreLogin;
    // Stages 4 and above close the stages, while others such as 0 or 3 wait for a later tick.
    default: return s.la_etapa >= 4 ? AccionEtapa::CierraEtapas : AccionEtapa::Nada;
  }
}

TrasEtapas fin_etapas(Session& s, Datos& db) {
  if (s.la_etapa == 4) return TrasEtapas::AbreMenu;
  // salida_sistema() closes the tables only when this flag is set, so it must be raised first.
  s.swsalida = true;
  (void)salida_sistema(s, db);
  return TrasEtapas::Salir;
}

bool salida_sistema(Session& s, Datos& db) {
  if (!s.swsalida) return false;
  db.cerrar_todo();
  return true;
}

std::vector<QString> ubica_archivo(Datos& db) {
  std::vector<QString> avisos;
  // Walk in stored order; a catalogue already open keeps its order and row afterwards.
  Prestamo datos(db, "datos");
  if (!datos || !datos.tiene("archivo")) {
    avisos.push_back(QString::fromUtf16(kErrorIntegridad));
    return avisos;
  }
  Recorrido r(datos, Recorrido::Desde::Fisico);
  for (; r.valid(); r.next()) {
    const std::string archivo = datos.texto("archivo").trimmed().toStdString();
    if (!es_nombre_tabla(archivo)) {
      avisos.push_back(error_verificacion(QString::fromStdString(archivo)) + u'\n' + QString::fromUtf16(kRenglonDanado));
      continue;
    }
    if (!Prestamo(db, archivo)) avisos.push_back(error_verificacion(QString::fromStdString(archivo)));
  }
  if (!r.status()) avisos.push_back(QString::fromUtf16(kErrorIntegridad));
  return avisos;
}

}  // namespace qv
