/*
 * Starts the program and joins its screens together. The conecta_ functions give a screen
 * callbacks for the screens and print windows it can open, and registra_pantallas offers screens
 * by name, using the same wiring functions where there is one. programa runs the start: it opens
 * the data, shows what went wrong, finishes a half-stored document, passes the start stages and
 * then stays in the menu until it closes. Session, data and dialogs are created once in programa
 * and handed on by reference, so they must outlive the screens.
 */
#include "program/programa.h"

#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "admin/copia_datos.h"
#include "admin/crear_empresa.h"
#include "admin/importar_datos.h"
#include "admin/mantenimiento_tablas.h"
#include "admin/opciones_qv.h"
#include "admin/respaldo.h"
#include "admin/retasas_pantalla.h"
#include "customers/cliente.h"
#include "customers/cliente_ficha.h"
#include "customers/cliente_pago.h"
#include "customers/cliente_pago2.h"
#include "customers/pagos.h"
#include "fiscal/imprimir_ticket.h"
#include "fiscal/para_fiscal.h"
#include "frame/arranque.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/busca.h"
#include "frame/errores.h"
#include "frame/etapas.h"
#include "frame/permiso.h"
#include "frame/registro_pantallas.h"
#include "frame/seguridad.h"
#include "frame/session.h"
#include "frame/titulo_ventana.h"
#include "frame/usuarios.h"
#include "pos/anula.h"
#include "pos/documento.h"
#include "pos/editarmenu.h"
#include "pos/imprimir_comanda.h"
#include "pos/pdv1.h"
#include "pos/pdv1_anula.h"
#include "pos/pdv1_buscar.h"
#include "pos/pdv1_caja.h"
#include "pos/pdv1_devolu.h"
#include "pos/pdv1_divisas.h"
#include "pos/pdv1_ticket.h"
#include "pos/recalcula_pantalla.h"
#include "program/inicio.h"
#include "frame/calendario2.h"
#include "stock/almacen.h"
#include "stock/almacen_existe.h"
#include "stock/compra.h"
#include "stock/producto.h"
#include "stock/almacen_ficha.h"
#include "stock/compra_pantalla.h"
#include "stock/provee.h"
#include "stock/provee_ficha.h"
#include "stock/his_calculo.h"
#include "stock/numeros.h"
#include "reports/rep_parametros.h"
#include "reports/reportes.h"
#include "tax/tabla_iva.h"
#include "tax/tabla_moneda.h"

namespace qv::ui {

namespace {

// The print screens checkout and returns hand over to once the document is stored.
Impresion impresoras(Session& s, Datos& db, Dialogos& d) {
  Impresion i;
  // The callbacks keep references to s, db and d, so these three must live as long as the screen
  // that stores the Impresion. padre comes from the caller at print time, which puts the print
  // window above the screen that asks.
  i.comanda = [&s, &db, &d](QWidget* padre) { abre_imprimir_comanda(s, db, d, padre); };
  i.fiscal = [&s, &db, &d](QWidget* padre) { imprime_trabajo(s, db, d, padre); };
  return i;
}

// The checkout and the returns screen over the sale screen `v`, with their print screens.
std::unique_ptr<pdv1_ticket> crea_ticket(Session& s, Datos& db, Dialogos& d, pdv1& v) {
  // Built here for both the sale screen's action and the registry, so the two get the same print
  // callbacks. v gives its state and is also the Qt parent: the returned pointer must be released
  // before v is destroyed, or both would delete the dialog.
  auto t = std::make_unique<pdv1_ticket>(s, db, d, v.estado(), &v);
  t->pon_impresion(impresoras(s, db, d));
  return t;
}

std::unique_ptr<pdv1_devolu> crea_devolu(Session& s, Datos& db, Dialogos& d, pdv1& v) {
  auto r = std::make_unique<pdv1_devolu>(s, db, d, v.estado(), &v);
  r->pon_impresion(impresoras(s, db, d));
  r->pon_anula([&s, &db, &d](QWidget* padre) { abre_pdv1_anula(s, db, d, padre); });
  return r;
}

// The backup screen, from the options screen and from the main menu's reminder.
void abre_respaldo(Session& s, Datos& db, Dialogos& d, QWidget* padre) {
  copia_datos(s, db, d, copia_datos::Modo::Respaldo, padre).exec();
}

}  // namespace

// abre_pdv1 receives this function as a callback, while the registry calls it directly. An action
// returns whether a document was stored: checkout and returns answer with guardada(), read after
// exec while the screen object is still alive, and the customer, cash and edit screens answer
// false.
void conecta_venta(pdv1& venta) {
  // The screens the sale screen opens are plugged in here, one pon_accion each (pos/pdv1.h).
  venta.pon_impresion_pendiente([&venta](QWidget* padre) {
    imprime_trabajo(venta.sesion(), venta.datos(), venta.dialogos(), padre);
  });
  venta.pon_accion(pdv1::Ticket, [](Session& s, Datos& db, Dialogos& d, pdv1& v) {
    const auto t = crea_ticket(s, db, d, v);
    t->exec();
    return t->guardada();
  });
  venta.pon_accion(pdv1::Devolucion, [](Session& s, Datos& db, Dialogos& d, pdv1& v) {
    const auto r = crea_devolu(s, db, d, v);
    r->exec();
    return r->guardada();
  });
  venta.pon_accion(pdv1::Clientes, [](Session& s, Datos& db, Dialogos& d, pdv1& v) {
    cliente(s, db, d, &v).exec();
    return false;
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

// The product search hands its result back through the callback's return value. c itself holds the
// callback, so capturing c by reference is enough.
void conecta_compra(compra& c) {
  c.pon_busca_producto([&c](QWidget* padre) {
    return abre_pdv1_buscar(c.sesion(), c.datos(), c.dialogos(), padre);
  });
}

void conecta_reportes(reportes& r) {
  r.pon_impresion_fiscal([&r](QWidget* p) { imprime_trabajo(r.sesion(), r.datos(), r.dialogos(), p); });
}

// Gives the seven buttons other than SALIR their screens, plus F3 and the backup reminder. The
// lambdas run when a button is pressed, not here; those that build their screen directly make a
// new one per opening and hold the menu's abre in exec until it closes.
void conecta_pantallas(inicio& menu) {
  menu.pon_pantalla(inicio::Venta, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    // The sale screen is created inside abre_pdv1, so its wiring is passed along as a function to
    // run on it.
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
  menu.pon_pantalla(inicio::Almacen, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    almacen(s, db, d, padre).exec();
  });
  menu.pon_pantalla(inicio::Compras, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    class compra c(s, db, d, padre);
    conecta_compra(c);
    c.exec();
  });
  menu.pon_pantalla(inicio::Reportes, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    reportes r(s, db, d, padre);
    conecta_reportes(r);
    r.exec();
  });
  // F3 from any screen: the calculator, never a second one.
  menu.pon_pantalla_calculadora(abre_calculadora);
  menu.pon_pantalla(inicio::Opciones, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    opciones_qv o(s, db, d, padre);
    conecta_opciones(o);
    o.exec();
  });
  menu.pon_aviso_respaldo(abre_respaldo);
}

// abre_para_fiscal and abre_respaldo already take the arguments of an action and are passed as
// they are; others build their dialog in a lambda and run it there. The menu and the registry both
// call this function, so an action added here works from both.
void conecta_opciones(opciones_qv& o) {
  using B = opciones_qv;
  o.pon_accion(B::Impresora, abre_para_fiscal);
  o.pon_accion(B::Respaldar, abre_respaldo);
  o.pon_accion(B::Recuperar, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    copia_datos(s, db, d, copia_datos::Modo::Recuperacion, padre).exec();
  });
  o.pon_accion(B::Usuarios, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    usuarios(s, db, d, CostoClave::interactivo(), padre).exec();
  });
  o.pon_accion(B::Retasas, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) { retasas(s, db, d, padre).exec(); });
  o.pon_accion(B::Importar, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    importar_datos(s, db, d, padre).exec();
  });
  o.pon_accion(B::Empresa, [](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    abre_crear_empresa(s, db, d, padre);
  });
  // The security key that guards single functions: the current key first, then the new one.
  o.pon_accion(B::Clave, [](Session& s, Datos&, Dialogos& d, QWidget*) { crear_permiso(s.zubica, preguntas_permiso(d)); });
}

namespace {

// The sale screen a screen opened from it was given as its parent.
pdv1& venta_de(QWidget* padre) {
  // qobject_cast gives null for a null parent as well as for one of another class, and both end in
  // the exception: checkout and returns cannot be built without the state of a sale screen.
  auto* v = qobject_cast<pdv1*>(padre);
  if (!v) throw std::logic_error("pantalla de venta esperada como padre");
  return *v;
}

}  // namespace

// Registers factories under fixed names. A factory builds and wires a dialog and passes its
// ownership to the caller. The optional last argument names another registered screen, the kind of
// parent some factories need, as pdv1_ticket needs a pdv1; each name used there is registered
// earlier in this function. The lambdas state P as their return type so that a pointer to the
// concrete class is converted to unique_ptr<QDialog>.
void registra_pantallas(RegistroPantallas& r) {
  using P = std::unique_ptr<QDialog>;
  // The start-up stages, the login and the frame's own boxes.
  r.registra(QStringLiteral("entra1"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<entra1>(s, db, d, crea_splash(), crea_login(), padre);
  });
  // crea_splash returns a factory, which is called at once; it takes no parent, so the one given
  // by the registry is not used. The login below works the same way.
  r.registra(QStringLiteral("entra2"),
             [](Session& s, Datos& db, Dialogos& d, QWidget*) -> P { return crea_splash()(s, db, d); });
  r.registra(QStringLiteral("seguridad"),
             [](Session& s, Datos& db, Dialogos& d, QWidget*) -> P { return crea_login()(s, db, d); });
  r.registra(QStringLiteral("usuarios"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<usuarios>(s, db, d, CostoClave::interactivo(), padre);
  });
  r.registra(QStringLiteral("mensaje01"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<mensaje01>(s, db, d, aviso_para_fiscal(), padre);
  });
  r.registra(QStringLiteral("contacto"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<contacto>(s, db, d, padre);
  }, QStringLiteral("mensaje01"));
  r.registra(QStringLiteral("ayuda01"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<ayuda01>(s, db, d, QStringLiteral("INICIO"), padre);
  });

  // The main menu and the screens it opens.
  r.registra(QStringLiteral("inicio"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    // The same wiring as in programa, so a menu from the registry has its buttons enabled too. The
    // return moves m into the base-class pointer.
    auto m = std::make_unique<class inicio>(s, db, d, padre);
    conecta_pantallas(*m);
    return m;
  });
  const QString menu = QStringLiteral("inicio");
  // The options screen and what it opens: backup and restore, pack and rebuild.
  r.registra(QStringLiteral("opciones_qv"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    auto o = std::make_unique<opciones_qv>(s, db, d, padre);
    conecta_opciones(*o);
    return o;
  }, menu);
  const QString opciones = QStringLiteral("opciones_qv");
  r.registra(QStringLiteral("copiar_datos"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<copia_datos>(s, db, d, copia_datos::Modo::Respaldo, padre);
  }, opciones);
  r.registra(QStringLiteral("recuperar_datos"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<copia_datos>(s, db, d, copia_datos::Modo::Recuperacion, padre);
  }, opciones);
  r.registra(QStringLiteral("indices"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<mantenimiento_tablas>(s, db, d, mantenimiento_tablas::Modo::Ordenar, padre);
  }, opciones);
  r.registra(QStringLiteral("reconstruir2"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<mantenimiento_tablas>(s, db, d, mantenimiento_tablas::Modo::Reconstruir, padre);
  }, opciones);
  r.registra(QStringLiteral("importar_datos"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<importar_datos>(s, db, d, padre);
  }, opciones);
  r.registra(QStringLiteral("retasas"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<retasas>(s, db, d, padre);
  }, opciones);
  // As its entry opens it once the security key is accepted: the identification editable.
  r.registra(QStringLiteral("crear_empresa"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    s.swkambio = true;
    return std::make_unique<crear_empresa>(s, db, d, padre);
  }, opciones);
  r.registra(QStringLiteral("tabla_iva"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<tabla_iva>(s, db, d, padre);
  }, menu);
  r.registra(QStringLiteral("tabla_moneda"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<tabla_moneda>(s, db, d, padre);
  }, menu);
  r.registra(QStringLiteral("recalcula"), [](Session& s, Datos& db, Dialogos&, QWidget* padre) -> P {
    return std::make_unique<class recalcula>(s, db, padre);
  }, QStringLiteral("tabla_iva"));
  r.registra(QStringLiteral("para_fiscal"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<para_fiscal>(s, db, d, padre);
  }, menu);

  // The products, their record and the stock count.
  r.registra(QStringLiteral("almacen"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<almacen>(s, db, d, padre);
  }, menu);
  r.registra(QStringLiteral("almacen_ficha"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<almacen_ficha>(s, db, d, QStringLiteral("NUEVO"), 0, padre);
  }, QStringLiteral("almacen"));
  r.registra(QStringLiteral("almacen_existe"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    // A parent that is null or not an almacen does not fail here: 0 is passed instead of the
    // list's current row.
    auto* lista = qobject_cast<almacen*>(padre);
    return std::make_unique<almacen_existe>(s, db, d, lista ? lista->fila_actual() : 0, padre);
  }, QStringLiteral("almacen"));

  // The reports menu and the parameter screen of each of its reports.
  r.registra(QStringLiteral("reportes"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    auto m = std::make_unique<reportes>(s, db, d, padre);
    conecta_reportes(*m);
    return m;
  }, menu);
  // Walks the entries by number, so the values of Entrada must run from 0 without gaps up to
  // kEntradas. e is captured by value: each factory keeps its own report, where a reference would
  // be left dangling when the pass ends.
  for (int i = 0; i < static_cast<int>(Entrada::kEntradas); ++i) {
    const Entrada e = static_cast<Entrada>(i);
    if (pantalla_de(e).isEmpty()) continue;  // the fiscal entries open the print window
    r.registra(pantalla_de(e), [e](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
      return crea_parametros(s, db, d, e, padre);
    }, QStringLiteral("reportes"));
  }

  // The purchase screen, the suppliers and their record (opened from it).
  r.registra(QStringLiteral("compra"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    auto c = std::make_unique<class compra>(s, db, d, padre);
    conecta_compra(*c);
    return c;
  }, menu);
  r.registra(QStringLiteral("provee"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<provee>(s, db, d, padre);
  }, QStringLiteral("compra"));
  r.registra(QStringLiteral("provee_ficha"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<provee_ficha>(s, db, d, QStringLiteral("NUEVO"), 0, padre);
  }, QStringLiteral("provee"));

  // The keypad and the calculator.
  r.registra(QStringLiteral("numeros"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<numeros>(s, db, d, padre);
  });
  r.registra(QStringLiteral("calculadora"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<calculadora>(s, db, d, padre);
  });
  r.registra(QStringLiteral("his_calculo"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<his_calculo>(s, db, d, padre);
  }, QStringLiteral("calculadora"));

  // The sale screen and what it opens.
  r.registra(QStringLiteral("pdv1"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    auto v = std::make_unique<pdv1>(s, db, d, padre);
    conecta_venta(*v);
    return v;
  }, menu);
  const QString venta = QStringLiteral("pdv1");
  r.registra(QStringLiteral("pdv1_buscar"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<pdv1_buscar>(s, db, d, padre);
  }, venta);
  r.registra(QStringLiteral("editarmenu"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<editarmenu>(s, db, d, padre);
  }, venta);
  r.registra(QStringLiteral("pdv1_ticket"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    // Throws std::logic_error through venta_de when padre is not a pdv1, unlike pdv1_divisas or
    // cliente_ficha, which then start from a zero or default value.
    return crea_ticket(s, db, d, venta_de(padre));
  }, venta);
  r.registra(QStringLiteral("pdv1_devolu"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return crea_devolu(s, db, d, venta_de(padre));
  }, venta);
  r.registra(QStringLiteral("pdv1_caja"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    auto c = std::make_unique<pdv1_caja>(s, db, d, padre);
    c->pon_impresion_fiscal([&s, &db, &d](QWidget* p) { imprime_trabajo(s, db, d, p); });
    return c;
  }, venta);
  r.registra(QStringLiteral("calendario2"), [](Session& s, Datos&, Dialogos&, QWidget* padre) -> P {
    // The date is read when the calendar is created, so it is still right if midnight has passed
    // since the registration.
    return std::make_unique<calendario2>(s, QDate::currentDate(), padre);
  }, QStringLiteral("pdv1_caja"));
  const QString cobro = QStringLiteral("pdv1_ticket");
  r.registra(QStringLiteral("busca"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<busca>(s, db, d, QString::fromUtf8(kBuscaClientes), padre);
  }, cobro);
  r.registra(QStringLiteral("pdv1_divisas"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    // The amount is the sale total of the document screen used as parent, rounded to 2 decimals,
    // so 10.456 is passed as 10.46. Without such a parent it is a default Decimal.
    auto* doc = qobject_cast<PantallaDocumento*>(padre);
    return std::make_unique<pdv1_divisas>(s, db, d, doc ? doc->totales().venta.round(2) : Decimal(), padre);
  }, cobro);
  r.registra(QStringLiteral("imprimir_comanda"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<imprimir_comanda>(s, db, d, padre);
  }, cobro);
  r.registra(QStringLiteral("imprimir_ticket"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<imprimir_ticket>(s, db, d, padre);
  }, cobro);
  r.registra(QStringLiteral("cliente"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<cliente>(s, db, d, padre);
  }, venta);
  // The record, the account and the payment work on the list's current customer.
  auto actual = [](QWidget* padre) {
    // 0 is the answer when the parent is not a customer list. The lambda captures nothing and is
    // copied into the two factories below, which can run after this function has returned and
    // actual is gone.
    auto* l = qobject_cast<cliente*>(padre);
    return l ? l->actual() : 0u;
  };
  r.registra(QStringLiteral("cliente_ficha"), [actual](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<cliente_ficha>(s, db, d, QStringLiteral("EDITAR"), actual(padre), padre);
  }, QStringLiteral("cliente"));
  r.registra(QStringLiteral("cliente_pago"), [actual](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<cliente_pago>(s, db, d, actual(padre), padre);
  }, QStringLiteral("cliente"));
  r.registra(QStringLiteral("cliente_pago2"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    auto* cuenta = qobject_cast<cliente_pago*>(padre);
    return std::make_unique<cliente_pago2>(s, db, d, QStringLiteral("NUEVO"), cuenta ? cuenta->fila() : 0u, padre);
  }, QStringLiteral("cliente_pago"));
  r.registra(QStringLiteral("pdv1_anula"), [](Session& s, Datos& db, Dialogos& d, QWidget* padre) -> P {
    return std::make_unique<pdv1_anula>(s, db, d, padre);
  }, QStringLiteral("pdv1_devolu"));
}

// Packs the repairs into two hooks that programa hands to arranque. The first gets a path and no
// Datos, so it works on files and not on open tables; the second gets a Datos and returns the
// failures it met, an empty list when there were none.
Reparaciones reparaciones_de_arranque() {
  Reparaciones r;
  r.antes_de_abrir = [](const std::filesystem::path& zudat) { limpia_copias_truncas(zudat); };
  r.tras_los_ajustes = [](Datos& db) {
    std::vector<Fallo> fallos;
    // The four repairs are independent: an error is noted with the repair's name and its table,
    // and the next one still runs. If just repara_compra fails, the list holds one Fallo for
    // "compra", and the inventory and cancellation repairs have been run as well.
    if (auto e = clientes::repara_pago(db)) fallos.push_back({QStringLiteral("repara_pago"), *e, QStringLiteral("pagos")});
    if (auto e = repara_compra(db)) fallos.push_back({QStringLiteral("repara_compra"), *e, QStringLiteral("compra")});
    if (auto e = repara_inventario(db))
      fallos.push_back({QStringLiteral("repara_inventario"), *e, QStringLiteral("almacen")});
    if (auto e = pos::repara_anulacion(db))
      fallos.push_back({QStringLiteral("repara_anulacion"), *e, QStringLiteral("facturas")});
    return fallos;
  };
  return r;
}

// Loads Qt's own Spanish texts, from a file such as qt_es.qm, for its standard dialogs and
// buttons. It needs qApp, so it runs after the application object exists. False means that the
// file was not loaded or the translator not installed; programa goes on and Qt's texts stay
// untranslated.
bool traduce_qt() {
  // installTranslator does not take ownership and the translator must stay alive while it is
  // installed, so qApp is its parent. After a failed load it is deleted right away.
  auto* t = new QTranslator(qApp);
  if (!t->load(QLocale(QLocale::Spanish), QStringLiteral("qt"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  return QCoreApplication::installTranslator(t);
}

// s, db and d are declared before app, so they are destroyed after it and still exist while app or
// its error handler can use them. The exit code is 0 on each return here, whether the start is
// given up, a stage stops it or the menu closes.
int programa(int argc, char** argv) {
  Session s;
  std::optional<Datos> db;
  DialogosQt d(s);
  Protegida<QApplication> app(argc, argv, [&](const std::exception& e, const QString& rutina) {
    // db is empty until arranque opens the data, and error_de needs it, so an exception before
    // that point is not shown by this handler.
    if (db) reporta_error(s, d, error_de(e, rutina, *db));
  });
  QApplication::setApplicationName(QStringLiteral("qv"));
  traduce_qt();

  // db is passed empty and filled by arranque. Failures and notices come back in a and are shown
  // further down, once the message box is installed; the test on db in the next line also covers
  // each *db after it.
  const Arranque a = arranque(s, db, QString::fromUtf16(kTituloAplicacion), reparaciones_de_arranque());
  if (a.siguiente == Arranque::Siguiente::Salir || !db) return 0;
  // mensaje01 needs the open data, so this is installed after the check above and before the first
  // failure or notice is shown. The callback answers true when the box was accepted.
  d.pon_mensaje([&](const QString& texto, QWidget* padre) {
    mensaje01 m(s, *db, d, texto, padre);
    return m.exec() == QDialog::Accepted;
  });
  for (const Fallo& f : a.fallos) reporta_error(s, d, error_de(f));
  for (const QString& aviso : a.avisos) d.aviso(s.c_aviso, aviso, Dialogos::Icono::Informacion);
  // A store the last run did not finish is finished before any screen can change its tables; the
  // sale screen offers its document for printing when it opens.
  if (const std::optional<pos::Pendiente> p = pos::completa_documento(*db))
    for (const QString& aviso : p->avisos) d.aviso(s.c_aviso, aviso, Dialogos::Icono::Advertencia);
  // Closes the tables that completing the document may have left open, so the start stages begin
  // with none open.
  db->cerrar_todo();

  if (!corre_etapas(s, *db, d)) return 0;
  // A shop whose data has no company yet is offered to create it, behind the security key.
  ofrece_empresa(s, *db, d, nullptr);
  {
    // The inner block destroys the menu, and with it the application-wide event filter, before the
    // tables are closed for the last time below.
    inicio menu(s, *db, d);
    conecta_pantallas(menu);
    // Shown before exec, which would otherwise open it as an ordinary window. exec then keeps the
    // full-screen state and returns when inicio::done lets the menu close.
    menu.showFullScreen();
    menu.exec();
  }
  db->cerrar_todo();
  return 0;
}

}  // namespace qv::ui
