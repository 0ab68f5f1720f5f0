// Voiding the last document: stock figures and balances given back, the document and its
// movements gone, the counter set back so the number is used again; and the cases in which
// nothing may change.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "frame/rutinas.h"
#include "frame_testing.h"
#include "pos/anula.h"
#include "frame/tablas.h"
#include "pos/documento.h"

namespace qv::test {
namespace {

using dbf::Value;
using namespace qv::pos;

// The parse result is dereferenced unchecked, so pass well-formed literals only.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }
Value num(const char* s) { return Value::of_number(s); }
Value txt(const char* s) { return Value::of_text(s); }

struct AnulaTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(tabla("xcontrol").append({txt("TIENDA")}).is_ok());
    // Product P1 after sales of 2 (document 4) and 3 (document 5): stock 7 of 12.
    producto("P1", "7", "5", "500");
    producto("P2", "20", "0", "0");
  }
  void producto(const char* codigo, const char* existe, const char* acu_sal, const char* acu_ven) {
    pon_fila(*db_, "almacen", {{"codigo", codigo}, {"existe_act", existe}, {"acu_sal", acu_sal}, {"acu_ven", acu_ven}});
  }
  void contador(const char* n) {
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(tabla("xcontrol").go_top().is_ok());
    ASSERT_TRUE(tabla("xcontrol").replace("factura", txt(n)).is_ok());
  }
  // A stored document as the checkout leaves it, with one movement per (code, quantity, base).
  void documento(const char* numero, const char* rif, int forma, const char* venta, const char* cambio,
                 std::initializer_list<std::tuple<const char*, const char*, const char*>> lineas) {
    ASSERT_TRUE(db_->abrir("facturas"));
    dbf::Table& f = tabla("facturas");
    ASSERT_TRUE(f.append_blank().is_ok());
    ASSERT_TRUE(f.replace("numero", txt(numero)).is_ok());
    ASSERT_TRUE(f.replace("fecha", Value::of_date("20240305")).is_ok());
    ASSERT_TRUE(f.replace("rif", txt(rif)).is_ok());
    ASSERT_TRUE(f.replace("nombre", txt("CLIENTE")).is_ok());
    ASSERT_TRUE(f.replace("venta", num(venta)).is_ok());
    ASSERT_TRUE(f.replace("base", num(venta)).is_ok());
    ASSERT_TRUE(f.replace("formapago", Value::of_number(std::to_string(forma))).is_ok());
    ASSERT_TRUE(f.replace("cambio", num(cambio)).is_ok());
    ASSERT_TRUE(db_->abrir("movi"));
    for (auto [codigo, cantidad, base] : lineas)
      ASSERT_TRUE(tabla("movi").append({txt(numero), txt(codigo), num(cantidad), num("0"), num("0"), num(base)}).is_ok());
    contador(numero);
  }
  void cliente(const char* rif, const char* saldo, const char* divisas) {
    ASSERT_TRUE(db_->abrir("clientes"));
    ASSERT_TRUE(tabla("clientes").append({txt(rif), txt("CLIENTE"), txt(""), txt(""), txt(""), num(saldo),
                                          num(divisas)}).is_ok());
  }
  Decimal campo(const char* alias, const char* tag, const char* clave, const char* nombre) {
    EXPECT_TRUE(db_->abrir(alias));
    dbf::Table& t = tabla(alias);
    EXPECT_TRUE(t.seek_tag(tag, clave)) << alias << " " << clave;
    return Fila(t, alias).numero(nombre);
  }
  int filas(const char* alias, const char* numero_doc) {
    EXPECT_TRUE(db_->abrir(alias));
    dbf::Table& t = tabla(alias);
    int n = 0;
    Fila f(t, alias);
    for (Recorrido r(t); r.valid(); r.next()) n += iguales(f.texto("numero"), QString(numero_doc));
    return n;
  }
  // Reads everything from disk again, as the next screen after a restart would.
  void reabre() {
    db_.reset();
    db_.emplace(dir_);
  }
};

TEST_F(AnulaTest, VoidingSaleFiveGivesBackItsStockAndItsNumber) {
  documento("0000000004", "", 1, "200", "37", {{"P1", "2", "100"}});
  // GONE has no row in almacen. The void must still succeed and remove that movement with the
  // others.
  documento("0000000005", "", 1, "300", "37", {{"P1", "3", "100"}, {"P2", "1", "0"}, {"GONE", "1", "5"}});
  auto doc = documento_anulable(*db_);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->numero, "0000000005");
  EXPECT_EQ(doc->venta, dec("300"));

  // ticket is the selected table before the call and has to be selected again afterwards, although
  // the void works on other tables.
  ASSERT_TRUE(db_->abrir("ticket"));
  Anulacion a = anula_ultimo(*db_);
  ASSERT_EQ(a.estado, Anulacion::Estado::Anulado) << a.mensaje.toStdString();
  EXPECT_EQ(db_->seleccionada(), "ticket");
  EXPECT_EQ(a.contador, "0000000004");

  reabre();
  // P1 goes from 7 to 7 + 3 = 10 in stock and from 5 to 5 - 3 = 2 in units sold. Its sales total
  // drops by the unit base once, 500 - 100 = 400; multiplying by the quantity would give 200.
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("10"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_sal"), dec("2"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_ven"), dec("400"));  // the unit base, as the sale added it
  EXPECT_EQ(campo("almacen", "codigo", "P2", "existe_act"), dec("21"));
  EXPECT_EQ(filas("facturas", "0000000005"), 0);
  EXPECT_EQ(filas("movi", "0000000005"), 0);
  EXPECT_EQ(filas("facturas", "0000000004"), 1);
  EXPECT_EQ(filas("movi", "0000000004"), 1);
  EXPECT_EQ(contador_documentos(*db_), "0000000004");
  EXPECT_EQ(proximo(contador_documentos(*db_)), "0000000005");  // the next sale takes 5 again
  // With the counter back at 4, the earlier document is now the last one, so voids can be repeated
  // one document at a time.
  auto previo = documento_anulable(*db_);
  ASSERT_TRUE(previo);
  EXPECT_EQ(previo->numero, "0000000004");
}

// A credit sale stored at a tiny rate: its amount in foreign currency is out of range, so the
// checkout added nothing to the customer (it warned). The void completes: stock back, movements,
// document and number gone, the customer's balances untouched; voiding again finds nothing.
TEST_F(AnulaTest, ACreditSaleAtATinyRateIsVoidedWhole) {
  cliente("V1", "50", "2");
  documento("0000000001", "V1", 5, "10440000000.00", "0.0001", {{"P1", "1", "10440000000.00"}});
  const Decimal existe = campo("almacen", "codigo", "P1", "existe_act");
  Anulacion a;
  ASSERT_NO_THROW(a = anula_ultimo(*db_));
  ASSERT_EQ(a.estado, Anulacion::Estado::Anulado) << a.mensaje.toStdString();
  reabre();
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), existe + Decimal(1));
  EXPECT_EQ(filas("facturas", "0000000001"), 0);
  EXPECT_EQ(filas("movi", "0000000001"), 0);
  EXPECT_EQ(contador_documentos(*db_), "0000000000");
  EXPECT_EQ(campo("clientes", "rif", "V1", "saldo"), dec("50"));
  EXPECT_EQ(campo("clientes", "rif", "V1", "divisas"), dec("2"));
  EXPECT_EQ(anula_ultimo(*db_).estado, Anulacion::Estado::NadaQueAnular);
}

TEST_F(AnulaTest, AVoidStoppedHalfWayIsFinishedByVoidingAgainWithoutGivingStockBackTwice) {
  documento("0000000004", "", 1, "200", "37", {{"P1", "2", "100"}});
  documento("0000000005", "", 1, "300", "37", {{"P1", "3", "100"}, {"P2", "1", "0"}});
  // A type local to this test, so the EXPECT_THROW below can only be satisfied by the stop made
  // here and not by some other error.
  struct Parada {};
  // The program dies once the first movement is given back.
  EXPECT_THROW(anula_ultimo(*db_, [](int hechos) { if (hechos == 1) throw Parada{}; }), Parada);
  reabre();
  // P1 has its 3 units back (7 + 3 = 10) while P2 still waits at 20. The counter and the invoice
  // are still in place, which is how the second call finds the same document.
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("10"));
  EXPECT_EQ(campo("almacen", "codigo", "P2", "existe_act"), dec("20"));
  ASSERT_TRUE(documento_anulable(*db_));  // still the counter's document

  Anulacion a = anula_ultimo(*db_);
  ASSERT_EQ(a.estado, Anulacion::Estado::Anulado) << a.mensaje.toStdString();
  reabre();
  // Giving P1 back a second time would show 13 here. The first run must therefore have left on
  // disk that this movement was done; the second run handles P2 alone, 20 + 1 = 21.
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("10"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_sal"), dec("2"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_ven"), dec("400"));
  EXPECT_EQ(campo("almacen", "codigo", "P2", "existe_act"), dec("21"));
  EXPECT_EQ(filas("movi", "0000000005"), 0);
  EXPECT_EQ(filas("facturas", "0000000005"), 0);
  EXPECT_EQ(contador_documentos(*db_), "0000000004");
}

// The program killed at each point of a void (after its mark, at every write, after the flush),
// then started again: stock, balances, movements, document and counter are those of the whole
// void. Stopped after the balances but before the document goes, the next void finishes this
// one and voids nothing more.
TEST_F(AnulaTest, AVoidKilledAtAnyPointIsFinishedWhole) {
  cliente("V1", "400", "12");
  documento("0000000004", "", 1, "200", "37", {{"P1", "2", "100"}});
  documento("0000000005", "V1", 5, "370", "37", {{"P1", "3", "100"}, {"P2", "1", "70"}});
  const int fin = corta_en_cada_punto(
      [](Datos& db, const std::function<void()>& punto) {
        (void)anula_ultimo(db, GanchoRehacer([&](PasoRehacer, size_t) { punto(); }));
      },
      [&](int corte) {
        if (corte == 6) {  // the balances written, the document still there
          const Anulacion a = anula_ultimo(*db_);
          ASSERT_EQ(a.estado, Anulacion::Estado::Anulado) << a.mensaje.toStdString();
          EXPECT_EQ(a.contador, "0000000004");
        } else {
          ASSERT_EQ(repara_anulacion(*db_), std::nullopt) << "kill " << corte;
        }
        EXPECT_FALSE(std::filesystem::exists(zudat() / "anula.rehacer")) << "kill " << corte;
        reabre();
        EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("10")) << "kill " << corte;
        EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_sal"), dec("2")) << "kill " << corte;
        EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_ven"), dec("400")) << "kill " << corte;
        EXPECT_EQ(campo("almacen", "codigo", "P2", "existe_act"), dec("21")) << "kill " << corte;
        EXPECT_EQ(campo("almacen", "codigo", "P2", "acu_ven"), dec("-70")) << "kill " << corte;
        EXPECT_EQ(campo("clientes", "rif", "V1", "saldo"), dec("30")) << "kill " << corte;
        EXPECT_EQ(campo("clientes", "rif", "V1", "divisas"), dec("2")) << "kill " << corte;
        EXPECT_EQ(filas("movi", "0000000005"), 0) << "kill " << corte;
        EXPECT_EQ(filas("facturas", "0000000005"), 0) << "kill " << corte;
        EXPECT_EQ(filas("movi", "0000000004"), 1) << "kill " << corte;
        EXPECT_EQ(filas("facturas", "0000000004"), 1) << "kill " << corte;
        EXPECT_EQ(contador_documentos(*db_), "0000000004") << "kill " << corte;
      });
  EXPECT_GT(fin, 9) << "the kills did land at the mark, each of the seven writes and the flush";
}

// What an earlier version left of a void stopped half way, with no mark: the first movement
// given back and deleted. Voiding again gives back only the movement still there.
TEST_F(AnulaTest, AVoidAnEarlierVersionLeftHalfDoneIsFinishedByVoidingAgain) {
  documento("0000000004", "", 1, "200", "37", {{"P1", "2", "100"}});
  documento("0000000005", "", 1, "300", "37", {{"P1", "3", "100"}, {"P2", "1", "0"}});
  ASSERT_TRUE(tabla("movi").go_to(2).is_ok());  // P1's movement of document 5
  ASSERT_TRUE(tabla("movi").remove().is_ok());
  ASSERT_TRUE(tabla("almacen").go_to(1).is_ok());
  ASSERT_TRUE(tabla("almacen").replace("existe_act", num("10")).is_ok());
  reabre();
  const Anulacion a = anula_ultimo(*db_);
  ASSERT_EQ(a.estado, Anulacion::Estado::Anulado) << a.mensaje.toStdString();
  EXPECT_EQ(a.contador, "0000000004");
  reabre();
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("10"));
  EXPECT_EQ(campo("almacen", "codigo", "P2", "existe_act"), dec("21"));
  EXPECT_EQ(filas("movi", "0000000005"), 0);
  EXPECT_EQ(filas("facturas", "0000000005"), 0);
  EXPECT_EQ(filas("movi", "0000000004"), 1);
}

// Two documents under one number for the same customer, and two movements of one product: the
// figures each write sets are those after everything before it, so nothing is given back once.
TEST_F(AnulaTest, RepeatedRowsOfOneDocumentAddUp) {
  cliente("V1", "100", "10");
  documento("0000000005", "V1", 5, "37", "37", {{"P1", "1", "10"}, {"P1", "2", "20"}});
  documento("0000000005", "V1", 5, "74", "37", {});
  ASSERT_EQ(anula_ultimo(*db_).estado, Anulacion::Estado::Anulado);
  reabre();
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("10"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_sal"), dec("2"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_ven"), dec("470"));
  EXPECT_EQ(campo("clientes", "rif", "V1", "saldo"), dec("-11"));
  EXPECT_EQ(campo("clientes", "rif", "V1", "divisas"), dec("7"));
  EXPECT_EQ(filas("facturas", "0000000005"), 0);
  EXPECT_EQ(contador_documentos(*db_), kContadorVacio);
}

// Payment form 5 is the credit sale. Its 370 comes off saldo, and 370 / 37 = 10 comes off divisas,
// so both balances end at zero. The counter then points at document 1, a cash sale, which the
// second void takes.
TEST_F(AnulaTest, CreditSaleIsTakenOffBothBalances) {
  cliente("V123", "370", "10");
  cliente("V999", "500", "0");
  documento("0000000001", "V999", 1, "50", "37", {{"P2", "1", "50"}});
  documento("0000000002", "V123", 5, "370", "37", {{"P2", "1", "370"}});
  ASSERT_EQ(anula_ultimo(*db_).estado, Anulacion::Estado::Anulado);
  EXPECT_EQ(campo("clientes", "rif", "V123", "saldo"), Decimal());
  EXPECT_EQ(campo("clientes", "rif", "V123", "divisas"), Decimal());
  // A cash sale leaves the customer's balance alone.
  ASSERT_EQ(anula_ultimo(*db_).estado, Anulacion::Estado::Anulado);
  EXPECT_EQ(campo("clientes", "rif", "V999", "saldo"), dec("500"));
  // No document is left after the second void, so the counter goes to its empty value rather than
  // to a number.
  EXPECT_EQ(contador_documentos(*db_), kContadorVacio);
}

// Dividing by the stored rate of 0 is impossible, so 60 / 1 = 60 comes off divisas as well: 100 -
// 60 = 40 on both balances.
TEST_F(AnulaTest, CreditSaleAtARateOfZeroCountsTheRateAsOne) {
  cliente("V123", "100", "100");
  documento("0000000001", "V123", 5, "60", "0", {{"P2", "1", "60"}});
  ASSERT_EQ(anula_ultimo(*db_).estado, Anulacion::Estado::Anulado);
  EXPECT_EQ(campo("clientes", "rif", "V123", "saldo"), dec("40"));
  EXPECT_EQ(campo("clientes", "rif", "V123", "divisas"), dec("40"));
}

// The movement has negative figures, and subtracting them reverses each effect: stock 7 + (-2) =
// 5, units sold 5 - (-2) = 7, sales total 500 - (-100) = 600.
TEST_F(AnulaTest, VoidingAReturnTakesItsGoodsOutOfStockAgain) {
  documento("0000000003", "", 0, "-232", "37", {{"P1", "-2", "-100"}});
  ASSERT_EQ(anula_ultimo(*db_).estado, Anulacion::Estado::Anulado);
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("5"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_sal"), dec("7"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_ven"), dec("600"));
  EXPECT_EQ(contador_documentos(*db_), kContadorVacio);  // it was the only document
  EXPECT_FALSE(documento_anulable(*db_));
}

// Document 4 exists, but only a document whose number equals the counter may be offered. A counter
// of 9 or an empty one matches none.
TEST_F(AnulaTest, CounterWithoutDocumentOffersNothing) {
  documento("0000000004", "", 1, "200", "37", {{"P1", "2", "100"}});
  contador("0000000009");
  EXPECT_FALSE(documento_anulable(*db_));
  contador("");
  EXPECT_FALSE(documento_anulable(*db_));
}

// The invoice is offered because its number matches the counter, yet without rows in movi the void
// refuses and leaves the invoice and the counter at 5.
TEST_F(AnulaTest, DocumentWithoutMovementsChangesNothing) {
  documento("0000000004", "", 1, "200", "37", {{"P1", "2", "100"}});
  documento("0000000005", "", 1, "0", "37", {});
  ASSERT_TRUE(documento_anulable(*db_));
  Anulacion a = anula_ultimo(*db_);
  EXPECT_EQ(a.estado, Anulacion::Estado::NadaQueAnular);
  EXPECT_EQ(a.mensaje, kNadaQueAnular);
  EXPECT_EQ(contador_documentos(*db_), "0000000005");
  EXPECT_EQ(filas("facturas", "0000000005"), 1);
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("7"));
}

TEST_F(AnulaTest, ATableHeldElsewhereChangesNothing) {
  documento("0000000005", "", 1, "300", "37", {{"P1", "3", "100"}});
  // Closing everything forces the void to open its tables itself, so it runs into the one held by
  // `otro`.
  db_->cerrar_todo();
  Datos otro(dir_);
  // The document is a cash sale without a customer, yet clientes being held must still stop the
  // void before any stock moves.
  ASSERT_TRUE(otro.abrir("clientes"));
  Anulacion a = anula_ultimo(*db_);
  EXPECT_EQ(a.estado, Anulacion::Estado::Fallo);
  EXPECT_TRUE(a.mensaje.contains(QLatin1String("clientes"))) << a.mensaje.toStdString();
  otro.cerrar_todo();
  EXPECT_EQ(filas("movi", "0000000005"), 1);
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("7"));
}

// The whole round: sales stored by the checkout, the last one voided, the number used again.
TEST_F(AnulaTest, CheckoutThenVoidThenCheckoutReusesTheNumberAndLeavesBalancesAsBefore) {
  // The counter alone decides the next number: no document 4 is stored, and the first sale still
  // becomes 5.
  contador("0000000004");
  ASSERT_TRUE(db_->abrir("ticket"));
  // Sells 3 of P1 with the given payment form and returns the document number. It expects an empty
  // ticket and leaves it empty.
  auto vende = [&](int forma) {
    EXPECT_TRUE(tabla("ticket").append({txt("P1"), txt("PRODUCTO"), num("3"), num("123.33"), num("123.33"), num("0"),
                                        num("369.99"), num("123.33"), txt("")}).is_ok());
    EstadoVenta estado;
    Documento doc;
    doc.comprador = {"V123", "ANA", "", forma};
    doc.hoy = QDate(2024, 3, 5);
    doc.cambio = dec("37");
    Guardado g = guarda_documento(*db_, estado, doc);
    EXPECT_TRUE(g.guardado);
    // The streamed part is evaluated only when the check fails, so front() is reached only when
    // there is a notice.
    EXPECT_TRUE(g.avisos.empty()) << g.avisos.front().toStdString();
    // Clearing the lines keeps each call to one sale of 3 units; a leftover line would count in
    // the next document.
    for (Status s = tabla("ticket").go_top(); s && !tabla("ticket").eof(); s = tabla("ticket").skip(1))
      EXPECT_TRUE(tabla("ticket").remove().is_ok());
    return g.numero;
  };
  EXPECT_EQ(vende(1), "0000000005");
  EXPECT_EQ(vende(5), "0000000006");
  // Only the second sale, form 5, went on credit, so the balance holds 369.99 once and not twice.
  EXPECT_EQ(campo("clientes", "rif", "V123", "saldo"), dec("369.99"));
  // 369.99 / 37 is about 9.9997, kept rounded as 10. The void has to take off that same rounded
  // figure, or a small remainder would stay on the balance.
  EXPECT_EQ(campo("clientes", "rif", "V123", "divisas"), dec("10"));
  // Two sales of 3 from 7 leave 1. Voiding one brings stock to 4 and units sold to 5 + 3 + 3 - 3 =
  // 8.
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("1"));
  ASSERT_EQ(anula_ultimo(*db_).estado, Anulacion::Estado::Anulado);
  EXPECT_EQ(campo("clientes", "rif", "V123", "saldo"), Decimal());
  EXPECT_EQ(campo("clientes", "rif", "V123", "divisas"), Decimal());
  EXPECT_EQ(campo("almacen", "codigo", "P1", "existe_act"), dec("4"));
  EXPECT_EQ(campo("almacen", "codigo", "P1", "acu_sal"), dec("8"));
  EXPECT_EQ(contador_documentos(*db_), "0000000005");
  EXPECT_EQ(vende(1), "0000000006");
}

}  // namespace
}  // namespace qv::test
