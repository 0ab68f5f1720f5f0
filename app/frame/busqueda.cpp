/*
 * Turns the tagged parameter text into field names and a simple condition, then walks an open
 * table once to collect the rows for the pick dialog. Names are resolved to column numbers before
 * the walk, and a given name that the table lacks ends the search with no rows. Matching rows are
 * gathered with their sort key, the table is sent back to its former row, and the sorting is then
 * done in memory.
 */
#include "frame/busqueda.h"

#include <algorithm>
#include <string>

#include "dbf/table.h"
#include "frame/datos.h"
#include "frame/fechas.h"
#include "frame/rutinas.h"
#include "frame/tablas.h"

namespace qv {

namespace {

// Takes the text between the tag's name and the next ">", so "<ALIAS ventas>" gives "ventas" and a
// value cannot itself hold a ">".
QString tag(const QString& nombre, const QString& texto) {
  return f_saca(QString(u'<' + nombre + u' '), texto, QStringLiteral(">")).trimmed();
}

QString sin_comillas(QString v) {
  v = v.trimmed();
  // The length test comes first because front and back need a non-empty text, and because a lone
  // quote mark would otherwise match itself as a pair.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
  return v;
}

// The field as the list shows it: dates as dd.mm.yyyy, everything else as its trimmed text.
QString muestra(const dbf::Table& t, int campo) {
  const std::string texto = t.text(t.fields()[campo].name);
  if (t.fields()[campo].type == 'D') {
    // A date field whose text does not parse falls through and is shown as it is stored.
    if (auto d = parse_dbf_date(texto)) return date_text(*d);
  }
  return QString::fromStdString(texto).trimmed();
}

}  // namespace

ParametrosBusca lee_parametros_busca(const QString& x) {
  ParametrosBusca p;
  p.ventana = tag(QStringLiteral("VENTANA"), x);
  p.alias = tag(QStringLiteral("ALIAS"), x);
  const QString campos = tag(QStringLiteral("CAMPOS"), x), titulos = tag(QStringLiteral("TITULOS"), x);
  p.campo1 = campos.section(u',', 0, 0).trimmed();
  p.campo2 = campos.section(u',', 1, 1).trimmed();
  p.titulo1 = titulos.section(u',', 0, 0).trimmed();
  p.titulo2 = titulos.section(u',', 1, 1).trimmed();
  p.retorno = tag(QStringLiteral("RETORNO"), x);
  p.buscando = tag(QStringLiteral("BUSCANDO"), x);
  p.ordenado = tag(QStringLiteral("ORDENADO"), x);
  // The trim done by tag is left out here: the dialog joins this text straight onto "Buscar",
  // where a leading blank matters.
  p.titulo_buscar = f_saca(QStringLiteral("<TITULO BUSCAR "), x, QStringLiteral(">"));
  const QString filtro = tag(QStringLiteral("FILTRO"), x);
  if (!filtro.isEmpty() && filtro.compare(QStringLiteral("verdad"), Qt::CaseInsensitive) != 0) {
    const qsizetype igual = filtro.indexOf(u'=');
    // The text is cut at the first "=", so "clave=A=1" compares clave with "A=1". Both "=5" and
    // "abc" leave the field name empty and end in the error below, as does a name with a blank
    // inside.
    p.filtro_campo = igual > 0 ? filtro.left(igual).trimmed() : QString();
    p.filtro_valor = igual > 0 ? sin_comillas(filtro.mid(igual + 1)) : QString();
    if (p.filtro_campo.isEmpty() || p.filtro_campo.contains(u' '))
      p.error = QStringLiteral("Condición de búsqueda no válida: ") + filtro;
  }
  const QString otro = tag(QStringLiteral("OTRO VALOR"), x);
  if (!otro.isEmpty()) {
    const qsizetype igual = otro.indexOf(u'=');
    p.otro_variable = igual > 0 ? otro.left(igual).trimmed() : QString();
    p.otro_campo = igual > 0 ? otro.mid(igual + 1).trimmed() : QString();
    if (p.otro_variable.isEmpty() || p.otro_campo.isEmpty()) {
      // With the name cleared, the dialog reports no variable to assign. The message set next
      // replaces one left by the filter.
      p.otro_variable.clear();
      p.error = QStringLiteral("Asignación no válida: ") + otro;
    }
  }
  return p;
}

std::vector<FilaBusca> filas_busca(Datos& db, const ParametrosBusca& p, const QString& texto) {
  std::vector<FilaBusca> filas;
  if (!p.error.isEmpty()) return filas;
  dbf::Table* t = db.tabla(p.alias.toStdString());
  if (!t || p.alias.isEmpty()) return filas;
  auto campo = [&](const QString& n) { return n.isEmpty() ? -1 : t->field_index(n.toStdString()); };
  const int c1 = campo(p.campo1), c2 = campo(p.campo2), ret = campo(p.retorno);
  const int bus = p.buscando.isEmpty() ? -1 : campo(p.buscando);
  const int ord = p.ordenado.isEmpty() ? -1 : campo(p.ordenado);
  const int fil = p.filtro_campo.isEmpty() ? -1 : campo(p.filtro_campo);
  const int otro = p.otro_variable.isEmpty() ? -1 : campo(p.otro_campo);
  // A negative column is an error only where a name was given; campo1 and retorno are required. An
  // empty ordenado merely means unsorted, while a misspelt one yields no rows.
  if (c1 < 0 || ret < 0 || (!p.campo2.isEmpty() && c2 < 0) || (!p.buscando.isEmpty() && bus < 0) ||
      (!p.ordenado.isEmpty() && ord < 0) || (!p.filtro_campo.isEmpty() && fil < 0) ||
      (!p.otro_variable.isEmpty() && otro < 0))
    return filas;
  const QString buscado = texto.trimmed().toUpper();
  const uint32_t antes = t->recno();
  std::vector<std::pair<QString, FilaBusca>> con_clave;
  for (Recorrido r(*t); r.valid(); r.next()) {
    auto texto_de = [&](int c) { return QString::fromStdString(t->text(t->fields()[c].name)).trimmed(); };
    if (fil >= 0 && texto_de(fil) != p.filtro_valor) continue;
    // Text typed when there is no BUSCANDO field matches nothing, so the list becomes empty
    // instead of ignoring the search.
    if (!buscado.isEmpty() && (bus < 0 || !texto_de(bus).toUpper().contains(buscado))) continue;
    FilaBusca f;
    f.recno = t->recno();
    f.columna1 = muestra(*t, c1);
    f.columna2 = c2 >= 0 ? muestra(*t, c2) : QString();
    f.retorno = texto_de(ret);
    f.otro = otro >= 0 ? texto_de(otro) : QString();
    con_clave.emplace_back(ord >= 0 ? texto_de(ord) : QString(), std::move(f));
  }
  (void)t->go_to(antes);  // back where the screen stood; a failure leaves the table at the walk's end
  // Rows with equal keys keep the order of the walk, and so do all rows when no sort field is
  // given, their keys being empty. Keys compare as text: "10" comes before "9".
  std::stable_sort(con_clave.begin(), con_clave.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [clave, f] : con_clave) filas.push_back(std::move(f));
  return filas;
}

}  // namespace qv
