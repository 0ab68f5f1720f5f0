// The redo mark of multi-table stores: it reads back what it wrote, a redo after a stop at any
// write ends where one whole run ends (nothing counted twice), rows that are no longer the ones
// the mark saw are left alone, and the start carries a mark out or reports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frame/rehacer.h"
#include "frame/tablas.h"
#include "frame_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

struct RehacerTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    pon_fila(*db_, "almacen", {{"codigo", "P1"}, {"existe_act", "3"}});
    pon_fila(*db_, "almacen", {{"codigo", "P2"}, {"existe_act", "5"}});
    pon_fila(*db_, "compra_r", {{"item", "P1"}, {"numcom", "F1"}});
    pon_fila(*db_, "compra_d", {{"item", "P2"}});
    db_->cerrar_todo();
  }
  // A store of every kind of write: two stock figures set, two rows appended, one deleted,
  // one table emptied.
  Rehacer marca() {
    Rehacer m(QStringLiteral("0000000100"));
    Prestamo a(*db_, "almacen");
    Prestamo r(*db_, "compra_r");
    Prestamo d(*db_, "compra_d");
    EXPECT_TRUE(a.en_fila(1) && r.en_fila(1));
    m.pon(a, {"codigo"}, {{"existe_act", cifra(Decimal(13))}, {"fecha_uc", Value::of_date("20240305")}}, "uno");
    m.quita(r, {"item", "numcom"}, "quita");
    m.agrega(r, {{"item", Value::of_text("P1")}, {"cantidad", cifra(Decimal(10))}}, "linea 1");
    m.agrega(r, {{"item", Value::of_text("P2")}, {"cantidad", cifra(Decimal(2))}}, "linea 2");
    EXPECT_TRUE(a.en_fila(2));
    m.pon(a, {"codigo"}, {{"existe_act", cifra(Decimal(7))}}, "dos");
    m.vacia(d, "vacia");
    return m;
  }
  // Every live row of a table, field by field, as text.
  std::vector<std::map<std::string, std::string>> filas(const char* tabla) {
    std::vector<std::map<std::string, std::string>> out;
    Prestamo t(*db_, tabla);
    for (Recorrido w(t, Recorrido::Desde::Fisico); w.valid(); w.next()) {
      std::map<std::string, std::string> f;
      for (const dbf::FieldDef& c : t->fields()) f[QString::fromStdString(c.name).toLower().toStdString()] = t->get(c.name).text;
      out.push_back(std::move(f));
    }
    return out;
  }
  using Estado = std::vector<std::vector<std::map<std::string, std::string>>>;
  Estado estado() { return {filas("almacen"), filas("compra_r"), filas("compra_d")}; }
  std::filesystem::path archivo() const { return zudat() / "prueba.rehacer"; }
};

TEST_F(RehacerTest, ReadsBackWhatItWrote) {
  Rehacer m = marca();
  m.pon_estado(1);
  m.pon_dato("clase", QStringLiteral("a;b=c%d\nñ"));
  Prestamo a(*db_, "almacen");
  ASSERT_TRUE(a.en_fila(1));
  m.pon(a, {"codigo"}, {{"nombre", Value::of_text("X;Y=Z\n%ñ")}, {"recalc", Value::of_logical(true)}}, "raro; =\n");
  const std::optional<Rehacer> l = Rehacer::lee(m.texto());
  ASSERT_TRUE(l);
  EXPECT_EQ(l->texto(), m.texto());
  EXPECT_EQ(l->titulo(), "0000000100");
  EXPECT_EQ(l->estado(), 1);
  EXPECT_EQ(l->dato("clase"), QStringLiteral("a;b=c%d\nñ"));
  ASSERT_EQ(l->escrituras().size(), 7u);
  EXPECT_EQ(l->escrituras()[2].fila, 2u) << "the first append takes the row after the table's last";
  EXPECT_EQ(l->escrituras()[3].fila, 3u);
  EXPECT_EQ(l->escrituras()[6].valores[0].second.text, "X;Y=Z\n%ñ");
  EXPECT_EQ(l->escrituras()[6].aviso, "raro; =\n");
}

TEST_F(RehacerTest, TextsThatAreNoMarkAreNotRead) {
  for (const char* t : {"", "0000000500\n", "fila=1\npagos=0\nfin\n", "0001\nestado=x\n", "0001\nestado=0\npon=almacen\n",
                        "0001\nestado=0\nagrega=movi;abc;aviso\n", "0001\nestado=0\npon=almacen;1;a;codigo=Q1\n",
                        "0001\nsin igual\nestado=0\n"})
    EXPECT_FALSE(Rehacer::lee(t)) << t;
  // A mark of the sale's earlier format: its stage reads, its other lines are the store's values.
  const std::optional<Rehacer> antigua = Rehacer::lee("0000000100\nclase=D\nestado=1\nfecha=20240305\nlinea=1;P1;1;2;3\n");
  ASSERT_TRUE(antigua);
  EXPECT_EQ(antigua->estado(), 1);
  EXPECT_EQ(antigua->dato("clase"), "D");
  EXPECT_TRUE(antigua->escrituras().empty());
}

// A stop after any number of writes, then the whole mark carried out at the next start: the
// tables are exactly those of one whole run.
TEST_F(RehacerTest, RedoAfterAStopAtAnyWriteEndsAsOneWholeRun) {
  const Rehacer m = marca();
  const std::filesystem::path limpio = make_temp_dir("qvrehacer");
  std::filesystem::copy(dir_, limpio, std::filesystem::copy_options::recursive);
  ASSERT_TRUE(m.aplica(*db_).empty());
  const Estado entero = estado();
  EXPECT_EQ(entero[0][0].at("existe_act"), "13.00000");
  EXPECT_EQ(entero[1].size(), 2u);
  EXPECT_TRUE(entero[2].empty());
  for (size_t hechas = 0; hechas <= m.escrituras().size(); ++hechas) {
    db_.reset();
    std::filesystem::remove_all(dir_);
    std::filesystem::copy(limpio, dir_, std::filesystem::copy_options::recursive);
    db_.emplace(dir_);
    Rehacer parte;
    for (size_t i = 0; i < hechas; ++i) parte.anade(m.escrituras()[i]);
    ASSERT_TRUE(parte.aplica(*db_).empty());
    ASSERT_TRUE(m.aplica(*db_).empty());
    EXPECT_EQ(estado(), entero) << "stopped after " << hechas << " writes";
    ASSERT_TRUE(m.aplica(*db_).empty());
    EXPECT_EQ(estado(), entero) << "a second redo after " << hechas << " writes";
  }
  std::filesystem::remove_all(limpio);
}

TEST_F(RehacerTest, RowsThatAreNoLongerTheMarksAreLeftAlone) {
  const Rehacer m = marca();
  {
    Prestamo a(*db_, "almacen");
    ASSERT_TRUE(a.en_fila(1) && a.pon_texto("codigo", "OTRO").is_ok());
    Prestamo r(*db_, "compra_r");
    ASSERT_TRUE(r.en_fila(1) && r.pon_texto("numcom", "F2").is_ok());
  }
  ASSERT_TRUE(m.aplica(*db_).empty());
  const Estado e = estado();
  EXPECT_EQ(e[0][0].at("existe_act"), "3.00000") << "another product took the row";
  EXPECT_EQ(e[0][1].at("existe_act"), "7.00000");
  ASSERT_EQ(e[1].size(), 3u) << "a line of another purchase is not deleted";
  EXPECT_EQ(e[1][0].at("numcom"), "F2");
}

// An append goes only in its own place: after one that failed, the later ones wait for it, so
// the next redo puts both where the mark says and counts neither twice.
TEST_F(RehacerTest, AppendsWaitForAnEarlierOneThatFailed) {
  Rehacer m;
  {
    Prestamo r(*db_, "compra_r");
    m.agrega(r, {{"no_existe", Value::of_text("X")}}, "linea 1");
    m.agrega(r, {{"item", Value::of_text("P2")}}, "linea 2");
  }
  const std::vector<QString> fallos = m.aplica(*db_);
  ASSERT_EQ(fallos.size(), 2u);
  EXPECT_TRUE(fallos[0].startsWith("linea 1: La tabla compra_r no tiene el campo no_existe")) << fallos[0].toStdString();
  EXPECT_TRUE(fallos[1].startsWith("linea 2: una fila anterior")) << fallos[1].toStdString();
  EXPECT_EQ(filas("compra_r").size(), 1u);
}

TEST_F(RehacerTest, StartCarriesTheMarkOutOrReportsIt) {
  const QString ilegible = QStringLiteral("ilegible");
  const Rehacer m = marca();
  EXPECT_EQ(repara(*db_, archivo(), ilegible), std::nullopt) << "no mark, nothing to do";

  ASSERT_TRUE(escribe_rehacer(archivo(), m).is_ok());
  EXPECT_EQ(repara(*db_, archivo(), ilegible), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(archivo()));
  EXPECT_EQ(filas("compra_r").size(), 2u);

  write_file(archivo(), "0001\nestado=0\nagrega=;1;x\n");
  EXPECT_EQ(repara(*db_, archivo(), ilegible), ilegible);
  EXPECT_FALSE(std::filesystem::exists(archivo())) << "what does not read is dropped";

  // A table that cannot be opened: reported, and the mark stays for the next start.
  ASSERT_TRUE(escribe_rehacer(archivo(), m).is_ok());
  db_->cerrar_todo();
  write_file(zudat() / "compra_r.dbf", "not a table");
  const std::optional<QString> e = repara(*db_, archivo(), ilegible);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->startsWith("quita: ")) << e->toStdString();
  EXPECT_TRUE(std::filesystem::exists(archivo()));
}

}  // namespace
}  // namespace qv::test
