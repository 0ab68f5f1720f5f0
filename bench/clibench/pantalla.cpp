/*
 * Times the customer list and the account screen as a user meets them, from construction to the
 * painted result. mide_pantallas sets up the application, session and database that both
 * measurements share, and runs the list first. Each measurement also checks that the screen shows
 * the expected amount of data, so a fast but incomplete screen fails instead of giving a good
 * figure. A message box raised along the way fails the run too.
 */
#include "pantalla.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "customers/cliente.h"
#include "customers/cliente_pago.h"
#include "frame/datos.h"
#include "frame/session.h"
#include "silencio.h"
#include "vigia.h"

namespace clibench {
namespace {

using posbench::ms;
using posbench::Reloj;

QTableView* rejilla(qv::ui::cliente& c) { return c.findChild<QTableView*>(QStringLiteral("grdClientes")); }
QLineEdit* caja(qv::ui::cliente& c) { return c.findChild<QLineEdit*>(QStringLiteral("busca")); }

// Returns false so that a measurement can report and give up in one statement.
bool falla(const char* que) {
  std::fprintf(stderr, "clibench: %s\n", que);
  return false;
}

// The list: built, shown and painted; then each keystroke from the box's wait to the list painted.
bool mide_lista(const Opciones& o, qv::Session& s, qv::Datos& db, posbench::Silencio& d) {
  std::vector<double> abre;
  for (int i = 0; i < o.veces; ++i) {
    const auto t0 = Reloj::now();
    // Built inside the timed span, so construction counts. The screen is destroyed at the end of
    // the round, after the clock was read, and each round starts with a new one.
    auto c = std::make_unique<qv::ui::cliente>(s, db, d);
    if (!posbench::pintada(rejilla(*c)->viewport(), [&] { c->show(); })) return falla("the customer list never painted");
    abre.push_back(ms(t0, Reloj::now()));
    if (c->filas() != int(o.tienda.clientes)) return falla("the customer list does not show every customer");
  }
  posbench::imprime("cliente abre (construida, mostrada, pintada)", posbench::cifras(abre));

  qv::ui::cliente c(s, db, d);
  c.show();
  if (!QTest::qWaitForWindowExposed(&c)) return falla("the customer list never showed");
  // Gaining the focus reads the list again after 100 ms: the keys start once that is done.
  QTest::qWait(200);
  // The fixed wait may end with the timer still pending on a slow machine. A refresh running then
  // would fall into the first key's figures.
  if (c.temporizador()->isActive() && !posbench::espera([&] { return !c.temporizador()->isActive(); }))
    return falla("the list's refresh never ran");
  posbench::Filtro filtro(c.temporizador(), rejilla(c)->viewport());
  std::vector<double> modelo, pintura, modelo_todo, pintura_todo;  // *_todo: the box emptied
  auto tecla = [&](auto&& pulsa) {
    double m = 0, p = 0;
    if (!filtro.tecla(pulsa, m, p)) {
      std::fprintf(stderr, "clibench: the list never filtered or painted (\"%s\")\n", qPrintable(caja(c)->text()));
      return false;
    }
    // An emptied box brings every customer back, a different load from a narrowed list, so its
    // times are kept apart. Text made only of spaces counts as empty.
    const bool todo = caja(c)->text().trimmed().isEmpty();
    (todo ? modelo_todo : modelo).push_back(m);
    (todo ? pintura_todo : pintura).push_back(p);
    return true;
  };
  caja(c)->setFocus();
  // Each name is typed key by key and then erased the same way, and each key is one sample.
  // "CARMEN" gives six keys and six backspaces; the last backspace leaves the box empty and goes
  // to the *_todo lists.
  for (const char* nombre : {"MARIA PEREZ", "ROJAS 1", "CARMEN", "JUAN SILVA 19"}) {
    for (const char* k = nombre; *k; ++k)
      if (!tecla([&] { QTest::keyClick(caja(c), *k); })) return false;
    // Taken before the erasing starts, while the full name is still the filter.
    const int quedan = c.filas();
    while (!caja(c)->text().isEmpty())
      if (!tecla([&] { QTest::keyClick(caja(c), Qt::Key_Backspace); })) return false;
    std::printf("  \"%s\": %d clientes; vacia: %d\n", nombre, quedan, c.filas());
    if (c.filas() != int(o.tienda.clientes)) return falla("the emptied box does not show every customer");
  }
  posbench::imprime("filtro: disparo -> modelo al dia", posbench::cifras(modelo));
  posbench::imprime("filtro: disparo -> lista pintada", posbench::cifras(pintura));
  posbench::imprime("filtro vaciado: disparo -> modelo al dia", posbench::cifras(modelo_todo));
  posbench::imprime("filtro vaciado: disparo -> lista pintada", posbench::cifras(pintura_todo));
  return true;
}

// The account screen of the customer with the long statement: built, shown, active (which
// builds the statement again) and the statement painted; then the rebuild alone.
bool mide_pago(const Opciones& o, qv::Session& s, qv::Datos& db, posbench::Silencio& d) {
  // Line breaks expected in the statement: one per sale and payment, plus 6. With the default
  // options that is 2000 + 500 + 6 = 2506.
  const int lineas = int(o.tienda.del_cliente + o.tienda.pagos_del_cliente) + 6;
  std::vector<double> abre, muestra;
  for (int i = 0; i < o.veces; ++i) {
    const auto t0 = Reloj::now();
    auto p = std::make_unique<qv::ui::cliente_pago>(s, db, d, 1);
    QPlainTextEdit* estado = p->findChild<QPlainTextEdit*>(QStringLiteral("estado"));
    bool activa = false;
    // Remembers that the window has been active at some point. Paints before that show the
    // statement as it was before activation built it again, so they must not stop the clock.
    posbench::Vigia activacion(p.get(), QEvent::ActivationChange, [&] { activa = activa || p->isActiveWindow(); });
    Reloj::time_point pintada_en{};
    bool pintada = false;
    // Only the first paint after activation counts; pintada shuts out later ones. The time is
    // taken in the callback given to despues, not here, where the paint event has only just been
    // seen. Both watchers are declared after p and so are destroyed before the screen they watch.
    posbench::Vigia pinta(estado->viewport(), QEvent::Paint, [&] {
      if (!activa || pintada) return;
      pintada = true;
      posbench::despues(estado->viewport(), [&] { pintada_en = Reloj::now(); });
    });
    p->show();
    p->activateWindow();
    // A default time_point stands for "not painted yet", so the wait ends once the callback has
    // stored a real time.
    if (!posbench::espera([&] { return pintada_en != Reloj::time_point{}; }))
      return falla("the account screen never became active and painted its statement");
    abre.push_back(ms(t0, pintada_en));
    if (p->estado().count(u'\n') != lineas) return falla("the statement does not have a line per movement");
    const auto t1 = Reloj::now();
    // Called directly on a screen already open and painted, so this figure leaves out
    // construction, activation and painting.
    p->muestra();
    muestra.push_back(ms(t1, Reloj::now()));
  }
  posbench::imprime("cliente_pago abre (activa, estado pintado)", posbench::cifras(abre));
  posbench::imprime("cliente_pago muestra (al recobrar el foco)", posbench::cifras(muestra));
  return true;
}

}  // namespace

int mide_pantallas(int argc, char** argv, const Opciones& o) {
  // Must come before QApplication, which picks its platform when it is constructed. A platform
  // already set in the environment is kept, so the run can also be watched on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::Session s = qv::Session::en(o.dir);
  qv::Datos db(o.dir);
  posbench::Silencio d;
  // The second measurement is skipped when the first fails.
  if (!mide_lista(o, s, db, d) || !mide_pago(o, s, db, d)) return 1;
  if (d.cajas > 0) std::fprintf(stderr, "clibench: %d boxes, the last: %s\n", d.cajas, qPrintable(d.ultima));
  // The figures are printed by now, but any box makes the result 1: a box means a screen had
  // something to report, so its times are not those of a normal opening.
  return d.cajas == 0 ? 0 : 1;
}

}  // namespace clibench
