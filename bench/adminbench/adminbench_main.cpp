// adminbench [dir]: fills movi with 1,000,000 lines (one in ten marked deleted), lists only movi
// in the catalogue and times the pack of "Ordenar Archivos" over it: once through the rule, then
// (movi filled anew) through the screen indices as its button runs it, with its bar and the
// confirmation answered by a stand-in for the boxes, offscreen. The folder (a fresh temporary one by
// default) is removed at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/mantenimiento.h"
#if QV_BENCH_PANTALLA
#include <QApplication>

#include "admin/mantenimiento_tablas.h"
#include "frame/session.h"
#include "silencio.h"
#endif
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

// movi made anew with kFilas lines, one in ten marked deleted; the catalogue lists only movi.
qv::Status llena(const fs::path& dir) {
  qv::Datos db(dir);
  if (!db.abrir("datos")) return db.ultimo_error();
  qv::dbf::Table& cat = *db.tabla("datos");
  QV_TRY(cat.zap());
  QV_TRY(cat.append({Value::of_text("movi"), Value::of_logical(false)}));
  if (!db.abrir("movi")) return db.ultimo_error();
  qv::dbf::Table& movi = *db.tabla("movi");
  QV_TRY(movi.zap());
  for (uint32_t i = 0; i < kFilas; i += kLote) {
    std::vector<std::vector<Value>> filas;
    for (uint32_t k = i; k < i + kLote; ++k)
      filas.push_back({Value::of_text(std::to_string(1000000000 + k / 4)), Value::of_text("P" + std::to_string(k % 9973)),
                       Value::of_number("1.000"), Value::of_number("12.50")});
    QV_TRY(movi.append_rows(filas));
  }
  for (uint32_t r = 10; r <= kFilas; r += 10) {
    QV_TRY(movi.go_to(r));
    QV_TRY(movi.remove());
  }
  db.cerrar_todo();
  return qv::Status::ok();
}

uint32_t filas_movi(qv::Datos& db) {
  uint32_t n = 0;
  if (db.abrir("movi")) n = db.tabla("movi")->record_count();
  db.cerrar_todo();
  return n;
}

void imprime(const char* camino, uint32_t quedan, double s, bool ok) {
  std::printf("ordenar archivos (%s): movi %u filas (%u borradas) -> %u filas en %.3f s%s\n", camino, kFilas, kFilas / 10,
              quedan, s, ok ? "" : " (FALLO)");
}

#if QV_BENCH_PANTALLA
// The benchmarks' silent boxes, saying "Si" to the confirmation.
class SiATodo : public posbench::Silencio {
 public:
  bool pregunta(const QString& t, const QString& x, Icono i) override {
    Silencio::pregunta(t, x, i);
    return true;
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string plantilla = (fs::temp_directory_path() / "adminbenchXXXXXX").string();
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(mkdtemp(plantilla.data()));
  fs::create_directories(dir);
  const auto termina = [&](int rc) {
    if (argc <= 1) fs::remove_all(dir);
    return rc;
  };
  if (qv::Status s = qv::make_origen(dir / "origen"); !s) return termina(falla("origen", s));
  if (qv::Status s = llena(dir); !s) return termina(falla("movi", s));
  bool ok = true;
  {
    qv::Datos db(dir);
    const auto desde = Reloj::now();
    const auto pasos = qv::ordena_archivos(db);
    const double s = std::chrono::duration<double>(Reloj::now() - desde).count();
    const bool bien = pasos.size() == 1 && pasos[0].como == qv::PasoTabla::Como::Hecha;
    imprime("regla", filas_movi(db), s, bien);
    ok &= bien;
  }
#if QV_BENCH_PANTALLA
  if (qv::Status s = llena(dir); !s) return termina(falla("movi", s));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  char nombre[] = "adminbench";
  char* qargv[] = {nombre, nullptr};
  QApplication app(qargc, qargv);
  qv::Session sesion = qv::Session::en(dir);
  qv::Datos db(dir);
  SiATodo d;
  qv::ui::mantenimiento_tablas w(sesion, db, d, qv::ui::mantenimiento_tablas::Modo::Ordenar);
  const auto desde = Reloj::now();
  const bool corrida = w.corre();
  const double s = std::chrono::duration<double>(Reloj::now() - desde).count();
  const bool bien = corrida && w.pasos().size() == 1 && w.pasos()[0].como == qv::PasoTabla::Como::Hecha;
  imprime("pantalla indices", filas_movi(db), s, bien);
  ok &= bien;
#endif
  return termina(ok ? 0 : 1);
}
