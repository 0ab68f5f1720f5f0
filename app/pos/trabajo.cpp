/*
 * Builds the tagged lines of a print job and keeps the job in the table `fiscal`. The line
 * builders only make text and touch no table; their lines are gathered by the caller and handed
 * over together, and the writer clears the old job, checks the new lines, appends them and
 * flushes, in that order. Reading the job back and flushing other tables are separate calls that
 * share no state with the builders.
 */
#include "pos/trabajo.h"

#include <string>

#include "frame/fechas.h"
#include "pos/campos.h"

namespace qv::pos {
namespace {

constexpr int kAnchoNumero = 10;

// Returns the rest of the tag that linea_renglon opens with "<RENGLON", closing ">" included. The
// comparison is case-sensitive: "b" gets the plain ">".
QString marca_tasa(const QString& eliva) {
  const QString letra = eliva.trimmed();
  if (letra.isEmpty()) return QStringLiteral("-EXENTO>");
  if (letra == u"B") return QStringLiteral("-REDUCIDO>");
  if (letra == u"C") return QStringLiteral("-LUJO>");
  if (letra == u"D") return QStringLiteral("-PERCIBIDO>");
  return QStringLiteral(">");
}

// The blank after the name stays even when the value is empty: RIF with no value gives "<RIF >".
QString etiqueta(const char* nombre, const QString& valor) {
  return u'<' + QLatin1String(nombre) + u' ' + valor + u'>';
}

QString motivo(const Status& s) { return QString::fromStdString(s.message()); }

// Values go into their tags without their trailing blanks; leading blanks are part of the value.
QString sin_blancos_finales(QString s) {
  while (!s.isEmpty() && s.back() == u' ') s.chop(1);
  return s;
}

}  // namespace

QString linea_factura(const QString& rif, const QString& nombre) {
  return QStringLiteral("<FACTURA>") + etiqueta("RIF", sin_blancos_finales(rif)) +
         etiqueta("RAZON", sin_blancos_finales(nombre));
}

QString linea_devolucion(const QString& rif, const QString& nombre, const QString& comprobante,
                         const QString& maquina, QDate fecha, const QString& hora) {
  QString razon = sin_blancos_finales(nombre);
  QString hhmm = hora;  // as stored, like the receipt's number and machine
  hhmm.remove(u':');
  // Captures by reference, so calling it again after `razon` is shortened builds the shorter line.
  auto arma = [&] {
    return QStringLiteral("<DEVOLUCION>") + etiqueta("RIF", sin_blancos_finales(rif)) + etiqueta("RAZON", razon) +
           etiqueta("COMPROBANTE", comprobante) + etiqueta("MAQUINA", maquina) + etiqueta("FECHA", date_text(fecha)) +
           etiqueta("HORA", hhmm);
  };
  QString linea = arma();
  if (linea.size() > kAnchoLinea) {
    // A line of 212 characters loses the last 12 of the name. The cut is bounded by the name's
    // length, so when the other fields alone pass the limit the name ends up empty and the line is
    // still too long; escribe_trabajo then refuses it.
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
  return QStringLiteral("<RENGLON") + marca_tasa(eliva) + etiqueta("DESCRIPCION", sin_blancos_finales(descripcion)) +
         etiqueta("CANTIDAD", QString::fromStdString(*q)) + etiqueta("MONTO", QString::fromStdString(*b));
}

Escritura escribe_trabajo(Datos& db, const std::vector<QString>& lineas) {
  using E = Escritura::Estado;
  dbf::Table* t = abre_sin_seleccionar(db, "fiscal");
  if (!t) return {E::SinTabla, {}};

  auto fallo = [](const Status& s) {
    return Escritura{E::Fallo, QStringLiteral("No se pudo escribir el trabajo de impresión: ") + motivo(s)};
  };
  // The previous job goes first: whatever fails further on leaves an empty job, never the last
  // document's lines to be printed again or in front of the new ones.
  for (uint32_t r = 1; r <= t->record_count(); ++r) {
    if (Status s = t->go_to(r); !s) return fallo(s);
    if (t->deleted()) continue;
    if (Status s = t->remove(); !s) return fallo(s);
  }
  Escritura hecho;
  std::vector<std::vector<dbf::Value>> filas;
  filas.reserve(lineas.size());
  // Every line is checked before the first is appended, so one long line in the middle cannot
  // leave the lines before it in the table. The loop stops at the first one that is too long.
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
  // The flush runs after a refusal or a failed append too, because the clearing above must reach
  // the disk. An earlier failure keeps its own message; a flush error is reported only when
  // nothing failed before.
  if (Status s = t->flush(true); !s && hecho.escrito()) hecho = fallo(s);
  return hecho;
}

std::vector<QString> lee_trabajo(Datos& db) {
  std::vector<QString> lineas;
  dbf::Table* t = abre_sin_seleccionar(db, "fiscal");
  if (!t) return lineas;
  // A failed move ends the loop like the end of the table does, and the lines read so far are
  // returned.
  for (Status st = t->go_top(); st && !t->eof(); st = t->skip(1)) lineas.push_back(texto(*t, "linea"));
  return lineas;
}

std::optional<QString> asegura_tablas(Datos& db, std::initializer_list<std::string_view> tablas) {
  for (std::string_view nombre : tablas) {
    dbf::Table* t = db.tabla(nombre);
    if (!t || nombre.empty()) continue;
    // Stops at the first failure, so the tables named after it are not flushed by this call.
    if (Status s = t->flush(true); !s)
      return QStringLiteral("No se pudo asegurar en disco la tabla %1: %2")
          .arg(QString::fromUtf8(nombre.data(), qsizetype(nombre.size())), motivo(s));
  }
  return std::nullopt;
}

}  // namespace qv::pos
