// Creating the company: what is refused, what is stored, which row is the active company.
#include "admin/empresa.h"

#include <gtest/gtest.h>

#include "frame/tablas.h"
#include "frame_testing.h"

namespace qv {
namespace {

// The row count goes through a fresh Prestamo each time, so it reflects what the table holds now
// rather than anything left in the session.
struct EmpresaTest : test::DatosTest {
  uint32_t filas() {
    Prestamo p(*db_, "xcontrol");
    // A table that cannot be borrowed counts as zero rows, so the refusal test accepts both an
    // absent and an empty xcontrol.
    return p ? p.filas() : 0;
  }
  Session s_;
};

TEST_F(EmpresaTest, ABlankNameOrAnIncompleteRifIsRefusedAndNothingIsWritten) {
  struct Caso { const char* rif; const char* nombre; };
  // Two cases break the name (blanks only, empty) and five break the RIF: empty, nothing after the
  // last dash, dashes alone, a digit where the letter goes, and nine digits in the middle. The
  // RIFs accepted further down all have one letter, eight digits and one digit.
  for (const Caso& c : {Caso{"J-12345678-9", "   "}, Caso{"J-12345678-9", ""}, Caso{"", "BODEGA"},
                        Caso{"J-1234-", "BODEGA"}, Caso{"--", "BODEGA"}, Caso{"1-12345678-9", "BODEGA"},
                        Caso{"J-123456789-9", "BODEGA"}}) {
    SCOPED_TRACE(c.rif);
    const AltaEmpresa r = crea_empresa(*db_, s_, c.rif, c.nombre, "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.titulo, "EN CASO DE DUDAS, CONSULTE CON SU ASESOR");
    EXPECT_EQ(r.mensaje, "DEBE LLENAR CORRECTAMENTE TODA LA INFORMACION\nEN CASO DE DUDAS, CONSULTE CON SU ASESOR");
  }
  EXPECT_EQ(filas(), 0u);
}

TEST_F(EmpresaTest, TheFirstCompanyBecomesActiveAndASecondOneIsOnlyAppended) {
  const AltaEmpresa r = crea_empresa(*db_, s_, "j-12345678-9", "Bodega La Esquina", "Av. Bolívar\nLocal 3");
  ASSERT_TRUE(r.ok) << r.mensaje.toStdString();
  EXPECT_EQ(r.titulo, "CONFIGURACION - Confirmación de datos");
  EXPECT_TRUE(r.mensaje.startsWith("*** CONFIGURACION ALMACENADA CON EXITO ***"));
  EXPECT_TRUE(r.mensaje.contains(s_.c_telsoporte));
  // Checked before the block below borrows xcontrol itself: creating the company must leave no
  // table open behind it.
  EXPECT_TRUE(db_->abiertas().empty());
  {
    Prestamo p(*db_, "xcontrol");
    ASSERT_TRUE(p.primera_fila());
    // Given as "j-12345678-9"; the letter is stored in upper case.
    EXPECT_EQ(p.texto("rif"), "J-12345678-9");
    EXPECT_EQ(p.texto("nombre"), "Bodega La Esquina");
    EXPECT_EQ(p.texto("direccion"), "Av. Bolívar\nLocal 3");
    EXPECT_EQ(p.numero("alicuota1"), Decimal(12));
    EXPECT_EQ(p.numero("porcen1"), Decimal(75));
  }
  ASSERT_TRUE(crea_empresa(*db_, s_, "G-20000000-1", "OTRA", "").ok);
  EXPECT_EQ(filas(), 2u);
  // An empty session proves that the values come from the stored rows. The first row wins although
  // the second company was added later, and the empty text returned means no error.
  Session nueva;
  EXPECT_TRUE(datos_empresa(*db_, nueva).empty());
  EXPECT_EQ(nueva.mi_rif, "J-12345678-9");
  // The letter and the dashes are dropped, so "J-12345678-9" gives "123456789".
  EXPECT_EQ(nueva.c_num_rif, "123456789");
}

// A shop that sold before its company existed has a first row with only the ticket counter: the
// company fills that row, keeping the counter, and is the active company at the next start.
TEST_F(EmpresaTest, AFirstRowWithOnlyTheCounterTakesTheCompany) {
  test::pon_fila(*db_, "xcontrol", {{"factura", "0000000042"}});
  db_->cerrar_todo();
  ASSERT_TRUE(crea_empresa(*db_, s_, "V-11222333-4", "BODEGA", "").ok);
  // Still one row: the company went into the existing row instead of being appended after it.
  EXPECT_EQ(filas(), 1u);
  Session nueva;
  EXPECT_TRUE(datos_empresa(*db_, nueva).empty());
  EXPECT_EQ(nueva.zempresa, "BODEGA");
  EXPECT_EQ(nueva.zrif, "V-11222333-4");
  EXPECT_EQ(nueva.mi_alicuota, Decimal(12));
  Prestamo p(*db_, "xcontrol");
  ASSERT_TRUE(p.primera_fila());
  EXPECT_EQ(p.texto("factura"), "0000000042");
}

}  // namespace
}  // namespace qv
