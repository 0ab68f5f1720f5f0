// The print job in `fiscal`: the tagged lines of sales, returns and reports, a new job replacing
// the last one, the job on disk when the writer returns, and the refusals that leave no old job.
#include <gtest/gtest.h>

#include "frame_testing.h"
#include "fiscal/trabajo.h"

namespace qv::test {
namespace {

using namespace qv::fiscal;

// Covers the print job from text to disk. The LineaTrabajo tests call the line builders alone and
// compare whole lines. The TrabajoTest ones write jobs with escribe_trabajo into the `fiscal`
// table and read them back with lee_trabajo. Literals given to dec must parse, since the result is
// dereferenced unchecked.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

TEST(LineaTrabajo, SaleOfTwoLinesAsTheReceiptWantsThem) {
  EXPECT_EQ(linea_factura(QStringLiteral("V12345678   "), QStringLiteral("JUAN PEREZ  ")),
            QStringLiteral("<FACTURA><RIF V12345678><RAZON JUAN PEREZ>"));
  // Empty customer data keeps its tags, with the blank after the tag name.
  EXPECT_EQ(linea_factura({}, {}), QStringLiteral("<FACTURA><RIF ><RAZON >"));
  // Quantities are written with three decimals and amounts with two, when they fit.
  EXPECT_EQ(linea_renglon(QStringLiteral("A"), QStringLiteral("CAFE  "), dec("2"), dec("100")),
            QStringLiteral("<RENGLON><DESCRIPCION CAFE><CANTIDAD 2.000><MONTO 100.00>"));
  // A blank VAT letter means an exempt line, the same as an empty one.
  EXPECT_EQ(linea_renglon(QStringLiteral(" "), QStringLiteral("PAN"), dec("1"), dec("50")),
            QStringLiteral("<RENGLON-EXENTO><DESCRIPCION PAN><CANTIDAD 1.000><MONTO 50.00>"));
}

TEST(LineaTrabajo, ValuesLoseTheirTrailingBlanksOnly) {
  const QDate dia(2024, 3, 5);
  // A leading blank shows up as two in the expected text: the one after the tag name and the
  // value's own.
  const std::pair<QString, QString> casos[] = {
      {linea_factura(" V1  ", "  ANA "), "<FACTURA><RIF  V1><RAZON   ANA>"},
      {*linea_renglon("A", " CAFE  ", dec("1"), dec("1")), "<RENGLON><DESCRIPCION  CAFE><CANTIDAD 1.000><MONTO 1.00>"},
      {linea_devolucion(" V1 ", " ANA ", "00001234", "Z1", dia, "14:30"),
       "<DEVOLUCION><RIF  V1><RAZON  ANA><COMPROBANTE 00001234><MAQUINA Z1><FECHA 05.03.2024><HORA 1430>"},
      // The time as stored, like the receipt's number and machine: a wider field keeps its blanks.
      {linea_devolucion("", "", "1", "Z1", dia, "9:30 "),
       "<DEVOLUCION><RIF ><RAZON ><COMPROBANTE 1><MAQUINA Z1><FECHA 05.03.2024><HORA 930 >"},
  };
  for (const auto& [linea, esperada] : casos) EXPECT_EQ(linea, esperada);
}

TEST(LineaTrabajo, RateMarkerByVatLetter) {
  // An unknown letter such as X gets the plain marker, as A does. Only a blank or empty letter is
  // exempt.
  const std::pair<const char*, const char*> casos[] = {
      {"B", "<RENGLON-REDUCIDO>"}, {"C", "<RENGLON-LUJO>"}, {"D", "<RENGLON-PERCIBIDO>"},
      {"A", "<RENGLON><"},         {"X", "<RENGLON><"},     {"", "<RENGLON-EXENTO>"}};
  for (auto [letra, inicio] : casos) {
    auto l = linea_renglon(QString::fromLatin1(letra), QStringLiteral("X"), dec("1"), dec("1"));
    // The line may be absent, so this must stop the test before the dereference below.
    ASSERT_TRUE(l) << letra;
    EXPECT_TRUE(l->startsWith(QLatin1String(inicio))) << letra << ": " << l->toStdString();
  }
}

TEST(LineaTrabajo, NumbersGiveUpDecimalsBeforeTheyOverflowTenCharacters) {
  // 123456.500 is exactly ten characters and stays. 12345678.91 would be eleven, so it drops one
  // decimal and becomes 12345678.9.
  EXPECT_EQ(linea_renglon("A", "X", dec("123456.5"), dec("12345678.91")),
            QStringLiteral("<RENGLON><DESCRIPCION X><CANTIDAD 123456.500><MONTO 12345678.9>"));
  // 1234567.250 is eleven characters and becomes 1234567.25. The amount 0.005 rounds up to 0.01.
  EXPECT_EQ(linea_renglon("A", "X", dec("1234567.25"), dec("0.005")),
            QStringLiteral("<RENGLON><DESCRIPCION X><CANTIDAD 1234567.25><MONTO 0.01>"));
  EXPECT_EQ(linea_renglon("A", "X", dec("-2"), dec("-100")),
            QStringLiteral("<RENGLON><DESCRIPCION X><CANTIDAD -2.000><MONTO -100.00>"));
  // Eleven whole digits do not fit even without decimals, so no line is made, whether the number
  // is the amount or the quantity.
  EXPECT_FALSE(linea_renglon("A", "X", dec("1"), dec("12345678901")));
  EXPECT_FALSE(linea_renglon("A", "X", dec("99999999999"), dec("1")));
}

TEST(LineaTrabajo, ReturnHeaderKeepsStoredWidthsAndFitsTheLine) {
  EXPECT_EQ(linea_devolucion("V1 ", "ANA", "00001234", "Z1B1234567", QDate(2024, 3, 5), "14:30"),
            QStringLiteral("<DEVOLUCION><RIF V1><RAZON ANA><COMPROBANTE 00001234><MAQUINA Z1B1234567>"
                           "<FECHA 05.03.2024><HORA 1430>"));
  // The receipt number and machine keep their trailing blanks, unlike the customer's data. A null
  // date leaves its tag empty, and the time only loses its colon: 99:99 is not checked as an hour.
  EXPECT_TRUE(linea_devolucion("", "", "0001    ", "Z1  ", QDate(), "99:99")
                  .endsWith(QLatin1String("<COMPROBANTE 0001    ><MAQUINA Z1  ><FECHA ><HORA 9999>")));
  const QString largo(100, u'N');
  // The name gives way when the line is too long. It is cut until the line is exactly kAnchoLinea
  // wide, so the tags after it, up to the time, survive whole.
  const QString l = linea_devolucion(QString(15, u'V'), largo, "00001234", "Z1B1234567", QDate(2024, 3, 5), "14:30");
  EXPECT_EQ(l.size(), kAnchoLinea);
  EXPECT_TRUE(l.endsWith(QLatin1String("<HORA 1430>")));
  EXPECT_TRUE(l.contains(QLatin1String("<RAZON NNNN")));
}

struct TrabajoTest : DatosTest {};

TEST_F(TrabajoTest, NewJobReplacesTheLastAndIsOnDiskWhenWritten) {
  // Three lines first, then a job of one: a line left over from the longer job would show in the
  // reading below.
  ASSERT_TRUE(escribe_trabajo(*db_, {"<FACTURA><RIF ><RAZON >", "<RENGLON><DESCRIPCION A><CANTIDAD 1.000><MONTO 1.00>",
                                     kFin}).escrito());
  ASSERT_TRUE(db_->abrir("ticket"));
  Escritura e = escribe_trabajo(*db_, {kReporteX});
  ASSERT_TRUE(e.escrito()) << e.mensaje.toStdString();
  EXPECT_EQ(db_->seleccionada(), "ticket");  // the caller's table stays selected
  EXPECT_EQ(lee_trabajo(*db_), std::vector<QString>{kReporteX});

  db_.reset();  // closed without a word; a new set of tables reads what is on disk
  // A fresh set on the same directory cannot answer from the earlier set's memory, so the reading
  // proves the job reached the files.
  db_.emplace(dir_);
  EXPECT_EQ(lee_trabajo(*db_), std::vector<QString>{kReporteX});
  // An empty list is a valid job: it succeeds and clears the table.
  ASSERT_TRUE(escribe_trabajo(*db_, {}).escrito());
  EXPECT_TRUE(lee_trabajo(*db_).empty());
}

TEST_F(TrabajoTest, ALineTooLongLeavesNoJobAtAll) {
  ASSERT_TRUE(escribe_trabajo(*db_, {kReporteZ}).escrito());
  // The first line fits and the second is one character too wide. The message counts lines from 1,
  // and afterwards neither the fitting line nor the earlier report remains.
  Escritura e = escribe_trabajo(*db_, {"<FACTURA>", QString(kAnchoLinea + 1, u'x'), kFin});
  EXPECT_EQ(e.estado, Escritura::Estado::Fallo);
  EXPECT_TRUE(e.mensaje.contains(QStringLiteral("línea 2"))) << e.mensaje.toStdString();
  EXPECT_TRUE(lee_trabajo(*db_).empty());
  // A line exactly as wide as the field is kept whole.
  ASSERT_TRUE(escribe_trabajo(*db_, {QString(kAnchoLinea, u'y')}).escrito());
  EXPECT_EQ(lee_trabajo(*db_), std::vector<QString>{QString(kAnchoLinea, u'y')});
}

TEST_F(TrabajoTest, AJobTableHeldElsewhereIsReportedAsMissing) {
  ASSERT_TRUE(escribe_trabajo(*db_, {kReporteX}).escrito());
  // Our own set has to let go of `fiscal` first, so that the second set is the one holding it.
  db_->cerrar_todo();
  Datos otro(dir_);
  ASSERT_TRUE(otro.abrir("fiscal"));
  // A table that cannot be had is reported apart from Fallo, the state of a line that is too long.
  // Here the earlier job survives, as the last check shows.
  EXPECT_EQ(escribe_trabajo(*db_, {kReporteZ}).estado, Escritura::Estado::SinTabla);
  // The other set must release the table before lee_trabajo can open it.
  otro.cerrar_todo();
  EXPECT_EQ(lee_trabajo(*db_), std::vector<QString>{kReporteX});
}

}  // namespace
}  // namespace qv::test
