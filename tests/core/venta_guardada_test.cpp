// A sale stored by the checkout is emptied from the sale screen even when the program stops
// before the screen gets back to it (a kill while printing, say), so it is never stored twice;
// a sale whose storing never got its document row stays on the ticket.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "case_name.h"
#include "frame_testing.h"
#include "pos/documento.h"
#include "pos/venta.h"

namespace qv::test {
namespace {

using dbf::Value;
using namespace qv::pos;

struct VentaGuardadaTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(tabla("xcontrol").append_blank().is_ok());
    ASSERT_TRUE(tabla("xcontrol").replace("factura", Value::of_text("0000000099")).is_ok());
    ASSERT_TRUE(db_->abrir("ticket"));
    for (const char* codigo : {"P1", "P2"})
      ASSERT_TRUE(tabla("ticket").append({Value::of_text(codigo), Value::of_text("PRODUCTO"), Value::of_number("1"),
                                          Value::of_number("10.00"), Value::of_number("10.00"), Value::of_number("0"),
                                          Value::of_number("10.00"), Value::of_number("10.00"), Value::of_text("")})
                      .is_ok());
    db_->cerrar_todo();
  }
  std::filesystem::path marca() const { return zudat() / "ticket.guardado"; }
  // What a sale screen opened afresh shows: a stored document left unprinted is finished and
  // offered for printing first, then the sale is read.
  int lineas_al_abrir() {
    if (completa_documento(*db_)) marca_impreso(*db_);
    EstadoVenta nuevo;
    return recalcula(*db_, nuevo, Decimal(1)).renglones;
  }
};

struct Parada {
  const char* name;
  Paso paso;
  int renglon;
  bool vaciada;  // the sale screen empties the sale at its next start
};
struct ParadaTest : VentaGuardadaTest, ::testing::WithParamInterface<Parada> {};

TEST_P(ParadaTest, AStoppedCheckoutLeavesTheSaleOnlyWhenItsDocumentWasNotStored) {
  const Parada c = GetParam();
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    Datos db(dir_);
    EstadoVenta e;
    Documento doc;
    doc.comprador = {"V-5", "CLIENTE", "", 1};
    doc.hoy = QDate(2024, 3, 5);
    doc.cambio = Decimal(1);
    (void)guarda_documento(db, e, doc, [&](Paso p, int r) {
      if (p == c.paso && r == c.renglon) ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(hijo, &st, 0), hijo);
  ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);

  EXPECT_EQ(lineas_al_abrir(), c.vaciada ? 0 : 2);
  EXPECT_FALSE(std::filesystem::exists(marca())) << "the mark outlives the sale it names";
  EXPECT_EQ(lineas_al_abrir(), c.vaciada ? 0 : 2) << "a second start changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Steps, ParadaTest, ::testing::Values(
    Parada{"before_the_counter", Paso::Marcado, 0, false},
    Parada{"after_the_counter", Paso::Contador, 0, false},
    Parada{"after_the_mark", Paso::Anotado, 0, false},
    Parada{"after_the_document", Paso::Documento, 0, true},
    Parada{"inside_the_lines", Paso::Renglon, 1, true},
    Parada{"before_printing", Paso::Trabajo, 0, true}),
    CaseName());

TEST_F(VentaGuardadaTest, AMarkForADocumentThatIsNotStoredIsDroppedAndTheSaleStays) {
  ASSERT_TRUE(marca_guardado(*db_, QStringLiteral("0000000500")));
  EXPECT_EQ(lineas_al_abrir(), 2);
  EXPECT_FALSE(std::filesystem::exists(marca()));
}

TEST_F(VentaGuardadaTest, AStoredSaleIsEmptiedOnceAndTheNextScanStartsANewOne) {
  EstadoVenta e;
  Documento doc;
  doc.hoy = QDate(2024, 3, 5);
  doc.cambio = Decimal(1);
  ASSERT_TRUE(guarda_documento(*db_, e, doc).guardado);
  ASSERT_TRUE(std::filesystem::exists(marca()));
  db_->cerrar_todo();  // the program stops here
  EXPECT_EQ(lineas_al_abrir(), 0);
  // A new sale after it is not emptied by the old mark.
  ASSERT_TRUE(db_->abrir("ticket"));
  ASSERT_TRUE(tabla("ticket").append({Value::of_text("P3"), Value::of_text("PRODUCTO"), Value::of_number("1"),
                                      Value::of_number("5.00"), Value::of_number("5.00"), Value::of_number("0"),
                                      Value::of_number("5.00"), Value::of_number("5.00"), Value::of_text("")})
                  .is_ok());
  EXPECT_EQ(lineas_al_abrir(), 1);
}

// A mark the earlier version wrote for a stored document not yet offered for printing: it is
// still offered, then the sale is emptied.
TEST_F(VentaGuardadaTest, AStoredMarkOfTheEarlierFormatIsStillOfferedForPrinting) {
  EstadoVenta e;
  Documento doc;
  doc.hoy = QDate(2024, 3, 5);
  doc.cambio = Decimal(1);
  const Guardado g = guarda_documento(*db_, e, doc);
  ASSERT_TRUE(g.guardado);
  db_->cerrar_todo();
  write_file(marca(), g.numero.toStdString() + "\nclase=V\nestado=1\nfecha=20240305\ncliente=;-;-;-\nlinea=1;P1;0;1;-1\n");
  EXPECT_FALSE(guardado_pendiente(*db_)) << "not offered yet: the sale stays";
  const std::optional<Pendiente> p = completa_documento(*db_);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->numero, g.numero);
  EXPECT_FALSE(p->devolucion);
  EXPECT_TRUE(p->trabajo);
  marca_impreso(*db_);
  EstadoVenta nuevo;
  EXPECT_EQ(recalcula(*db_, nuevo, Decimal(1)).renglones, 0);
  EXPECT_FALSE(std::filesystem::exists(marca()));
}

}  // namespace
}  // namespace qv::test
