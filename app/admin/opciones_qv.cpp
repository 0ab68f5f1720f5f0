#include "admin/opciones_qv.h"

#include <iterator>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "admin/mantenimiento_tablas.h"
#include "admin/recalculo.h"
#include "customers/saldo.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/session.h"

namespace qv::ui {

namespace {

constexpr const char* kCaptions[] = {
    "Impresora y Sistema", "Respaldar Datos Sistema", "Recuperar Datos Sistema", "Control de Usuarios",
    "Ordenar Archivos",    "Reconstruir",             "RECALCULAR SALDOS",       "REASIGNAR TASA DE CAMBIO A FACTURAS",
    "IMPORTAR DATOS EXTERNOS", "Clave de Seguridad", "Crear Empresa"};
constexpr const char* kNombres[] = {"impresora", "respaldar", "recuperar", "usuarios", "ordenar",
                                    "reconstruir", "recalcular", "retasas", "importar", "clave", "crear_empresa"};
static_assert(std::size(kCaptions) == opciones_qv::kBotones && std::size(kNombres) == opciones_qv::kBotones);

QLineEdit* dato(QGridLayout* g, int fila, const QString& etiqueta, const QString& nombre, const QString& valor,
                QWidget* padre) {
  auto* l = new QLabel(etiqueta, padre);
  auto* e = new QLineEdit(valor, padre);
  e->setObjectName(nombre);
  e->setReadOnly(true);
  l->setBuddy(e);
  g->addWidget(l, fila, 0);
  g->addWidget(e, fila, 1);
  return e;
}

}  // namespace

opciones_qv::opciones_qv(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : Pantalla(s, db, d, QStringLiteral("opciones_qv"), QStringLiteral("Opciones - Punto de Venta"),
               QStringLiteral("sin-ayuda"), parent) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(cuerpo());
  auto* rejilla = new QGridLayout;
  for (int i = 0; i < kBotones; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(kCaptions[i]), cuerpo());
    b->setObjectName(QString::fromUtf8(kNombres[i]));
    b->setEnabled(false);
    rejilla->addWidget(b, i / 3, i % 3);
    botones_[i] = b;
    connect(b, &QPushButton::clicked, this, [this, i] { pulsa(static_cast<Boton>(i)); });
  }
  lay->addLayout(rejilla);
  // The screen's own operations are always there.
  for (Boton b : {Ordenar, Reconstruir, Recalcular}) botones_[b]->setEnabled(true);

  auto* caja = new QGroupBox(QStringLiteral("DATOS DE LA EMPRESA"), cuerpo());
  auto* g = new QGridLayout(caja);
  empresa_ = dato(g, 0, QStringLiteral("EMPRESA:"), QStringLiteral("empresa"), s.zempresa, caja);
  rif_ = dato(g, 1, QStringLiteral("R.I.F.:"), QStringLiteral("rif"), s.zrif, caja);
  lay->addWidget(caja);

  auto* soporte = new QGroupBox(QStringLiteral("SOPORTE"), cuerpo());
  auto* v = new QVBoxLayout(soporte);
  for (const QString& l : {QStringLiteral("Teléfono: ") + s.c_telsoporte, s.c_soporte_horario,
                           QStringLiteral("Mensajería: ") + s.c_soporte_mensajeria,
                           QStringLiteral("Web: ") + s.c_soporte_web,
                           QStringLiteral("Verifique las actualizaciones de sus sistemas")})
    v->addWidget(new QLabel(l, soporte));
  lay->addWidget(soporte);
  botones_[Impresora]->setFocus();
}

void opciones_qv::pon_accion(Boton b, Accion a) {
  acciones_[b] = std::move(a);
  botones_[b]->setEnabled(static_cast<bool>(acciones_[b]));
}

void opciones_qv::pulsa(Boton b) {
  if (!botones_[b]->isEnabled()) return;
  switch (b) {
    case Ordenar: ordena(); break;
    case Reconstruir: reconstruye(); break;
    case Recalcular: recalcula(); break;
    default:
      if (acciones_[b]) acciones_[b](s_, db_, d_, this);
      break;
  }
  de_vuelta();
}

void opciones_qv::ordena() { mantenimiento_tablas(s_, db_, d_, mantenimiento_tablas::Modo::Ordenar, this).corre(); }

void opciones_qv::reconstruye() {
  mantenimiento_tablas(s_, db_, d_, mantenimiento_tablas::Modo::Reconstruir, this).corre();
}

void opciones_qv::recalcula() {
  if (!d_.pregunta(s_.c_aviso, QStringLiteral("Desea realizar el Recalculo de saldo de Clientes"), Dialogos::Icono::Advertencia)) return;
  if (const auto e = clientes::recalcula_saldos(db_))
    d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Critico);
  else
    d_.aviso(s_.c_aviso, QStringLiteral("Proceso Finalizado..."));
  if (const auto e = recalcula_totales(db_); e && !e->isEmpty()) d_.aviso(s_.c_aviso, *e, Dialogos::Icono::Critico);
  db_.cerrar_todo();
}

void opciones_qv::showEvent(QShowEvent* e) {
  Pantalla::showEvent(e);
  db_.cerrar_todo();
}

void opciones_qv::de_vuelta() {
  db_.cerrar_todo();
  if (s_.swsalida) reject();
}

}  // namespace qv::ui
