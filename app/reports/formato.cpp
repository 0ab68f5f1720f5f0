/*
 * Reads a report layout from JSON into a Formato, checks it against a Resultado and turns cells
 * into the text a report shows. lee_formato checks the name and loads the file, then
 * lee_formato_texto parses it; both stop at the first problem and return a message in place of a
 * layout. revisa_formato belongs between reading and drawing, so that a column the result lacks is
 * reported by name. texto_celda and totales do the work on the values, and decimales_de settles
 * how many decimals a displayed number gets.
 */
#include "reports/formato.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "frame/datos.h"
#include "frame/fechas.h"
#include "frame/mascaras.h"

namespace qv::reports {

namespace {

LecturaFormato falla(const QString& nombre, const QString& por) {
  return {std::nullopt, QStringLiteral("El formato de reporte %1 no se puede usar: %2").arg(nombre, por)};
}

bool nombre_valido(const QString& n) {
  static const QRegularExpression kNombre(QStringLiteral("^[a-z0-9_]{1,60}$"));
  return kNombre.match(n).hasMatch();
}

std::optional<Alineacion> alineacion(const QString& t) {
  if (t == QLatin1String("izquierda")) return Alineacion::Izquierda;
  if (t == QLatin1String("centro")) return Alineacion::Centro;
  if (t == QLatin1String("derecha")) return Alineacion::Derecha;
  return std::nullopt;
}

}  // namespace

// A wrong type is treated in two ways: where a default exists, Qt's conversion falls back to it
// (an ancho given as text counts as 10), while a value that was read but is out of range or
// unknown refuses the whole layout. Keys that are not looked up here are ignored.
LecturaFormato lee_formato_texto(const QByteArray& json, const QString& nombre) {
  QJsonParseError e;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
  if (e.error != QJsonParseError::NoError)
    return falla(nombre, QStringLiteral("texto dañado en la posición %1 (%2)").arg(e.offset).arg(e.errorString()));
  if (!doc.isObject()) return falla(nombre, QStringLiteral("no es un objeto"));
  const QJsonObject o = doc.object();
  Formato f;
  f.nombre = nombre;
  const QString orienta = o.value(QLatin1String("orientacion")).toString(QStringLiteral("vertical"));
  if (orienta != QLatin1String("vertical") && orienta != QLatin1String("horizontal"))
    return falla(nombre, QStringLiteral("orientación \"%1\" desconocida").arg(orienta));
  f.horizontal = orienta == QLatin1String("horizontal");
  // Tested with contains so that a missing key keeps the default label of Formato, while an
  // explicit "" gives an empty one.
  if (o.contains(QLatin1String("rotulo_total"))) f.rotulo_total = o.value(QLatin1String("rotulo_total")).toString();
  f.cuenta = o.value(QLatin1String("cuenta")).toBool(true);
  const QJsonArray cols = o.value(QLatin1String("columnas")).toArray();
  // toArray gives an empty array for a missing key or for a value of another type, so both end in
  // this message too.
  if (cols.isEmpty()) return falla(nombre, QStringLiteral("no tiene columnas"));
  for (const QJsonValue& v : cols) {
    const QJsonObject c = v.toObject();
    ColumnaFormato col;
    // Lower case here lets a layout write Venta or VENTA; the heading below falls back to this
    // normalised name.
    col.campo = c.value(QLatin1String("campo")).toString().trimmed().toLower();
    if (col.campo.isEmpty()) return falla(nombre, QStringLiteral("una columna no dice su campo"));
    col.titulo = c.value(QLatin1String("titulo")).toString(col.campo);
    col.ancho = c.value(QLatin1String("ancho")).toInt(10);
    if (col.ancho < 1 || col.ancho > 200)
      return falla(nombre, QStringLiteral("la columna %1 tiene un ancho fuera de 1..200").arg(col.campo));
    if (c.contains(QLatin1String("alinea"))) {
      col.alinea = alineacion(c.value(QLatin1String("alinea")).toString());
      if (!col.alinea) return falla(nombre, QStringLiteral("la columna %1 tiene una alineación desconocida").arg(col.campo));
    }
    if (c.contains(QLatin1String("decimales"))) {
      // The -1 default makes a text or a fraction such as 2.5 fail the range test instead of
      // passing as 0. Six is the limit because a Decimal holds millionths.
      const int d = c.value(QLatin1String("decimales")).toInt(-1);
      if (d < 0 || d > 6) return falla(nombre, QStringLiteral("la columna %1 pide decimales fuera de 0..6").arg(col.campo));
      col.decimales = d;
    }
    col.total = c.value(QLatin1String("total")).toBool(false);
    const QJsonObject textos = c.value(QLatin1String("textos")).toObject();
    for (auto it = textos.begin(); it != textos.end(); ++it) col.textos[it.key()] = it.value().toString();
    f.columnas.push_back(std::move(col));
  }
  return {std::move(f), {}};
}

LecturaFormato lee_formato(const std::filesystem::path& carpeta, const QString& nombre) {
  // The allowed characters include no dot or slash, so an accepted name always gives a file
  // directly inside carpeta.
  if (!nombre_valido(nombre)) return falla(nombre, QStringLiteral("nombre no válido"));
  const std::filesystem::path ruta = carpeta / (nombre.toStdString() + ".json");
  QFile f(QString::fromStdString(ruta.string()));
  // An empty carpeta is what localiza_formatos gives when it finds no folder; without this test
  // the path would be relative and be looked up in the current directory.
  if (carpeta.empty() || !f.open(QIODevice::ReadOnly))
    return falla(nombre, QStringLiteral("no se encuentra el archivo %1").arg(QString::fromStdString(ruta.string())));
  // A layout is a few hundred bytes; anything past 1 MB is not one.
  const QByteArray texto = f.read(1 << 20);
  // Bytes left after reading 1,048,576 mean a larger file, which is refused rather than parsed cut
  // short.
  if (!f.atEnd()) return falla(nombre, QStringLiteral("el archivo es demasiado grande"));
  return lee_formato_texto(texto, nombre);
}

std::filesystem::path localiza_formatos(const std::filesystem::path& zubica) {
#ifdef QV_FORMATOS_DIR
  return localiza_instalada(zubica, "formatos", QV_FORMATOS_DIR);
#else
  return localiza_instalada(zubica, "formatos", nullptr);
#endif
}

QString revisa_formato(const Formato& f, const Resultado& r) {
  for (const ColumnaFormato& c : f.columnas)
    if (r.columna(c.campo) < 0)
      return QStringLiteral("El formato de reporte %1 pide la columna %2, que el resultado %3 no tiene.")
          .arg(f.nombre, c.campo, r.nombre);
  return {};
}

// Gives row indexes into r.filas, in order: three rows give 0, 1, 2. No value means the condition
// was not understood, which differs from an empty list, the answer for a result without rows.
std::optional<std::vector<size_t>> filas_de(const Resultado& r, const QString& condicion) {
  const QString c = condicion.trimmed();
  if (!c.isEmpty() && c.compare(QLatin1String("verdad"), Qt::CaseInsensitive) != 0) return std::nullopt;
  std::vector<size_t> filas(r.filas.size());
  for (size_t i = 0; i < filas.size(); ++i) filas[i] = i;
  return filas;
}

QString texto_numero(Decimal v, int decimales, Marcas marcas) {
  // Thirteen whole digits hold every Decimal.
  QString mascara = QStringLiteral("9,999,999,999,999");
  // Two decimals extend the mask to 9,999,999,999,999.99; with none the point is left out as well.
  // The blanks that the wide mask leaves in front are trimmed off below.
  if (decimales > 0) mascara += u'.' + QString(decimales, u'9');
  return masked_text(v, mascara, marcas).trimmed();
}

int decimales_de(const Columna& col, const ColumnaFormato* c) {
  return c && c->decimales ? *c->decimales : col.decimales;
}

QString texto_celda(const Celda& v, const Columna& col, const ColumnaFormato* c, Marcas marcas) {
  QString t;
  QString clave;  // the value as `textos` looks it up: machine text for numbers
  if (const auto* s = std::get_if<QString>(&v)) {
    // Only trailing blanks are dropped from the shown text, so a leading indent survives, while
    // the lookup key is trimmed on both sides: "  1 " shows as "  1" but finds the label of "1".
    int fin = s->size();
    while (fin > 0 && s->at(fin - 1).isSpace()) --fin;
    t = s->left(fin);
    clave = t.trimmed();
  } else if (const auto* d = std::get_if<Decimal>(&v)) {
    t = texto_numero(*d, decimales_de(col, c), marcas);
    clave = QString::fromStdString(d->machine_text(decimales_de(col, c)));
  } else if (const auto* f = std::get_if<QDate>(&v)) {
    t = date_text(*f);
    clave = t;
  } else if (const auto* b = std::get_if<bool>(&v)) {
    t = *b ? QStringLiteral("Si") : QStringLiteral("No");
    clave = t;
  }
  // An empty cell arrives here with an empty key, so a layout can label it with an entry for "".
  if (c && !c->textos.empty()) {
    // A number is tried first with the column's decimals and then with none, so in a column of two
    // decimals the value 1 looks for "1.00" and after that for "1", the way a layout would
    // normally write it.
    auto it = c->textos.find(clave);
    if (it == c->textos.end() && std::holds_alternative<Decimal>(v))
      it = c->textos.find(QString::fromStdString(std::get<Decimal>(v).machine_text(0)));
    if (it != c->textos.end()) return it->second;
  }
  return t;
}

// The answer runs parallel to f.columnas, not to the result's columns. Stored values are added,
// not the rounded ones on show: three rows of 0.334 at two decimals each show 0.33, yet their sum
// is 1.002 and shows 1.00.
std::vector<std::optional<Decimal>> totales(const Formato& f, const Resultado& r, const std::vector<size_t>& filas) {
  std::vector<std::optional<Decimal>> t(f.columnas.size());
  for (size_t i = 0; i < f.columnas.size(); ++i) {
    const int k = r.columna(f.columnas[i].campo);
    if (!f.columnas[i].total || k < 0 || r.columnas[k].tipo != TipoColumna::Numero) continue;
    std::optional<Decimal> suma = Decimal(0);
    for (size_t fila : filas) {
      if (fila >= r.filas.size() || static_cast<size_t>(k) >= r.filas[fila].size()) continue;
      if (const auto* d = std::get_if<Decimal>(&r.filas[fila][k])) {
        // checked_add gives no value on overflow; the loop must stop there, as the next round
        // would dereference an empty optional. That empty value then becomes the column's total.
        suma = suma->checked_add(*d);
        if (!suma) break;
      }
    }
    t[i] = suma;
  }
  return t;
}

}  // namespace qv::reports
