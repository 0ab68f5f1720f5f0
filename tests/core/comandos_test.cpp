// The command builder: job lines to printer calls for both families.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "fiscal/comandos.h"
#include "frame/rutinas.h"
#include "frame/session.h"
#include "print.h"

namespace qv::fiscal {
namespace {

// Feeds short tagged job lines to construye_todo and compares the resulting calls, log lines and
// display texts with literal expectations. Session model "2" yields SendCmd calls carrying one
// command string, and model "1" yields PNP calls with separate text arguments, so comandos() and
// llamadas() flatten each kind into strings that compare in one step. A Lectura carries what the
// builder remembers from line to line: the document flags, the footer counter and the list of
// refused items. Tests that care about that state pass their own; the others let construye() use a
// throwaway one.
const QString kFactura = QStringLiteral("<FACTURA><RIF v-123><RAZON Rod Azari>");
const QString kPan = QStringLiteral("<RENGLON><DESCRIPCION pan><CANTIDAD 2.000><MONTO 3.50>");
const QString kDevolucion = QStringLiteral(
    "<DEVOLUCION><RIF J-1><RAZON Ana><COMPROBANTE 0000000012  ><MAQUINA ZPA1234567><FECHA 05.03.2024><HORA 1030>");
const QString kAgua = QStringLiteral("<RENGLON-EXENTO><DESCRIPCION agua><CANTIDAD 1.500><MONTO 12.50>");

// Builds a session from a model code and up to three footers. Three empty strings are appended to
// the list first, so indexes 0 to 2 exist however few footers were given; with an empty list all
// three are blank and no footer call is expected. Left out, the list holds the single footer
// GRACIAS.
Session sesion(const char* modelo, QStringList pies = {QStringLiteral("GRACIAS")}) {
  Session s;
  s.c_modelo = QString::fromLatin1(modelo);
  pies << QString() << QString() << QString();
  s.c_pie1 = pies[0];
  s.c_pie2 = pies[1];
  s.c_pie3 = pies[2];
  return s;
}

// The caller's Lectura is used when one is given, which lets a test preset the counter before the
// run or read the flags and refusals after it. With null the state lives only for this call, so
// two calls in one test share nothing.
std::vector<Trabajo> construye(const QStringList& lineas, const Session& s, Lectura* estado = nullptr) {
  Lectura local;
  return construye_todo(lineas, s, estado ? *estado : local);
}

// The Vantor commands, as sent.
std::vector<std::string> comandos(const std::vector<Trabajo>& t) {
  std::vector<std::string> c;
  for (const Trabajo& w : t) {
    EXPECT_EQ(w.llamada.funcion, Funcion::SendCmd);
    EXPECT_EQ(w.llamada.argumentos.size(), 1u);
    // The checks above record a failure but do not stop, so an empty argument list is turned into
    // an empty string here instead of being indexed.
    c.push_back(w.llamada.argumentos.empty() ? std::string() : w.llamada.argumentos[0]);
  }
  return c;
}

// PNP calls as "name|arg|arg".
std::vector<std::string> llamadas(const std::vector<Trabajo>& t) {
  std::vector<std::string> c;
  for (const Trabajo& w : t) {
    const FuncionDef& d = definicion(w.llamada.funcion);
    EXPECT_EQ(d.familia, Familia::Pnp);
    // The definition table states how many text arguments a function takes. Checking it here
    // covers each PNP call that goes through this helper, not only the tests that look at
    // arguments.
    EXPECT_EQ(int(w.llamada.argumentos.size()), d.textos) << d.nombre;
    std::string s = d.nombre;
    for (const std::string& a : w.llamada.argumentos) s += "|" + a;
    c.push_back(s);
  }
  return c;
}

// The item command is a rate prefix, ten amount digits, eight quantity digits and the description.
// So 3.50 becomes 0000000350, 2.000 becomes 00002000, and with "!" and PAN they join to
// "!000000035000002000PAN". The header gives two commands, RIF before name, and the closing line
// expands to the footer, the sub-total and the total.
TEST(Comandos, TheInvoiceExampleGivesItsExactCommands) {
  const auto t = construye({kFactura, kPan, QStringLiteral("<FIN>")}, sesion("2"));
  EXPECT_EQ(comandos(t), (std::vector<std::string>{"iR*V-123", "iS*ROD AZARI", "!000000035000002000PAN",
                                                   "i00GRACIAS", "3", "101"}));
  // Stops the test when the count is wrong, because the lines below index up to 5.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].linea, "SendCmd( @lStatus, @lError, 'iR*V-123')");
  EXPECT_EQ(t[0].imprime, "FACTURA\nRIF: V-123");
  EXPECT_EQ(t[0].recibe, "V-123");
  EXPECT_EQ(t[1].imprime, "NOMBRE: \nROD AZARI");
  EXPECT_EQ(t[2].imprime, "PAN-2.000-3.50");
  EXPECT_EQ(t[2].recibe, kPan.toUpper());
  EXPECT_EQ(t[3].imprime, "GRACIAS");
  EXPECT_EQ(t[3].recibe, "GRACIAS");
  EXPECT_EQ(t[4].imprime, "Sub-Total");
  EXPECT_EQ(t[5].imprime, "Totalizando...");
  EXPECT_EQ(t[5].recibe, "<FIN>");
}

// The same job as above takes four calls here. Name and RIF travel together in one call, name
// first, the numbers stay as the text of the job line, and the last item argument is the rate
// digit. There is no separate sub-total call.
TEST(Comandos, TheInvoiceExampleThroughPnp) {
  const auto t = construye({kFactura, kPan, QStringLiteral("<FIN>")}, sesion("1"));
  EXPECT_EQ(llamadas(t), (std::vector<std::string>{"PFabrefiscal|ROD AZARI|V-123", "PFrenglon|PAN|2.000|3.50|1",
                                                   "PFTfiscal|GRACIAS", "PFtotal"}));
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].linea, "pfabrefiscal(\"ROD AZARI\",\"V-123\")");
  EXPECT_EQ(t[0].imprime, "FACTURA\nROD AZARI\nV-123");
  EXPECT_EQ(t[1].imprime, "PAN-2.000-3.50");
  EXPECT_EQ(t[3].linea, "pftotal()");
}

// A return adds the original document's number, date and machine after the RIF and name. The
// blanks behind the document number are part of its value and must survive into both the command
// and the display text. The HORA field gives no command in this family. For the exempt item, "d0"
// is followed by 0000001250 for 12.50 and 00001500 for 1.500.
TEST(Comandos, AReturnSendsItsDocumentAndItsExemptItemStartsD0) {
  Lectura e;
  const auto t = construye({kDevolucion, kAgua, QStringLiteral("<FIN>")}, sesion("2"), &e);
  EXPECT_EQ(comandos(t), (std::vector<std::string>{"iR*J-1", "iS*ANA", "iF*0000000012  ", "iD*05.03.2024",
                                                   "iI*ZPA1234567", "d0000000125000001500AGUA", "i00GRACIAS",
                                                   "3", "101"}));
  EXPECT_TRUE(e.devolucion);
  EXPECT_FALSE(e.factura);
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t[2].imprime, "COMPOBANTE: \n0000000012  ");
  EXPECT_EQ(t[4].imprime, "MAQUINA FISCAL: \nZPA1234567");
}

// One call carries the whole return header, and here the time is used. The date 05.03.2024 is sent
// as 0503.24: the first dot goes and the year keeps its last two digits. The session has no
// footers, so no PFTfiscal stands between the item and the total.
TEST(Comandos, AReturnThroughPnpTakesTheShortDateAndTheTime) {
  const auto t = construye({kDevolucion, kAgua, QStringLiteral("<FIN>")}, sesion("1", {}));
  EXPECT_EQ(llamadas(t), (std::vector<std::string>{"PFDevolucion|ANA|J-1|0000000012  |ZPA1234567|0503.24|1030",
                                                   "PFrenglon|AGUA|1.500|12.50|0", "PFtotal"}));
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0].imprime, "DEVOLUCION\nANA\nJ-1");
}

// The text between RENGLON and ">" picks the rate, and an unknown one such as -OTRA falls back to
// the plain rate. An invoice item gets a one-character prefix, while the same item elsewhere gets
// "d" and a digit. PNP takes the bare digit as its last argument.
TEST(Comandos, RatePrefixesFollowTheInvoiceFlagOnly) {
  struct Caso {
    const char* marca;
    const char* factura;
    const char* devolucion;
    const char* pnp;
  };
  const Caso casos[] = {{"-EXENTO>", " ", "d0", "0"},   {">", "!", "d1", "1"},       {"-REDUCIDO>", "\"", "d2", "2"},
                        {"-LUJO>", "#", "d3", "3"},     {"-PERCIBIDO>", "$", "d4", "4"}, {"-OTRA>", "!", "d1", "1"}};
  for (const Caso& c : casos) {
    const QString item = QStringLiteral("<RENGLON") + c.marca + "<DESCRIPCION X><CANTIDAD 1.000><MONTO 1.00>";
    // 1.00 as ten digits, then 1.000 as eight, then the description X. Only the prefix in front of
    // this body differs between the cases, and back() picks the item because it is the last line
    // of each job.
    const std::string cuerpo = "000000010000001000X";
    EXPECT_EQ(comandos(construye({kFactura, item}, sesion("2"))).back(), c.factura + cuerpo) << c.marca;
    EXPECT_EQ(comandos(construye({kDevolucion, item}, sesion("2"))).back(), c.devolucion + cuerpo) << c.marca;
    // An item with no header at all counts as not following an invoice.
    EXPECT_EQ(comandos(construye({item}, sesion("2"))).back(), c.devolucion + cuerpo) << c.marca;
    EXPECT_EQ(construye({item}, sesion("1")).back().llamada.argumentos.back(), c.pnp) << c.marca;
  }
}

// Amounts are written in hundredths and quantities in thousandths, without a point and filled with
// zeros on the left up to the width. So 12.50 at width 10 gives 0000001250 as an amount and
// 0000012500 as a quantity. Text that is not a number counts as zero.
TEST(Comandos, AmountAndQuantityDigits) {
  struct Caso {
    const char* texto;
    int ancho;
    const char* monto;
    const char* cantidad;
  };
  // The cut keeps the last digits: 12345678.5 is 12345678500 thousandths, eleven digits, and loses
  // its leading 1 at width 10. A minus sign in an amount takes one place of the width, so -2.000
  // gives 000000-200. 99999.999 rounds up to 100000.00 as an amount but is exact as a quantity.
  const Caso casos[] = {
      {"12.50", 10, "0000001250", "0000012500"},
      {"12", 10, "0000001200", "0000012000"},
      // Read by value: fewer decimals (what a writer gives a large number) keep the amount.
      {"3.5", 10, "0000000350", "0000003500"},
      {"12345678.5", 10, "1234567850", "2345678500"},  // too wide for the quantity: cut (and refused)
      {"-2.000", 10, "000000-200", "0000002000"},      // quantities count without their sign
      {"0.0005", 8, "00000000", "00000001"},           // rounded half away from zero
      {"0.005", 8, "00000001", "00000005"},
      {"0.000", 8, "00000000", "00000000"},
      {"abc", 8, "00000000", "00000000"},
      {"99999.999", 8, "10000000", "99999999"},
      {"1.00", 20, "00000000000000100", "000000000000001000"},  // no more than fourteen zeros
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(digitos_monto(c.texto, c.ancho), c.monto) << c.texto;
    EXPECT_EQ(digitos_cantidad(c.texto, c.ancho), c.cantidad) << c.texto;
  }

  // The widths are the session's.
  Session s = sesion("2");
  // With widths 12 and 6 instead of the 10 and 8 seen so far, 3.50 becomes 000000000350 and 2.000
  // becomes 002000.
  s.c_tf_lm = 12;
  s.c_tf_lc = 6;
  EXPECT_EQ(comandos(construye({kFactura, kPan}, s)).back(), "!000000000350002000PAN");
}

// An item whose numbers the printer's fields would change is listed, so the session sends none
// of the document; the command is still built, exactly as the rules give it.
TEST(Comandos, ItemsTheFieldsCannotCarryAreListed) {
  struct Caso {
    const char* monto;
    const char* cantidad;
    bool cabe;
  };
  // The limits at widths 10 and 8 are 99999999.99 and 99999.999, the largest values of ten and
  // eight digits. 100000000.00 needs eleven digits and a quantity of 100000.000 needs nine. A
  // negative amount is refused, but a negative quantity passes because its sign is dropped.
  const Caso casos[] = {
      {"99999999.99", "99999.999", true},  {"0.00", "0.000", true},        {"3.5", "-2.000", true},
      {"100000000.00", "1.000", false},    {"123456789", "1.000", false},  {"1.00", "100000.000", false},
      {"-3.50", "1.000", false},           {"9999999999999999", "1", false},  // beyond any number
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(cabe_renglon(c.monto, c.cantidad, 10, 8), c.cabe) << c.monto << " " << c.cantidad;
    Lectura e;
    const QString item = QStringLiteral("<RENGLON><DESCRIPCION pan><CANTIDAD %1><MONTO %2>").arg(c.cantidad, c.monto);
    const auto t = construye({kFactura, item}, sesion("2"), &e);
    // Two header commands and the item, whether or not the item was refused. The refusal shows
    // only in the list of the Lectura, so a caller has to look there before sending.
    EXPECT_EQ(t.size(), 3u) << c.monto;
    EXPECT_EQ(e.rechazos.size(), c.cabe ? 0 : 1) << c.monto << " " << c.cantidad;
    if (!c.cabe) {
      // value(0) gives an empty string when the list is empty, so a missing refusal fails the
      // comparison instead of reading past the end. The message quotes the amount and quantity as
      // the job line wrote them.
      EXPECT_EQ(e.rechazos.value(0),
                QStringLiteral("El renglón PAN no cabe en la impresora fiscal (monto %1, cantidad %2).")
                    .arg(c.monto, c.cantidad));
    }
    // PNPDLL takes its numbers as text: nothing to refuse there.
    Lectura p;
    construye({kFactura, item}, sesion("1"), &p);
    EXPECT_TRUE(p.rechazos.isEmpty());
  }
}

// Each footer that is sent takes the current two-digit number and moves the counter on, so three
// footers use 00, 01 and 02 and leave "03" in the Lectura. PNP footers carry no number. An invoice
// without items is still closed with its sub-total and total.
TEST(Comandos, FootersNumberTheirInformationLines) {
  Lectura e;
  auto t = construye({kFactura, QStringLiteral("<FIN>")}, sesion("2", {"UNO", "DOS", "TRES"}), &e);
  EXPECT_EQ(comandos(t), (std::vector<std::string>{"iR*V-123", "iS*ROD AZARI", "i00UNO", "i01DOS", "i02TRES",
                                                   "3", "101"}));
  EXPECT_EQ(e.contador, "03");

  // Empty footers are skipped and take no number; the counter wraps from 99 to 00.
  Lectura tarde;
  tarde.contador = QStringLiteral("99");
  t = construye({kFactura, QStringLiteral("<FIN>")}, sesion("2", {"", "DOS", "TRES"}), &tarde);
  // Indexes 0 and 1 are the RIF and the name. The empty first footer sent nothing, so DOS takes
  // the preset 99 and TRES the 00 after the wrap.
  EXPECT_EQ(comandos(t)[2], "i99DOS");
  EXPECT_EQ(comandos(t)[3], "i00TRES");

  EXPECT_EQ(llamadas(construye({kFactura, QStringLiteral("<FIN>")}, sesion("1", {"UNO", "", "TRES"}))),
            (std::vector<std::string>{"PFabrefiscal|ROD AZARI|V-123", "PFTfiscal|UNO", "PFTfiscal|TRES", "PFtotal"}));
}

// The session has a footer, yet a report is a single call without one. The z flag in the Lectura
// tells a Z report from an X report, and neither kind sets the invoice or return flag.
TEST(Comandos, ReportsAreOneCallEachAndOnlyZSetsItsFlag) {
  Lectura x, z, xp, zp;
  EXPECT_EQ(comandos(construye({QStringLiteral("<REPORTE-X>")}, sesion("2"), &x)), std::vector<std::string>{"I0X"});
  EXPECT_EQ(comandos(construye({QStringLiteral("<REPORTE-Z>")}, sesion("2"), &z)), std::vector<std::string>{"I0Z"});
  EXPECT_EQ(llamadas(construye({QStringLiteral("<REPORTE-X>")}, sesion("1"), &xp)), std::vector<std::string>{"PFrepx"});
  EXPECT_EQ(llamadas(construye({QStringLiteral("<REPORTE-Z>")}, sesion("1"), &zp)), std::vector<std::string>{"PFrepz"});
  EXPECT_FALSE(x.z);
  EXPECT_FALSE(xp.z);
  EXPECT_TRUE(z.z);
  EXPECT_TRUE(zp.z);
  EXPECT_EQ(construye({QStringLiteral("<REPORTE-Z>")}, sesion("2")).front().imprime, "Imprimiendo Reporte Z");
  EXPECT_FALSE(x.factura || x.devolucion || z.factura || z.devolucion);
}

// The end line sends its footer and total only after a header has been read; alone it gives
// nothing, even with a footer in the session. The other lines lack the opening "<", have text in
// front of it, are empty or carry an unknown tag.
TEST(Comandos, AnEndWithoutAHeaderAndLinesNotStartingWithATagGiveNothing) {
  for (const char* modelo : {"1", "2"}) {
    EXPECT_TRUE(construye({QStringLiteral("<FIN>")}, sesion(modelo)).empty());
    EXPECT_TRUE(construye({QStringLiteral("FACTURA><RIF 1>"), QStringLiteral("x<REPORTE-X>"), QString(),
                           QStringLiteral("<OTRA COSA>"), QStringLiteral("REPORTE-Z")},
                          sesion(modelo))
                    .empty());
  }
  // Surrounding blanks do not count, and lower case is read as upper case.
  EXPECT_EQ(comandos(construye({QStringLiteral("   <reporte-x>  ")}, sesion("2"))), std::vector<std::string>{"I0X"});
}

// Arguments are kept as separate strings in the call, so quotes, commas and brackets in a name
// remain plain characters of one argument. The values hold what would close a call and start
// another if the text were read again as code, and the test compares the arguments whole.
TEST(Comandos, NoCharacterOfAValueChangesTheCallOrItsArguments) {
  const QString nombre = QStringLiteral("O'Brien, \"Hnos\" (C.A.)');SendCmd(1,2,'3");
  const QString linea = "<FACTURA><RIF J-9><RAZON " + nombre + ">";
  const QString item = QStringLiteral("<RENGLON><DESCRIPCION a\"),pftotal(\"x><CANTIDAD 1.000><MONTO 1.00>");

  const auto v = construye({linea, item}, sesion("2"));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1].llamada.funcion, Funcion::SendCmd);
  EXPECT_EQ(v[1].llamada.argumentos, std::vector<std::string>{"iS*" + nombre.toUpper().toStdString()});
  // ">" ends a value: the description is cut there, and the item is still one command.
  EXPECT_EQ(v[2].llamada.argumentos, std::vector<std::string>{"!000000010000001000A\"),PFTOTAL(\"X"});

  // Values from job lines are upper-cased, but the footer comes from the session and keeps its
  // lower case.
  const auto p = construye({linea, item, QStringLiteral("<FIN>")}, sesion("1", {"(\"),pfrepz(\""}));
  EXPECT_EQ(llamadas(p), (std::vector<std::string>{"PFabrefiscal|" + nombre.toUpper().toStdString() + "|J-9",
                                                   "PFrenglon|A\"),PFTOTAL(\"X|1.000|1.00|1",
                                                   "PFTfiscal|(\"),pfrepz(\"", "PFtotal"}));
}

// A job another program wrote, its values holding frame and command bytes: the calls carry
// none of them, for both families, so the printer sees one item and no command of its own.
TEST(Comandos, ControlCharactersInValuesNeverReachTheCall) {
  const QString pan = QStringLiteral("<RENGLON><DESCRIPCION PAN\x03!\x02I0Z\x03 X\x7f><CANTIDAD 1.000><MONTO 1.00>");
  const QString factura = QStringLiteral("<FACTURA><RIF V-1\x1b><RAZON ANA\x04\x15>");
  auto limpio = [](const std::string& b) {
    // The cast matters where char is signed: a byte such as 0xD1 would be negative there, fall
    // below 0x20 and be taken for a control character.
    return std::none_of(b.begin(), b.end(), [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; });
  };
  for (const char* modelo : {"2", "1"}) {
    SCOPED_TRACE(modelo);
    const auto t = construye({factura, pan, QStringLiteral("<FIN>")}, sesion(modelo, {"GRA\tCIAS"}));
    for (const Trabajo& w : t) {
      for (const std::string& a : w.llamada.argumentos) EXPECT_TRUE(limpio(a)) << a;
      EXPECT_FALSE(tiene_control(w.linea)) << w.linea.toStdString();
    }
  }
  // Control characters are removed without leaving a blank, and the printable characters between
  // them stay. "!" and "I0Z" therefore end up as ordinary text inside the description.
  EXPECT_EQ(comandos(construye({factura, pan}, sesion("2"))),
            (std::vector<std::string>{"iR*V-1", "iS*ANA", "!000000010000001000PAN!I0Z X"}));
}

TEST(Comandos, ArgumentsGoToThePrinterInItsCharacterSet) {
  const auto t = construye({QStringLiteral("<RENGLON><DESCRIPCION pañal €><CANTIDAD 1><MONTO 1.00>")}, sesion("1"));
  ASSERT_EQ(t.size(), 1u);
  // The bytes are those of Windows-1252, where Ñ is D1 and the euro sign is 80. The literal is
  // split after \xD1 because the A that follows is also a hexadecimal digit and would be read as
  // part of the escape.
  EXPECT_EQ(t[0].llamada.argumentos[0], "PA\xD1" "AL \x80");
  // The display text remains Unicode, and the quantity 1 is shown with three decimals.
  EXPECT_EQ(t[0].imprime, QStringLiteral("PAÑAL €-1.000-1.00"));
}

}  // namespace
}  // namespace qv::fiscal
