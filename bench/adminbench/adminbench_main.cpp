// adminbench [dir]: fills movi with 1,000,000 lines (one in ten marked deleted), lists only movi
// in the catalogue and times the pack of "Ordenar Archivos" over it. The folder (a fresh temporary
// one by default) is removed at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/mantenimiento.h"
#include "frame/datos.h"
#include "frame/esquema.h"

namespace {

namespace fs = std::filesystem;
using qv::dbf::Value;
using Reloj = std::chrono::steady_clock;

constexpr uint32_t kFilas = 1000000;
constexpr uint32_t kLote = 20000;

int falla(const char* que, const qv::Status& s) {
  std::fprintf(stderr, "adminbench: %s: %s\n", que, s.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plantilla = (fs::temp_directory_path() / "adminbenchXXXXXX").string();
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(mkdtemp(plantilla.data()));
  fs::create_directories(dir);
  if (qv::Status s = qv::make_origen(dir / "origen"); !s) return falla("origen", s);
  {
    qv::Datos db(dir);
    if (!db.abrir("datos")) return falla("datos", db.ultimo_error());
    qv::dbf::Table& cat = *db.tabla("datos");
    if (qv::Status s = cat.zap(); !s) return falla("datos", s);
    if (qv::Status s = cat.append({Value::of_text("movi"), Value::of_logical(false)}); !s) return falla("datos", s);
    if (!db.abrir("movi")) return falla("movi", db.ultimo_error());
    qv::dbf::Table& movi = *db.tabla("movi");
    for (uint32_t i = 0; i < kFilas; i += kLote) {
      std::vector<std::vector<Value>> filas;
      for (uint32_t k = i; k < i + kLote; ++k)
        filas.push_back({Value::of_text(std::to_string(1000000000 + k / 4)), Value::of_text("P" + std::to_string(k % 9973)),
                         Value::of_number("1.000"), Value::of_number("12.50")});
      if (qv::Status s = movi.append_rows(filas); !s) return falla("movi", s);
    }
    for (uint32_t r = 10; r <= kFilas; r += 10) {
      if (qv::Status s = movi.go_to(r); !s) return falla("movi", s);
      if (qv::Status s = movi.remove(); !s) return falla("movi", s);
    }
    db.cerrar_todo();
  }
  qv::Datos db(dir);
  const auto desde = Reloj::now();
  const auto pasos = qv::ordena_archivos(db);
  const double s = std::chrono::duration<double>(Reloj::now() - desde).count();
  const bool ok = pasos.size() == 1 && pasos[0].como == qv::PasoTabla::Como::Hecha;
  uint32_t quedan = 0;
  if (db.abrir("movi")) quedan = db.tabla("movi")->record_count();
  db.cerrar_todo();
  std::printf("ordenar archivos: movi %u filas (%u borradas) -> %u filas en %.3f s%s\n", kFilas, kFilas / 10, quedan, s,
              ok ? "" : " (FALLO)");
  if (argc <= 1) fs::remove_all(dir);
  return ok ? 0 : 1;
}
