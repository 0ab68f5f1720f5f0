/*
 * Turns the text typed in a rate cell into a field value and writes it to one row. The conversion
 * never touches the table, so a bad text is refused before the table moves.
 */
#include "tax/rejilla.h"

#include "frame/fechas.h"
#include "frame/mascaras.h"
#include "frame/tablas.h"

namespace qv {

std::optional<dbf::Value> valor_celda(const ColumnaTasa& c, const QString& texto, Marcas m) {
  switch (c.tipo) {
    case ColumnaTasa::Tipo::Fecha: {
      const auto f = parse_date_text(texto);
      if (!f) return std::nullopt;
      return dbf::Value::of_date(dbf_date(*f));
    }
    case ColumnaTasa::Tipo::Numero: {
      const auto v = parse_display_text(texto, Blank::Zero, m);
      // A number too wide for its mask comes out as asterisks, so the mask sets the upper limit:
      // "99.99" refuses 100.
      if (!v || *v < Decimal(0) || masked_text(*v, QStringView(c.mascara), m).contains(u'*')) return std::nullopt;
      return dbf::Value::of_number(v->machine_text(c.decimales));
    }
    case ColumnaTasa::Tipo::Codigo:
      return dbf::Value::of_text(texto.trimmed().toUpper().left(3).toStdString());
  }
  return std::nullopt;
}

Celda escribe_celda(dbf::Table& t, const char* tabla, uint32_t fila, const ColumnaTasa& c, const QString& texto,
                    Marcas m) {
  const std::optional<dbf::Value> valor = valor_celda(c, texto, m);
  if (!valor)
    return {Celda::Estado::Invalida, QStringLiteral("Valor no válido en %1: %2").arg(QString::fromUtf8(c.titulo), texto)};
  Fila f(t, tabla);
  Status st = t.go_to(fila);
  // Written only if the move succeeded, otherwise the value could land in another row.
  if (st.is_ok()) st = f.pon(c.campo, *valor);
  if (!st.is_ok()) return {Celda::Estado::Fallo, QStringLiteral("No se pudo grabar el cambio: %1").arg(motivo(st))};
  return {};
}

}  // namespace qv
