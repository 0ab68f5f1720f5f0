// Packing and rebuilding the catalogued tables: deleted rows, `zapi`, a template that changed or
// went missing, a table another screen holds.
#include "admin/mantenimiento.h"

#include <gtest/gtest.h>

#include "frame/tablas.h"
#include "case_name.h"
#include "frame_testing.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Como = PasoTabla::Como;

struct MantenimientoTest : test::DatosTest {
  // Leaves almacen with three stored rows, of which 1002 is deleted, so 3 means untouched and 2
  // means packed in the tests below. sistema gets a row marked USD to tell the shop's data from
  // the template's.
  void SetUp() override {
    test::DatosTest::SetUp();
    for (const char* codigo : {"1001", "1002", "1003"})
      test::pon_fila(*db_, "almacen", {{"codigo", codigo}, {"nomalt", "alterno"}});
    // Record 2 is 1002 because almacen starts empty and rows are stored in the order they were
    // added.
    ASSERT_TRUE(tabla("almacen").go_to(2).is_ok());
    ASSERT_TRUE(tabla("almacen").remove().is_ok());
    test::pon_fila(*db_, "sistema", {});  // the shop's row after the template's
    ASSERT_TRUE(tabla("sistema").replace("moneda", dbf::Value::of_text("USD")).is_ok());
    // The procedures skip a table that is open elsewhere, so nothing may stay open when the set-up
    // ends.
    db_->cerrar_todo();
    catalogo({{"almacen", false}, {"sistema", false}});
  }
  // Replaces the whole catalogue. The order of the list is the order of the steps the procedures
  // return, which the tests rely on when they index pasos.
  void catalogo(std::initializer_list<std::pair<const char*, bool>> filas) {
    ASSERT_TRUE(db_->abrir("datos"));
    ASSERT_TRUE(tabla("datos").zap().is_ok());
    for (const auto& [archivo, zapi] : filas)
      ASSERT_TRUE(tabla("datos").append({dbf::Value::of_text(archivo), dbf::Value::of_logical(zapi)}).is_ok());
    db_->cerrar_todo();
  }
  // The live codes (or `campo` values) of a table in stored order.
  std::vector<std::string> valores(std::string_view t, std::string_view campo) {
    std::vector<std::string> r;
    Prestamo p(*db_, t);
    EXPECT_TRUE(p) << p.error().toStdString();
    for (Recorrido w(p); w.valid(); w.next()) r.push_back(p.texto(campo).toStdString());
    return r;
  }
  // Counts deleted rows too, unlike valores. A table that cannot be opened also gives 0, so the
  // tests compare with a count above zero.
  uint32_t fisicas(std::string_view t) {
    Prestamo p(*db_, t);
    return p ? p.filas() : 0;
  }
};

using Procedimiento = std::vector<PasoTabla> (*)(Datos&, const AlProcesar&, const AlProcesar&);
struct Caso {
  std::string name;
  Procedimiento correr;
};
// Packing and rebuilding share a signature, so each test here runs once with either and states
// what both must guarantee.
struct AmbosTest : MantenimientoTest, ::testing::WithParamInterface<Caso> {};

TEST_P(AmbosTest, DeletedRowsGoForGoodAndTheIndexFindsTheRest) {
  std::vector<PasoTabla> vistos;
  // The second callback is left empty, which the procedures must accept. The first is called once
  // for each table in the catalogue.
  const auto pasos = GetParam().correr(*db_, [&](const PasoTabla& p) { vistos.push_back(p); }, {});
  ASSERT_EQ(pasos.size(), 2u);
  EXPECT_EQ(vistos.size(), 2u);
  for (const PasoTabla& p : pasos) EXPECT_EQ(p.como, Como::Hecha) << p.tabla << ": " << p.motivo.toStdString();
  // Steps are numbered from 1, so the last of two is 2 of 2.
  EXPECT_EQ(pasos[1].i, 2);
  EXPECT_EQ(pasos[1].n, 2);
  EXPECT_TRUE(db_->abiertas().empty());
  EXPECT_EQ(fisicas("almacen"), 2u);
  EXPECT_EQ(valores("almacen", "codigo"), (std::vector<std::string>{"1001", "1003"}));
  // Opened by its index, to show that the index was rebuilt along with the rows: a stale one could
  // miss 1003 or still find 1002.
  Prestamo p(*db_, "almacen", "codigo");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p.seek("1003"));
  EXPECT_FALSE(p.seek("1002"));
}

TEST_P(AmbosTest, ATableAScreenHoldsIsSkippedAndLeftAsItIs) {
  // An open table in db_ plays the part of the screen. The three rows counted below show that the
  // deleted one was not packed away.
  ASSERT_TRUE(db_->abrir("almacen"));
  const auto pasos = GetParam().correr(*db_, {}, {});
  ASSERT_EQ(pasos.size(), 2u);
  EXPECT_EQ(pasos[0].como, Como::Saltada);
  EXPECT_EQ(fisicas("almacen"), 3u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AmbosTest,
                         ::testing::Values(Caso{"ordena", &ordena_archivos}, Caso{"reconstruye", &reconstruye}),
                         test::CaseName{});

TEST_F(MantenimientoTest, ZapiDecidesWhetherTheTemplateRowsStay) {
  reconstruye(*db_);
  // Without zapi the template's row is kept and the two former rows are added after it. The first
  // former row was itself the template's, so that row is now there twice.
  EXPECT_EQ(valores("sistema", "moneda").size(), 3u) << "the template's row, then the two former rows";
  EXPECT_EQ(valores("sistema", "moneda").back(), "USD");

  // With zapi the template's rows are cleared before the former ones return, so the count stays at
  // 3 instead of growing to 4.
  catalogo({{"sistema", true}});
  reconstruye(*db_);
  EXPECT_EQ(valores("sistema", "moneda").size(), 3u) << "the former rows only, template's first one among them";
  EXPECT_EQ(valores("sistema", "moneda").back(), "USD");
  EXPECT_EQ(fisicas("sistema"), 3u);
}

TEST_F(MantenimientoTest, TheTableTakesTheTemplatesColumnsAndTheCopyKeepsTheOldOnes) {
  TablaDef def = *tabla_def("almacen");
  // The name is compared in both cases because the definition may hold it in either.
  std::erase_if(def.campos, [](const dbf::FieldDef& f) { return f.name == "nomalt" || f.name == "NOMALT"; });
  def.campos.push_back(dbf::FieldDef{"nuevo", 'C', 10, 0});
  def.filas.clear();
  auto t = crea_tabla(db_->origen() / "almacen", def);
  ASSERT_TRUE(t) << t.status().message();
  // The new template has to be closed before the rebuild can open it.
  ASSERT_TRUE((*t)->close().is_ok());

  const auto pasos = reconstruye(*db_);
  EXPECT_EQ(pasos[0].como, Como::Hecha) << pasos[0].motivo.toStdString();
  {
    // The braces give the table back before valores borrows it again.
    Prestamo p(*db_, "almacen");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p.tiene("nomalt"));
    EXPECT_TRUE(p.tiene("nuevo"));
  }
  EXPECT_EQ(valores("almacen", "codigo"), (std::vector<std::string>{"1001", "1003"}));
  EXPECT_EQ(valores("almacen", "nuevo"), (std::vector<std::string>{"", ""}));
  // The rebuilt table has lost nomalt, so the t_ copy is the one place where its values survive.
  EXPECT_EQ(valores("t_almacen", "nomalt"), (std::vector<std::string>{"alterno", "alterno"}));
}

TEST_F(MantenimientoTest, AMissingTemplateLeavesTheTablePackedWithItsRows) {
  // Not every table has all three files; fs::remove just returns false for one that is not there.
  for (const char* ext : {".dbf", ".qvx", ".fpt"}) fs::remove(db_->origen() / (std::string("almacen") + ext));
  const auto pasos = reconstruye(*db_);
  EXPECT_EQ(pasos[0].como, Como::SinPlantilla);
  EXPECT_EQ(pasos[1].como, Como::Hecha);
  EXPECT_EQ(valores("almacen", "codigo"), (std::vector<std::string>{"1001", "1003"}));
  // Without a template the rebuild cannot take new columns, but the deleted row is still removed.
  EXPECT_EQ(fisicas("almacen"), 2u);
}

// The texts of a memo field come back whole, long ones included, in the rebuilt table and the copy.
TEST_F(MantenimientoTest, AMemoTableKeepsItsTextsThroughARebuild) {
  const std::string largo(3000, 'x');
  test::pon_fila(*db_, "ayuda", {{"formato", "PDV1"}, {"ayuda", "Pulse F2 para buscar"}});
  test::pon_fila(*db_, "ayuda", {{"formato", "INICIO"}, {"ayuda", largo.c_str()}});
  db_->cerrar_todo();
  // zapi keeps any rows of the template out of the result, so the two texts are all there is to
  // compare.
  catalogo({{"ayuda", true}});
  const auto pasos = reconstruye(*db_);
  ASSERT_EQ(pasos.size(), 1u);
  EXPECT_EQ(pasos[0].como, Como::Hecha) << pasos[0].motivo.toStdString();
  EXPECT_EQ(valores("ayuda", "ayuda"), (std::vector<std::string>{"Pulse F2 para buscar", largo}));
  EXPECT_EQ(valores("t_ayuda", "ayuda"), (std::vector<std::string>{"Pulse F2 para buscar", largo}));
}

// A catalogue that cannot be read is one failed step that names it; no table is touched.
TEST_F(MantenimientoTest, ADamagedCatalogueIsReportedAndTouchesNothing) {
  test::write_file(zudat() / "datos.dbf", std::string(40, 'x'));
  for (Procedimiento correr : {Procedimiento(&ordena_archivos), Procedimiento(&reconstruye)}) {
    const auto pasos = correr(*db_, {}, {});
    ASSERT_EQ(pasos.size(), 1u);
    EXPECT_EQ(pasos[0].tabla, "datos");
    EXPECT_EQ(pasos[0].como, Como::Fallida);
    EXPECT_FALSE(pasos[0].motivo.isEmpty());
    EXPECT_TRUE(db_->abiertas().empty());
    // Still three rows, the deleted one included, so neither procedure went on to pack a table.
    EXPECT_EQ(fisicas("almacen"), 3u);
  }
}

// Names in the catalogue are trimmed; one that is no table name is skipped, as is a table that
// is neither in the data directory nor among the templates.
TEST_F(MantenimientoTest, CatalogueNamesAreTrimmedAndOnlyTableNamesAreOpened) {
  test::write_file(dir_ / "fuera.dbf", "");
  catalogo({{"  almacen  ", false}, {"../fuera", false}, {"noexiste", false}});
  const auto pasos = ordena_archivos(*db_);
  // A skipped name still gets its own step, so the caller can report each line of the catalogue.
  ASSERT_EQ(pasos.size(), 3u);
  EXPECT_EQ(pasos[0].tabla, "almacen");
  EXPECT_EQ(pasos[0].como, Como::Hecha);
  EXPECT_EQ(pasos[1].como, Como::Saltada);
  EXPECT_EQ(pasos[2].como, Como::Saltada);
  EXPECT_EQ(fisicas("almacen"), 2u);
  EXPECT_EQ(fs::file_size(dir_ / "fuera.dbf"), 0u);
}

}  // namespace
}  // namespace qv
