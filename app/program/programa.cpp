#include "program/programa.h"

#include <optional>

#include <QApplication>

#include "fiscal/imprimir_ticket.h"
#include "fiscal/para_fiscal.h"
#include "frame/arranque.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/errores.h"
#include "frame/etapas.h"
#include "program/inicio.h"
#include "frame/session.h"
#include "frame/titulo_ventana.h"
#include "pos/editarmenu.h"
#include "pos/imprimir_comanda.h"
#include "pos/pdv1.h"
#include "pos/pdv1_anula.h"
#include "pos/pdv1_devolu.h"
#include "pos/pdv1_ticket.h"
#include "pos/pdv1_caja.h"
#include "pos/recalcula_pantalla.h"
#include "tax/tabla_iva.h"
#include "tax/tabla_moneda.h"

namespace qv {

namespace {

// The print screens checkout and returns hand over to once the document is stored.
Impresion impresoras(Session& s, Datos& db, Dialogos& d) {
  Impresion i;
  i.comanda = [&s, &db, &d](QWidget* padre) { abre_imprimir_comanda(s, db, d, padre); };
  i.fiscal = [&s, &db, &d](QWidget* padre) { imprime_trabajo(s, db, d, padre); };
  return i;
}

}  // namespace

void conecta_venta(pdv1& venta) {
  // The screens the sale screen opens are plugged in here, one pon_accion each (pos/pdv1.h).
  venta.pon_accion(pdv1::Ticket, [](Session& s, Datos& db, Dialogos& d, pdv1& v) {
    pdv1_ticket t(s, db, d, v.estado(), &v);
    t.pon_impresion(impresoras(s, db, d));
    t.exec();
    return t.guardada();
  });
  venta.pon_accion(pdv1::Devolucion, [](Session& s, Datos& db, Dialogos& d, pdv1& v) {
    pdv1_devolu r(s, db, d, v.estado(), &v);
    r.pon_impresion(impresoras(s, db, d));
    r.pon_anula([&s, &db, &d](QWidget* padre) { abre_pdv1_anula(s, db, d, padre); });
    r.exec();
    return r.guardada();
  });
  venta.pon_accion(pdv1::Caja, [](Session& s, Datos& db, Dialogos& d, pdv1& v) {
    abre_pdv1_caja(s, db, d, &v, [&s, &db, &d](QWidget* padre) { imprime_trabajo(s, db, d, padre); });
    return false;
  });
  venta.pon_accion(pdv1::Editar, [](Session& s, Datos& db, Dialogos& d, pdv1& v) {
    editarmenu(s, db, d, &v).exec();
    return false;
  });
}

void conecta_pantallas(class inicio& menu) {
  menu.pon_pantalla(inicio::Venta, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    abre_pdv1(s, db, d, padre, conecta_venta);
  });
  menu.pon_pantalla(inicio::Iva, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    tabla_iva t(s, db, d, padre);
    t.pon_recalculo([&s, &db](QWidget* p) { abre_recalcula(s, db, p); });
    t.exec();
  });
  menu.pon_pantalla(inicio::Moneda, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    tabla_moneda t(s, db, d, padre);
    t.pon_recalculo([&s, &db](QWidget* p) { abre_recalcula(s, db, p); });
    t.exec();
  });
  // Until the options screen exists, "Opciones" leads straight to its printer and system
  // settings, through the same notice.
  menu.pon_pantalla(inicio::Opciones, abre_para_fiscal);
}

int programa(int argc, char** argv) {
  Session s;
  std::optional<Datos> db;
  DialogosQt d(s);
  Protegida<QApplication> app(argc, argv, [&](const std::exception& e, const QString& rutina) {
    if (db) reporta_error(s, d, error_de(e, rutina, *db));
  });
  QApplication::setApplicationName(QStringLiteral("qv"));

  const Arranque a = arranque(s, db);
  if (a.siguiente == Arranque::Siguiente::Salir || !db) return 0;
  d.pon_mensaje([&](const QString& texto, QWidget* padre) {
    class mensaje01 m(s, *db, d, texto, padre);
    return m.exec() == QDialog::Accepted;
  });
  for (const Fallo& f : a.fallos) reporta_error(s, d, error_de(f));
  for (const QString& aviso : a.avisos) d.aviso(s.c_aviso, aviso, Dialogos::Icono::Informacion);

  if (!corre_etapas(s, *db, d)) return 0;
  {
    class inicio menu(s, *db, d);  // "class": the core has a function inicio too
    conecta_pantallas(menu);
    menu.showFullScreen();
    menu.exec();
  }
  db->cerrar_todo();
  return 0;
}

}  // namespace qv
