// Fixtures for the screen tests: a QApplication on the offscreen platform, a fresh program
// directory with templates, and a recording double of the dialog seam that tests answer.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtTest/QTest>

#include "../core/frame_testing.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/session.h"

namespace qv::ui {}

// Wait until a condition holds (events processed meanwhile, up to `ms`), then assert it, so a
// condition that never comes fails the test. Qt's QTRY_ macros report to Qt's own test log,
// which a GoogleTest run never reads: use these instead.
#define QV_ESPERA_CIERTO(cond, ms)                                 \
  do {                                                             \
    (void)QTest::qWaitFor([&] { return bool(cond); }, (ms));       \
    EXPECT_TRUE(cond) << "never became true: " #cond;              \
  } while (0)
#define QV_ESPERA_IGUAL(a, b, ms)                                  \
  do {                                                             \
    (void)QTest::qWaitFor([&] { return (a) == (b); }, (ms));       \
    EXPECT_EQ(a, b);                                               \
  } while (0)

namespace qv::test {

// The screens live in qv::ui; the tests name them as the program does.
using namespace qv::ui;

// One QApplication for the whole test program.
inline QApplication& app() {
  static int argc = 1;
  static char name[] = "qv_ui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Every box is recorded as "kind|title|text"; answers are taken in order from `respuestas`
// (true/false for questions, exits, errors and mensaje01); with none left the answer is
// `por_defecto`. `al_preguntar` runs before each answer, for a test that looks at the screens
// while a box is "up".
class DialogosPrueba : public Dialogos {
 public:
  QStringList registro;
  std::deque<bool> respuestas;
  bool por_defecto = false;
  std::deque<std::optional<QString>> entradas;
  std::deque<int> elecciones;
  std::deque<std::optional<QString>> impresoras;  // answers of the printer chooser
  std::deque<std::optional<Fuente>> fuentes;      // answers of the font chooser
  std::deque<std::optional<QString>> carpetas;    // answers of the folder chooser
  std::deque<std::optional<QString>> archivos;    // answers of the file chooser
  std::function<void()> al_preguntar;
  std::vector<Icono> iconos;  // of every pregunta, in order

  void aviso(const QString& t, const QString& x, Icono) override { anota(QStringLiteral("aviso"), t, x); }
  bool pregunta(const QString& t, const QString& x, Icono i) override {
    iconos.push_back(i);
    return responde(QStringLiteral("pregunta"), t, x);
  }
  bool pregunta_no(const QString& t, const QString& x) override { return responde(QStringLiteral("pregunta_no"), t, x); }
  bool error(const QString& t, const QString& x) override { return responde(QStringLiteral("error"), t, x); }
  bool salida(const QString& t, const QString& x) override { return responde(QStringLiteral("salida"), t, x); }
  std::optional<QString> entrada(const QString& t, const QString& e, const QString&) override {
    anota(QStringLiteral("entrada"), t, e);
    if (entradas.empty()) return std::nullopt;
    auto v = entradas.front();
    entradas.pop_front();
    return v;
  }
  int elige(const QString& t, const QString& e, const QStringList&) override {
    anota(QStringLiteral("elige"), t, e);
    if (elecciones.empty()) return -1;
    int v = elecciones.front();
    elecciones.pop_front();
    return v;
  }
  bool mensaje01(const QString& x) override { return responde(QStringLiteral("mensaje01"), QString(), x); }
  std::optional<QString> elige_impresora(const QString& t, const QString& actual) override {
    anota(QStringLiteral("impresora"), t, actual);
    return siguiente(impresoras);
  }
  std::optional<Fuente> elige_fuente(const QString& t, const Fuente& actual) override {
    anota(QStringLiteral("fuente"), t, actual.nombre);
    return siguiente(fuentes);
  }
  std::optional<QString> elige_carpeta(const QString& t, const QString& e, const QString&) override {
    anota(QStringLiteral("carpeta"), t, e);
    return siguiente(carpetas);
  }
  std::optional<QString> elige_archivo(const QString& t, const QString& b, const QString&) override {
    anota(QStringLiteral("archivo"), t, b);
    return siguiente(archivos);
  }

 private:
  template <class T>
  static std::optional<T> siguiente(std::deque<std::optional<T>>& q) {
    if (q.empty()) return std::nullopt;
    auto v = q.front();
    q.pop_front();
    return v;
  }
  void anota(const QString& k, const QString& t, const QString& x) { registro << (k + u'|' + t + u'|' + x); }
  bool responde(const QString& k, const QString& t, const QString& x) {
    anota(k, t, x);
    if (al_preguntar) al_preguntar();
    if (respuestas.empty()) return por_defecto;
    bool v = respuestas.front();
    respuestas.pop_front();
    return v;
  }
};

// A program directory with templates and a session for it.
struct PantallaTest : ::testing::Test {
  void SetUp() override {
    app();
    dir_ = make_temp_dir("qvui");
    Status st = make_origen(dir_ / "origen");
    ASSERT_TRUE(st.is_ok()) << st.message();
    db_.emplace(dir_);
    s_ = Session::en(dir_);
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Runs `f` as soon as the event loop of a modal screen is going.
  static void luego(std::function<void()> f, int ms = 0) { QTimer::singleShot(ms, std::move(f)); }
  // Runs `f` on the screen T that `padre` opens, as soon as it shows.
  template <class T>
  static void cuando_abra(QObject* padre, std::function<void(T&)> f) {
    luego([padre, f = std::move(f)]() mutable {
      auto* w = padre->findChild<T*>();
      if (w && w->isVisible()) f(*w);
      else cuando_abra<T>(padre, std::move(f));
    }, 20);
  }

  std::filesystem::path dir_;
  std::optional<Datos> db_;
  Session s_;
  DialogosPrueba d_;
};

}  // namespace qv::test
