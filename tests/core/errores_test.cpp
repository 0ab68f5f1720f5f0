/*
 * Checks how a failure becomes the report shown to the user and what the answer does to the
 * session. error_de turns an exception into an ErrorRuntime, texto_error lays that out as eight
 * lines, and errHandler shows it through a callback and decides between resuming and opening the
 * exit dialog. reporte_error joins the first two steps and takes the area from the table selected
 * in the database. The last test drives the same path from the Qt event loop, where an exception
 * in a handler must be reported without stopping later events.
 */
#include "frame/errores.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

#include <QEvent>

#include "case_name.h"
#include "frame/decimal.h"
#include "frame_testing.h"
#include "print.h"

namespace qv::test {
namespace fs = std::filesystem;

TEST(ErrorReportTest, TextLineByLine) {
  Session s;
  s.c_telsoporte = "0414-000-11-22";
  // The line number -7 must come out unchanged, sign included.
  ErrorRuntime e{12, "No se puede abrir la tabla sistema: damaged", "c_fuente = sistema.fuente", -7, "var_sistema",
                 "sistema"};
  EXPECT_EQ(texto_error(e, s),
            QStringLiteral("COMUNIQUESE CON SOPORTE AL 0414-000-11-22 Y\n"
                           "TOME NOTA DE LA SIGUIENTE INFORMACION\n"
                           "Nro. de Error: 12\n"
                           "Mensaje del Error: No se puede abrir la tabla sistema: damaged\n"
                           "Linea con el error: c_fuente = sistema.fuente\n"
                           "Nro de Linea del error: -7\n"
                           "Error ubicado en: var_sistema\n"
                           "Area en uso: sistema"));
  // With nothing known but the number, every line is still there and the last has no line end.
  const QString vacio = texto_error(ErrorRuntime{}, Session{});
  // Eight lines joined by seven line breaks.
  EXPECT_EQ(vacio.count(u'\n'), 7);
  // Compared with the default session's own telephone, so changing that default does not break the
  // test.
  EXPECT_TRUE(vacio.startsWith(QStringLiteral("COMUNIQUESE CON SOPORTE AL ") + Session{}.c_telsoporte + " Y\n"));
  EXPECT_TRUE(vacio.endsWith("\nArea en uso: "));
}

TEST(ErrorReportTest, AStartUpFailureKeepsItsRoutineAndTable) {
  // A Fallo already carries its routine and table, so this overload needs neither a routine name
  // nor a database.
  const ErrorRuntime e = error_de(Fallo{"var_impresora", "impresora.maquina: no existe el campo", "impresora"});
  EXPECT_EQ(e.numero, kErrorLectura);
  EXPECT_EQ(e.rutina, "var_impresora");
  EXPECT_EQ(e.mensaje, "impresora.maquina: no existe el campo");
  EXPECT_EQ(e.area, "impresora");
}

// OK resumes and leaves the session alone; Cancel (or a box closed otherwise) forces the exit,
// and the exit dialog then says so.
TEST(ErrorReportTest, OkResumesCancelForcesTheExitDialog) {
  Session s;
  s.c_aviso1 = "Titulo del aviso";
  EXPECT_EQ(titulo_salida(s), "PUNTO DE VENTA");
  EXPECT_EQ(texto_salida(s), "Desea salir?");

  QString titulo, texto;
  // Builds a callback that records the box's title and text and gives a fixed answer. The inner
  // lambda copies ok because the parameter no longer exists when the callback runs; titulo and
  // texto are captured by reference so that the test can read them.
  const auto responde = [&](bool ok) {
    return [&, ok](const QString& t, const QString& x) {
      titulo = t;
      texto = x;
      return ok;
    };
  };
  const ErrorRuntime e{kErrorNumerico, "division por cero", "", 0, "recalcula", "ticket"};
  EXPECT_EQ(errHandler(e, s, responde(true)), TrasError::Reanuda);
  EXPECT_EQ(titulo, "Titulo del aviso");
  EXPECT_EQ(texto, texto_error(e, s));
  // OK must leave swsalida untouched, which keeps the exit dialog's text an ordinary question.
  EXPECT_FALSE(s.swsalida);
  EXPECT_EQ(texto_salida(s), "Desea salir?");

  EXPECT_EQ(errHandler(e, s, responde(false)), TrasError::AbreSalida);
  // swsalida changes the exit dialog's wording, while swsalir, checked next, is the confirmed
  // decision to leave.
  EXPECT_TRUE(s.swsalida);
  EXPECT_EQ(texto_salida(s), "Debe salir del Sistema!!");

  // The exit dialog's "No" leaves the session as it was; "Si" confirms the exit.
  responde_salida(s, false);
  EXPECT_FALSE(s.swsalir);
  responde_salida(s, true);
  EXPECT_TRUE(s.swsalir);
  responde_salida(s, false);
  // A confirmed exit sticks: a later "No" does not take it back.
  EXPECT_TRUE(s.swsalir);

  Session sin_dialogo;
  // With no callback there is nobody to ask, and the result is the same as Cancel.
  EXPECT_EQ(errHandler(e, sin_dialogo, nullptr), TrasError::AbreSalida);
  EXPECT_TRUE(sin_dialogo.swsalida);
}

struct KindCase {
  const char* name;
  // An exception_ptr keeps the exception's real type, so cases of unrelated classes fit in one
  // table and can be thrown again in the test.
  std::exception_ptr error;
  int numero;
};
class ExceptionKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(ExceptionKindTest, NumberByKind) {
  const fs::path dir = make_temp_dir("qverr");
  Datos db(dir);
  try {
    // Caught below as std::exception, so error_de has to find the kind from the object itself and
    // not from the static type.
    std::rethrow_exception(GetParam().error);
  } catch (const std::exception& ex) {
    const ErrorRuntime e = error_de(ex, "pdv1", db);
    EXPECT_EQ(e.numero, GetParam().numero);
    EXPECT_EQ(e.mensaje, QString::fromUtf8(ex.what()));
    EXPECT_EQ(e.area, "");  // nothing selected
  }
  fs::remove_all(dir);
}

// The first three kinds map to fixed numbers of the program; a system_error keeps its own code, so
// a full disk is reported as ENOSPC.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExceptionKindTest,
    ::testing::Values(
        KindCase{"runtime", std::make_exception_ptr(std::runtime_error("algo")), kErrorInesperado},
        KindCase{"decimal", std::make_exception_ptr(DecimalError("Decimal: division by zero")), kErrorNumerico},
        KindCase{"memory", std::make_exception_ptr(std::bad_alloc()), kErrorMemoria},
        KindCase{"system", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "write")),
                 ENOSPC}),
    CaseName{});

struct ReporteTest : DatosTest {};

TEST_F(ReporteTest, AnExceptionNamesTheSelectedTable) {
  ASSERT_TRUE(db_->abrir("clientes"));
  // Opened last, so it is the selected table and the one named as the area, although clientes is
  // open too.
  ASSERT_TRUE(db_->abrir("almacen"));
  Session s;
  const QString text = reporte_error(DecimalError("Decimal: overflow"), "pdv1_ticket", s, *db_);
  // 2 is the number a DecimalError is given, the same kind the parameterised test calls
  // kErrorNumerico.
  EXPECT_TRUE(text.contains("\nNro. de Error: 2\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nMensaje del Error: Decimal: overflow\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nError ubicado en: pdv1_ticket\n")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("\nArea en uso: almacen")) << text.toStdString();
}

// An object whose handler throws: the first kind of event with a std::exception, the second
// with something else; a third only counts that it arrived.
class Lanza : public QObject {
 public:
  // Custom types start above QEvent::User so that they cannot collide with Qt's own events.
  static constexpr QEvent::Type kDecimal = QEvent::Type(QEvent::User + 1);
  static constexpr QEvent::Type kOtro = QEvent::Type(QEvent::User + 2);
  static constexpr QEvent::Type kNormal = QEvent::Type(QEvent::User + 3);
  int normales = 0;
  bool event(QEvent* e) override {
    if (e->type() == kDecimal) throw DecimalError("Decimal: division by zero");
    if (e->type() == kOtro) throw 42;
    // The comma operator counts the event first and then returns true, which tells Qt it was
    // handled.
    if (e->type() == kNormal) return ++normales, true;
    return QObject::event(e);
  }
};

TEST_F(ReporteTest, TheEventLoopEdgeReportsAndGoesOn) {
  ASSERT_TRUE(db_->abrir("ticket"));
  Session s;
  std::vector<QString> reportes;
  // Qt keeps a reference to argc and uses argv for as long as the application object lives, so
  // these locals are declared before it and outlive it.
  int argc = 1;
  char name[] = "errores_test";
  char* argv[] = {name, nullptr};
  // The callback receives the exception and the name of the routine at fault, and uses the
  // session, the list and the database by reference; all of them outlive the application object.
  Protegida<> app(argc, argv, [&](const std::exception& e, const QString& rutina) {
    reportes.push_back(reporte_error(e, rutina, s, *db_));
  });
  Lanza obj;
  obj.setObjectName("pdv1");
  Lanza anon;  // no name: its class names it (QObject's, as Lanza adds no meta-object)
  // postEvent takes ownership of the heap event and only queues it. Nothing throws until
  // processEvents delivers the three in order, so the normal one arrives after both failures.
  QCoreApplication::postEvent(&obj, new QEvent(Lanza::kDecimal));
  QCoreApplication::postEvent(&anon, new QEvent(Lanza::kOtro));
  QCoreApplication::postEvent(&obj, new QEvent(Lanza::kNormal));
  QCoreApplication::processEvents();

  ASSERT_EQ(reportes.size(), 2u);
  EXPECT_TRUE(reportes[0].contains("\nNro. de Error: 2\nMensaje del Error: Decimal: division by zero\n"))
      << reportes[0].toStdString();
  EXPECT_TRUE(reportes[0].endsWith("\nError ubicado en: pdv1\nArea en uso: ticket")) << reportes[0].toStdString();
  // The thrown 42 is no std::exception and has no message, so it is reported as number 1 with a
  // fixed text.
  EXPECT_TRUE(reportes[1].contains("\nNro. de Error: 1\nMensaje del Error: excepcion desconocida\n"))
      << reportes[1].toStdString();
  EXPECT_TRUE(reportes[1].contains("\nError ubicado en: QObject\n")) << reportes[1].toStdString();
  EXPECT_EQ(obj.normales, 1);  // the loop went on after both
}

}  // namespace qv::test
