// The supplier record: proposed codes, refused codes and ids, and what a save stores.
#include <gtest/gtest.h>

#include "frame_testing.h"
#include "stock/proveedor.h"

namespace qv::test {
namespace {

// Suppliers are added with the same name, so only code and rif tell them apart; rows are numbered
// from 1 in the order added.
struct ProveedorTest : DatosTest {
  void proveedor(const char* codigo, const char* rif) {
    pon_fila(*db_, "provee", {{"codigo", codigo}, {"rif", rif}, {"nombre", "DISTRIBUIDORA"}});
    db_->cerrar("provee");
  }
};

TEST_F(ProveedorTest, ProposesTheNextOfTheHighestCode) {
  // An empty table gives no code to count on from, so the proposal is blank.
  EXPECT_EQ(proveedor_nuevo(*db_).codigo, "");
  proveedor("P00009", "J000000001");
  proveedor("P00002", "J000000002");
  // The highest code counts, not the last row's: P00009 gives P00010, still with five digits.
  EXPECT_EQ(proveedor_nuevo(*db_).codigo, "P00010");
}

TEST_F(ProveedorTest, RefusesBlankAndOtherSuppliersCodesAndIds) {
  proveedor("P00009", "J123456789");
  proveedor("P0000", "V000000002");
  const QString verifique = "\nVERIFIQUE LA INFORMACION...";
  EXPECT_EQ(revisa_codigo_proveedor(*db_, u" ", 0), "EL CODIGO NO PUEDE ESTAR EN BLANCO" + verifique);
  // The last argument is the row being edited, left out of the search, and 0 is a new supplier.
  // From row 2, p00009 meets row 1 despite its lower case.
  EXPECT_EQ(revisa_codigo_proveedor(*db_, u"p00009", 2), "EL CODIGO INDICADO YA EXISTE" + verifique);
  EXPECT_EQ(revisa_codigo_proveedor(*db_, u"P00009", 1), std::nullopt);  // its own
  EXPECT_EQ(revisa_codigo_proveedor(*db_, u"P0000", 1), "EL CODIGO INDICADO YA EXISTE" + verifique);
  EXPECT_EQ(revisa_codigo_proveedor(*db_, u"P000", 0), std::nullopt);    // a prefix is another code
  EXPECT_EQ(revisa_rif(*db_, u"", 0), "EL RIF NO PUEDE ESTAR EN BLANCO" + verifique);
  EXPECT_EQ(revisa_rif(*db_, u"j123456789", 0), "EL RIF INDICADO YA EXISTE" + verifique);
  EXPECT_EQ(revisa_rif(*db_, u"J123456789", 1), std::nullopt);
}

TEST_F(ProveedorTest, SaveStoresUpperCaseAndRefusalsStoreNothing) {
  Proveedor p = proveedor_nuevo(*db_);
  p.codigo = "p00001";
  p.rif = "j123456789";
  p.nombre = "comercial uno";
  p.direccion = "av. bolivar";
  Guardado g = guarda_proveedor(*db_, p, 0);
  ASSERT_TRUE(g.ok()) << g.error.toStdString();
  Proveedor leido = lee_proveedor(*db_, g.fila).value();
  EXPECT_EQ(leido.rif, "J123456789");
  EXPECT_EQ(leido.codigo, "P00001");
  EXPECT_EQ(leido.nombre, "COMERCIAL UNO");
  EXPECT_EQ(leido.direccion, "AV. BOLIVAR");
  // Copied from p, still in lower case, so the id must be matched against the stored J123456789
  // regardless of case.
  Proveedor otro = p;
  otro.codigo = "P00002";  // same id
  EXPECT_FALSE(guarda_proveedor(*db_, otro, 0).ok());
  otro.rif = "";
  EXPECT_FALSE(guarda_proveedor(*db_, otro, 0).ok());
  // Neither refused save may have appended a row.
  EXPECT_FALSE(lee_proveedor(*db_, 2));
  leido.telefonos = "0212";
  // Passing the supplier's own row keeps its code and id from counting as duplicates.
  ASSERT_TRUE(guarda_proveedor(*db_, leido, g.fila).ok());  // own code and id kept
  EXPECT_EQ(lee_proveedor(*db_, 1)->telefonos, "0212");
}

}  // namespace
}  // namespace qv::test
