/*
 * Works the user maintenance screen as an operator would: add, edit, cancel, browse and delete,
 * with the stored table read back after each step. Keys are proved by logging in through the real
 * login screen, since the table holds only their hashes. The screen under test and the login share
 * one session and one database, so a login comes last in a test, when the maintenance screen is no
 * longer needed.
 */
#include "frame/usuarios.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "frame/clave.h"
#include "frame/seguridad.h"
#include "ui_testing.h"

namespace qv::test {
using ::testing::ElementsAre;

// The lowest hashing cost keeps the tests quick. The maintenance screen and the login are both
// given it.
const CostoClave kBarato = CostoClave::minimo();

// The screen is held in an optional so that it can be built after the base fixture has made the
// database and destroyed before that goes away.
struct UsuariosTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    w_.emplace(s_, *db_, d_, kBarato);
    w_->show();
  }
  void TearDown() override {
    // The screen works on db_, so it has to go before the base class resets the database and
    // removes the directory.
    w_.reset();
    PantallaTest::TearDown();
  }
  // The result is null when no button has that name; pulsa checks for this before it clicks.
  QPushButton* boton(const char* nombre) { return w_->findChild<QPushButton*>(nombre); }
  QLineEdit* caja(const char* nombre) { return w_->findChild<QLineEdit*>(nombre); }
  void pulsa(const char* nombre) {
    QPushButton* b = boton(nombre);
    ASSERT_TRUE(b) << nombre;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Adds a user through the screen: "Nuevo", name, key, "Grabar".
  void agrega(const char* nombre, const char* clave) {
    // While editing, this same button reads "Grabar", so the second press below saves the row.
    pulsa("nuevo");
    QTest::keyClicks(caja("nombre"), nombre);
    QTest::keyClicks(caja("clave"), clave);
    pulsa("nuevo");
  }
  // The users as stored: name and whether the key is a hash.
  std::vector<std::string> nombres() {
    std::vector<std::string> r;
    dbf::Table* t = db_->tabla("usuario");
    EXPECT_TRUE(t);
    if (!t) return r;
    // The screen uses the same open table, so its position is noted before the walk and restored
    // after it.
    const uint32_t fila = t->recno();
    EXPECT_TRUE(t->go_top().is_ok());
    for (; !t->eof(); (void)t->skip(1)) r.push_back(t->text("nombre"));
    // Past the last row, or in an empty table, the record number lies beyond record_count and
    // there is no row to return to.
    if (fila <= t->record_count()) (void)t->go_to(fila);
    return r;
  }
  // The row is a record number counted from 1, and the table must already be open. The position is
  // put back for the screen's sake.
  std::string clave_de(uint32_t fila) {
    dbf::Table* t = db_->tabla("usuario");
    const uint32_t antes = t->recno();
    EXPECT_TRUE(t->go_to(fila).is_ok());
    std::string c = t->get("clave").text;
    (void)t->go_to(antes);
    return c;
  }
  // Logs in with a key through the login screen; the operator's name, or nothing.
  std::optional<QString> entra_con(const char* clave) {
    // This also closes the tables the maintenance screen was using, so that screen must not be
    // worked after this call.
    db_->cerrar_todo();
    seguridad login(s_, *db_, d_, kBarato);
    login.show();
    QTest::keyClicks(login.findChild<QLineEdit*>("clave"), clave);
    QTest::keyClick(login.findChild<QLineEdit*>("clave"), Qt::Key_Return);
    // Stage 4 means the login succeeded. The session is shared by all logins of a test, so a wrong
    // key after a good one must leave another stage for this to return nothing. Esc then leaves
    // the login.
    if (s_.la_etapa != 4) {
      QTest::keyClick(&login, Qt::Key_Escape);
      return std::nullopt;
    }
    return s_.c_usuario;
  }
  std::optional<usuarios> w_;
};

TEST_F(UsuariosTest, AddedUserLogsInWithItsKeyStoredHashed) {
  EXPECT_EQ(w_->windowTitle(), QStringLiteral("USUARIOS DEL SISTEMA"));
  EXPECT_FALSE(w_->titulo()->boton_cerrar()->isVisible());
  pulsa("nuevo");
  EXPECT_TRUE(w_->editando());
  EXPECT_EQ(boton("nuevo")->text(), QStringLiteral("Grabar"));
  EXPECT_EQ(boton("editar")->text(), QStringLiteral("Anular"));
  EXPECT_EQ(w_->focusWidget(), caja("clave"));
  EXPECT_EQ(caja("clave")->echoMode(), QLineEdit::Password);
  QTest::keyClicks(caja("nombre"), "Maria Gomez");
  // The first 15 characters end right before the plus sign, and the rest is cut. The login below
  // types them in capitals, so the case of the letters does not matter.
  QTest::keyClicks(caja("clave"), "clave15caracter+extra");
  pulsa("nuevo");
  EXPECT_FALSE(w_->editando());
  EXPECT_EQ(boton("nuevo")->text(), QStringLiteral("Nuevo"));
  EXPECT_THAT(nombres(), ElementsAre("MARIA GOMEZ"));
  const std::string guardada = clave_de(1);
  EXPECT_TRUE(es_hash_clave(guardada));
  EXPECT_EQ(caja("clave")->text(), QString());  // never shown

  pulsa("salir");
  EXPECT_FALSE(db_->abierta("usuario"));
  EXPECT_EQ(entra_con("CLAVE15CARACTER"), QStringLiteral("MARIA GOMEZ"));  // the box takes 15
  EXPECT_EQ(entra_con("otra"), std::nullopt);
}

TEST_F(UsuariosTest, TypedKeyShowsOneStarPerCharacter) {
  // Lets the events pending from show() run before any typing.
  QCoreApplication::processEvents();
  pulsa("nuevo");
  QTest::keyClicks(caja("clave"), "ab12");
  EXPECT_EQ(caja("clave")->displayText(), QStringLiteral("****"));
}

TEST_F(UsuariosTest, NewUserNeedsAKeyUnlessLeftWithEsc) {
  pulsa("nuevo");
  QTest::keyClicks(caja("nombre"), "SIN CLAVE");
  pulsa("nuevo");
  // Saving with an empty key gives one warning, stays in edit mode and leaves no user in the
  // table.
  EXPECT_THAT(d_.registro, ElementsAre("aviso|Aviso del Sistema|EL CAMPO NO PUEDE QUEDAR EN BLANCO"));
  EXPECT_TRUE(w_->editando());
  EXPECT_TRUE(nombres().empty());

  QTest::keyClick(w_->focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(w_->isVisible());
  EXPECT_EQ(d_.registro.size(), 1);
  // The table is opened again to make sure that leaving with Esc left no blank row behind.
  ASSERT_TRUE(db_->abrir("usuario"));
  EXPECT_EQ(db_->tabla("usuario")->count(), 0u);
}

TEST_F(UsuariosTest, EditingKeepsOrReplacesTheKey) {
  agrega("ANA", "1111");
  agrega("LUIS", "2222");
  // After the second user is saved the test goes back to the first, which is record 1 for
  // clave_de.
  pulsa("inicio");
  EXPECT_EQ(caja("nombre")->text(), QStringLiteral("ANA"));

  // An empty key box keeps the key; the name changes.
  pulsa("editar");
  EXPECT_EQ(w_->focusWidget(), caja("clave"));
  // Replaces the whole name, whereas key clicks would add to the text already there.
  caja("nombre")->setText(QStringLiteral("ANA MARIA"));
  const std::string antes = clave_de(1);
  pulsa("nuevo");
  // An unchanged hash shows that the empty box was not hashed as a new key.
  EXPECT_EQ(clave_de(1), antes);

  // "Anular" drops what was typed.
  pulsa("editar");
  caja("nombre")->setText(QStringLiteral("NADIE"));
  QTest::keyClicks(caja("clave"), "9999");
  // While editing, this button reads "Anular", so the press cancels instead of starting an edit.
  pulsa("editar");
  EXPECT_FALSE(w_->editando());
  EXPECT_EQ(caja("nombre")->text(), QStringLiteral("ANA MARIA"));
  EXPECT_EQ(clave_de(1), antes);

  // A typed key replaces the old one.
  pulsa("editar");
  QTest::keyClicks(caja("clave"), "3333");
  pulsa("nuevo");
  EXPECT_THAT(nombres(), ElementsAre("ANA MARIA", "LUIS"));
  // The old key must stop working, and the change must not touch the other user's key.
  EXPECT_EQ(entra_con("1111"), std::nullopt);
  EXPECT_EQ(entra_con("3333"), QStringLiteral("ANA MARIA"));
  EXPECT_EQ(entra_con("2222"), QStringLiteral("LUIS"));
}

TEST_F(UsuariosTest, NavigationAndDelete) {
  agrega("A", "1");
  agrega("B", "2");
  agrega("C", "3");
  pulsa("inicio");
  pulsa("anterior");  // stays on the first
  EXPECT_EQ(caja("nombre")->text(), QStringLiteral("A"));
  pulsa("siguiente");
  EXPECT_EQ(caja("nombre")->text(), QStringLiteral("B"));
  EXPECT_TRUE(caja("clave")->text().isEmpty());

  d_.respuestas = {false};
  pulsa("borrar");
  EXPECT_THAT(nombres(), ElementsAre("A", "B", "C"));
  d_.respuestas = {true};
  pulsa("borrar");
  // The earlier No was recorded too, so only the latest box is compared.
  EXPECT_EQ(d_.registro.back(), QStringLiteral("pregunta|Aviso del Sistema|Quiere eliminar el registro?"));
  EXPECT_THAT(nombres(), ElementsAre("A", "C"));
  EXPECT_EQ(caja("nombre")->text(), QStringLiteral("C"));  // the next one

  d_.respuestas = {true};
  pulsa("borrar");  // the last: the previous one shows
  EXPECT_EQ(caja("nombre")->text(), QStringLiteral("A"));
  pulsa("final");
  EXPECT_EQ(caja("nombre")->text(), QStringLiteral("A"));
  EXPECT_THAT(nombres(), ElementsAre("A"));
}

using UsuariosTablaDanadaTest = PantallaTest;

TEST_F(UsuariosTablaDanadaTest, UnreadableUserTableIsReportedAndNothingCanBeChanged) {
  // The damaged file has to be in place before the screen is built, as the constructor or show()
  // is where the report comes from.
  std::filesystem::create_directories(dir_ / "datos");
  write_file(dir_ / "datos" / "usuario.dbf", "dañada");
  d_.respuestas = {true};  // the report: OK
  usuarios w(s_, *db_, d_, kBarato);
  w.show();
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].startsWith(QStringLiteral("error|Aviso del Sistema|")));
  // "salir" is left out of the list because the operator must still be able to leave, as the click
  // below shows.
  for (const char* b : {"nuevo", "editar", "borrar", "inicio", "siguiente"})
    EXPECT_FALSE(w.findChild<QPushButton*>(b)->isEnabled()) << b;
  QTest::mouseClick(w.findChild<QPushButton*>("salir"), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  // Answering OK to the report resumes the program, so no forced exit is pending.
  EXPECT_FALSE(s_.swsalida);
}

}  // namespace qv::test
