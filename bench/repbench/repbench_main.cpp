// repbench --dir DIR [--n N] [--p P] [--reps R] [--reuse 1] [--only report,query,native,masvendido,movalma]
//
// Makes DIR/datos with the workload's `movi` (N rows) and `almacen` (P rows) through dbfbench
// (kept as they are with --reuse 1 when they exist), then times, R times each (best and median):
//   - report: rep_masvendido for 2023 ordered by quantity and rep_movalma for 2023 with no code,
//     as the report screens call them (tables open, query, result set read back typed);
//   - query: the SQL of each alone through the query layer, its rows read as they come (as the
//     reports read them: the module groups, sums and unites the rows itself);
//   - native: the same query in plain SQL (sql_*_nativa) over native SQLite tables (a database
//     file) holding a copy of the same rows, with indexes on the fields the DBF tables have tags
//     on: once with its result set made a temporary table and read back (as the layer used to
//     run every query), once read as it comes.
// The rows of each query are summed into a checksum (types and values in order); the DBF and
// the native checksums must be equal or the program fails. --only runs some of the three
// and, naming one report, that one alone (for profiling). One line of JSON on stdout; progress on stderr.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "sql/consulta.h"
#include "frame/datos.h"
#include "frame/esquema.h"
#include "reports/consultas.h"
#include "reports/corrida.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qv;
using namespace qv::reports;

namespace {

[[noreturn]] void muere(const std::string& m) {
  std::fprintf(stderr, "repbench: %s\n", m.c_str());
  std::exit(1);
}

void exige(const Status& s, const char* que) {
  if (!s) muere(std::string(que) + ": " + s.message());
}

// Runs dbfbench without a shell, its JSON line thrown away.
void genera(const fs::path& datos, const std::string& n, const std::string& p) {
  const std::string dir = datos.string();
  std::vector<const char*> args = {REPBENCH_DBFBENCH, "--dir", dir.c_str(), "--n", n.c_str(), "--p", p.c_str(),
                                   "--ops", "load_almacen,append", nullptr};
  const pid_t pid = fork();
  if (pid < 0) muere("fork");
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(args[0], const_cast<char* const*>(args.data()));
    _exit(127);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) < 0 || !WIFEXITED(st) || WEXITSTATUS(st) != 0) muere("dbfbench failed");
}

struct Tiempos {
  double mejor = 0, mediana = 0;
};

Tiempos mide(int reps, const std::function<void()>& f) {
  std::vector<double> s;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    f();
    s.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(s.begin(), s.end());
  return {s.front(), s[s.size() / 2]};
}

// FNV-1a over the rows as they are read: each value's type (0 NULL, 1 integer, 2 real, 3 text;
// a blob counts as NULL), then its bytes (a text's with its closing zero), with no copy made.
struct Huella {
  uint64_t h = 1469598103934665603ull;
  size_t filas = 0;
  void mete(const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  }
  void fila(sqlite3_stmt* st) {
    ++filas;
    for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
      const int clase = sqlite3_column_type(st, i);
      const unsigned char tipo = clase == SQLITE_INTEGER ? 1 : clase == SQLITE_FLOAT ? 2 : clase == SQLITE_TEXT ? 3 : 0;
      mete(&tipo, 1);
      if (tipo == 1) {
        const int64_t e = sqlite3_column_int64(st, i);
        mete(&e, sizeof e);
      } else if (tipo == 2) {
        const double r = sqlite3_column_double(st, i);
        mete(&r, sizeof r);
      } else if (tipo == 3) {
        const unsigned char* t = sqlite3_column_text(st, i);
        mete(t, size_t(sqlite3_column_bytes(st, i)) + 1);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir, n = "1000000", p = "100000";
  int reps = 3;
  bool reusa = false;
  std::string solo = "report,query,native";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--dir") dir = argv[i + 1];
    else if (k == "--n") n = argv[i + 1];
    else if (k == "--p") p = argv[i + 1];
    else if (k == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
    else if (k == "--reuse") reusa = std::string(argv[i + 1]) == "1";
    else if (k == "--only") solo = argv[i + 1];
    else muere("unknown argument " + k);
  }
  if (dir.empty()) muere("usage: repbench --dir DIR [--n N] [--p P] [--reps R]");
  const fs::path raiz = fs::absolute(dir);
  fs::create_directories(raiz / "datos");
  if (!reusa || !fs::exists(raiz / "datos" / "movi.dbf")) {
    std::fprintf(stderr, "generating %s movi rows, %s products...\n", n.c_str(), p.c_str());
    genera(raiz / "datos", n, p);
  }
  exige(make_origen(raiz / "origen"), "origen");
  Datos db(raiz, raiz / "origen");

  auto hace = [&](const char* parte) { return ("," + solo + ",").find(std::string(",") + parte + ",") != std::string::npos; };
  const Rango anio{QDate(2023, 1, 1), QDate(2023, 12, 31)};
  size_t filas_mas = 0, filas_mov = 0;
  // The first call opens the tables (building the index files the generator left out).
  (void)rep_masvendido(db, {anio, OrdenVendido::Cantidad});
  Tiempos mas, mov;
  const bool uno_solo = hace("masvendido") != hace("movalma");  // --only names one of the two
  const bool mas_si = !uno_solo || hace("masvendido"), mov_si = !uno_solo || hace("movalma");
  if (hace("report") && mas_si) mas = mide(reps, [&] {
    const Salida s = rep_masvendido(db, {anio, OrdenVendido::Cantidad});
    if (!s.hay_reporte()) muere(s.aviso.toStdString());
    filas_mas = s.reporte->datos.filas.size();
  });
  if (hace("report") && mov_si) mov = mide(reps, [&] {
    const Salida s = rep_movalma(db, {anio, QString()});
    if (!s.hay_reporte()) muere(s.aviso.toStdString());
    filas_mov = s.reporte->datos.filas.size();
  });

  // The same rows in native tables of a database file beside the data.
  const fs::path nativa = raiz / "nativa.sqlite";
  if (hace("native")) {
    fs::remove(nativa);
    auto con = sql::Conexion::abre();
    if (!con) muere(con.status().message());
    for (const char* t : {"movi", "almacen", "compra_r"}) {
      if (!db.abrir(t)) muere(std::string(t) + ": " + db.ultimo_error().message());
      exige((*con)->expone(t, *db.tabla(t)), t);
    }
    exige((*con)->ejecuta("ATTACH DATABASE ?1 AS n", {nativa.string()}), "attach");
    for (const char* t : {"movi", "almacen", "compra_r"})
      exige((*con)->ejecuta(std::string("CREATE TABLE n.") + t + " AS SELECT * FROM temp." + t), t);
    exige((*con)->ejecuta("CREATE INDEX n.almacen_codigo ON almacen(codigo)"), "index");
    exige((*con)->ejecuta("CREATE INDEX n.almacen_nombre ON almacen(nombre)"), "index");
    exige((*con)->ejecuta("CREATE INDEX n.almacen_alterno ON almacen(alterno)"), "index");
    exige((*con)->ejecuta("CREATE INDEX n.movi_numero ON movi(numero)"), "index");
  }
  // The two queries alone, through one connection over the DBF tables and one over the native
  // copy: the same SQL, parameters, result sets and reading back.
  auto p_anio = [] {
    std::vector<sql::Dato> v;
    v.emplace_back(std::string("20230101"));
    v.emplace_back(std::string("20231231"));
    return v;
  };
  struct Medidas {
    Tiempos mas, mov;
    size_t filas_mas = 0, filas_mov = 0;
    uint64_t suma_mas = 0, suma_mov = 0;
  };
  // `guarda`: each result set made a temporary table and read back from it (as the layer used
  // to); otherwise the rows of the SELECT read as they come, as the reports read them now.
  auto consultas = [&](sql::Conexion& con, bool nativa, bool guarda) {
    Medidas m;
    if (mas_si) m.mas = mide(reps, [&] {
      std::vector<sql::Dato> prm = p_anio();
      prm.emplace_back(int64_t(0));
      const std::string sql = nativa ? sql_masvendido_nativa() : sql_masvendido();
      Huella hu;
      auto fila = [&](sqlite3_stmt* st) { hu.fila(st); };
      if (guarda) {
        exige(con.crea_resultado("repmas_01", sql, prm), "masvendido");
        exige(con.recorre("repmas_01", fila).status(), "masvendido");
      } else {
        exige(con.recorre_consulta(sql, prm, fila).status(), "masvendido");
      }
      m.filas_mas = hu.filas;
      m.suma_mas = hu.h;
    });
    if (mov_si) m.mov = mide(reps, [&] {
      std::vector<sql::Dato> prm = p_anio();
      prm.emplace_back(std::string());
      if (nativa) {
        prm.emplace_back(int64_t(15));
        prm.emplace_back(int64_t(15));
      }
      Huella hu;
      auto fila = [&](sqlite3_stmt* st) { hu.fila(st); };
      if (guarda) {
        exige(con.crea_resultado("repmalm_01", nativa ? sql_movalma_nativa() : sql_movalma(), prm), "movalma");
        exige(con.copia_resultado("repmalm_01", "repmalm_02"), "movalma");
        exige(con.recorre("repmalm_02", fila).status(), "movalma");
      } else {
        exige(con.recorre_consulta(nativa ? sql_movalma_nativa() : sql_movalma(), prm, fila).status(), "movalma");
      }
      m.filas_mov = hu.filas;
      m.suma_mov = hu.h;
    });
    return m;
  };
  Medidas vt, nat, nat_directa;
  if (hace("query")) {
    auto sobre_dbf = sql::Conexion::abre();
    if (!sobre_dbf) muere(sobre_dbf.status().message());
    registra_funciones((*sobre_dbf)->handle(), db);
    for (const char* t : {"movi", "almacen", "compra_r"}) {
      if (!db.abrir(t)) muere(std::string(t) + ": " + db.ultimo_error().message());
      exige((*sobre_dbf)->expone(t, *db.tabla(t)), t);
    }
    // The plans SQLite picks over the DBF tables, for whoever reads the progress.
    for (const auto& [nombre, sql, prm] :
         {std::tuple{"masvendido", sql_masvendido(), std::vector<sql::Dato>{std::string("20230101"), std::string("20231231"), int64_t(0)}},
          std::tuple{"movalma", sql_movalma(), std::vector<sql::Dato>{std::string("20230101"), std::string("20231231"), std::string()}}}) {
      auto plan = (*sobre_dbf)->consulta("EXPLAIN QUERY PLAN " + sql, prm);
      if (!plan) muere(plan.status().message());
      std::fprintf(stderr, "plan of %s:\n", nombre);
      for (const auto& f : plan->filas) std::fprintf(stderr, "  %s\n", std::get<std::string>(f.back()).c_str());
    }
    vt = consultas(**sobre_dbf, false, false);
    if (hace("report") && (vt.filas_mas != filas_mas || vt.filas_mov != filas_mov))
      muere("the reports and their queries differ in size");
  }
  if (hace("native")) {
    auto con = sql::Conexion::abre();
    if (!con) muere(con.status().message());
    registra_funciones((*con)->handle(), db);
    exige((*con)->ejecuta("ATTACH DATABASE ?1 AS n", {nativa.string()}), "attach");
    exige((*con)->ejecuta("SELECT count(*) FROM n.movi"), "warm");
    nat = consultas(**con, true, true);
    nat_directa = consultas(**con, true, false);
    fs::remove(nativa);
    for (const Medidas* m : {&nat, &nat_directa})
      if (hace("query") && (m->filas_mas != vt.filas_mas || m->filas_mov != vt.filas_mov ||
                            m->suma_mas != vt.suma_mas || m->suma_mov != vt.suma_mov))
        muere("native and DBF results differ");
  }

  // speedup: the native query as the layer used to run it (its result set a temporary table,
  // read back) over the query; direct_speedup: the native SELECT read as it comes.
  auto cifras = [](const char* nombre, size_t filas, uint64_t sum, uint64_t sum_nat, const Tiempos& rep,
                   const Tiempos& q, const Tiempos& nq, const Tiempos& nd) {
    std::printf("\"%s\": {\"rows\": %zu, \"checksum\": \"%016llx\", \"native_checksum\": \"%016llx\", "
                "\"report_s\": %.4f, \"report_median_s\": %.4f, \"query_s\": %.4f, \"query_median_s\": %.4f, "
                "\"native_s\": %.4f, \"native_median_s\": %.4f, \"native_direct_s\": %.4f, "
                "\"native_direct_median_s\": %.4f, \"speedup\": %.2f, \"direct_speedup\": %.2f}",
                nombre, filas, static_cast<unsigned long long>(sum), static_cast<unsigned long long>(sum_nat), rep.mejor,
                rep.mediana, q.mejor, q.mediana, nq.mejor, nq.mediana, nd.mejor, nd.mediana,
                q.mejor > 0 ? nq.mejor / q.mejor : 0.0, q.mejor > 0 ? nd.mejor / q.mejor : 0.0);
  };
  double carga = 0;  // the machine's load over the last minute, as the run ends
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &carga) != 1) carga = 0;
    std::fclose(f);
  }
  std::printf("{\"engine\": \"qv-sql\", \"n\": %s, \"p\": %s, \"reps\": %d, \"load\": %.2f, ", n.c_str(), p.c_str(),
              reps, carga);
  cifras("rep_masvendido", filas_mas ? filas_mas : vt.filas_mas, vt.suma_mas, nat.suma_mas, mas, vt.mas, nat.mas,
         nat_directa.mas);
  std::printf(", ");
  cifras("rep_movalma", filas_mov ? filas_mov : vt.filas_mov, vt.suma_mov, nat.suma_mov, mov, vt.mov, nat.mov,
         nat_directa.mov);
  std::printf("}\n");
  return 0;
}
