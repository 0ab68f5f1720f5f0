// The backup and restore screens: the folder chosen, the refusals, the copy run to the end.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "admin/copia_datos.h"
#include "admin/respaldo.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using ui::copia_datos;

// Runs the backup and restore screen in both of its modes on real files under the test's own
// folder. The folders to pick and the answers to questions are queued in d_ before buscar or
// iniciar is called, and the notices and questions shown are then looked up in its log. The
// outcome is checked both on the dialog's result and on the disk.
struct CopiaDatosTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(db_->abrir("almacen"));
    db_->cerrar_todo();
    copias_ = dir_ / "copias";
    fs::create_directory(copias_);
  }
  // Compares the whole entry, with kind, title and message joined by bars. The log is not cleared
  // within these tests, so a match says that the message appeared at some point, not that it was
  // the last one.
  bool vio(const QString& linea) const { return d_.registro.contains(linea); }
  fs::path copias_;
};

const QString kAviso = QStringLiteral("aviso|AVISO IMPORTANTE|");
const QString kPregunta = QStringLiteral("pregunta|AVISO IMPORTANTE|");

TEST_F(CopiaDatosTest, ABackupGoesToTheDatedFolderOfTheChosenOne) {
  copia_datos w(s_, *db_, d_, copia_datos::Modo::Respaldo);
  w.pon_pausa(0);
  EXPECT_EQ(w.windowTitle(), "RESPALDAR DATOS");
  w.iniciar();
  EXPECT_TRUE(vio(kAviso + "EL PARAMETRO DE CARPETA DESTINO DEL RESPALDO, SE ENCUENTRA VACIO\n"
                           "SELECCIONE UNA CARPETA VALIDA PARA EL PROCESO"));

  // The folder picked is only the parent: the screen puts a folder named for today's date inside
  // it and shows that path as the destination.
  d_.carpetas = {QString::fromStdString(copias_.string())};
  w.buscar();
  const fs::path destino = carpeta_respaldo(copias_, QDate::currentDate());
  EXPECT_EQ(w.destino()->text().toStdString(), destino.string());
  // Choosing already creates the folder, before anything is copied. That is why the refusal below
  // is checked with es_respaldo and not by the folder's existence.
  EXPECT_TRUE(fs::is_directory(destino));

  d_.respuestas = {false};
  w.iniciar();
  EXPECT_FALSE(es_respaldo(destino)) << "answered No";
  // After a No the same window can be started again with its destination kept.
  d_.respuestas = {true};
  w.iniciar();
  EXPECT_TRUE(vio(kPregunta + "SE PROCEDERA CON EL RESPALDO DE LOS ARCHIVOS"));
  EXPECT_TRUE(vio(kAviso + "EL PROCESO FINALIZO CON EXITO, SE RECOMIENDA\nVERIFICAR LOS ARCHIVOS EN EL DESTINO DEL RESPALDO"));
  EXPECT_TRUE(es_respaldo(destino));
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(w.barra()->value(), w.barra()->maximum());
  const int n = int(lista_archivos(db_->zudat()).size());
  // A single arg fills both places of %1, so 12 files would read 12/12.
  EXPECT_EQ(w.progreso()->text(), QString("Progreso del RESPALDO: %1/%1").arg(n));

  // The same folder again: warned when chosen, asked before it is overwritten.
  copia_datos otra(s_, *db_, d_, copia_datos::Modo::Respaldo);
  otra.pon_pausa(0);
  d_.carpetas = {QString::fromStdString(copias_.string())};
  otra.buscar();
  EXPECT_TRUE(vio(kAviso + "YA EXISTE LA CARPETA PARA EL RESPALDO\nPUEDE CONTINUAR, PERO SE RECOMIENDA UNA NUEVA CARPETA"));
  d_.respuestas = {false};
  otra.iniciar();
  EXPECT_TRUE(vio(kAviso + "YA EXISTE UN RESPALDO EN LA CARPETA INDICADA\nSELECCIONE UNA CARPETA VACIA PARA EL PROCESO"));
  // Answering No to the overwrite leaves the screen unaccepted, with the earlier backup in place.
  EXPECT_NE(otra.result(), QDialog::Accepted);
}

TEST_F(CopiaDatosTest, ARestoreNeedsAFolderWithABackup) {
  copia_datos w(s_, *db_, d_, copia_datos::Modo::Recuperacion);
  w.pon_pausa(0);
  EXPECT_EQ(w.windowTitle(), "RECUPERAR DATOS");
  w.iniciar();
  EXPECT_TRUE(vio(kAviso + "EL PARAMETRO DE CARPETA ORIGEN DE LA RECUPERACION, SE ENCUENTRA VACIO\n"
                           "SELECCIONE UNA CARPETA VALIDA PARA EL PROCESO"));
  // The parent folder holds no backup yet. The choice itself is let through, and the refusal comes
  // on starting.
  d_.carpetas = {QString::fromStdString(copias_.string())};
  w.buscar();
  w.iniciar();
  EXPECT_TRUE(vio(kAviso + "NO EXISTE UN RESPALDO EN LA CARPETA INDICADA\nSELECCIONE UNA CARPETA CON INFORMACION VALIDA"));

  const fs::path respaldo = copias_ / "Resp_20260101";
  ASSERT_TRUE(respalda(*db_, respaldo, QDate(2026, 1, 1)));
  // One data file is removed after the backup was made, so finding it again at the end proves that
  // the restore copied it back.
  fs::remove(db_->zudat() / "almacen.dbf");
  // A restore reads the folder exactly as picked, so the dated folder itself is given here and not
  // its parent.
  d_.carpetas = {QString::fromStdString(respaldo.string())};
  w.buscar();
  d_.respuestas = {true};
  w.iniciar();
  EXPECT_TRUE(vio(kAviso + "EL PROCESO FINALIZO CON EXITO, SE RECOMIENDA\nVERIFICAR LOS ARCHIVOS RECUPERADOS"));
  EXPECT_TRUE(fs::exists(db_->zudat() / "almacen.dbf"));
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

// While the files are copied, a second start, Esc and the close button do nothing: the screen
// stays until the copy ends, then closes itself.
TEST_F(CopiaDatosTest, TheCopyCannotBeStartedAgainNorClosedWhileItRuns) {
  copia_datos w(s_, *db_, d_, copia_datos::Modo::Respaldo);
  w.pon_pausa(0);
  w.destino()->setText(QString::fromStdString(carpeta_respaldo(copias_, QDate::currentDate()).string()));
  w.show();
  auto* iniciar = w.findChild<QPushButton*>(QStringLiteral("iniciar"));
  auto* buscar = w.findChild<QPushButton*>(QStringLiteral("buscar"));
  int vistas = 0, abierta = 0;
  // The bar's changes are the way into the running copy: this code is called while iniciar is
  // still at work, and on each change it tries to start again, to press Esc and to close.
  QObject::connect(w.barra(), &QProgressBar::valueChanged, &w, [&] {
    ++vistas;
    EXPECT_FALSE(iniciar->isEnabled());
    EXPECT_FALSE(buscar->isEnabled());
    QTest::mouseClick(iniciar, Qt::LeftButton);
    QTest::keyClick(&w, Qt::Key_Escape);
    w.titulo()->boton_cerrar()->click();
    // Counts the calls in which the window outlived all three attempts; being equal to vistas at
    // the end means it was open every time.
    abierta += w.isVisible() ? 1 : 0;
  });
  d_.respuestas = {true};
  w.iniciar();
  // Without any progress the checks inside the handler would never have run, and the comparison
  // below would pass as 0 = 0.
  ASSERT_GT(vistas, 0);
  EXPECT_EQ(abierta, vistas);
  // One question in the log means that none of the extra clicks began a second copy.
  EXPECT_EQ(d_.registro.count(kPregunta + "SE PROCEDERA CON EL RESPALDO DE LOS ARCHIVOS"), 1);
  EXPECT_EQ(d_.iconos, std::vector<Dialogos::Icono>{Dialogos::Icono::Advertencia});
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(es_respaldo(carpeta_respaldo(copias_, QDate::currentDate())));
}

}  // namespace
}  // namespace qv::test
