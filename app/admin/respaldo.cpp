#include "admin/respaldo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <system_error>

#include "dbf/file.h"
#include "frame/archivo.h"
#include "frame/tablas.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr size_t kTrozo = size_t(1) << 20;  // bytes read and written at a time
constexpr const char* kParcial = ".parcial";
constexpr const char* kAnterior = ".anterior";

// The hidden folders beside `carpeta` in which a copy is written and an old folder waits.
fs::path oculta(const fs::path& carpeta, const char* sufijo) {
  fs::path limpia = carpeta;
  if (!limpia.has_filename()) limpia = limpia.parent_path();
  return limpia.parent_path() / ("." + limpia.filename().string() + sufijo);
}

QString texto(const fs::path& p) { return QString::fromStdString(p.string()); }

bool es_tabla(const std::string& nombre) {
  const std::string ext = fs::path(nombre).extension().string();
  return ext.size() == 4 && QString::fromStdString(ext).compare(".dbf", Qt::CaseInsensitive) == 0;
}

// Copies one file byte for byte through the engine's file door, syncing it at the end.
Status copia_archivo(const fs::path& de, const fs::path& a, Avance& avance, const AlAvanzar& al_avanzar) {
  dbf::Fs& sf = dbf::posix_fs();
  auto fuente = sf.open(de.string(), dbf::OpenFlags::ReadOnly);
  if (!fuente) return fuente.status();
  auto copia = sf.open(a.string(), dbf::OpenFlags::CreateTruncate);
  if (!copia) return copia.status();
  std::vector<uint8_t> buf(kTrozo);
  for (uint64_t off = 0;;) {
    size_t got = 0;
    if (Status s = (*fuente)->read_at(off, buf.data(), buf.size(), &got); !s) return s;
    if (got == 0) break;
    if (Status s = (*copia)->write_at(off, buf.data(), got); !s) return s;
    off += got;
    avance.copiados += got;
    if (al_avanzar && got == buf.size()) al_avanzar(avance);
  }
  return (*copia)->sync();
}

// The row count of a table file, opened read-only for a look.
Result<uint32_t> filas_de(const fs::path& tabla) {
  dbf::OpenOptions op;
  op.read_only = true;
  auto t = dbf::Table::open(tabla.string(), op);
  if (!t) return t.status();
  const uint32_t n = (*t)->record_count();
  (void)(*t)->close();
  return n;
}

// Puts `nueva` in the place of `destino` in one step when the system can exchange two folders,
// else in two renames (limpia_copias_truncas mends a stop between them). The old folder goes.
Status pon_en_lugar(const fs::path& nueva, const fs::path& destino, const GanchoCopia& gancho) {
  std::error_code ec;
  if (!fs::exists(destino, ec)) {
    fs::rename(nueva, destino, ec);
  } else if (!gancho.sin_intercambio &&
             ::renameat2(AT_FDCWD, nueva.c_str(), AT_FDCWD, destino.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(nueva, ec);
    ec.clear();
  } else if (gancho.sin_intercambio || errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    const fs::path anterior = oculta(destino, kAnterior);
    fs::remove_all(anterior, ec);
    fs::rename(destino, anterior, ec);
    if (!ec && gancho.en_paso) gancho.en_paso(GanchoCopia::Paso::EntreNombres);
    if (!ec) fs::rename(nueva, destino, ec);
    if (!ec) fs::remove_all(anterior, ec);
    ec.clear();
  } else {
    return Status::io(destino.string() + ": " + std::strerror(errno));
  }
  if (ec) return Status::io(destino.string() + ": " + ec.message());
  return sincroniza_carpeta(destino.parent_path());
}

// Copies every file of `origen` into a hidden folder beside `destino`, checks the copied tables,
// adds the files of `destino` the source lacks and puts the folder in `destino`'s place.
Copia copia_carpeta(const fs::path& origen, const fs::path& destino, const AlAvanzar& al_avanzar,
                    const GanchoCopia& gancho) {
  const auto paso = [&](GanchoCopia::Paso p) {
    if (gancho.en_paso) gancho.en_paso(p);
  };
  Copia r;
  const std::vector<ArchivoCopia> archivos = lista_archivos(origen);
  Avance avance;
  avance.n = int(archivos.size());
  for (const ArchivoCopia& a : archivos) avance.total += a.bytes;

  const fs::path nueva = oculta(destino, kParcial);
  std::error_code ec;
  fs::remove_all(nueva, ec);
  fs::create_directories(nueva, ec);
  auto falla = [&](const QString& m) {
    std::error_code e;
    fs::remove_all(nueva, e);
    r.error = m;
    return r;
  };
  if (ec) return falla(QString("No se puede crear la carpeta %1: %2").arg(texto(nueva), QString::fromStdString(ec.message())));

  std::set<std::string> copiados;
  for (const ArchivoCopia& a : archivos) {
    ++avance.i;
    avance.archivo = a.nombre;
    if (Status s = copia_archivo(origen / a.nombre, nueva / a.nombre, avance, al_avanzar); !s)
      return falla(QString("No se puede copiar el archivo %1: %2").arg(QString::fromStdString(a.nombre), motivo(s)));
    if (al_avanzar) al_avanzar(avance);
    copiados.insert(a.nombre);
  }
  paso(GanchoCopia::Paso::Verifica);
  for (const ArchivoCopia& a : archivos) {
    if (!es_tabla(a.nombre)) continue;
    auto antes = filas_de(origen / a.nombre);
    auto despues = filas_de(nueva / a.nombre);
    if (!antes || !despues || *antes != *despues)
      return falla(QString("La copia de la tabla %1 no se puede verificar%2")
                       .arg(QString::fromStdString(a.nombre),
                            !despues ? ": " + motivo(despues.status())
                            : !antes ? ": " + motivo(antes.status())
                                     : QString(": tiene %1 registros y el original %2").arg(*despues).arg(*antes)));
  }
  paso(GanchoCopia::Paso::Conserva);
  for (const ArchivoCopia& a : lista_archivos(destino)) {
    if (copiados.count(a.nombre)) continue;
    fs::create_hard_link(destino / a.nombre, nueva / a.nombre, ec);
    if (ec) fs::copy_file(destino / a.nombre, nueva / a.nombre, ec);
    if (ec) return falla(QString("No se puede conservar el archivo %1: %2").arg(QString::fromStdString(a.nombre), QString::fromStdString(ec.message())));
  }
  if (Status s = sincroniza_carpeta(nueva); !s) return falla(motivo(s));
  paso(GanchoCopia::Paso::Cambia);
  if (Status s = pon_en_lugar(nueva, destino, gancho); !s) return falla(motivo(s));
  r.archivos = avance.n;
  r.bytes = avance.total;
  return r;
}

}  // namespace

std::vector<ArchivoCopia> lista_archivos(const fs::path& carpeta) {
  std::vector<ArchivoCopia> r;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    const std::string nombre = it->path().filename().string();
    if (nombre.empty() || nombre[0] == '.') continue;
    std::error_code e;
    if (!it->is_regular_file(e) || it->is_symlink(e)) continue;
    const uintmax_t n = it->file_size(e);
    if (e) continue;
    r.push_back({nombre, uint64_t(n)});
  }
  return r;
}

fs::path carpeta_respaldo(const fs::path& elegida, QDate dia) {
  return elegida / ("Resp_" + dia.toString("yyyyMMdd").toStdString());
}

bool es_respaldo(const fs::path& carpeta) {
  fs::path limpia = carpeta;
  if (!limpia.has_filename()) limpia = limpia.parent_path();
  const std::string nombre = limpia.filename().string();
  const std::string_view parcial = kParcial;
  if (nombre.size() > parcial.size() && nombre[0] == '.' && nombre.ends_with(parcial)) return false;
  std::error_code ec;
  return fs::is_regular_file(carpeta / kMarcaRespaldo, ec);
}

Copia respalda(Datos& db, const fs::path& destino, QDate hoy, const AlAvanzar& al_avanzar, const GanchoCopia& gancho) {
  db.cerrar_todo();
  // The data directory's leftovers are put right at start; a backup folder's only here.
  limpia_copias_truncas(destino);
  Copia r = copia_carpeta(db.zudat(), destino, al_avanzar, gancho);
  if (!r) return r;
  if (Status s = escribe_atomico(db.zubica() / kRespaldoUlt, hoy.toString("yyyyMMdd").toStdString()); !s)
    r.error = QString("El respaldo se hizo, pero no se puede anotar su fecha: %1").arg(motivo(s));
  return r;
}

Copia recupera(Datos& db, const fs::path& origen, const AlAvanzar& al_avanzar, const GanchoCopia& gancho) {
  if (!es_respaldo(origen)) {
    Copia r;
    r.error = QString("No existe un respaldo en la carpeta %1").arg(texto(origen));
    return r;
  }
  db.cerrar_todo();
  return copia_carpeta(origen, db.zudat(), al_avanzar, gancho);
}

void limpia_copias_truncas(const fs::path& carpeta) {
  std::error_code ec;
  fs::remove_all(oculta(carpeta, kParcial), ec);
  const fs::path anterior = oculta(carpeta, kAnterior);
  if (!fs::exists(anterior, ec)) return;
  // The old folder goes back unless its place holds something: an empty folder made there since
  // (a backup folder chosen again) carries nothing.
  if (fs::exists(carpeta, ec) && !fs::is_empty(carpeta, ec)) {
    fs::remove_all(anterior, ec);
    return;
  }
  fs::remove(carpeta, ec);
  fs::rename(anterior, carpeta, ec);
}

}  // namespace qv
