#include "fiscal/trabajo.h"

#include <string>

#include "frame/fechas.h"
#include "frame/rutinas.h"
#include "frame/tablas.h"

namespace qv::fiscal {
namespace {

// The tags of the format, each spelled here and nowhere else.
const QString kFactura = QStringLiteral("<FACTURA>");
const QString kDevolucion = QStringLiteral("<DEVOLUCION>");
const QString kRenglon = QStringLiteral("<RENGLON");
const QString kRif = QStringLiteral("RIF"), kRazon = QStringLiteral("RAZON"),
              kComprobante = QStringLiteral("COMPROBANTE"), kMaquina = QStringLiteral("MAQUINA"),
              kFecha = QStringLiteral("FECHA"), kHora = QStringLiteral("HORA"),
              kDescripcion = QStringLiteral("DESCRIPCION"), kCantidad = QStringLiteral("CANTIDAD"),
              kMonto = QStringLiteral("MONTO");

// What follows "<RENGLON" for each rate class, and the VAT letter the writer takes it from.
struct Marca {
  Tasa tasa;
  const char* letra;  // trimmed `eliva`
  const char* marca;
};
constexpr Marca kMarcas[] = {
    {Tasa::Exenta, "", "-EXENTO>"},
    {Tasa::Reducida, "B", "-REDUCIDO>"},
    {Tasa::Lujo, "C", "-LUJO>"},
    {Tasa::Percibida, "D", "-PERCIBIDO>"},
};
constexpr const char* kMarcaGeneral = ">";

constexpr int kAnchoNumero = 10;

QString marca_tasa(const QString& eliva) {
  const QString letra = eliva.trimmed();
  for (const Marca& m : kMarcas)
    if (letra == QLatin1String(m.letra)) return QLatin1String(m.marca);
  return QLatin1String(kMarcaGeneral);
}

QString etiqueta(const QString& nombre, const QString& valor) { return u'<' + nombre + u' ' + valor + u'>'; }

// Values go into their tags without their trailing blanks; leading blanks are part of the value.
QString sin_blancos_finales(QString s) {
  while (!s.isEmpty() && s.back() == u' ') s.chop(1);
  return s;
}

// The job's table, open for the print window after.
struct TablaTrabajo : Prestamo {
  explicit TablaTrabajo(Datos& db) : Prestamo(db, "fiscal", {}, Fin::Deja) {}
};

// The value of a tag in a line: up to the next ">", blanks included.
QString valor(const QString& linea, const QString& nombre) {
  return f_saca(QString(u'<' + nombre + u' '), linea, QStringLiteral(">"));
}

Tasa tasa_de(const QString& linea) {
  const QStringView tras = QStringView(linea).mid(linea.indexOf(kRenglon) + kRenglon.size());
  for (const Marca& m : kMarcas)
    if (tras.startsWith(QLatin1String(m.marca))) return m.tasa;
  return Tasa::General;
}

Clase clase_de(const QString& linea) {
  if (!linea.startsWith(u'<')) return Clase::Ninguna;
  const std::pair<const QString*, Clase> clases[] = {
      {&kFactura, Clase::Factura}, {&kDevolucion, Clase::Devolucion}, {&kRenglon, Clase::Renglon},
      {&kFin, Clase::Fin},         {&kReporteZ, Clase::ReporteZ},     {&kReporteX, Clase::ReporteX},
  };
  for (const auto& [etiqueta, clase] : clases)
    if (linea.contains(*etiqueta)) return clase;
  return Clase::Ninguna;
}

}  // namespace

QString linea_factura(const QString& rif, const QString& nombre) {
  return kFactura + etiqueta(kRif, sin_blancos_finales(rif)) + etiqueta(kRazon, sin_blancos_finales(nombre));
}

QString linea_devolucion(const QString& rif, const QString& nombre, const QString& comprobante,
                         const QString& maquina, QDate fecha, const QString& hora) {
  QString razon = sin_blancos_finales(nombre);
  QString hhmm = hora;  // as stored, like the receipt's number and machine
  hhmm.remove(u':');
  auto arma = [&] {
    return kDevolucion + etiqueta(kRif, sin_blancos_finales(rif)) + etiqueta(kRazon, razon) +
           etiqueta(kComprobante, comprobante) + etiqueta(kMaquina, maquina) + etiqueta(kFecha, date_text(fecha)) +
           etiqueta(kHora, hhmm);
  };
  QString linea = arma();
  if (linea.size() > kAnchoLinea) {
    razon.chop(std::min<qsizetype>(razon.size(), linea.size() - kAnchoLinea));
    razon = sin_blancos_finales(razon);
    linea = arma();
  }
  return linea;
}

std::optional<QString> linea_renglon(const QString& eliva, const QString& descripcion, Decimal cantidad,
                                     Decimal base) {
  auto q = cantidad.machine_text_within(kAnchoNumero, 3);
  auto b = base.machine_text_within(kAnchoNumero, 2);
  if (!q || !b) return std::nullopt;
  return kRenglon + marca_tasa(eliva) + etiqueta(kDescripcion, sin_blancos_finales(descripcion)) +
         etiqueta(kCantidad, QString::fromStdString(*q)) + etiqueta(kMonto, QString::fromStdString(*b));
}

Escritura escribe_trabajo(Datos& db, const std::vector<QString>& lineas) {
  using E = Escritura::Estado;
  TablaTrabajo t(db);
  if (!t) return {E::SinTabla, {}};

  auto fallo = [](const Status& s) {
    return Escritura{E::Fallo, QStringLiteral("No se pudo escribir el trabajo de impresión: ") + motivo(s)};
  };
  // The previous job goes first: whatever fails further on leaves an empty job, never the last
  // document's lines to be printed again or in front of the new ones.
  Recorrido r(t, Recorrido::Desde::Fisico);
  for (; r.valid(); r.next())
    if (Status s = t->remove(); !s) return fallo(s);
  if (!r.status()) return fallo(r.status());
  Escritura hecho;
  std::vector<std::vector<dbf::Value>> filas;
  filas.reserve(lineas.size());
  for (size_t i = 0; i < lineas.size() && hecho.escrito(); ++i) {
    if (lineas[i].size() > kAnchoLinea)
      hecho = {E::Fallo, QStringLiteral("La línea %1 del trabajo de impresión excede %2 caracteres; el trabajo "
                                        "quedó vacío.")
                             .arg(i + 1)
                             .arg(kAnchoLinea)};
    filas.push_back({dbf::Value::of_text(lineas[i].toStdString())});
  }
  if (hecho.escrito() && !filas.empty())
    if (Status s = t->append_rows(filas); !s) hecho = fallo(s);
  if (Status s = t->flush(true); !s && hecho.escrito()) hecho = fallo(s);
  return hecho;
}

std::vector<QString> lee_trabajo(Datos& db) {
  std::vector<QString> lineas;
  TablaTrabajo t(db);
  if (!t) return lineas;
  for (Recorrido r(t); r.valid(); r.next()) lineas.push_back(t.texto("linea"));
  return lineas;
}

QString titulo_trabajo(const QStringList& lineas) {
  for (const QString* t : {&kFactura, &kDevolucion, &kReporteZ, &kReporteX})
    for (const QString& l : lineas)
      if (l.contains(*t)) return t->mid(1, t->size() - 2);
  return {};
}

LineaLeida lee_linea(const QString& linea) {
  LineaLeida r;
  r.linea = linea.trimmed().toUpper();
  r.clase = clase_de(r.linea);
  const QString& l = r.linea;
  switch (r.clase) {
    case Clase::Factura:
      r.rif = valor(l, kRif);
      r.razon = valor(l, kRazon);
      break;
    case Clase::Devolucion:
      r.rif = valor(l, kRif);
      r.razon = valor(l, kRazon);
      r.comprobante = valor(l, kComprobante);
      r.maquina = valor(l, kMaquina);
      r.fecha = valor(l, kFecha);
      r.hora = valor(l, kHora);
      break;
    case Clase::Renglon:
      r.tasa = tasa_de(l);
      r.descripcion = valor(l, kDescripcion);
      r.cantidad = valor(l, kCantidad);
      r.monto = valor(l, kMonto);
      break;
    default:
      break;
  }
  return r;
}

}  // namespace qv::fiscal
