// The cashier's journey under a kill at every write, sync and rename of the store: the
// program dies there, starts again, the sale screen opens (a stored document left unprinted is
// finished and printed on the cashier's yes), and the cashier presses IMPRIMIR again when the
// sale is still there. Every sale ends as exactly one document, with its movements, its stock
// and its customer's balance counted once, and one printed receipt.
//
// The system calls the store makes are counted by wrappers in this test program (they take the
// place of the C library's for the whole process) and the Nth one kills the process.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "frame_testing.h"
#include "fiscal/trabajo.h"
#include "frame/arranque.h"
#include "pos/documento.h"
#include "pos/venta.h"

namespace {

std::atomic<long> g_corte{0};   // kill at this call (0: counting off)
std::atomic<long> g_llamadas{0};

void cuenta() {
  if (g_corte.load() == 0) return;
  if (++g_llamadas == g_corte.load()) ::raise(SIGKILL);
}

template <class F>
F real(const char* nombre) {
  static_assert(sizeof(F) == sizeof(void*));
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nombre));
}

}  // namespace

extern "C" {
ssize_t write(int fd, const void* buf, size_t n) {
  static auto f = real<ssize_t (*)(int, const void*, size_t)>("write");
  cuenta();
  return f(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  static auto f = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  cuenta();
  return f(fd, buf, n, off);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) {
  static auto f = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  cuenta();
  return f(fd, buf, n, off);
}
int fsync(int fd) {
  static auto f = real<int (*)(int)>("fsync");
  cuenta();
  return f(fd);
}
int fdatasync(int fd) {
  static auto f = real<int (*)(int)>("fdatasync");
  cuenta();
  return f(fd);
}
int rename(const char* a, const char* b) {
  static auto f = real<int (*)(const char*, const char*)>("rename");
  cuenta();
  return f(a, b);
}
}

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using dbf::Value;
using namespace qv::pos;

struct CortesTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(tabla("xcontrol").append_blank().is_ok());
    ASSERT_TRUE(tabla("xcontrol").replace("factura", Value::of_text("0000000099")).is_ok());
    for (const char* codigo : {"P1", "P2"}) {
      pon_fila(*db_, "almacen", {{"codigo", codigo}, {"nombre", "PRODUCTO"}, {"precio", "10.00"}, {"existe_act", "10"}});
      ASSERT_TRUE(db_->abrir("ticket"));
      ASSERT_TRUE(tabla("ticket").append({Value::of_text(codigo), Value::of_text("PRODUCTO"), Value::of_number("1"),
                                          Value::of_number("10.00"), Value::of_number("10.00"), Value::of_number("0"),
                                          Value::of_number("10.00"), Value::of_number("10.00"), Value::of_text("")})
                      .is_ok());
    }
    db_->cerrar_todo();
    // Every run starts from this data directory as it was.
    limpio_ = make_temp_dir("qvcortes");
    fs::copy(dir_, limpio_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    fs::remove_all(limpio_);
    DatosTest::TearDown();
  }
  void de_nuevo() {
    db_.reset();
    fs::remove_all(dir_);
    fs::copy(limpio_, dir_, fs::copy_options::recursive);
  }
  static Documento documento(bool devolucion) {
    Documento doc;
    doc.clase = devolucion ? Documento::Clase::Devolucion : Documento::Clase::Venta;
    doc.comprador = {"V-5", "CLIENTE", "", 5};
    doc.afectada = {"Z1", "00000001", QDate(2024, 3, 1), "10:00"};
    doc.hoy = QDate(2024, 3, 5);
    doc.cambio = Decimal(1);
    return doc;
  }
  // What printing leaves: one line per receipt in a file of the test (a print job must be there).
  void imprime(Datos& db) {
    db.cerrar_todo();
    Datos otra(dir_);
    ASSERT_FALSE(fiscal::lee_trabajo(otra).empty());
    std::ofstream(dir_ / "recibos.txt", std::ios::app) << "recibo\n";
  }
  int recibos() {
    std::ifstream in(dir_ / "recibos.txt");
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  }
  // The store killed at its `corte`th call; true when it ended before getting there (and then
  // printed, as the checkout does).
  bool guarda_hasta(long corte, bool devolucion) {
    const pid_t hijo = ::fork();
    if (hijo == 0) {
      Datos db(dir_);
      EstadoVenta e;
      g_llamadas = 0;
      g_corte = corte;
      const Guardado g = guarda_documento(db, e, documento(devolucion));
      g_corte = 0;
      if (g.trabajo) imprime(db);
      marca_impreso(db);
      ::_exit(3);
    }
    int st = 0;
    EXPECT_EQ(::waitpid(hijo, &st, 0), hijo);
    EXPECT_TRUE((WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) || (WIFEXITED(st) && WEXITSTATUS(st) == 3));
    return WIFEXITED(st);
  }
  // The live document numbers in `facturas`.
  std::multiset<std::string> documentos() {
    Datos db(dir_);
    std::multiset<std::string> out;
    EXPECT_TRUE(db.abrir("facturas"));
    dbf::Table* f = db.tabla("facturas");
    for (Status s = f->go_top(); s && !f->eof(); s = f->skip(1)) out.insert(f->text("numero"));
    return out;
  }
  fs::path limpio_;
};

class CortesPorClase : public CortesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CortesPorClase, EverySaleEndsAsExactlyOneDocument) {
  const bool devolucion = GetParam();
  bool termino = false;
  long corte = 1;
  for (; !termino && corte < 400; ++corte) {
    de_nuevo();
    termino = guarda_hasta(corte, devolucion);
    // The program starts again (the start empties the print job); the sale screen opens.
    db_.emplace(dir_);
    ASSERT_TRUE(crea_fiscal(*db_).is_ok());
    if (const std::optional<Pendiente> p = completa_documento(*db_)) {
      if (p->trabajo) imprime(*db_);  // "quedó guardado y no se imprimió": yes, print it
      marca_impreso(*db_);
    }
    EstadoVenta e;
    const int lineas = recalcula(*db_, e, Decimal(1)).renglones;
    ASSERT_TRUE(lineas == 0 || lineas == 2) << "kill at call " << corte;
    // Still there: the cashier presses IMPRIMIR again.
    if (lineas == 2) {
      const Guardado g = guarda_documento(*db_, e, documento(devolucion));
      ASSERT_TRUE(g.guardado) << "kill at call " << corte;
      if (g.trabajo) imprime(*db_);
      marca_impreso(*db_);
    }
    db_->cerrar_todo();
    const std::multiset<std::string> docs = documentos();
    ASSERT_EQ(docs.size(), 1u) << "kill at call " << corte;
    EXPECT_EQ(recibos(), 1) << "kill at call " << corte;
    const std::string numero = *docs.begin();
    {
      Datos db(dir_);
      int movimientos = 0;
      ASSERT_TRUE(db.abrir("movi"));
      dbf::Table* m = db.tabla("movi");
      for (Status s = m->go_top(); s && !m->eof(); s = m->skip(1)) movimientos += m->text("numero") == numero;
      EXPECT_EQ(movimientos, 2) << "kill at call " << corte;
      ASSERT_TRUE(db.abrir("almacen"));
      dbf::Table* a = db.tabla("almacen");
      for (Status s = a->go_top(); s && !a->eof(); s = a->skip(1))
        EXPECT_EQ(QString::fromStdString(a->text("existe_act")).trimmed(), devolucion ? "11.00000" : "9.00000")
            << a->text("codigo") << ", kill at call " << corte;
      ASSERT_TRUE(db.abrir("clientes"));
      ASSERT_EQ(db.tabla("clientes")->count(), 1u) << "kill at call " << corte;
      ASSERT_TRUE(db.tabla("clientes")->go_top().is_ok());
      if (!devolucion) {
        EXPECT_EQ(QString::fromStdString(db.tabla("clientes")->text("saldo")).trimmed(), "20.00") << "kill at call " << corte;
      }
    }
    EstadoVenta otra;
    EXPECT_EQ(recalcula(*db_, otra, Decimal(1)).renglones, 0) << "kill at call " << corte;
    db_->cerrar_todo();
  }
  EXPECT_TRUE(termino) << "the store never ended";
  EXPECT_GT(corte, 10);  // the kills did land inside the store
}

INSTANTIATE_TEST_SUITE_P(Clases, CortesPorClase, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("return") : std::string("sale"); });

}  // namespace
}  // namespace qv::test
