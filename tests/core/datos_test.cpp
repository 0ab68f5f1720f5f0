/*
 * Opens, searches and closes tables through Datos on a temporary program directory, and runs the
 * start-up check ubica_archivo over it. A table asked for by plain name is looked up in the
 * program directory, then in the data directory, and is copied from its template if it is in
 * neither. It is then known by its alias, and the latest one opened is the selected one. Tests
 * that need rows add them first and return to the top, because opening an alias again keeps its
 * current row. Second Datos objects and forked children stand in for other users when locks are
 * tested.
 */
#include "frame/datos.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "case_name.h"
#include "frame/arranque.h"
#include "frame_testing.h"

namespace qv::test {
namespace fs = std::filesystem;

// Three products whose stored order (B, A, C) differs from the order by code and by name.
struct ProductosTest : DatosTest {
  // No order is set, so skip and go_top follow the stored rows B, A, C. By code the order is A, B,
  // C and by name C, A, B, which lets a test tell from the row it lands on which order was used.
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("almacen"));
    add("almacen", {"B", "ZAPATO"});
    add("almacen", {"A", "MANGO"});
    add("almacen", {"C", "ARROZ"});
    ASSERT_TRUE(tabla("almacen").go_top().is_ok());
  }
};

TEST_F(DatosTest, DeletedTableComesBackEmptyFromItsTemplate) {
  ASSERT_TRUE(db_->abrir("almacen"));
  add("almacen", {"X1", "PRODUCTO"});
  db_->cerrar_todo();
  // Both files have to go. With only the index removed the rows would still be there, and the
  // index would be built again over them.
  for (const char* ext : {".dbf", ".qvx"}) fs::remove(zudat() / ("almacen" + std::string(ext)));

  ASSERT_TRUE(db_->abrir("almacen")) << db_->ultimo_error().message();
  EXPECT_EQ(tabla("almacen").count(), 0u);
  EXPECT_TRUE(fs::exists(zudat() / "almacen.qvx"));
  EXPECT_EQ(tabla("almacen").tags().size(), 3u);
  EXPECT_TRUE(tabla("almacen").set_order("alterno").is_ok());
}

// A template brings more than the table file: ayuda gets its memo file, and sistema arrives with
// its one starting row.
TEST_F(DatosTest, TemplateCopyBringsMemoFileAndInitialRows) {
  ASSERT_TRUE(db_->abrir("ayuda"));
  EXPECT_TRUE(fs::exists(zudat() / "ayuda.fpt"));
  ASSERT_TRUE(db_->abrir("sistema"));
  EXPECT_EQ(tabla("sistema").count(), 1u);
  EXPECT_EQ(tabla("sistema").text("fuente"), "Courier,8,N");
  // No half-made copy is left behind.
  for (const auto& e : fs::directory_iterator(zudat())) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// Tables copied from their templates are the owner's and the group's; the users table, which
// holds key hashes, the owner's alone, also after a pack and when an older version left it open
// to everyone.
TEST_F(DatosTest, TemplateCopiesAreNeverEveryonesAndKeyTablesTheOwnersAlone) {
  // The mask leaves out the set-user, set-group and sticky bits, so only the read, write and
  // execute bits are compared.
  auto modo = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::perms datos = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
  const fs::perms dueno = fs::perms::owner_read | fs::perms::owner_write;
  ASSERT_TRUE(db_->abrir("almacen"));
  EXPECT_EQ(modo(zudat() / "almacen.dbf"), datos);
  EXPECT_EQ(modo(zudat() / "almacen.qvx"), datos);
  ASSERT_TRUE(db_->abrir("usuario"));
  EXPECT_EQ(modo(zudat() / "usuario.dbf"), dueno);
  add("usuario", {"ANA", "hash"});
  // Packing is followed by another look at the file, because a rewritten table must not fall back
  // to the wider permissions.
  ASSERT_TRUE(tabla("usuario").pack().is_ok());
  db_->cerrar_todo();
  EXPECT_EQ(modo(zudat() / "usuario.dbf"), dueno);
  fs::permissions(zudat() / "usuario.dbf", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(db_->abrir("usuario"));
  // Only the group and other bits are checked. The line that loosened the file also gave its owner
  // the execute bit, and the test makes no demand on that.
  EXPECT_EQ(modo(zudat() / "usuario.dbf") & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(ProductosTest, ReopeningAnAliasKeepsTheRowAndChangesOnlyTheOrder) {
  ASSERT_TRUE(db_->seek_tag("almacen", "codigo", "A"));
  const uint32_t row = tabla("almacen").recno();
  ASSERT_TRUE(db_->abrir("movi"));
  EXPECT_EQ(db_->seleccionada(), "movi");

  // An open alias is selected again, not loaded again. Without a tag the table goes back to its
  // stored order, and the record number found by the search above must still be the same.
  ASSERT_TRUE(db_->abrir("almacen"));
  EXPECT_EQ(db_->seleccionada(), "almacen");
  EXPECT_EQ(tabla("almacen").recno(), row);
  EXPECT_EQ(tabla("almacen").order(), "");

  ASSERT_TRUE(db_->abrir("almacen", "nombre"));
  EXPECT_EQ(tabla("almacen").recno(), row);
  EXPECT_EQ(tabla("almacen").order(), "nombre");
  ASSERT_TRUE(tabla("almacen").skip(1).is_ok());  // MANGO -> ZAPATO by name
  EXPECT_EQ(tabla("almacen").text("codigo"), "B");
}

// The tag is checked before the selection or the order changes, so after the failure movi is still
// selected and almacen still ordered by code. A table that was not open before must not be left
// open by the failed call.
TEST_F(ProductosTest, ATagTheTableLacksFailsAndChangesNothing) {
  ASSERT_TRUE(db_->abrir("almacen", "codigo"));
  ASSERT_TRUE(db_->abrir("movi"));
  EXPECT_FALSE(db_->abrir("almacen", "no_tag"));
  EXPECT_EQ(tabla("almacen").order(), "codigo");
  EXPECT_EQ(db_->seleccionada(), "movi");
  EXPECT_FALSE(db_->abrir("clientes", "no_tag"));
  EXPECT_FALSE(db_->abierta("clientes"));
}

struct MissCase {
  const char* name;
  const char* key;
};
class FailedSeekTest : public ProductosTest, public ::testing::WithParamInterface<MissCase> {};

// seek_tag searches by the named tag and puts everything back on a miss. The table is first moved
// to its second row, so a return to the first row would be noticed.
TEST_P(FailedSeekTest, KeyedLookUpStaysOnItsRow) {
  ASSERT_TRUE(tabla("almacen").skip(1).is_ok());
  const uint32_t row = tabla("almacen").recno();
  EXPECT_FALSE(db_->seek_tag("almacen", "codigo", GetParam().key));
  EXPECT_EQ(tabla("almacen").recno(), row);
  EXPECT_FALSE(tabla("almacen").eof());
  EXPECT_EQ(tabla("almacen").order(), "");
}

// seek uses the table's current order, which is why the table is opened with a tag here. Unlike
// seek_tag it gives up the row on a miss and leaves the table at its end, so code that calls it
// must not go on reading the old row.
TEST_P(FailedSeekTest, SeekInTheCurrentOrderLeavesTheTableAtItsEnd) {
  ASSERT_TRUE(db_->abrir("almacen", "codigo"));
  EXPECT_FALSE(db_->seek("almacen", GetParam().key));
  EXPECT_TRUE(tabla("almacen").eof());
}

// The stored codes are A, B and C. "AB" falls between two of them, "D" lies past the last, "A1"
// starts with a whole key, and "a" shows that these searches tell upper from lower case.
INSTANTIATE_TEST_SUITE_P(Cases, FailedSeekTest,
                         ::testing::Values(MissCase{"between_keys", "AB"}, MissCase{"after_last", "D"},
                                           MissCase{"longer_than_key", "A1"}, MissCase{"empty", ""},
                                           MissCase{"lower_case", "a"}),
                         CaseName());

TEST_F(ProductosTest, LookUpsFindTheWholeKeyWithTrailingBlanksIgnored) {
  EXPECT_TRUE(db_->seek_tag("almacen", "codigo", "C  "));
  EXPECT_EQ(tabla("almacen").text("nombre"), "ARROZ");
  ASSERT_TRUE(db_->abrir("almacen", "nombre"));
  EXPECT_TRUE(db_->seek("almacen", "MANGO"));
  EXPECT_EQ(tabla("almacen").text("codigo"), "A");
}

// The rows stay in the .dbf file, so only the tags have to be made again. A search by code after
// the rebuild shows that the new index covers the rows already stored.
TEST_F(ProductosTest, AMissingIndexFileIsRebuiltFromTheSchema) {
  db_->cerrar_todo();
  fs::remove(zudat() / "almacen.qvx");
  ASSERT_TRUE(db_->abrir("almacen", "codigo")) << db_->ultimo_error().message();
  EXPECT_TRUE(db_->seek("almacen", "C"));
  EXPECT_EQ(tabla("almacen").text("nombre"), "ARROZ");
}

TEST_F(ProductosTest, NamesInAnyCaseAndPathsReachTheSameTable) {
  db_->cerrar_todo();
  ASSERT_TRUE(db_->abrir("ALMACEN.DBF"));
  EXPECT_TRUE(db_->abierta("almacen"));
  EXPECT_EQ(tabla("almacen").count(), 3u);
  db_->cerrar_todo();
  // A relative path starts at the program directory, and the fourth argument gives the alias under
  // which the table is then found.
  ASSERT_TRUE(db_->abrir("datos/almacen", "nombre", 0, "rel"));
  EXPECT_EQ(tabla("rel").count(), 3u);
  db_->cerrar_todo();
  ASSERT_TRUE(db_->abrir((zudat() / "almacen").string()));
  EXPECT_TRUE(db_->abierta("almacen"));
  db_->cerrar_todo();
  // A path is opened as it stands: no template is copied to it.
  EXPECT_FALSE(db_->abrir("otro/almacen"));
  // The failed open must not create the directory named in the path either.
  EXPECT_FALSE(fs::exists(dir_ / "otro"));
}

// noexiste has neither a file nor a template, so there is nothing to open or copy, and the status
// is NotFound.
TEST_F(DatosTest, ATableMissingEverywhereGivesFalse) {
  EXPECT_FALSE(db_->abrir("noexiste"));
  EXPECT_EQ(db_->ultimo_error().code(), StatusCode::NotFound);
  EXPECT_FALSE(db_->abierta("noexiste"));
  // Work tables have no template either.
  EXPECT_FALSE(db_->abrir("salida"));
}

// salida is created by hand in the program directory, and its handle is closed before abrir asks
// for the table. The path check then shows which file was opened, and the last line that none was
// made in the data directory.
TEST_F(DatosTest, TheProgramDirectoryComesBeforeTheDataDirectory) {
  auto t = crea_tabla(dir_ / "salida", *tabla_def("salida"));
  ASSERT_TRUE(t.is_ok());
  ASSERT_TRUE(t.value()->close().is_ok());
  ASSERT_TRUE(db_->abrir("salida"));
  EXPECT_EQ(fs::path(tabla("salida").path()), dir_ / "salida.dbf");
  EXPECT_FALSE(fs::exists(zudat() / "salida.dbf"));
}

// Once an alias is given, the table answers to it in upper or lower case and no longer to its file
// name. Opening the file under a second name is refused as locked even within the same Datos,
// until cerrar() without a name closes the selected table and leaves nothing selected.
TEST_F(DatosTest, AliasesNameTablesAndTheSelection) {
  ASSERT_TRUE(db_->abrir("almacen", "", 0, "productos"));
  EXPECT_TRUE(db_->abierta("PRODUCTOS"));
  EXPECT_FALSE(db_->abierta("almacen"));
  // The same file is held exclusively under the first alias.
  EXPECT_FALSE(db_->abrir("almacen"));
  EXPECT_EQ(db_->ultimo_error().code(), StatusCode::Locked);
  EXPECT_EQ(db_->seleccionada(), "productos");
  EXPECT_EQ(db_->tabla(), db_->tabla("productos"));

  EXPECT_TRUE(db_->cerrar());
  EXPECT_EQ(db_->seleccionada(), "");
  EXPECT_EQ(db_->tabla(), nullptr);
  EXPECT_TRUE(db_->abrir("almacen"));
}

TEST_F(DatosTest, CloseAllLeavesNothingOpen) {
  ASSERT_TRUE(db_->abrir("almacen"));
  ASSERT_TRUE(db_->abrir("movi"));
  db_->cerrar_todo();
  EXPECT_TRUE(db_->abiertas().empty());
  EXPECT_EQ(db_->seleccionada(), "");
  // Closed means released: another user of the directory gets the tables.
  Datos other(dir_);
  EXPECT_TRUE(other.abrir("almacen"));
}

TEST_F(DatosTest, ADamagedTableGivesFalse) {
  // Nothing has been opened yet, so the data directory has to be made before a file can be put
  // into it.
  fs::create_directories(zudat());
  write_file(zudat() / "clientes.dbf", "not a table at all");
  EXPECT_FALSE(db_->abrir("clientes"));
  EXPECT_FALSE(db_->abierta("clientes"));
}

// Mode 1 is shared, and both sides have to ask for it. Mode 7 on one side is enough for a refusal,
// whichever side came first.
TEST_F(DatosTest, SharedModeLetsTwoUsersIn) {
  Datos other(dir_);
  ASSERT_TRUE(db_->abrir("moneda", "", 1));
  EXPECT_TRUE(other.abrir("moneda", "", 1));
  // Any other mode is exclusive, and keeps a shared user out, and the reverse.
  ASSERT_TRUE(other.abrir("movi", "", 7));
  EXPECT_FALSE(db_->abrir("movi", "", 1));
  other.cerrar("movi");
  ASSERT_TRUE(db_->abrir("movi", "", 1));
  EXPECT_FALSE(other.abrir("movi", "", 7));
}

// Runs abrir in a child process on the same program directory: 0 opened, 1 locked, 2 other.
int abrir_en_otro_proceso(const fs::path& dir, const char* tabla) {
  pid_t pid = fork();
  if (pid == 0) {
    // The child uses a Datos of its own, so its request competes with the parent's like that of a
    // separate program.
    Datos other(dir);
    bool ok = other.abrir(tabla);
    // _exit ends the child at once, without the parent's test clean-up running a second time. The
    // exit code is the only result passed back.
    _exit(ok ? 0 : other.ultimo_error().code() == StatusCode::Locked ? 1 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code; -1 matches none of the expected values.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The refusal concerns one table, not the directory: clientes opens while facturas is held, and
// facturas opens once it has been closed here.
TEST_F(DatosTest, AnotherProcessIsRefusedATableThisOneHolds) {
  ASSERT_TRUE(db_->abrir("facturas"));
  EXPECT_EQ(abrir_en_otro_proceso(dir_, "facturas"), 1);
  EXPECT_EQ(abrir_en_otro_proceso(dir_, "clientes"), 0);
  db_->cerrar("facturas");
  EXPECT_EQ(abrir_en_otro_proceso(dir_, "facturas"), 0);
}

// The start-up check of the data directory.
TEST_F(DatosTest, CheckMakesEveryListedTableAndNothingElse) {
  EXPECT_TRUE(ubica_archivo(*db_).empty());
  EXPECT_TRUE(db_->abiertas().empty());
  for (const TablaDef& def : esquema()) {
    const bool made = fs::exists(zudat() / (def.nombre + ".dbf"));
    // The check opens the tables listed in the catalogue datos, and opening makes them. Tables
    // outside the catalogue must not appear, apart from datos itself, which has to be opened to
    // read the list.
    EXPECT_EQ(made, def.catalogo || def.nombre == "datos") << def.nombre;
  }
}

// Adds two names without a file or template to the catalogue and expects one message for each, in
// row order and with the blanks around the name removed. The check also has to leave the caller's
// state alone: almacen stays selected in its order, and datos, open beforehand, stays open.
TEST_F(DatosTest, CheckNamesEachTableThatCannotBeOpened) {
  ASSERT_TRUE(db_->abrir("datos"));
  add("datos", {"  noexiste  "});
  add("datos", {"otra"});
  ASSERT_TRUE(db_->abrir("almacen", "codigo"));  // open before: stays open and selected

  const std::vector<QString> avisos = ubica_archivo(*db_);
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_EQ(avisos[0], QStringLiteral("Error en la Verificación de la Información...\nArchivo: noexiste"));
  EXPECT_EQ(avisos[1], error_verificacion("otra"));
  EXPECT_EQ(db_->seleccionada(), "almacen");
  EXPECT_EQ(tabla("almacen").order(), "codigo");
  EXPECT_TRUE(db_->abierta("datos"));
}

struct IntegridadCase {
  const char* name;
  bool damage;  // a damaged catalogue, or none in either place
};
class IntegridadTest : public DatosTest, public ::testing::WithParamInterface<IntegridadCase> {};

// Without a readable catalogue there is no list to go through, so the check stops with a single
// message and makes no tables.
TEST_P(IntegridadTest, AnUnopenableCatalogueIsOneMessage) {
  fs::create_directories(zudat());
  if (GetParam().damage) {
    write_file(zudat() / "datos.dbf", std::string(40, '\x7f'));
  } else {
    // Removing the template leaves nothing to copy the catalogue from, so it is missing in both
    // places.
    for (const char* ext : {".dbf", ".qvx"}) fs::remove(dir_ / "origen" / ("datos" + std::string(ext)));
  }
  const std::vector<QString> avisos = ubica_archivo(*db_);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], QStringLiteral("Error en la Integridad del Sistema..."));
  EXPECT_FALSE(fs::exists(zudat() / "almacen.dbf"));
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegridadTest,
                         ::testing::Values(IntegridadCase{"damaged", true}, IntegridadCase{"missing", false}),
                         CaseName());

// A catalogue without rows is valid and gives no message. The data directory then holds only the
// files of datos itself, which shows that the names come from its rows and not from a fixed list.
TEST_F(DatosTest, AnEmptyCatalogueMakesTheCheckDoNothing) {
  ASSERT_TRUE(db_->abrir("datos"));
  ASSERT_TRUE(tabla("datos").zap().is_ok());
  db_->cerrar_todo();
  EXPECT_TRUE(ubica_archivo(*db_).empty());
  for (const auto& e : fs::directory_iterator(zudat())) EXPECT_EQ(e.path().stem(), "datos") << e.path();
}

}  // namespace qv::test
