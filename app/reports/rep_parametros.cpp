#include "reports/rep_parametros.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/busca.h"
#include "frame/caja_fecha.h"
#include "frame/datos.h"
#include "frame/dialogos.h"
#include "frame/fechas.h"
#include "frame/session.h"
#include "pos/pdv1_buscar.h"
#include "pos/pdv1_ticket.h"
#include "frame/vistas.h"
#include "frame/calendario2.h"
#include "reports/reportes.h"
#include "stock/proveedor.h"

namespace qv::ui {

namespace {

const QString kImprimir = QStringLiteral("Imprimir");

QString sin_dos_puntos(QString t) {
  while (t.endsWith(u':')) t.chop(1);
  return t;
}

}  // namespace

ParametrosReporte::ParametrosReporte(Session& s, Datos& db, Dialogos& d, const QString& nombre, const QString& caption,
                                     QWidget* parent, QDate hoy)
    : Pantalla(s, db, d, nombre, caption, QStringLiteral("sin-ayuda"), parent), hoy_(hoy) {
  auto* raiz = new QVBoxLayout(cuerpo());
  raiz->setContentsMargins(18, 12, 18, 14);
  auto* cabeza = new QLabel(QStringLiteral("Parámetros del Informe:"), cuerpo());
  cabeza->setObjectName(QStringLiteral("cabeza"));
  QFont f = cabeza->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  cabeza->setFont(f);
  raiz->addWidget(cabeza);
  campos_ = new QFormLayout;
  campos_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  raiz->addLayout(campos_);
  raiz->addStretch(1);
  auto* pie = new QHBoxLayout;
  pie->addStretch(1);
  imprimir_ = new QPushButton(kImprimir, cuerpo());
  imprimir_->setObjectName(QStringLiteral("imprimir"));
  imprimir_->setAutoDefault(false);
  imprimir_->setMinimumSize(180, 40);
  pie->addWidget(imprimir_);
  raiz->addLayout(pie);
  connect(imprimir_, &QPushButton::clicked, this, &ParametrosReporte::imprimir);

  calendario_ = [this](QWidget* padre) { abre_calendario2(s_, padre); };
  buscador_ = [this](Busqueda b, QWidget* padre) -> QString {
    switch (b) {
      case Busqueda::Producto: return abre_pdv1_buscar(s_, db_, d_, padre);
      case Busqueda::Cliente:
        if (!db_.abrir("clientes")) {
          d_.aviso(s_.c_aviso, QStringLiteral("Error al abrir el archivo de Clientes..."));
          return {};
        }
        return abre_busca(s_, db_, d_, QString::fromUtf8(kBuscaClientes), padre);
      case Busqueda::Proveedor:
        if (!db_.abrir("provee")) {
          d_.aviso(s_.c_aviso, QStringLiteral("Error al abrir el archivo de Proveedores..."));
          return {};
        }
        return abre_busca(s_, db_, d_, QString::fromUtf8(kBuscaProveedores), padre);
    }
    return {};
  };
  salida_ = [this](const reports::Reporte& r, const reports::Peticion& p) {
    imp_reporte(s_, db_, d_, r.datos, p, this);
  };
  resize(560, 360);
}

void ParametrosReporte::con_rango() {
  const auto caja_fecha = [this](const char* nombre, const QString& etiqueta, bool desde) {
    auto* caja = new QLineEdit(cuerpo());
    caja->setObjectName(QString::fromLatin1(nombre));
    pon_caja_fecha(caja);
    caja->setText(date_text(hoy_));
    caja->setMaximumWidth(120);
    auto* cal = new QToolButton(cuerpo());
    cal->setObjectName(QStringLiteral("calendario_") + QString::fromLatin1(nombre));
    cal->setText(QStringLiteral("Calendario"));
    cal->setToolTip(QStringLiteral("Permite seleccionar una fecha en el Calendario"));
    cal->setAccessibleName(QStringLiteral("Calendario de ") + sin_dos_puntos(etiqueta));
    cal->setFocusPolicy(Qt::StrongFocus);
    connect(cal, &QToolButton::clicked, this, [this, desde] { calendario(desde); });
    auto* fila = new QHBoxLayout;
    fila->addWidget(caja);
    fila->addWidget(cal);
    fila->addStretch(1);
    auto* rotulo = new QLabel(etiqueta, cuerpo());
    rotulo->setBuddy(caja);
    campos_->addRow(rotulo, fila);
    return caja;
  };
  desde_ = caja_fecha("desde", QStringLiteral("Desde el:"), true);
  hasta_ = caja_fecha("hasta", QStringLiteral("Hasta el:"), false);
  rango_ = new QComboBox(cuerpo());
  rango_->setObjectName(QStringLiteral("rango"));
  for (const QString& n : reports::nombres_preset()) rango_->addItem(n);
  rango_->setCurrentIndex(static_cast<int>(reports::Preset::Hoy));
  connect(rango_, &QComboBox::activated, this, &ParametrosReporte::elige_rango);
  auto* rotulo = new QLabel(QStringLiteral("Período:"), cuerpo());
  rotulo->setBuddy(rango_);
  campos_->addRow(rotulo, rango_);
  ultimo_ = rango_;
  desde_->setFocus();
}

QLineEdit* ParametrosReporte::con_texto(const char* nombre, const QString& etiqueta) {
  auto* caja = new QLineEdit(cuerpo());
  caja->setObjectName(QString::fromLatin1(nombre));
  caja->setValidator(new Mayusculas(caja));
  auto* rotulo = new QLabel(etiqueta, cuerpo());
  rotulo->setBuddy(caja);
  campos_->addRow(rotulo, caja);
  textos_.emplace_back(etiqueta, caja);
  ultimo_ = caja;
  if (!desde_ && textos_.size() == 1) caja->setFocus();
  return caja;
}

QLineEdit* ParametrosReporte::con_codigo(const char* nombre, const QString& etiqueta, const QString& boton, Busqueda b) {
  auto* caja = new QLineEdit(cuerpo());
  caja->setObjectName(QString::fromLatin1(nombre));
  caja->setValidator(new Mayusculas(caja));
  caja->setMaximumWidth(200);
  auto* busca = new QPushButton(boton, cuerpo());
  busca->setObjectName(QStringLiteral("buscar_") + QString::fromLatin1(nombre));
  busca->setAccessibleName(boton + QStringLiteral(" ") + sin_dos_puntos(etiqueta));
  busca->setAutoDefault(false);
  connect(busca, &QPushButton::clicked, this, [this, caja, b] {
    const QString codigo = buscador_(b, this);
    if (codigo.isEmpty()) return;
    caja->setText(codigo);
    caja->setFocus();
  });
  auto* fila = new QHBoxLayout;
  fila->addWidget(caja);
  fila->addWidget(busca);
  fila->addStretch(1);
  auto* rotulo = new QLabel(etiqueta, cuerpo());
  rotulo->setBuddy(caja);
  campos_->addRow(rotulo, fila);
  textos_.emplace_back(etiqueta, caja);
  ultimo_ = busca;
  if (!desde_ && textos_.size() == 1) caja->setFocus();
  return caja;
}

void ParametrosReporte::con_opciones(const char* nombre, const QString& titulo, const QStringList& opciones) {
  auto* caja = new QGroupBox(titulo, cuerpo());
  caja->setObjectName(QString::fromLatin1(nombre));
  auto* fila = new QHBoxLayout(caja);
  auto* grupo = new QButtonGroup(caja);
  for (int i = 0; i < opciones.size(); ++i) {
    auto* r = new QRadioButton(opciones[i], caja);
    r->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(nombre)).arg(i));
    grupo->addButton(r, i);
    fila->addWidget(r);
    ultimo_ = r;
  }
  grupo->button(0)->setChecked(true);
  fila->addStretch(1);
  campos_->addRow(caja);
  grupos_[QString::fromLatin1(nombre)] = {titulo, opciones, grupo};
  orden_.push_back(QString::fromLatin1(nombre));
}

void ParametrosReporte::con_lista(const char* nombre, const QString& etiqueta, const QStringList& opciones) {
  auto* lista = new QComboBox(cuerpo());
  lista->setObjectName(QString::fromLatin1(nombre));
  lista->addItems(opciones);
  lista->setCurrentIndex(0);
  auto* rotulo = new QLabel(etiqueta, cuerpo());
  rotulo->setBuddy(lista);
  campos_->addRow(rotulo, lista);
  listas_[QString::fromLatin1(nombre)] = lista;
  ultimo_ = lista;
  orden_.push_back(QString::fromLatin1(nombre));
}

void ParametrosReporte::con_consulta(std::function<reports::Salida()> f, bool espera) {
  consulta_ = std::move(f);
  espera_ = espera;
  if (ultimo_) setTabOrder(ultimo_, imprimir_);
}

void ParametrosReporte::elige_rango(int preset) {
  if (!desde_ || preset < 0 || preset >= static_cast<int>(reports::nombres_preset().size())) return;
  const reports::Rango r = reports::rango_de(static_cast<reports::Preset>(preset), hoy_);
  desde_->setText(date_text(r.desde));
  hasta_->setText(date_text(r.hasta));
}

void ParametrosReporte::calendario(bool desde) {
  QLineEdit* caja = desde ? desde_ : hasta_;
  if (!caja) return;
  s_.wfecha1.clear();
  calendario_(this);
  if (s_.wfecha1.isEmpty()) return;
  caja->setText(s_.wfecha1);
  caja->setFocus();
}

std::optional<reports::Rango> ParametrosReporte::rango() const {
  if (!desde_) return reports::Rango{};
  const std::optional<QDate> d = parse_date_text(desde_->text());
  const std::optional<QDate> h = parse_date_text(hasta_->text());
  if (!d || !h) return std::nullopt;
  return reports::Rango{*d, *h};
}

QLineEdit* ParametrosReporte::caja(const char* nombre) const { return findChild<QLineEdit*>(QString::fromLatin1(nombre)); }

QString ParametrosReporte::texto(const char* nombre) const {
  const QLineEdit* c = caja(nombre);
  return c ? c->text().trimmed().toUpper() : QString();
}

int ParametrosReporte::opcion(const char* nombre) const {
  const QString n = QString::fromLatin1(nombre);
  if (auto it = grupos_.find(n); it != grupos_.end()) return std::max(0, it->second.botones->checkedId());
  if (auto it = listas_.find(n); it != listas_.end()) return std::max(0, it->second->currentIndex());
  return 0;
}

QStringList ParametrosReporte::lineas_parametros() const {
  QStringList lineas;
  if (desde_) {
    const std::optional<reports::Rango> r = rango();
    if (r && r->desde.isNull() && r->hasta.isNull()) {
      lineas << QStringLiteral("Fechas: todas");
    } else if (r) {
      const auto lado = [](const QDate& d) { return d.isNull() ? QStringLiteral("(sin límite)") : date_text(d); };
      lineas << QStringLiteral("Desde el: %1   Hasta el: %2").arg(lado(r->desde), lado(r->hasta));
    }
  }
  QStringList filtros;
  for (const auto& [etiqueta, c] : textos_)
    if (!c->text().trimmed().isEmpty()) filtros << etiqueta + u' ' + c->text().trimmed().toUpper();
  for (const QString& n : orden_) {
    if (auto it = grupos_.find(n); it != grupos_.end()) {
      filtros << it->second.titulo + u' ' + it->second.opciones.value(opcion(n.toLatin1().constData()));
    } else if (auto l = listas_.find(n); l != listas_.end()) {
      const QLabel* rotulo = qobject_cast<QLabel*>(campos_->labelForField(l->second));
      filtros << (rotulo ? rotulo->text() + u' ' : QString()) + l->second->currentText();
    }
  }
  if (!filtros.isEmpty()) lineas << filtros.join(QStringLiteral("   "));
  return lineas;
}

void ParametrosReporte::imprimir() {
  if (!consulta_) return;
  if (!rango()) {
    d_.aviso(s_.c_aviso, QStringLiteral("La fecha escrita no es válida: use dd.mm.aaaa o deje la caja vacía."),
             Dialogos::Icono::Advertencia);
    return;
  }
  reports::Salida r;
  {
    // The button says the query is running, and reads "Imprimir" again however it ends.
    struct Rotulo {
      QPushButton* b;
      bool activo;
      ~Rotulo() {
        if (activo) b->setText(kImprimir);
      }
    } rotulo{imprimir_, espera_};
    if (espera_) {
      imprimir_->setText(QStringLiteral("Un momento, buscando..."));
      imprimir_->repaint();
    }
    r = consulta_();
  }
  if (!r.hay_reporte() || r.reporte->datos.filas.empty()) {
    d_.aviso(s_.c_aviso, r.hay_reporte() || r.aviso.isEmpty() ? reports::aviso_sin_datos() : r.aviso,
             Dialogos::Icono::Informacion);
    return;
  }
  if (r.reporte->elige_impresora) s_.swseleimpre = true;
  reports::Peticion p;
  p.titulo = r.reporte->titulo;
  p.formato = r.reporte->formato;
  p.parametros = lineas_parametros();
  salida_(*r.reporte, p);
}

// ---- The thirteen screens -------------------------------------------------------------------

namespace {
const QStringList kOrdenNombre = {QStringLiteral("Nombre"), QStringLiteral("Contacto")};
const QStringList kOrdenCodigo = {QStringLiteral("Código"), QStringLiteral("Nombre")};
}  // namespace

rep_clientes::rep_clientes(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_clientes"), QStringLiteral("Reporte de Clientes - Punto de Venta"),
                        parent, hoy) {
  con_texto("nombre", QStringLiteral("QUE EL NOMBRE CONTENGA:"));
  con_texto("contacto", QStringLiteral("QUE EL CONTACTO CONTENGA:"));
  con_opciones("orden", QStringLiteral("Ordenado por:"), kOrdenNombre);
  con_opciones("seleccion", QStringLiteral("Seleccionar:"), {QStringLiteral("Todos"), QStringLiteral("Con Deuda")});
  con_consulta([this] {
    reports::ParamClientes p;
    p.nombre = texto("nombre");
    p.contacto = texto("contacto");
    p.orden = static_cast<reports::OrdenNombre>(opcion("orden"));
    p.con_deuda = opcion("seleccion") == 1;
    return reports::rep_clientes(db_, p);
  });
}

rep_facturas::rep_facturas(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_facturas"), QStringLiteral("Reporte de Facturas"), parent, hoy) {
  con_rango();
  con_codigo("cliente", QStringLiteral("Cliente:"), QStringLiteral("Buscar Cliente"), Busqueda::Cliente);
  QStringList formas;
  for (const QString& f : reports::formas_pago_reporte()) formas << f;
  con_lista("formapago", QStringLiteral("Forma de Pago:"), formas);
  con_consulta([this] {
    reports::ParamFacturas p;
    p.rango = *rango();
    p.cliente = texto("cliente");
    p.forma_pago = opcion("formapago");
    return reports::rep_facturas(db_, p);
  });
}

rep_movimientos::rep_movimientos(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_movimientos"), QStringLiteral("Movimientos de Ventas"), parent,
                        hoy) {
  con_rango();
  con_codigo("codigo", QStringLiteral("Código Producto:"), QStringLiteral("Buscar"), Busqueda::Producto);
  con_consulta([this] {
    reports::ParamMovimientos p;
    p.rango = *rango();
    p.codigo = texto("codigo");
    return reports::rep_movimientos(db_, p);
  });
}

rep_resu_ven::rep_resu_ven(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_resu_ven"), QStringLiteral("Resumen de Ventas"), parent, hoy) {
  con_rango();
  con_consulta([this] { return reports::rep_resu_ven(db_, reports::ParamResumen{*rango()}); });
}

rep_masvendido::rep_masvendido(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_masvendido"), QStringLiteral("Los más Vendidos"), parent, hoy) {
  con_rango();
  con_opciones("orden", QStringLiteral("Ordenado por:"),
               {QStringLiteral("Cantidad"), QStringLiteral("Monto Vendido"), QStringLiteral("Ganancia")});
  con_consulta([this] {
    return reports::rep_masvendido(db_, {*rango(), static_cast<reports::OrdenVendido>(opcion("orden"))});
  });
}

rep_loshuesos::rep_loshuesos(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_loshuesos"), QStringLiteral("Productos sin Venta"), parent, hoy) {
  con_rango();
  con_opciones("orden", QStringLiteral("Ordenado por:"), kOrdenCodigo);
  con_consulta(
      [this] { return reports::rep_loshuesos(db_, {*rango(), static_cast<reports::OrdenCodigo>(opcion("orden"))}); },
      true);
}

rep_proveedores::rep_proveedores(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_proveedores"), QStringLiteral("Reporte de Proveedores"), parent,
                        hoy) {
  con_texto("nombre", QStringLiteral("QUE EL NOMBRE CONTENGA:"));
  con_texto("contacto", QStringLiteral("QUE EL CONTACTO CONTENGA:"));
  con_opciones("orden", QStringLiteral("Ordenado por:"), kOrdenNombre);
  con_consulta([this] {
    return reports::rep_proveedores(
        db_, {texto("nombre"), texto("contacto"), static_cast<reports::OrdenNombre>(opcion("orden"))});
  });
}

rep_compras::rep_compras(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_compras"), QStringLiteral("Reporte de Compras"), parent, hoy) {
  con_rango();
  con_codigo("proveedor", QStringLiteral("Código Proveedor:"), QStringLiteral("BUSCAR"), Busqueda::Proveedor);
  con_consulta([this] { return reports::rep_compras(db_, {*rango(), texto("proveedor")}); });
}

rep_movcompras::rep_movcompras(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_movcompras"), QStringLiteral("Movimientos de Compras"), parent,
                        hoy) {
  con_rango();
  con_codigo("producto", QStringLiteral("Código Producto:"), QStringLiteral("BUSCAR"), Busqueda::Producto);
  con_codigo("proveedor", QStringLiteral("Código Proveedor:"), QStringLiteral("BUSCAR"), Busqueda::Proveedor);
  con_consulta([this] { return reports::rep_movcompras(db_, {*rango(), texto("producto"), texto("proveedor")}); });
}

rep_productos::rep_productos(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_productos"), QStringLiteral("Reporte de Productos"), parent, hoy) {
  con_texto("nombre", QStringLiteral("QUE EL NOMBRE CONTENGA:"));
  con_opciones("orden", QStringLiteral("Ordenado por:"), kOrdenCodigo);
  con_consulta([this] {
    return reports::rep_productos(db_, {texto("nombre"), static_cast<reports::OrdenCodigo>(opcion("orden"))});
  });
}

namespace {
// Stock and costs and the price list share their boxes.
reports::ParamExistencias existencias_de(const ParametrosReporte& p) {
  return {p.texto("nombre"), static_cast<reports::OrdenCodigo>(p.opcion("orden")), p.opcion("seleccion") == 1};
}
}  // namespace

rep_existencias::rep_existencias(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_existencias"), QStringLiteral("Existencias y Costos"), parent,
                        hoy) {
  con_texto("nombre", QStringLiteral("QUE EL NOMBRE CONTENGA:"));
  con_opciones("orden", QStringLiteral("Ordenado por:"), kOrdenCodigo);
  con_opciones("seleccion", QStringLiteral("Seleccionar:"), {QStringLiteral("Todos"), QStringLiteral("Con Existencia")});
  con_consulta([this] { return reports::rep_existencias(db_, existencias_de(*this)); });
}

rep_precios::rep_precios(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_precios"), QStringLiteral("Reporte de Precios"), parent, hoy) {
  con_texto("nombre", QStringLiteral("QUE EL NOMBRE CONTENGA:"));
  con_opciones("orden", QStringLiteral("Ordenado por:"), kOrdenCodigo);
  con_opciones("seleccion", QStringLiteral("Seleccionar:"), {QStringLiteral("Todos"), QStringLiteral("Con Existencia")});
  con_consulta([this] { return reports::rep_precios(db_, existencias_de(*this)); });
}

rep_movalma::rep_movalma(Session& s, Datos& db, Dialogos& d, QWidget* parent, QDate hoy)
    : ParametrosReporte(s, db, d, QStringLiteral("rep_movalma"), QStringLiteral("Movimientos de Almacén"), parent, hoy) {
  con_rango();
  con_codigo("codigo", QStringLiteral("Código de Producto:"), QStringLiteral("Buscar"), Busqueda::Producto);
  con_consulta([this] { return reports::rep_movalma(db_, {*rango(), texto("codigo")}); });
}

std::unique_ptr<ParametrosReporte> crea_parametros(Session& s, Datos& db, Dialogos& d, Entrada e, QWidget* padre,
                                                   QDate hoy) {
  switch (e) {
    case Entrada::Clientes: return std::make_unique<rep_clientes>(s, db, d, padre, hoy);
    case Entrada::Facturas: return std::make_unique<rep_facturas>(s, db, d, padre, hoy);
    case Entrada::Movimientos: return std::make_unique<rep_movimientos>(s, db, d, padre, hoy);
    case Entrada::ResuVen: return std::make_unique<rep_resu_ven>(s, db, d, padre, hoy);
    case Entrada::MasVendido: return std::make_unique<rep_masvendido>(s, db, d, padre, hoy);
    case Entrada::LosHuesos: return std::make_unique<rep_loshuesos>(s, db, d, padre, hoy);
    case Entrada::Proveedores: return std::make_unique<rep_proveedores>(s, db, d, padre, hoy);
    case Entrada::Compras: return std::make_unique<rep_compras>(s, db, d, padre, hoy);
    case Entrada::MovCompras: return std::make_unique<rep_movcompras>(s, db, d, padre, hoy);
    case Entrada::Productos: return std::make_unique<rep_productos>(s, db, d, padre, hoy);
    case Entrada::Existencias: return std::make_unique<rep_existencias>(s, db, d, padre, hoy);
    case Entrada::Precios: return std::make_unique<rep_precios>(s, db, d, padre, hoy);
    case Entrada::MovAlma: return std::make_unique<rep_movalma>(s, db, d, padre, hoy);
    case Entrada::ReporteZ:
    case Entrada::ReporteX:
    case Entrada::kEntradas: break;
  }
  return nullptr;
}

void abre_parametros(Session& s, Datos& db, Dialogos& d, Entrada e, QWidget* padre) {
  if (std::unique_ptr<ParametrosReporte> p = crea_parametros(s, db, d, e, padre)) p->exec();
}

}  // namespace qv::ui
