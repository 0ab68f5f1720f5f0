/*
 * Copies rows from an outside table into one of three system tables, following pairs of target and
 * source columns. The source rows are first read whole into memory as a Seleccion, then counted
 * for the confirmation, then rearranged to the target's column order and appended together.
 * Reading everything first means a bad source row stops the import before the target is written.
 * The source must have been opened through OrigenImportacion beforehand; importa() does not open
 * or close it.
 */
#include "admin/importa.h"

#include <algorithm>

#include "frame/tablas.h"

namespace qv {

namespace {

QStringList nombres(const dbf::Table& t) {
  QStringList r;
  for (const dbf::FieldDef& f : t.fields()) r << QString::fromStdString(f.name);
  return r;
}

// Joins the fixed heading and the specific reason on two lines, the form in which the screen shows
// an error.
Importado falla(const char* que, const QString& porque) {
  Importado r;
  r.como = Importado::Como::Error;
  r.mensaje = QString::fromUtf8(que) + u'\n' + porque;
  return r;
}

// The staging set, or the reason the selection fails.
std::optional<QString> selecciona(const OrigenImportacion& origen, const std::vector<Par>& pares, Seleccion& sel) {
  if (!origen.abierto()) return QStringLiteral("No se ha elegido la tabla de origen.");
  Fila o(*origen.tabla(), "origen1");
  std::vector<std::string> fuentes;
  // Target names are compared in upper case, so "Nombre" and "NOMBRE" are one column. Repeating a
  // pair adds nothing, while the same target with another source is refused. fuentes runs parallel
  // to sel.columnas: entry k of one feeds entry k of the other.
  for (const Par& p : pares) {
    const std::string destino = p.destino.trimmed().toUpper().toStdString();
    const std::string fuente = p.origen.trimmed().toStdString();
    if (!o.tiene(fuente)) return QStringLiteral("El origen no tiene el campo %1.").arg(p.origen.trimmed());
    const auto ya = std::find(sel.columnas.begin(), sel.columnas.end(), destino);
    if (ya == sel.columnas.end()) {
      sel.columnas.push_back(destino);
      fuentes.push_back(fuente);
    } else if (QString::fromStdString(fuentes[size_t(ya - sel.columnas.begin())]).compare(p.origen.trimmed(), Qt::CaseInsensitive) != 0) {
      return QStringLiteral("El campo %1 se toma de dos campos del origen.").arg(p.destino.trimmed());
    }
  }
  Recorrido w(o);
  for (; w.valid(); w.next()) {
    std::vector<dbf::Value> fila;
    fila.reserve(fuentes.size());
    for (const std::string& f : fuentes) fila.push_back(o.valor(f));
    sel.filas.push_back(std::move(fila));
  }
  // The walk also ends when a row cannot be read, so its status tells a finished source from a
  // broken one. The second check covers failures in fetching the values.
  if (!w.status()) return motivo(w.status());
  if (!o.status()) return o.error();
  return std::nullopt;
}

}  // namespace

// Clientes leaves the switch and shares the final return, which also gives a value outside the
// enumeration a valid table name.
const char* tabla_destino(Destino d) {
  switch (d) {
    case Destino::Almacen: return "almacen";
    case Destino::Provee: return "provee";
    case Destino::Clientes: break;
  }
  return "clientes";
}

CamposDestino campos_destino(Datos& db, Destino d) {
  Prestamo p(db, tabla_destino(d));
  if (!p) return {{}, p.error()};
  return {nombres(p.tabla()), {}};
}

OrigenImportacion::OrigenImportacion() = default;
OrigenImportacion::~OrigenImportacion() { cierra(); }

// The previous table is closed first, so after a failed open no source is held and abierto() is
// false.
std::optional<QString> OrigenImportacion::abre(const std::filesystem::path& archivo) {
  cierra();
  dbf::OpenOptions o;
  o.exclusive = false;
  o.read_only = true;
  o.without_index = true;
  auto t = dbf::Table::open(archivo.string(), o);
  if (!t)
    return QStringLiteral("No se puede leer la tabla %1:\n%2").arg(QString::fromStdString(archivo.string()), motivo(t.status()));
  tabla_ = std::move(t).value();
  return std::nullopt;
}

void OrigenImportacion::cierra() {
  if (tabla_) (void)tabla_->close();  // read only: nothing of the file can be lost
  tabla_.reset();
}

QStringList OrigenImportacion::campos() const { return tabla_ ? nombres(*tabla_) : QStringList(); }

QString pregunta_importar(int filas) {
  return QStringLiteral("Registros a importar: %1\nConfirme la operación").arg(filas);
}

Importado importa(Datos& db, Destino destino, const OrigenImportacion& origen, const std::vector<Par>& pares,
                  const std::function<bool(int)>& confirma) {
  if (pares.empty()) return {};
  // The target is borrowed before the source is read, so a target that does not open is reported
  // without asking for confirmation.
  Prestamo t(db, tabla_destino(destino));
  if (!t) return falla(kErrorSeleccion, t.error());
  Seleccion sel;
  if (const auto e = selecciona(origen, pares, sel)) return falla(kErrorSeleccion, *e);
  const int n = int(sel.filas.size());
  if (n == 0) return {Importado::Como::Vacio, 0, QString::fromUtf8(kSinRegistros)};
  // The count given to confirma is the number of rows already staged, so it is exactly what the
  // append will add. A no returns with nothing written.
  if (!confirma(n)) return {Importado::Como::Cancelado, n, {}};

  std::vector<int> destino_de;
  // Turns target names into positions once for the whole import. A missing column ends it here,
  // before the append.
  for (const std::string& c : sel.columnas) {
    const int i = t->field_index(c);
    if (i < 0)
      return falla(kErrorCursor, QStringLiteral("La tabla %1 no tiene el campo %2.")
                                     .arg(QString::fromLatin1(tabla_destino(destino)), QString::fromStdString(c)));
    destino_de.push_back(i);
  }
  const size_t ancho = t->fields().size();
  std::vector<std::vector<dbf::Value>> filas;
  filas.reserve(sel.filas.size());
  for (const std::vector<dbf::Value>& f : sel.filas) {
    std::vector<dbf::Value> fila(ancho);  // columns out of the mapping take their blank value
    // With target columns A, B, C, D and the mapping filling D then B, destino_de is {3, 1}: the
    // first value goes to position 3, the second to 1, and A and C stay blank.
    for (size_t j = 0; j < f.size(); ++j) fila[size_t(destino_de[j])] = f[j];
    filas.push_back(std::move(fila));
  }
  Status st = t->append_rows(filas);
  // Flushed only if the append succeeded; a failure in either step is reported with its reason.
  if (st) st = t->flush(true);
  if (!st) return falla(kErrorCursor, motivo(st));
  return {Importado::Como::Hecho, n,
          QStringLiteral("Registros importados: %1\nEl Sistema regresará al Menú anterior...").arg(n)};
}

}  // namespace qv
