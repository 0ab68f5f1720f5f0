// The shared date box: what typing gives, read back as the screens read it.
#include <QLineEdit>
#include <QTest>

#include "frame/caja_fecha.h"
#include "frame/fechas.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

TEST(CajaFecha, TypedDigitsAndSeparatorsReadAsTheDay) {
  app();
  struct Caso {
    const char* tecleado;
    QDate fecha;  // null: the empty date
    bool vacia;
  };
  for (const Caso& c : {Caso{"30122026", QDate(2026, 12, 30), false}, Caso{"30.12.2026", QDate(2026, 12, 30), false},
                        Caso{"1.3.24", QDate(2024, 3, 1), false}, Caso{"05032024", QDate(2024, 3, 5), false},
                        Caso{"", QDate(), true}}) {
    SCOPED_TRACE(c.tecleado);
    QLineEdit caja;
    pon_caja_fecha(&caja);
    caja.show();
    caja.setFocus();
    caja.home(false);
    QTest::keyClicks(&caja, QString::fromLatin1(c.tecleado));
    const std::optional<QDate> leida = parse_date_text(caja.text());
    ASSERT_TRUE(leida) << caja.text().toStdString();
    EXPECT_EQ(*leida, c.fecha);
    EXPECT_EQ(fecha_vacia(&caja), c.vacia);
  }
  // More digits than the box holds are not taken; letters are not taken at all.
  QLineEdit caja;
  pon_caja_fecha(&caja);
  caja.setFocus();
  QTest::keyClicks(&caja, QStringLiteral("3x1122026999"));
  EXPECT_EQ(caja.text(), "31.12.2026");
}

}  // namespace
}  // namespace qv::test
