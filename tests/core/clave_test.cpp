/*
 * Checks how keys are hashed and compared, and what is built on that: the login with its three
 * tries, the writes to the users table, and the security key kept in a file of its own. The login
 * and the security key share one path: a typed key is compared with the stored text, and a match
 * against a readable key has that key rewritten as a hash. The login tests follow the outcome
 * through the session and expect the tables to be closed again. The security key tests replace the
 * dialog boxes with callbacks that take prepared answers and record what was shown.
 */
#include "frame/clave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "case_name.h"
#include "frame/permiso.h"
#include "frame_testing.h"

namespace qv::test {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using R = Intento::Resultado;

// Hashing a key is slow on purpose, so the tests use the lowest cost. compara_clave takes no cost,
// so keys hashed at different costs can be compared in the same way.
const CostoClave kBarato = CostoClave::minimo();

struct ComparaCase {
  const char* name;
  const char* guardada;  // the key the hash is made from, or a readable stored key
  // When true, guardada is hashed before the comparison. When false it is used as it stands, which
  // serves both the readable keys and the damaged hash.
  bool hash;
  const char* tecleada;
  Coincidencia esperada;
};

struct ComparaTest : ::testing::TestWithParam<ComparaCase> {};

TEST_P(ComparaTest, TypedKeyAgainstStoredOne) {
  const ComparaCase& c = GetParam();
  std::string guardada = c.guardada;
  if (c.hash) {
    auto h = hash_clave(QString::fromUtf8(c.guardada), kBarato);
    ASSERT_TRUE(h);
    guardada = *h;
  }
  // IgualLegible is kept apart from Igual so that a match against readable text can be told from a
  // match against a hash.
  EXPECT_EQ(compara_clave(guardada, QString::fromUtf8(c.tecleada)), c.esperada);
}

// Blanks around the typed key and differences of case do not count, accented letters included: "
// abc1 " matches ABC1. Blanks inside do count, so AB C1 and ABC1 differ. A damaged hash gives
// Distinta like any wrong key, not an error.
INSTANTIATE_TEST_SUITE_P(Cases, ComparaTest, ::testing::Values(
    ComparaCase{"same_key", "ABC1", true, "ABC1", Coincidencia::Igual},
    ComparaCase{"typed_lower_stored_upper", "ABC1", true, "abc1", Coincidencia::Igual},
    ComparaCase{"typed_upper_stored_lower", "abc1", true, "ABC1", Coincidencia::Igual},
    ComparaCase{"blanks_around_typed", "ABC1", true, "  abc1 ", Coincidencia::Igual},
    ComparaCase{"accented_upper_cased", "ñandú", true, "ÑANDÚ", Coincidencia::Igual},
    ComparaCase{"other_key", "ABC1", true, "ABC2", Coincidencia::Distinta},
    ComparaCase{"inner_blank_counts", "AB C1", true, "ABC1", Coincidencia::Distinta},
    ComparaCase{"blank_typed", "ABC1", true, "   ", Coincidencia::Distinta},
    ComparaCase{"readable_match", "clave1", false, "CLAVE1 ", Coincidencia::IgualLegible},
    ComparaCase{"readable_other", "CLAVE1", false, "CLAVE2", Coincidencia::Distinta},
    ComparaCase{"readable_empty_never_matches", "", false, "X", Coincidencia::Distinta},
    ComparaCase{"damaged_hash", "$argon2id$v=19$m=8,t=1,p=1$xx", false, "X", Coincidencia::Distinta}),
    CaseName{});

TEST(HashClave, SaltedAndNeverHoldsTheKey) {
  auto a = hash_clave(QStringLiteral("SECRETO9"));  // the program's own cost
  auto b = hash_clave(QStringLiteral("secreto9"), kBarato);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(es_hash_clave(*a));
  EXPECT_LT(a->size(), 128u);  // fits usuario.clave
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find("SECRETO9"), std::string::npos);
  // The hash was made at the default cost and the key is typed in the other case: both are settled
  // from the stored text alone.
  EXPECT_EQ(compara_clave(*a, QStringLiteral("secreto9")), Coincidencia::Igual);
  EXPECT_FALSE(es_hash_clave("SECRETO9"));
}

TEST(TextosSeguridad, InvalidKeyAndTitle) {
  EXPECT_EQ(texto_clave_invalida(2), QStringLiteral("CLAVE INVALIDA, Intento 2 de 3"));
  Session s = Session::en("/tmp");
  EXPECT_EQ(titulo_seguridad(s), QStringLiteral("SEGURIDAD PUNTO DE VENTA"));
}

struct AccesoTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    // The session works in the same directory as db_, so the base set-up has to run before it is
    // made.
    s_ = Session::en(dir_);
  }
  // Adds a user whose key is stored as its hash, or as it stands when `legible`.
  void usuario(const char* nombre, const char* clave, bool legible = false) {
    ASSERT_TRUE(db_->abrir("usuario"));
    std::string guardada = clave;
    if (!legible) guardada = *hash_clave(QString::fromUtf8(clave), kBarato);
    ASSERT_TRUE(tabla("usuario").append({dbf::Value::of_text(nombre), dbf::Value::of_text(guardada)}).is_ok());
    // The tables are closed so that the login starts with none open. The later checks that
    // abiertas() is empty then speak only of what the login itself left behind.
    db_->cerrar_todo();
  }
  // Reads the stored key by record number, counted from 1. It uses EXPECT because ASSERT needs a
  // function that returns void, and it copies the text before the tables are closed.
  std::string clave_guardada(int fila) {
    EXPECT_TRUE(db_->abrir("usuario"));
    EXPECT_TRUE(tabla("usuario").go_to(uint32_t(fila)).is_ok());
    std::string c = tabla("usuario").get("clave").text;
    db_->cerrar_todo();
    return c;
  }
  Session s_;
};

TEST_F(AccesoTest, TwoWrongKeysThenTheRightOneLogsIn) {
  usuario("ANA", "1111");
  // The blanks around this name must be gone when it reaches the session.
  usuario("  LUIS PEREZ  ", "2222");
  Acceso a(s_, *db_, kBarato);
  EXPECT_EQ(s_.la_etapa, 0);

  Intento i = a.confirma(QStringLiteral("9999"));
  EXPECT_EQ(i.resultado, R::Invalida);
  EXPECT_EQ(i.aviso, QStringLiteral("CLAVE INVALIDA, Intento 1 de 3"));
  EXPECT_TRUE(db_->abiertas().empty());
  EXPECT_EQ(a.confirma(QStringLiteral("   ")).resultado, R::EnBlanco);  // not counted
  // The notice says 2, not 3: the blank key in between used up no try.
  i = a.confirma(QStringLiteral("8888"));
  EXPECT_EQ(i.aviso, QStringLiteral("CLAVE INVALIDA, Intento 2 de 3"));

  // One try is left. The key belongs to the second user, so the search has to go past a first user
  // that does not match.
  EXPECT_EQ(a.confirma(QStringLiteral(" 2222")).resultado, R::Entra);
  EXPECT_EQ(s_.c_usuario, QStringLiteral("LUIS PEREZ"));
  EXPECT_TRUE(db_->abiertas().empty());
  // cierra puts the outcome in la_etapa: 4 here after a key was accepted, 5 in the next test after
  // the tries ran out.
  a.cierra();
  EXPECT_EQ(s_.la_etapa, 4);
  EXPECT_FALSE(s_.swsalida);
}

TEST_F(AccesoTest, ThirdWrongKeyEndsTheProgram) {
  usuario("ANA", "1111");
  s_.swsalida = true;  // left from before: the login clears it
  Acceso a(s_, *db_, kBarato);
  EXPECT_FALSE(s_.swsalida);
  EXPECT_EQ(a.confirma(QStringLiteral("x")).resultado, R::Invalida);
  EXPECT_EQ(a.confirma(QStringLiteral("y")).resultado, R::Invalida);
  Intento i = a.confirma(QStringLiteral("z"));
  EXPECT_EQ(i.resultado, R::Agotada);
  EXPECT_EQ(i.aviso, QStringLiteral("CLAVE INVALIDA, Intento 3 de 3"));
  // The exit flag is set by the third wrong key itself, before cierra is called.
  EXPECT_TRUE(s_.swsalida);
  a.cierra();
  EXPECT_EQ(s_.la_etapa, 5);
  EXPECT_TRUE(s_.c_usuario.isEmpty());
}

TEST_F(AccesoTest, FirstUserInStoredOrderWinsASharedKey) {
  // ZOILA is stored first and ANA comes first by name, so the result tells stored order from name
  // order.
  usuario("ZOILA", "1234");
  usuario("ANA", "1234");
  Acceso a(s_, *db_, kBarato);
  EXPECT_EQ(a.confirma(QStringLiteral("1234")).resultado, R::Entra);
  EXPECT_EQ(s_.c_usuario, QStringLiteral("ZOILA"));
}

TEST_F(AccesoTest, NoUsersLetsAnyKeyInWithoutAName) {
  // A name left in the session shows whether the login clears it. Without users no key can supply
  // a name, so it has to end empty.
  s_.c_usuario = QStringLiteral("ANTERIOR");
  Acceso a(s_, *db_, kBarato);
  // A blank key is turned down even when there are no users to compare it with.
  EXPECT_EQ(a.confirma(QStringLiteral("")).resultado, R::EnBlanco);
  EXPECT_EQ(a.confirma(QStringLiteral("cualquiera")).resultado, R::Entra);
  EXPECT_TRUE(s_.c_usuario.isEmpty());
}

TEST_F(AccesoTest, ReadableKeyIsAcceptedOnceThenStoredHashed) {
  usuario("VIEJO", "abc", /*legible=*/true);
  Acceso a(s_, *db_, kBarato);
  EXPECT_EQ(a.confirma(QStringLiteral("ABC")).resultado, R::Entra);
  // The stored text is read from the table again, to prove that the login wrote the hash and did
  // not merely accept the key.
  const std::string ahora = clave_guardada(1);
  EXPECT_TRUE(es_hash_clave(ahora)) << "still readable";
  EXPECT_EQ(compara_clave(ahora, QStringLiteral("abc")), Coincidencia::Igual);
  // The second login meets the hash. The wrong key "abd" is tried as well, so that a rewritten key
  // that let anything in would be noticed.
  Acceso b(s_, *db_, kBarato);
  EXPECT_EQ(b.confirma(QStringLiteral("abc")).resultado, R::Entra);
  EXPECT_EQ(b.confirma(QStringLiteral("abd")).resultado, R::Invalida);
}

TEST_F(AccesoTest, NarrowKeyFieldOfAnOlderTableKeepsTheReadableKey) {
  // An older data directory whose key field cannot hold a hash: the key still works and is
  // never replaced by a cut hash that nobody could type.
  fs::create_directories(zudat());
  // The table is made by hand with a key field of 15 characters. The opening "$argon2id$v=19$" of
  // a hash would fill it by itself.
  auto t = dbf::Table::create((zudat() / "usuario.dbf").string(), {{"nombre", 'C', 30}, {"clave", 'C', 15}});
  ASSERT_TRUE(t.is_ok());
  ASSERT_TRUE((*t)->append({dbf::Value::of_text("VIEJO"), dbf::Value::of_text("ABC")}).is_ok());
  // The table is closed before the login opens the same file through db_.
  ASSERT_TRUE((*t)->close().is_ok());
  Acceso a(s_, *db_, kBarato);
  EXPECT_EQ(a.confirma(QStringLiteral("abc")).resultado, R::Entra);
  EXPECT_EQ(clave_guardada(1), "ABC");
  ASSERT_TRUE(db_->abrir("usuario"));
  // guarda_clave writes to the current record of the named table, so a record has to be chosen
  // first. When the hash does not fit it answers false and leaves the field as it was.
  ASSERT_TRUE(tabla("usuario").go_top().is_ok());
  EXPECT_FALSE(guarda_clave(*db_, "usuario", QStringLiteral("NUEVA"), kBarato));
  EXPECT_EQ(tabla("usuario").get("clave").text, "ABC");
}

TEST_F(AccesoTest, UnreadableUserTableGoesToTheErrorReport) {
  fs::create_directories(zudat());
  write_file(zudat() / "usuario.dbf", "not a table");
  Acceso a(s_, *db_, kBarato);
  Intento i = a.confirma(QStringLiteral("1234"));
  EXPECT_EQ(i.resultado, R::SinTabla);
  EXPECT_EQ(i.error.area, QStringLiteral("usuario"));
  EXPECT_FALSE(i.error.mensaje.isEmpty());
  // A table that cannot be read is no wrong key: the error names the table, no try is counted and
  // the program is not told to end.
  EXPECT_EQ(a.fallos(), 0);
  EXPECT_FALSE(s_.swsalida);
}

TEST_F(AccesoTest, AutomaticLoginNeedsTheMarkerAndAUser) {
  Acceso a(s_, *db_, kBarato);
  // The marker file is empty: its presence is what counts.
  write_file(dir_ / kMarcaAccesoAuto, "");
  EXPECT_FALSE(a.acceso_automatico());  // marker, no users: the screen waits for a key
  usuario(" PRIMERO ", "1");
  usuario("SEGUNDO", "2");
  EXPECT_TRUE(a.acceso_automatico());
  EXPECT_EQ(s_.c_usuario, QStringLiteral("PRIMERO"));
  EXPECT_TRUE(db_->abiertas().empty());
  fs::remove(dir_ / kMarcaAccesoAuto);
  // The name from the automatic login is cleared, so that the last check can show that a login
  // without the marker sets none.
  s_.c_usuario.clear();
  EXPECT_FALSE(a.acceso_automatico());
  EXPECT_TRUE(s_.c_usuario.isEmpty());
}

// The users screen's writes without the screen: a new user needs a key and gets it hashed, an
// edit keeps the stored key unless one is typed, and deleting moves to the next user.
struct UsuarioTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    // The table stays open through the test, because graba_usuario and borra_usuario act on its
    // current record.
    ASSERT_TRUE(db_->abrir("usuario"));
  }
  dbf::Table& t() { return tabla("usuario"); }
};

TEST_F(UsuarioTest, ANewUserNeedsAKeyAndAnEditKeepsTheStoredOne) {
  EXPECT_EQ(graba_usuario(*db_, "usuario", true, "ANA", "  ", kBarato).estado, GrabaUsuario::Estado::ClaveEnBlanco);
  // The blank key is refused before a record is added, so no user without a key is left behind.
  EXPECT_EQ(t().record_count(), 0u);
  ASSERT_EQ(graba_usuario(*db_, "usuario", true, "ANA", "uno", kBarato).estado, GrabaUsuario::Estado::Grabado);
  ASSERT_EQ(t().record_count(), 1u);
  // The new user is the current record after the write, so its hash can be read without a search.
  const std::string hash = t().get("clave").text;
  EXPECT_EQ(compara_clave(hash, QStringLiteral("uno")), Coincidencia::Igual);
  ASSERT_EQ(graba_usuario(*db_, "usuario", false, "ANA MARIA", "", kBarato).estado, GrabaUsuario::Estado::Grabado);
  EXPECT_EQ(t().text("nombre"), "ANA MARIA");
  // The hash has to be the same text as before. Hashing the key again would give another text
  // because of the new salt.
  EXPECT_EQ(t().get("clave").text, hash);
  ASSERT_EQ(graba_usuario(*db_, "usuario", false, "ANA MARIA", "dos", kBarato).estado, GrabaUsuario::Estado::Grabado);
  EXPECT_NE(t().get("clave").text, hash);
}

TEST_F(UsuarioTest, DeletingMovesToTheNextUserOrTheLast) {
  for (const char* n : {"A", "B", "C"})
    ASSERT_EQ(graba_usuario(*db_, "usuario", true, n, "k", kBarato).estado, GrabaUsuario::Estado::Grabado);
  // From B, deleting moves on to C. Deleting C leaves no next user and B is already gone, so the
  // table ends on A.
  ASSERT_TRUE(t().go_to(2).is_ok());
  ASSERT_TRUE(borra_usuario(t()).is_ok());
  EXPECT_EQ(t().text("nombre"), "C");
  ASSERT_TRUE(borra_usuario(t()).is_ok());
  EXPECT_EQ(t().text("nombre"), "A");
}

// The security key, with scripted answers to its boxes.
struct PermisoTest : ::testing::Test {
  void SetUp() override { dir_ = make_temp_dir("qvpermiso"); }
  void TearDown() override { fs::remove_all(dir_); }
  // Builds the callbacks that stand in for the boxes. They hold a pointer to the fixture, so they
  // must not be used after it is gone.
  PreguntasPermiso ui() {
    PreguntasPermiso p;
    p.pide_clave = [this](const QString& titulo, const QString& etiqueta) -> std::optional<QString> {
      preguntas_.push_back(titulo + u'|' + etiqueta);
      // With no prepared answer left, the box counts as cancelled. A question too many therefore
      // shows up as a refusal and does not stop the test.
      if (respuestas_.empty()) return std::nullopt;
      std::optional<QString> r = respuestas_.front();
      respuestas_.erase(respuestas_.begin());
      return r;
    };
    p.avisa = [this](const QString& titulo, const QString& texto, int segundos) {
      // The seconds are part of the recorded text, so the tests can tell a notice given 5 from one
      // given 0.
      avisos_.push_back(titulo + u'|' + texto + u'|' + QString::number(segundos));
    };
    return p;
  }
  // Returns the bytes of the key file as they are. A missing file reads as empty text.
  std::string archivo() {
    std::ifstream in(dir_ / kArchivoPermiso, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
  std::vector<std::optional<QString>> respuestas_;
  std::vector<QString> preguntas_, avisos_;
};

TEST_F(PermisoTest, NoKeyFileAnswersTrueWithoutAsking) {
  EXPECT_TRUE(permiso(dir_, ui(), kBarato));
  EXPECT_TRUE(preguntas_.empty());
}

TEST_F(PermisoTest, CreatedKeyIsStoredHashedAndAskedFor) {
  respuestas_ = {QStringLiteral(" clave7 ")};
  ASSERT_TRUE(crear_permiso(dir_, ui(), kBarato));
  EXPECT_THAT(preguntas_, ElementsAre("AUTORIZACION DE SEGURIDAD|Nueva Clave de Seguridad:"));
  EXPECT_THAT(avisos_, ElementsAre("Informacion del Sistema|Clave creada con Exito, por favor manténgala segura|0"));
  EXPECT_TRUE(es_hash_clave(archivo()));
  EXPECT_EQ(archivo().find("CLAVE7"), std::string::npos);
  // The key file must give its group no permission at all.
  EXPECT_EQ((fs::status(dir_ / kArchivoPermiso).permissions() & fs::perms::group_all), fs::perms::none);

  preguntas_.clear(), avisos_.clear();
  // One answer for each of the three calls below: the right key, a wrong one and a cancelled box.
  respuestas_ = {QStringLiteral("CLAVE7"), QStringLiteral("otra"), std::nullopt};
  EXPECT_TRUE(permiso(dir_, ui(), kBarato));
  EXPECT_THAT(preguntas_, ElementsAre("AUTORIZACION DE SEGURIDAD|Clave de Seguridad:"));
  EXPECT_FALSE(permiso(dir_, ui(), kBarato));
  EXPECT_THAT(avisos_, ElementsAre("Aviso|LA CLAVE ES INCORRECTA, POR FAVOR VERIFIQUE...|5"));
  EXPECT_FALSE(permiso(dir_, ui(), kBarato));  // cancelled: no message
  EXPECT_EQ(avisos_.size(), 1u);
}

TEST_F(PermisoTest, ChangingTheKeyNeedsTheOldOneAndRefusesABlankOne) {
  respuestas_ = {QStringLiteral("vieja")};
  ASSERT_TRUE(crear_permiso(dir_, ui(), kBarato));
  // The file's bytes are kept to compare later. Storing even the same key again would change them,
  // since each hash has its own salt.
  const std::string antes = archivo();

  respuestas_ = {QStringLiteral("mala")};
  EXPECT_FALSE(crear_permiso(dir_, ui(), kBarato));
  // The old key is right and the new one blank, so the refusal comes from the second question and
  // the file must stay untouched.
  respuestas_ = {QStringLiteral("vieja"), QStringLiteral("  ")};
  EXPECT_FALSE(crear_permiso(dir_, ui(), kBarato));
  EXPECT_EQ(avisos_.back(), QStringLiteral("AUTORIZACION DE SEGURIDAD|LA CLAVE NO PUEDE ESTAR EN BLANCO|0"));
  EXPECT_EQ(archivo(), antes);

  respuestas_ = {QStringLiteral("vieja"), QStringLiteral("nueva")};
  EXPECT_TRUE(crear_permiso(dir_, ui(), kBarato));
  // The old key has to fail and the new one pass, typed here in the other case.
  respuestas_ = {QStringLiteral("vieja"), QStringLiteral("NUEVA")};
  EXPECT_FALSE(permiso(dir_, ui(), kBarato));
  EXPECT_TRUE(permiso(dir_, ui(), kBarato));
}

TEST_F(PermisoTest, ReadableKeyFileIsAcceptedOnceThenRewrittenHashed) {
  // The readable key ends in a line break, which must not count as part of it.
  write_file(dir_ / kArchivoPermiso, "MAESTRA\r\n");
  respuestas_ = {QStringLiteral("maestra")};
  EXPECT_TRUE(permiso(dir_, ui(), kBarato));
  EXPECT_TRUE(es_hash_clave(archivo()));
  // The second call compares with the hash just written, so the rewriting has to have kept the
  // same key.
  respuestas_ = {QStringLiteral("MAESTRA")};
  EXPECT_TRUE(permiso(dir_, ui(), kBarato));
  EXPECT_TRUE(avisos_.empty());
}

TEST_F(PermisoTest, EmptyKeyFileRefusesEveryKey) {
  // An empty key file is not the same as none: without a file permission is given unasked, while
  // with an empty one the key is asked for and refused with a notice.
  write_file(dir_ / kArchivoPermiso, "");
  respuestas_ = {QStringLiteral("X")};
  EXPECT_FALSE(permiso(dir_, ui(), kBarato));
  EXPECT_EQ(avisos_.size(), 1u);
}

}  // namespace qv::test
