// Importing rows of an outside table into the customers, products or suppliers: what one pair
// fills, an empty source, pairs the target lacks, the same source twice, a refusal, and sources
// that are no table at all.
#include "admin/importa.h"

#include <gtest/gtest.h>

#include "frame/tablas.h"
#include "frame_testing.h"

namespace qv {
namespace {

using dbf::FieldDef;
using dbf::Value;
using C = Importado::Como;

struct ImportaTest : test::DatosTest {
  // An outside table of customers: code, name and a balance typed as text, one row voided.
  std::filesystem::path fuente(const std::vector<std::vector<const char*>>& filas, const char* nombre = "externo") {
    const std::filesystem::path p = dir_ / (std::string(nombre) + ".dbf");
    auto t = dbf::Table::create(p.string(), {FieldDef{"CODCLI", 'C', 12}, FieldDef{"RAZON", 'C', 40},
                                             FieldDef{"DEUDA", 'C', 10}, FieldDef{"ALTA", 'D', 8}});
    EXPECT_TRUE(t.is_ok());
    for (const auto& f : filas) {
      EXPECT_TRUE(t.value()->append({Value::of_text(f[0]), Value::of_text(f[1]), Value::of_text(f[2]),
                                     Value::of_date("20240102")}).is_ok());
    }
    EXPECT_TRUE(t.value()->append({Value::of_text("V-9"), Value::of_text("ANULADO")}).is_ok());
    EXPECT_TRUE(t.value()->remove().is_ok());
    EXPECT_TRUE(t.value()->close().is_ok());
    return p;
  }
  std::vector<std::vector<QString>> filas(const char* tabla, std::initializer_list<const char*> campos) {
    std::vector<std::vector<QString>> r;
    Prestamo p(*db_, tabla);
    for (Recorrido w(p); w.valid(); w.next()) {
      r.emplace_back();
      for (const char* c : campos) r.back().push_back(p.texto(c));
    }
    return r;
  }
  Importado corre(Destino d, const std::vector<Par>& pares, bool si = true) {
    preguntas.clear();
    return importa(*db_, d, origen_, pares, [&](int n) {
      preguntas << pregunta_importar(n);
      return si;
    });
  }
  const std::vector<std::vector<const char*>> tres_ = {
      {"V-1", "ANA PEREZ", "12.50"}, {"V-2", "LUIS GIL", "0"}, {"J-3", "BODEGA SOL", "100"}};
  OrigenImportacion origen_;
  QStringList preguntas;
};

TEST_F(ImportaTest, OnePairFillsThatColumnOfEveryLiveRowAndTwiceAppendsTwice) {
  ASSERT_EQ(origen_.abre(fuente(tres_)), std::nullopt);
  EXPECT_EQ(origen_.campos(), (QStringList{"CODCLI", "RAZON", "DEUDA", "ALTA"}));
  const Importado r = corre(Destino::Clientes, {{"NOMBRE", "RAZON"}});
  EXPECT_EQ(r.como, C::Hecho);
  EXPECT_EQ(r.filas, 3);
  EXPECT_EQ(r.mensaje, "Registros importados: 3\nEl Sistema regresará al Menú anterior...");
  EXPECT_EQ(preguntas, QStringList{"Registros a importar: 3\nConfirme la operación"});
  EXPECT_TRUE(db_->abiertas().empty());
  const std::vector<std::vector<QString>> una = {{"", "ANA PEREZ", "0.00"}, {"", "LUIS GIL", "0.00"}, {"", "BODEGA SOL", "0.00"}};
  auto leidas = [&] {
    std::vector<std::vector<QString>> r;
    Prestamo p(*db_, "clientes");
    for (Recorrido w(p); w.valid(); w.next()) r.push_back({p.texto("rif"), p.texto("nombre"), QString::fromStdString(p.numero("saldo").machine_text(2))});
    return r;
  };
  EXPECT_EQ(leidas(), una);

  // The same source again: its rows once more, no duplicate check. The text balance goes into
  // the number column as the engine converts it, the same pair twice counting once.
  ASSERT_EQ(corre(Destino::Clientes, {{"RIF", "CODCLI"}, {"SALDO", "DEUDA"}, {"SALDO", "DEUDA"}}).como, C::Hecho);
  auto dos = leidas();
  ASSERT_EQ(dos.size(), 6u);
  EXPECT_EQ(dos[3], (std::vector<QString>{"V-1", "", "12.50"}));
  EXPECT_EQ(dos[5], (std::vector<QString>{"J-3", "", "100.00"}));
}

TEST_F(ImportaTest, AnEmptySourceOrAnEmptyMappingOrANoWritesNothing) {
  ASSERT_EQ(origen_.abre(fuente({})), std::nullopt);
  const Importado vacio = corre(Destino::Provee, {{"NOMBRE", "RAZON"}});
  EXPECT_EQ(vacio.como, C::Vacio);
  EXPECT_EQ(vacio.mensaje, "No existen registros a importar...");
  EXPECT_TRUE(preguntas.isEmpty());

  ASSERT_EQ(origen_.abre(fuente(tres_, "otro")), std::nullopt);
  EXPECT_EQ(corre(Destino::Provee, {}).como, C::Nada);
  EXPECT_TRUE(preguntas.isEmpty());
  EXPECT_EQ(corre(Destino::Provee, {{"NOMBRE", "RAZON"}}, false).como, C::Cancelado);
  EXPECT_EQ(preguntas.size(), 1);
  EXPECT_TRUE(filas("provee", {"nombre"}).empty());
}

// Pairs that cannot be selected, and pairs the target cannot take (a column it lacks after the
// option was switched, a value that does not fit): a message, and not one row is appended.
TEST_F(ImportaTest, WrongPairsAreRefusedAndAppendNothing) {
  struct Caso {
    const char* que;
    Destino destino;
    std::vector<Par> pares;
    const char* mensaje;
  };
  const Caso casos[] = {
      {"a source column the source lacks", Destino::Clientes, {{"NOMBRE", "NOMBRE"}},
       "Existe un error en los datos seleccionados\nEl origen no tiene el campo NOMBRE."},
      {"one column from two", Destino::Clientes, {{"NOMBRE", "RAZON"}, {"nombre", "CODCLI"}},
       "Existe un error en los datos seleccionados\nEl campo nombre se toma de dos campos del origen."},
      {"a customer column into the products", Destino::Almacen, {{"NOMBRE", "RAZON"}, {"RIF", "CODCLI"}},
       "Existe un error en los datos seleccionados del cursor\nLa tabla almacen no tiene el campo RIF."},
  };
  ASSERT_EQ(origen_.abre(fuente(tres_)), std::nullopt);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const Importado r = corre(c.destino, c.pares);
    EXPECT_EQ(r.como, C::Error);
    EXPECT_EQ(r.mensaje, c.mensaje);
  }
  // A name where a number goes: the third row cannot be stored, the first two are not kept.
  ASSERT_EQ(origen_.abre(fuente({{"V-1", "ANA", "1"}, {"V-2", "LUIS", "2"}, {"V-3", "PEDRO", "tres"}}, "mala")), std::nullopt);
  const Importado r = corre(Destino::Clientes, {{"NOMBRE", "RAZON"}, {"SALDO", "DEUDA"}});
  EXPECT_EQ(r.como, C::Error);
  EXPECT_TRUE(r.mensaje.startsWith("Existe un error en los datos seleccionados del cursor\n")) << r.mensaje.toStdString();
  EXPECT_TRUE(filas("clientes", {"nombre"}).empty());
  EXPECT_TRUE(filas("almacen", {"nombre"}).empty());

  origen_.cierra();
  EXPECT_EQ(corre(Destino::Clientes, {{"NOMBRE", "RAZON"}}).mensaje,
            "Existe un error en los datos seleccionados\nNo se ha elegido la tabla de origen.");
}

// Any table the engine reads is a source (here a dBase III file another program wrote, opened
// without touching it); a file that is no table gives a message naming it and holds no source.
TEST_F(ImportaTest, ATableOfAnotherProgramIsASourceAndAFileThatIsNoTableIsNamed) {
  const std::filesystem::path muestra = std::filesystem::path(QV_TEST_DATA_DIR) / "dbf-samples/dbfread/people.dbf";
  const auto antes = std::filesystem::last_write_time(muestra);
  std::vector<QString> nombres;
  {
    dbf::OpenOptions o;
    o.exclusive = false;
    o.read_only = true;
    auto t = dbf::Table::open(muestra.string(), o);
    ASSERT_TRUE(t.is_ok());
    for (Recorrido w(*t.value()); w.valid(); w.next()) nombres.push_back(QString::fromStdString(t.value()->text("NAME")));
  }
  ASSERT_FALSE(nombres.empty());
  ASSERT_EQ(origen_.abre(muestra), std::nullopt);
  ASSERT_EQ(corre(Destino::Clientes, {{"NOMBRE", "NAME"}}).filas, int(nombres.size()));
  std::vector<QString> importados;
  for (const auto& f : filas("clientes", {"nombre"})) importados.push_back(f[0]);
  EXPECT_EQ(importados, nombres);
  origen_.cierra();
  EXPECT_EQ(std::filesystem::last_write_time(muestra), antes);

  for (const char* bytes : {"", "esto no es una tabla", "\x30\x7c\x01\x01\xff\xff\xff\xff"}) {
    test::write_file(dir_ / "danada.dbf", bytes);
    const auto e = origen_.abre(dir_ / "danada.dbf");
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->startsWith("No se puede leer la tabla " + QString::fromStdString((dir_ / "danada.dbf").string()) + ":\n"))
        << e->toStdString();
    EXPECT_FALSE(origen_.abierto());
  }
  EXPECT_TRUE(origen_.abre(dir_ / "no_existe.dbf").has_value());
}

TEST_F(ImportaTest, TheTargetsColumnsInTableOrder) {
  const CamposDestino c = campos_destino(*db_, Destino::Provee);
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.campos, (QStringList{"CODIGO", "RIF", "NOMBRE", "CONTACTO", "TELEFONOS", "DIRECCION"}));
  EXPECT_TRUE(db_->abiertas().empty());
}

}  // namespace
}  // namespace qv
