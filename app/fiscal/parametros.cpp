#include "fiscal/parametros.h"

#include <string>

#include "frame/datos.h"
#include "frame/rutinas.h"
#include "frame/tablas.h"

namespace qv::fiscal {

namespace {

constexpr AjusteComanda kAjustes[] = {
    {"ancho", "Ancho Ticket", 30, 80},     {"an_01", "Ancho Producto", 10, 30},
    {"an_02", "Entero Cantidad", 5, 12},   {"an_03", "Decimal Cantidad", 0, 3},
    {"an_04", "Entero Monto", 5, 12},      {"an_05", "Decimal Monto", 0, 2},
    {"avance", "Avance Ticket", 1, 15},
};

}  // namespace

std::span<const AjusteComanda> ajustes_comanda() { return kAjustes; }

QString texto_fuente(const QString& nombre, int tamano, bool negrita, bool cursiva) {
  QString n = nombre.trimmed();
  n.remove(u',');
  QString estilo;
  if (negrita) estilo += u'B';
  if (cursiva) estilo += u'I';
  if (estilo.isEmpty()) estilo = QStringLiteral("N");
  // A size of zero or less becomes 8: "Arial", 0 and bold give "Arial,8,B".
  return n + u',' + QString::number(tamano > 0 ? tamano : 8) + u',' + estilo;
}

bool estilo_negrita(const QString& estilo) { return estilo.contains(u'B', Qt::CaseInsensitive); }
bool estilo_cursiva(const QString& estilo) { return estilo.contains(u'I', Qt::CaseInsensitive); }

std::optional<QString> graba_parametro(Datos& db, std::string_view tabla, std::string_view campo,
                                       const dbf::Value& valor) {
  // Settings go into printer commands (footers, serial, port): no control character is stored.
  if (valor.kind == dbf::Value::Kind::Text && tiene_control(QString::fromStdString(valor.text)))
    return QString::fromUtf16(kTextoConControl);
  // The settings screen keeps its tables open: a table it has not opened is left open for it.
  Prestamo t(db, tabla, {}, Prestamo::Fin::Deja);
  if (!t)
    return QStringLiteral("No se pudo abrir la tabla %1: %2")
        .arg(QString::fromUtf8(tabla.data(), qsizetype(tabla.size())),
             QString::fromStdString(db.ultimo_error().message()));
  Status st = Status::ok();
  if (t->eof() || t->bof()) st = t->go_top();
  if (st.is_ok() && t->eof()) st = t->append_blank();
  if (st.is_ok()) st = t.pon(campo, valor);
  if (st.is_ok()) return std::nullopt;
  return QStringLiteral("No se pudo grabar el valor: %1").arg(QString::fromStdString(st.message()));
}

std::vector<Fallo> recarga_parametros(Datos& db, Session& s) {
  std::vector<Fallo> fallos = var_sistema(db, s);
  // Copied before var_impresora() reads the printer settings; taken afterwards, it would compare
  // the new model with itself.
  const QString modelo = s.c_modelo;
  for (Fallo& f : var_impresora(db, s)) fallos.push_back(std::move(f));
  if (s.c_modelo != modelo) s.swsalida = true;
  return fallos;
}

}  // namespace qv::fiscal
