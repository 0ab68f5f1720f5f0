// Pictures of the screens for the documentation: builds the splash, the login (over the stage
// screen, as it shows at start), the message dialog, the main menu and the sale screen with a
// few lines and the screens each subsystem adds (one step per picture in main, below) on a demo
// program directory and saves each as a PNG. Usage: qv_capturas <program dir> <output dir>
// [width height].
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include "admin/copia_datos.h"
#include "admin/opciones_qv.h"
#include "admin/respaldo.h"
#include "admin/crear_empresa.h"
#include "admin/importar_datos.h"
#include "customers/cliente.h"
#include "customers/cliente_pago.h"
#include "customers/cliente_pago2.h"
#include "customers/ficha.h"
#include "customers/pagos.h"
#include "customers/saldo.h"
#include "frame/arranque.h"
#include "frame/tablas.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/etapas.h"
#include "program/inicio.h"
#include "program/programa.h"
#include "frame/session.h"
#include "frame/titulo_ventana.h"
#include "fiscal/enlace.h"
#include "fiscal/imprimir_ticket.h"
#include "fiscal/para_fiscal.h"
#include "pos/pdv1.h"
#include "pos/pdv1_ticket.h"
#include "fiscal/trabajo.h"
#include "pos/venta.h"
#include "reports/imp_reporte.h"
#include "reports/informe.h"
#include "reports/rep_parametros.h"
#include "reports/reportes.h"
#include "stock/almacen.h"
#include "stock/almacen_existe.h"
#include "stock/almacen_ficha.h"
#include "stock/compra_pantalla.h"
#include "stock/numeros.h"
#include "stock/producto.h"

namespace {

// Lets the shown windows lay out and paint.
void asienta() {
  // Ten rounds of pending events, each followed by a local event loop of 30 ms, about 0.3 s in
  // all. Layout and painting can post further events, and timers need real time to pass, so a
  // single processEvents would not be enough.
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QEventLoop l;
    QTimer::singleShot(30, &l, &QEventLoop::quit);
    l.exec();
  }
}

bool guarda(const QPixmap& foto, const QString& archivo) {
  // The result goes to stderr with the file name in both cases, so in a run of many pictures the
  // one that failed can be told from the rest.
  const bool ok = foto.save(archivo, "PNG");
  std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED", qPrintable(archivo));
  return ok;
}

// Shows the window, lets it lay out and paint, and saves what it shows.
bool guarda(QWidget& w, const QSize& tam, const QString& archivo) {
  // The size is set before the window is shown, so its first layout is already made for the
  // picture. It is hidden again afterwards, so it does not stay on the display under the next one.
  w.setGeometry(QRect(QPoint(0, 0), tam));
  w.show();
  asienta();
  const bool ok = guarda(w.grab(), archivo);
  w.hide();
  return ok;
}

// The picture of `w` drawn where it stands onto the picture of the window below it.
QPixmap compone(QWidget& fondo, QWidget& w) {
  QPixmap foto = fondo.grab();
  QPainter p(&foto);
  // Both windows are top-level, so their positions are in screen coordinates and the difference is
  // the place inside the background's picture: a window at (110, 70) over a background at (10, 20)
  // is drawn at (100, 50).
  p.drawPixmap(w.geometry().topLeft() - fondo.geometry().topLeft(), w.grab());
  return foto;
}

// A modal screen as the user meets it: over the full-screen stage screen, whose timer is held
// still so that no stage runs. On a real display the picture is the screen itself, with the
// window where it placed itself; elsewhere the window is centred and drawn onto the stage
// screen's picture.
bool guarda_sobre_etapas(qv::Session& s, qv::Datos& db, qv::Dialogos& d, QWidget& w, const QSize& tam,
                         const QString& archivo) {
  qv::ui::entra1 fondo(s, db, d, {}, {}, nullptr, std::numeric_limits<int>::max());
  fondo.setGeometry(QRect(QPoint(0, 0), tam));
  fondo.show();
  QScreen* sc = QGuiApplication::primaryScreen();
  // The whole display is grabbed only under xcb and when it has exactly the size asked for;
  // otherwise the picture would show more or less than the stage screen.
  const bool pantalla = QGuiApplication::platformName() == QLatin1String("xcb") && sc && sc->geometry().size() == tam;
  if (!pantalla) {
    QRect r(QPoint(0, 0), w.size());
    // For a 1024x768 stage at the origin the centre is (511, 383), so a window of 400x300 gets its
    // corner at (312, 234).
    r.moveCenter(fondo.geometry().center());
    w.move(r.topLeft());
  }
  w.show();
  asienta();
  QPixmap foto = pantalla ? sc->grabWindow(0) : QPixmap();
  // A null pixmap measures 0x0, so this one test covers both a picture not grabbed and a grab that
  // failed or came in another size; those fall back to the composed picture. The text has no line
  // end because guarda finishes the line.
  if (foto.size() == tam) std::fprintf(stderr, "grabbed from the screen: ");
  else foto = compone(fondo, w);
  const bool ok = guarda(foto, archivo);
  w.hide();
  fondo.hide();
  return ok;
}

// A small shop for the sale screen's picture: a VAT rate, the day's rate, a few products with
// quick buttons (some with long captions), the last Z report just done, and a sale of four lines in progress.
bool prepara_venta(qv::Datos& db) {
  using qv::dbf::Value;
  // The values carry no field names here, so their order has to follow the columns of the table.
  auto fila = [&](const char* tabla, std::vector<Value> valores) {
    return db.abrir(tabla) && db.tabla(tabla)->append(valores).is_ok();
  };
  // Each step from here on runs only if those before it succeeded, so after the first failure
  // nothing more is written and the answer is false. The order counts: the rates and the products
  // must be stored before agregar enters products into the sale.
  bool ok = fila("xivas", {Value::of_date("20200101"), Value::of_number("16"), Value::of_number("8"),
                           Value::of_number("31"), Value::of_number("0")}) &&
            fila("moneda", {Value::of_text("USD"), Value::of_text("BS"), Value::of_number("36.5"),
                            Value::of_date(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString())}) &&
            fila("mimenu", {Value::of_text("A"), Value::of_text("VIVERES")}) &&
            fila("mimenu", {Value::of_text("B"), Value::of_text("BEBIDAS")});
  // Prices stay text down to Value::of_number, so they do not pass through a binary floating-point
  // number on the way.
  struct P { const char* codigo; const char* nombre; const char* iva; const char* precio; const char* boton; };
  const P productos[] = {{"7591001000011", "HARINA DE MAIZ PRECOCIDA 1KG", "", "42.00", "1"},
                         {"7591001000028", "ARROZ BLANCO TIPO I 1KG", "", "55.50", "2"},
                         {"7591001000035", "ACEITE VEGETAL 1L", "A", "139.20", "3"},
                         {"7591001000042", "CAFE MOLIDO 500G", "A", "174.00", "4"},
                         {"7591001000059", "AZUCAR REFINADA 1KG", "", "48.90", "5"},
                         {"7591001000066", "LECHE ENTERA PASTEURIZADA 1 LT", "", "61.00", "6"},
                         {"7591001000073", "QUESO BLANCO LLANERO DURO 1KG", "", "95.00", "7"}};
  for (const P& p : productos) {
    ok = ok && db.abrir("almacen") && db.tabla("almacen")->append_blank().is_ok();
    // Written by field name into the row append_blank has just added. replace is given no row
    // number, so nothing may move the table's position in between.
    for (auto [campo, valor] : {std::pair{"codigo", Value::of_text(p.codigo)}, std::pair{"nombre", Value::of_text(p.nombre)},
                                std::pair{"iva", Value::of_text(p.iva)}, std::pair{"precio", Value::of_number(p.precio)},
                                std::pair{"existe_act", Value::of_number("120")}})
      ok = ok && db.tabla("almacen")->replace(campo, valor).is_ok();
    // All seven buttons carry the letter "A" of the first `mimenu` row and the product's own name
    // as caption; "B" gets none.
    ok = ok && fila("botones", {Value::of_text("A"), Value::of_text(p.boton), Value::of_text(p.codigo),
                                Value::of_text(p.nombre)});
  }
  // The first row is added when the table has none and is then selected with go_to, because
  // replace writes into the current row. `impresora` below is treated differently: it gets no new
  // row, so its first row has to exist already.
  ok = ok && db.abrir("xcontrol") && (db.tabla("xcontrol")->record_count() > 0 || db.tabla("xcontrol")->append_blank().is_ok()) &&
       db.tabla("xcontrol")->go_to(1).is_ok() && db.tabla("xcontrol")->replace("factura", Value::of_text("0000000127")).is_ok();
  ok = ok && db.abrir("impresora") && db.tabla("impresora")->go_to(1).is_ok() &&
       db.tabla("impresora")
           ->replace("fecha", Value::of_datetime(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString()))
           .is_ok();
  // This state is gone when the function returns, and the sale screen in main is built from the
  // session, `db` and the dialogs. It therefore finds the sale through what these calls leave in
  // the data directory.
  qv::pos::EstadoVenta estado;
  for (const char* e : {"7591001000011", "7591001000035", "7591001000011", "7591001000042"})
    ok = ok && qv::pos::agregar(db, estado, QString::fromLatin1(e), QDate::currentDate()).empty();
  ok = ok && qv::pos::fija_cantidad(db, estado, qv::Decimal(2));
  db.cerrar_todo();
  return ok;
}

// A printer that answers every call at once, so the print window's picture needs no printer.
class ImpresoraMuda : public qv::fiscal::Enlace {
 public:
  qv::fiscal::Familia familia() const override { return qv::fiscal::Familia::Vantor; }
  QString biblioteca() const override { return QStringLiteral("muda"); }
  // The call is not looked at: whatever the command, the same fixed answer goes back, so the
  // progress of the receipt depends on the job and the pauses alone.
  qv::fiscal::Respuesta llama(const qv::fiscal::Llamada&) override { return {1, 0, 0, "OK", std::nullopt}; }
};

// The print window half way through a receipt: the picture is taken from inside the run, once
// the strip holds five lines.
bool guarda_impresion(qv::Session& s, qv::Datos& db, qv::Dialogos& d, const QString& archivo) {
  const std::vector<QString> lineas = {
      QStringLiteral("<FACTURA><RIF V-12345678><RAZON MARIA PEREZ>"),
      QStringLiteral("<RENGLON><DESCRIPCION HARINA DE MAIZ PRECOCIDA 1KG><CANTIDAD 2.000><MONTO 42.00>"),
      QStringLiteral("<RENGLON-LUJO><DESCRIPCION ACEITE VEGETAL 1L><CANTIDAD 1.000><MONTO 139.20>"),
      QStringLiteral("<RENGLON><DESCRIPCION CAFE MOLIDO 500G><CANTIDAD 1.000><MONTO 174.00>"),
      QStringLiteral("<FIN>")};
  // The print window is not handed these lines; it is given `db`, so the job has to be written
  // before the window is built.
  if (!qv::fiscal::escribe_trabajo(db, lineas).escrito()) {
    std::fprintf(stderr, "FAILED to write the print job\n");
    return false;
  }
  // These session values are set before the window is built and are not put back, so the screens
  // pictured after this one run with the silent printer and this model too.
  s.enlace_fiscal = std::make_shared<ImpresoraMuda>();
  s.c_modelo = QStringLiteral("2");
  s.c_pie1 = QStringLiteral("GRACIAS POR SU COMPRA");
  s.swimprimez = false;
  // The pause function needs the window, and the window's constructor needs the pause function.
  // The pointer breaks the circle: it is null until the constructor has returned, and pauses
  // called before then do no more than process events.
  qv::ui::imprimir_ticket* ventana = nullptr;
  bool ok = false, tomada = false;
  // Called where the window would wait. The length asked for is ignored, so the receipt runs at
  // full speed, and processEvents lets the window repaint. `tomada` makes sure the picture is
  // taken once, at the first pause that finds five filled lines on the strip.
  auto pausa = [&](double) {
    QApplication::processEvents();
    if (tomada || !ventana) return;
    int llenas = 0;
    for (const QString& l : ventana->papel()) llenas += l.isEmpty() ? 0 : 1;
    if (llenas < 5) return;
    tomada = true;
    ok = guarda(ventana->grab(), archivo);
  };
  qv::ui::imprimir_ticket w(s, db, d, nullptr, 0, pausa);
  ventana = &w;
  w.show();
  // Gives the run at most 200 rounds of about 0.3 s, roughly a minute, so a receipt that never
  // ends cannot hold up the other pictures. `ok` is set where the picture is taken, so without a
  // picture the answer is false.
  for (int i = 0; i < 200 && !w.terminado(); ++i) asienta();
  if (!tomada) std::fprintf(stderr, "FAILED: the print window never showed five lines\n");
  return ok;
}

// Two customers, one of them owing a credit sale of 370.00 at 37 less a payment; the row of the
// one who owes, or 0.
uint32_t prepara_clientes(qv::Datos& db) {
  namespace cl = qv::clientes;
  if (!cl::graba_ficha(db, {QStringLiteral("J000000001"), QStringLiteral("ANA ROJAS"), {}, {}, {}}, 0).error.isEmpty())
    return 0;
  // Row 0 asks for a new customer, and the answer carries the row it was given. That row is what
  // the charge and the payment below work on, and what main opens the account with.
  const cl::Grabado g =
      cl::graba_ficha(db, {QStringLiteral("V123456789"), QStringLiteral("MARIA PEREZ"), {}, {}, {}}, 0);
  if (!g.error.isEmpty()) return 0;
  {
    // The block ends both loans before registra_pago works on the same data.
    qv::Prestamo f(db, "facturas");
    // A table that did not open is turned into a failed status, so the one test of `st` below
    // covers both the opening and the writing.
    const qv::Status st = f ? f.agrega({{"numero", qv::dbf::Value::of_text("0000000007")},
                                        {"fecha", qv::dbf::Value::of_date("20260105")},
                                        {"rif", qv::dbf::Value::of_text("V123456789")},
                                        {"venta", qv::dbf::Value::of_number("370.00")},
                                        {"cambio", qv::dbf::Value::of_number("37")},
                                        {"formapago", qv::dbf::Value::of_number("5")}})
                            : qv::Status::io("facturas");
    qv::Prestamo c(db, "clientes");
    // Storing the invoice does not touch the customer's balance in this code, so the charge is
    // made here: 370 at a rate of 37 is 10. Without it the payment would be set against a debt the
    // balance does not hold.
    if (!st || !c.en_fila(g.fila) || !cl::mueve_saldo(c, *cl::cargo_credito(qv::Decimal(370), qv::Decimal(37))))
      return 0;
  }
  // The two amounts of the payment have to agree with its rate: 100 / 37 = 2.7027, given as 2.70.
  const cl::Pago p{{}, QDate(2026, 1, 12), QStringLiteral("ABONO"), qv::Decimal(100), *qv::Decimal::parse(std::string_view("2.70")),
                   qv::Decimal(37)};
  // registra_pago answers with something when it failed, hence the inverted order: a failure gives
  // 0, success the customer's row.
  return cl::registra_pago(db, g.fila, p) ? 0 : g.fila;
}

// The company creation screen as its entry opens it, filled in.
bool guarda_crear_empresa(qv::Session& s, qv::Datos& db, qv::Dialogos& d, const QSize& tam, const QString& archivo) {
  // The flag is up just while the constructor runs and is lowered before the screen is shown, so
  // the screens built later do not see it.
  s.swkambio = true;
  qv::ui::crear_empresa w(s, db, d);
  s.swkambio = false;
  w.rif()->setText(QStringLiteral("J-30123456-7"));
  w.nombre()->setPlainText(QStringLiteral("BODEGA LA ESQUINA, C.A."));
  w.direccion()->setPlainText(QStringLiteral("Av. Bolívar, Local 3\nSan Cristóbal, Táchira"));
  return guarda_sobre_etapas(s, db, d, w, tam, archivo);
}

// The import screen with a customer table of an older system chosen and two pairs made.
bool guarda_importar_datos(qv::Session& s, qv::Datos& db, qv::Dialogos& d, const QSize& tam, const QString& archivo) {
  using qv::dbf::Value;
  // A passing table in the program directory, created here and deleted once the picture is taken.
  const std::filesystem::path fuente = s.zubica / "clientes_viejos.dbf";
  {
    auto t = qv::dbf::Table::create(fuente.string(), {{"CODCLI", 'C', 12}, {"RAZON", 'C', 60}, {"TELEF", 'C', 30},
                                                      {"DIREC", 'C', 120}, {"DEUDA", 'N', 12, 2}});
    if (!t) return false;
    const char* const filas[][4] = {{"V-12345678", "PEDRO GOMEZ", "0414-5550101", "Calle 5, Barinas"},
                                    {"J-29876543", "INVERSIONES EL SOL", "0212-5550202", "Av. Lara, Barquisimeto"}};
    for (const auto& f : filas)
      if (!t.value()->append({Value::of_text(f[0]), Value::of_text(f[1]), Value::of_text(f[2]), Value::of_text(f[3]),
                              Value::of_number("0")}).is_ok())
        return false;
    // Closed explicitly, before the screen opens the same file by its path, so that a failed close
    // is noticed here and does not show up as an odd picture.
    if (!t.value()->close().is_ok()) return false;
  }
  qv::ui::importar_datos w(s, db, d);
  w.abre_origen(QString::fromStdString(fuente.string()));
  // The pairs are made as the user makes them: one item is made current in each list, then agrega
  // joins the two. A field name missing from either list ends the function, since the picture
  // would lack its pair.
  for (const auto& [sistema, origen] : {std::pair{"RIF", "CODCLI"}, std::pair{"NOMBRE", "RAZON"}}) {
    const auto a = w.sistema()->findItems(QLatin1String(sistema), Qt::MatchExactly);
    const auto b = w.campos_origen()->findItems(QLatin1String(origen), Qt::MatchExactly);
    if (a.isEmpty() || b.isEmpty()) return false;
    w.sistema()->setCurrentItem(a.first());
    w.campos_origen()->setCurrentItem(b.first());
    w.agrega();
  }
  const bool ok = guarda_sobre_etapas(s, db, d, w, tam, archivo);
  // The screen is dismissed before the file it was reading is deleted.
  w.reject();
  std::filesystem::remove(fuente);
  return ok;
}

// The purchase screen with an invoice of three lines and a fourth being typed: its own supplier
// and products (and a VAT rate when there is none yet).
bool guarda_compra(qv::Session& s, qv::Datos& db, qv::Dialogos& d, const QSize& tam, const QString& archivo) {
  using qv::dbf::Value;
  // Here the values go with their field names, unlike in prepara_venta, so the order of the
  // columns does not matter. The loan ends with each call.
  auto fila = [&](const char* tabla, std::initializer_list<std::pair<std::string_view, Value>> valores) {
    qv::Prestamo t(db, tabla);
    return t && t.agrega(valores).is_ok();
  };
  bool ok = true;
  {
    qv::Prestamo x(db, "xivas");
    // The VAT row is added when the table is empty; after prepara_venta it already holds one, and
    // a second would be of no use.
    ok = x && (x.filas() > 0 || x.agrega({{"fecha", Value::of_date("20200101")}, {"iva_a", Value::of_number("16")}}).is_ok());
  }
  ok = ok && fila("provee", {{"codigo", Value::of_text("P00010")}, {"rif", Value::of_text("J301234567")},
                             {"nombre", Value::of_text("DISTRIBUIDORA LOS ANDES, C.A.")}});
  struct P { const char* codigo; const char* nombre; const char* iva; };
  const P productos[] = {{"C0101", "ACEITE DE GIRASOL 1L", "A"}, {"C0102", "PASTA LARGA 1KG", ""},
                         {"C0103", "DETERGENTE EN POLVO 2KG", "A"}, {"C0104", "SARDINAS EN LATA 170G", ""}};
  for (const P& p : productos)
    ok = ok && fila("almacen", {{"codigo", Value::of_text(p.codigo)}, {"nombre", Value::of_text(p.nombre)},
                                {"iva", Value::of_text(p.iva)}, {"existe_act", Value::of_number("12")}});
  // Comes before the test of `ok`, so the tables are closed on failure as well as before the
  // screen opens them.
  db.cerrar_todo();
  if (!ok) {
    std::fprintf(stderr, "FAILED to prepare the demo purchase\n");
    return false;
  }
  qv::ui::compra c(s, db, d);
  qv::ui::conecta_compra(c);
  c.caja(QStringLiteral("provee"))->setText(QStringLiteral("P00010"));
  c.caja(QStringLiteral("numcom"))->setText(QStringLiteral("A-004518"));
  c.caja(QStringLiteral("fecha"))->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  // QLineEdit emits editingFinished when the user leaves the box or presses Enter, not on setText.
  // It is emitted by hand so that the screen reacts to the supplier's code as it does to typing;
  // the same holds for the product code further down.
  Q_EMIT c.caja(QStringLiteral("provee"))->editingFinished();
  c.confirma_clave();
  // Quantities and costs are typed text, the costs with a decimal comma as an operator enters
  // them: "96,50".
  const char* lineas[][3] = {{"C0101", "24", "96,50"}, {"C0102", "60", "31,25"}, {"C0103", "10", "148,00"}};
  for (const auto& l : lineas) {
    c.caja(QStringLiteral("codigo"))->setText(QString::fromLatin1(l[0]));
    c.caja(QStringLiteral("cantidad"))->setText(QString::fromLatin1(l[1]));
    c.caja(QStringLiteral("costo"))->setText(QString::fromLatin1(l[2]));
    c.agrega();
  }
  c.caja(QStringLiteral("codigo"))->setText(QStringLiteral("C0104"));
  Q_EMIT c.caja(QStringLiteral("codigo"))->editingFinished();
  c.caja(QStringLiteral("cantidad"))->setText(QStringLiteral("48"));
  c.caja(QStringLiteral("cantidad"))->setFocus();
  // The fourth product stays in the boxes and agrega is not called for it, so three rows are
  // expected. Any other count means that a line was not taken, and the picture is given up.
  if (c.filas() != 3) {
    std::fprintf(stderr, "FAILED to enter the demo purchase\n");
    return false;
  }
  return guarda_sobre_etapas(s, db, d, c, tam, archivo);
}

}  // namespace

// A few invoices as the invoice report's query leaves them, for the preview's picture.
qv::reports::Resultado facturas_demo() {
  using qv::reports::Columna;
  using qv::reports::TipoColumna;
  qv::reports::Resultado r;
  r.nombre = QStringLiteral("repfac_01");
  // Each row pushed below must have its eight cells in this order and of these types.
  r.columnas = {{QStringLiteral("numero"), TipoColumna::Texto, 0},  {QStringLiteral("fecha"), TipoColumna::Fecha, 0},
                {QStringLiteral("rif"), TipoColumna::Texto, 0},     {QStringLiteral("nombre"), TipoColumna::Texto, 0},
                {QStringLiteral("venta"), TipoColumna::Numero, 2},  {QStringLiteral("iva"), TipoColumna::Numero, 2},
                {QStringLiteral("formapago"), TipoColumna::Numero, 0}, {QStringLiteral("divisas"), TipoColumna::Numero, 2}};
  const char* const clientes[] = {"CONTADO", "INVERSIONES EL TRÉBOL, C.A.", "MARÍA PEÑA", "JOSÉ GONZÁLEZ",
                                  "ABASTO LA ESPERANZA", "CONTADO", "LUISA MARTÍNEZ"};
  for (int i = 0; i < 28; ++i) {
    // A spread of amounts without random numbers, the same in each run. The factor lies between 3
    // and 52 and differs for all 28 rows, because 37 and 50 share no divisor. The raw value is 3 *
    // 1,730,000 + 450,000 = 5,640,000 for i = 0 and 40 * 1,730,000 + 450,000 = 69,650,000 for i =
    // 1.
    const qv::Decimal venta = qv::Decimal::from_raw((static_cast<std::int64_t>(i) * 37 % 50 + 3) * 1'730'000 + 450'000);
    // The amount already includes the tax, so the tax is taken out of it: in a sale of 116.00 it
    // is 116 * 0.16 / 1.16 = 16.00.
    const qv::Decimal iva = (venta * *qv::Decimal::parse("0.16") / *qv::Decimal::parse("1.16")).round(2);
    // Rows 8, 17 and 26 become returns, with amount and tax negative and 0 as the form of payment;
    // the others go through forms 1 to 5.
    const bool devolucion = i % 9 == 8;
    const qv::Decimal monto = devolucion ? -venta : venta;
    // The number is padded to ten digits, 0000001201 for the first. The day is 2 + i / 2, two
    // invoices a day from 2 to 15 March, which stays inside the period printed in the preview's
    // parameters.
    r.filas.push_back({QStringLiteral("%1").arg(1201 + i, 10, 10, QLatin1Char('0')), QDate(2026, 3, 2 + i / 2),
                       QStringLiteral("V-%1").arg(10000000 + i * 7919), QString::fromUtf8(clientes[i % 7]), monto,
                       devolucion ? -iva : iva, qv::Decimal(devolucion ? 0 : 1 + i % 5),
                       (monto / *qv::Decimal::parse("36.5")).round(2)});
  }
  return r;
}

// The reports menu with the sales family unrolled, the invoice report's parameters and the
// preview of a few invoices.
bool guarda_reportes(qv::Session& s, qv::Datos& db, qv::Dialogos& d, const QSize& tam, const QString& salida) {
  bool ok = true;
  // Made-up company details go in when the session has none, so a program directory with its own
  // company keeps it. They stay in the session for the later pictures.
  if (s.zempresa.trimmed().isEmpty()) s.zempresa = QStringLiteral("BODEGA LA ESQUINA, C.A.");
  if (s.zrif.trimmed().isEmpty()) s.zrif = QStringLiteral("J-30123456-7");
  {
    qv::ui::reportes menu(s, db, d);
    menu.despliega(qv::ui::reportes::Ventas, false);
    ok &= guarda_sobre_etapas(s, db, d, menu, tam, salida + QStringLiteral("/reportes.png"));
  }
  {
    // The fixed day keeps this picture the same from run to run and is the end date of the period
    // named in the preview below.
    qv::ui::rep_facturas p(s, db, d, nullptr, QDate(2026, 3, 18));
    p.elige_rango(static_cast<int>(qv::reports::Preset::MesActual));
    // The range is applied by the call above and then selected in the list as well; the preset's
    // enum value serves as the list's index.
    if (auto* l = p.findChild<QComboBox*>(QStringLiteral("rango"))) l->setCurrentIndex(int(qv::reports::Preset::MesActual));
    ok &= guarda_sobre_etapas(s, db, d, p, tam, salida + QStringLiteral("/rep_facturas.png"));
  }
  const qv::reports::LecturaFormato l =
      qv::reports::lee_formato(qv::reports::localiza_formatos(s.zubica), QStringLiteral("rep_facturas"));
  // The preview cannot be built without the report's layout, so its absence makes the whole answer
  // false, though the two pictures above may have been saved.
  if (!l.formato) {
    std::fprintf(stderr, "FAILED %s\n", qPrintable(l.error));
    return false;
  }
  const qv::reports::Resultado r = facturas_demo();
  qv::reports::Peticion pet;
  pet.titulo = QStringLiteral("Reporte de Facturas");
  pet.formato = QStringLiteral("rep_facturas");
  pet.parametros = {QStringLiteral("Desde el: 01.03.2026   Hasta el: 18.03.2026"),
                    QStringLiteral("Forma de Pago: 0.Todas")};
  std::vector<size_t> filas(r.filas.size());
  // The report takes the rows as a list of indices: 0 to 27 in sequence shows each invoice once,
  // in the order it was made.
  for (size_t i = 0; i < filas.size(); ++i) filas[i] = i;
  const qv::reports::Informe inf(*l.formato, r, filas, qv::ui::encabezado_de(s, pet), s.marcas());
  qv::ui::repwindow vista(s, d, inf, QStringLiteral("Oficina"));
  ok &= guarda(vista, tam, salida + QStringLiteral("/repwindow.png"));
  return ok;
}

// The options screen with the program's wiring, the company shown.
bool guarda_opciones(qv::Session& s, qv::Datos& db, qv::Dialogos& d, const QSize& tam, const QString& archivo) {
  if (s.zempresa.trimmed().isEmpty()) s.zempresa = QStringLiteral("BODEGA LA ESQUINA, C.A.");
  if (s.zrif.trimmed().isEmpty()) s.zrif = QStringLiteral("J-30123456-7");
  qv::ui::opciones_qv o(s, db, d);
  qv::ui::conecta_opciones(o);
  return guarda_sobre_etapas(s, db, d, o, tam, archivo);
}

// Boxes that say "Si" to the backup's questions and, at its closing warning, take the picture of
// the screen with its notice.
class DialogosRespaldo : public qv::DialogosQt {
 public:
  using DialogosQt::DialogosQt;
  // Has to be set before the copy starts. While it is empty a warning does nothing; in both cases
  // aviso returns by itself, so the run needs nobody to press a button.
  std::function<void()> al_avisar;
  bool pregunta(const QString&, const QString&, Icono) override { return true; }
  void aviso(const QString&, const QString&, Icono) override {
    if (al_avisar) al_avisar();
  }
};

// A backup of the demo data directory into a dated folder, over the stage screen: one picture
// half way through the copy, one of the notice at the end.
bool guarda_respaldo(qv::Session& s, qv::Datos& db, const QSize& tam, const QString& en_curso, const QString& fin) {
  // The backup goes under `copias` in the program directory, for 5 March 2026 into
  // copias/Resp_20260305, and that folder is removed whole at the end.
  const std::filesystem::path destino = qv::carpeta_respaldo(s.zubica / "copias", QDate::currentDate());
  std::error_code ec;
  std::filesystem::create_directories(destino, ec);
  DialogosRespaldo d(s);
  // The stage screen is built here instead of through guarda_sobre_etapas, because both pictures
  // are taken while iniciar is still running and not after the window has merely been shown.
  qv::ui::entra1 fondo(s, db, d, {}, {}, nullptr, std::numeric_limits<int>::max());
  fondo.setGeometry(QRect(QPoint(0, 0), tam));
  fondo.show();
  qv::ui::copia_datos w(s, db, d, qv::ui::copia_datos::Modo::Respaldo);
  w.destino()->setText(QString::fromStdString(destino.string()));
  // Slows the copy down with pauses, which give the timer below its chance to see the bar part of
  // the way.
  w.pon_pausa(0.1);
  // The window takes the size it asks for but is at least 620 wide: a hint of 500x200 becomes
  // 620x200.
  QRect r(QPoint(0, 0), w.sizeHint().expandedTo(QSize(620, 0)));
  r.moveCenter(fondo.geometry().center());
  w.setGeometry(r);
  w.show();
  asienta();
  bool ok_curso = false, ok_fin = false, tomada = false;
  // Half way: taken from the copy's own pauses, once the bar is past a third.
  QTimer reloj;
  // iniciar does not return until the copy is over, so a timer takes this picture from inside it.
  // It looks every 20 ms and fires once the bar has reached a third: with a maximum of 300, at the
  // first tick that finds 100 or more.
  QObject::connect(&reloj, &QTimer::timeout, [&] {
    if (tomada || w.barra()->value() < w.barra()->maximum() / 3) return;
    tomada = true;
    ok_curso = guarda(compone(fondo, w), en_curso);
  });
  reloj.start(20);
  // Called from the closing warning, still inside iniciar. asienta lets the notice be painted
  // before the picture is taken. The function uses this function's locals by reference, which is
  // sound because iniciar returns before they end.
  d.al_avisar = [&] {
    asienta();
    ok_fin = guarda(compone(fondo, w), fin);
  };
  w.iniciar();
  reloj.stop();
  if (!tomada) std::fprintf(stderr, "FAILED: the backup was never seen under way\n");
  std::filesystem::remove_all(s.zubica / "copias", ec);
  fondo.hide();
  return ok_curso && ok_fin;
}

// The product list with a few more products, one product's record and its stock count, and the
// calculator with a sum under way (10/4 already in its history).
bool guarda_almacen(qv::Session& s, qv::Datos& db, qv::Dialogos& d, const QSize& tam, const QString& salida) {
  struct P { const char* codigo; const char* nombre; const char* alterno; const char* iva; const char* costo; const char* precio; };
  // The prices agree with the cost, the margin of 30 and the rate and VAT stored by prepara_venta:
  // 2.150 * 1.30 * 36.5 * 1.16 = 118.34 for P0001, and 1.250 * 1.30 * 36.5 = 59.31 for P0003,
  // without the VAT. Whoever changes one figure has to work out the price again, or the record
  // will show numbers that do not fit together.
  const P productos[] = {{"P0001", "PAPEL HIGIENICO DOBLE HOJA 4 ROLLOS", "7591001000080", "A", "2.150", "118.34"},
                         {"P0002", "DETERGENTE EN POLVO 900G", "7591001000097", "A", "3.400", "187.14"},
                         {"P0003", "PASTA LARGA SPAGHETTI 1KG", "7591001000103", "", "1.250", "59.31"}};
  uint32_t fila = 0;
  for (const P& x : productos) {
    qv::Producto p;
    p.codigo = QString::fromLatin1(x.codigo);
    p.nombre = QString::fromLatin1(x.nombre);
    p.alterno = QString::fromLatin1(x.alterno);
    p.iva = QString::fromLatin1(x.iva);
    p.moneda = QStringLiteral("USD");
    p.cambio = QStringLiteral("BS");
    p.costo_act = *qv::Decimal::parse(std::string_view(x.costo));
    p.f_gprecio = qv::Decimal(30);
    p.precio = *qv::Decimal::parse(std::string_view(x.precio));
    p.recalc = true;
    p.fecha_crea = QDate::currentDate().addDays(-40);
    const qv::Guardado g = qv::guarda_producto(db, p, 0);
    if (!g.ok()) {
      std::fprintf(stderr, "FAILED to store a demo product: %s\n", qPrintable(g.error));
      return false;
    }
    // Keeps the row of the first product stored, P0001; the count, the record and the stock screen
    // below all use it. 0 means that none has been stored yet.
    if (!fila) fila = g.fila;
  }
  // An answer with a value is the error text. The count of 24 is loaded before the screens are
  // built, so that they have it to show.
  if (auto e = qv::carga_inventario(db, fila, qv::Decimal(24), QDate::currentDate())) {
    std::fprintf(stderr, "FAILED to count the demo product: %s\n", qPrintable(*e));
    return false;
  }
  bool ok = true;
  {
    qv::ui::almacen lista(s, db, d);
    ok &= guarda_sobre_etapas(s, db, d, lista, tam, salida + QStringLiteral("/almacen.png"));
  }
  {
    qv::ui::almacen_ficha ficha(s, db, d, QStringLiteral("EDITAR"), fila);
    ok &= guarda_sobre_etapas(s, db, d, ficha, tam, salida + QStringLiteral("/almacen_ficha.png"));
  }
  {
    qv::ui::almacen_existe cuenta(s, db, d, fila);
    ok &= guarda_sobre_etapas(s, db, d, cuenta, tam, salida + QStringLiteral("/almacen_existe.png"));
  }
  qv::ui::calculadora c(s, db, d);
  // 10 / 4 = puts a finished sum into the history and C clears the display. 12.5 * 3 is then left
  // without its "=", so the picture shows a sum still open. A caption with no button is skipped.
  for (const char* t : {"1", "0", "/", "4", "=", "C", "1", "2", ".", "5", "*", "3"})
    if (QPushButton* b = c.boton(QString::fromLatin1(t))) b->click();
  ok &= guarda_sobre_etapas(s, db, d, c, tam, salida + QStringLiteral("/calculadora.png"));
  return ok;
}

// Takes the pictures one after another on the same session and data. The rows one step stores stay
// for those after it: the rate and VAT of the sale, for instance, serve the product screens at the
// end. The exit code is 2 for wrong usage, 1 when the start or any step failed, and 0 otherwise.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: qv_capturas <program dir> <output dir> [width height]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const QString salida = QString::fromLocal8Bit(argv[2]);
  // The size counts when both numbers are given; a width alone is ignored and 1024x768 is used.
  const QSize tam = argc >= 5 ? QSize(std::atoi(argv[3]), std::atoi(argv[4])) : QSize(1024, 768);
  QDir().mkpath(salida);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  qv::Session s = qv::Session::en(dir);
  std::optional<qv::Datos> db;
  // arranque fills `db`. Any answer but Etapas, or an empty `db`, ends the run before a screen is
  // built.
  if (qv::arranque(s, db, QString::fromUtf16(qv::kTituloAplicacion), qv::ui::reparaciones_de_arranque()).siguiente != qv::Arranque::Siguiente::Etapas || !db) {
    std::fprintf(stderr, "the program is already running\n");
    return 1;
  }
  qv::DialogosQt d(s);
  bool ok = true;
  {
    qv::ui::entra2 splash(s, nullptr, 1000.0);  // held still: the timers never tick in time
    // `&=` evaluates its right side even when `ok` is already false, so one failed picture does
    // not stop the rest; with `&&` they would be skipped.
    ok &= guarda(splash, tam, salida + QStringLiteral("/entra2.png"));
  }
  // When there is no login screen to show, its picture is left out and this does not count as a
  // failure.
  if (auto login = qv::ui::crea_seguridad(s, *db, d))
    ok &= guarda_sobre_etapas(s, *db, d, *login, tam, salida + QStringLiteral("/seguridad.png"));
  {
    // The word `class` makes the name mean the type even where a function of the same name would
    // hide it. The picture takes the dialog's own size, not that of the screen.
    class qv::ui::mensaje01 m(s, *db, d, QStringLiteral("Guarde o copie en lugar seguro la información del Sistema."));
    ok &= guarda(m, m.size(), salida + QStringLiteral("/mensaje01.png"));
  }
  // The login is only pictured and nobody goes through it, so a name is supplied here for the
  // screens that follow.
  if (s.c_usuario.isEmpty()) s.c_usuario = QStringLiteral("ADMINISTRADOR");
  {
    class qv::ui::inicio menu(s, *db, d);
    qv::ui::conecta_pantallas(menu);
    ok &= guarda(menu, tam, salida + QStringLiteral("/inicio.png"));
  }
  if (prepara_venta(*db)) {
    qv::ui::pdv1 venta(s, *db, d);
    qv::ui::conecta_venta(venta);
    // The code is placed in the box and selected but not entered, so the sale keeps the lines
    // prepara_venta gave it.
    venta.codigo()->setText(QStringLiteral("7591001000042"));
    venta.codigo()->selectAll();
    ok &= guarda(venta, tam, salida + QStringLiteral("/pdv1.png"));
    // The payment screen works on the state held by the sale screen, so `venta` has to outlive it;
    // being declared first in the same block, it is destroyed last.
    qv::ui::pdv1_ticket cobro(s, *db, d, venta.estado());
    ok &= guarda_sobre_etapas(s, *db, d, cobro, tam, salida + QStringLiteral("/pdv1_ticket.png"));
  } else {
    std::fprintf(stderr, "FAILED to prepare the demo sale\n");
    ok = false;
  }
  // The customer list, one customer's account and a new payment.
  if (const uint32_t fila = prepara_clientes(*db)) {
    qv::ui::cliente lista(s, *db, d);
    ok &= guarda_sobre_etapas(s, *db, d, lista, tam, salida + QStringLiteral("/cliente.png"));
    qv::ui::cliente_pago cuenta(s, *db, d, fila);
    ok &= guarda_sobre_etapas(s, *db, d, cuenta, tam, salida + QStringLiteral("/cliente_pago.png"));
    qv::ui::cliente_pago2 pago(s, *db, d, QStringLiteral("NUEVO"), fila);
    ok &= guarda_sobre_etapas(s, *db, d, pago, tam, salida + QStringLiteral("/cliente_pago2.png"));
  } else {
    std::fprintf(stderr, "FAILED to prepare the demo customers\n");
    ok = false;
  }
  ok &= guarda_compra(s, *db, d, tam, salida + QStringLiteral("/compra.png"));
  // The printer settings, one picture per page.
  const char* paginas[] = {"/para_fiscal.png", "/para_fiscal_impresora.png", "/para_fiscal_comanda.png"};
  for (int i = 0; i < 3; ++i) {
    qv::ui::para_fiscal ajustes(s, *db, d);
    if (auto* t = ajustes.findChild<QTabWidget*>(QStringLiteral("paginas"))) t->setCurrentIndex(i);
    ok &= guarda_sobre_etapas(s, *db, d, ajustes, tam, salida + QLatin1String(paginas[i]));
  }
  ok &= guarda_impresion(s, *db, d, salida + QStringLiteral("/imprimir_ticket.png"));
  ok &= guarda_reportes(s, *db, d, tam, salida);
  ok &= guarda_opciones(s, *db, d, tam, salida + QStringLiteral("/opciones_qv.png"));
  ok &= guarda_respaldo(s, *db, tam, salida + QStringLiteral("/copiar_datos.png"), salida + QStringLiteral("/copiar_datos_fin.png"));
  ok &= guarda_crear_empresa(s, *db, d, tam, salida + QStringLiteral("/crear_empresa.png"));
  ok &= guarda_importar_datos(s, *db, d, tam, salida + QStringLiteral("/importar_datos.png"));
  ok &= guarda_almacen(s, *db, d, tam, salida);
  db->cerrar_todo();
  return ok ? 0 : 1;
}
