/*
 * Reads and writes the quick-button tables for the sale screen and the editor. The table functions
 * borrow their table through a Prestamo for the length of the call and keep nothing between calls.
 * Single rows are found by key, a letter for `mimenu` and letter plus digit for `botones`, while
 * lists walk the rows in physical order and are put in order afterwards. A write is flushed before
 * success is reported.
 */
#include "pos/menu_botones.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "frame/tablas.h"

namespace qv::pos {
namespace {

using dbf::Value;
using Fin = Prestamo::Fin;

// The two tables the quick buttons live in, in their key order, open for the screens after.
struct Menus : Prestamo {
  explicit Menus(Datos& db) : Prestamo(db, "mimenu", "mimenu", Fin::Deja) {}
  // A successful seek leaves the table on the row found, so the callers can read or write its
  // fields next.
  bool busca(const QString& letra) { return ok() && tabla().seek_tag("mimenu", letra.toStdString()); }
};
struct Botones : Prestamo {
  explicit Botones(Datos& db) : Prestamo(db, "botones", "botones", Fin::Deja) {}
  bool busca(const QString& clave) { return ok() && tabla().seek_tag("botones", clave.toStdString()); }
};

// Live menus by letter (the first row of a letter wins, as a keyed look-up would find it).
std::map<QString, QString> menus(Datos& db) {
  std::map<QString, QString> out;
  Menus t(db);
  if (!t) return out;
  for (Recorrido r(t, Recorrido::Desde::Fisico); r.valid(); r.next()) {
    QString letra = t.texto("mimenu").trimmed().toUpper();
    // try_emplace keeps the name already there: a row "A" with CAFE and a later row "a" with TE
    // give A with CAFE.
    if (!letra.isEmpty()) out.try_emplace(letra, t.texto("nombre").trimmed());
  }
  return out;
}

}  // namespace

QString digito_boton(int i) { return i == 10 ? QStringLiteral("0") : QString::number(i); }

QString titulo_menu(Datos& db, const QString& letra) {
  Menus t(db);
  return t.busca(letra) ? letra + QStringLiteral(" - ") + t.texto("nombre").trimmed() : kSinMenu;
}

std::array<QString, 10> nombres_botones(Datos& db, const QString& letra) {
  std::array<QString, 10> out;
  Botones t(db);
  // For letter A the keys run A1 to A9, then A0, which fills the last slot, out[9].
  for (int i = 1; i <= 10; ++i)
    if (t.busca(letra + digito_boton(i))) out[i - 1] = t.texto("nombre").trimmed();
  return out;
}

std::vector<QString> lista_menus(Datos& db) {
  std::vector<QString> out;
  for (const auto& [letra, nombre] : menus(db)) out.push_back(letra + QStringLiteral(" - ") + nombre);
  return out;
}

QString menu_vecino(Datos& db, const QString& letra, int paso) {
  const auto m = menus(db);
  if (m.empty()) return QStringLiteral("A");
  if (paso >= 0) {
    // With menus A, C and F, forward from C gives F, from F wraps to A, and from the missing B
    // gives C.
    auto it = m.upper_bound(letra);
    return it == m.end() ? m.begin()->first : it->first;
  }
  // lower_bound lands on the letter itself or the next one present, so the entry before it is the
  // answer. With menus A, C and F, going back from C or B gives A, from D gives C, and from A
  // wraps to F.
  auto it = m.lower_bound(letra);
  return it == m.begin() ? m.rbegin()->first : std::prev(it)->first;
}

std::optional<QString> letra_de_tecla(QChar tecla) {
  const QChar u = tecla.toUpper();
  if (u >= u'A' && u <= u'Z') return QString(u);
  return std::nullopt;
}

QString nombre_menu(Datos& db, const QString& letra) {
  Menus t(db);
  return t.busca(letra) ? t.texto("nombre").trimmed() : kSinNombre;
}

bool guarda_nombre_menu(Datos& db, const QString& letra, const QString& nombre) {
  if (letra.trimmed().isEmpty()) return false;
  Menus t(db);
  if (!t) return false;
  if (!t.busca(letra) && !t.agrega({{"mimenu", Value::of_text(letra.toStdString())}}).is_ok()) return false;
  bool ok = t.pon_texto("nombre", nombre.left(15)).is_ok();
  // The flush comes first in the test so that it runs even when writing the name failed.
  return t->flush(false).is_ok() && ok;
}

QString descripcion_producto(Datos& db, const QString& codigo) {
  Prestamo t(db, "almacen", "codigo", Fin::Deja);
  if (t && !codigo.trimmed().isEmpty() && t->seek_tag("codigo", codigo.trimmed().toStdString()))
    return t.texto("nombre").trimmed();
  return kSinDescripcion;
}

std::vector<Boton> botones_del_menu(Datos& db, const QString& letra) {
  std::vector<Boton> out;
  Botones t(db);
  if (!t) return out;
  for (Recorrido r(t, Recorrido::Desde::Fisico); r.valid(); r.next()) {
    Boton b{t.texto("mimenu").trimmed(), t.texto("boton").trimmed(), t.texto("codigo").trimmed(),
            t.texto("nombre").trimmed()};
    if (b.mimenu == letra && !b.boton.isEmpty()) out.push_back(b);
  }
  // Digits compare as text, so button "0", the tenth, is listed before "1".
  std::stable_sort(out.begin(), out.end(), [](const Boton& a, const Boton& b) { return a.boton < b.boton; });
  return out;
}

bool actualiza_boton(Datos& db, const QString& letra, const QString& digito, const QString& codigo,
                     const QString& descripcion) {
  Botones t(db);
  if (!t) return false;
  const bool existe = t.busca(letra + digito);
  const QString cod = codigo.trimmed();
  // An empty code removes the button; there is no point adding a blank row just to delete it.
  if (cod.isEmpty()) {
    // Removing a button that has no row counts as success.
    bool ok = !existe || t->remove().is_ok();
    return t->flush(false).is_ok() && ok;
  }
  // The order must match the table's first four fields, because replace below addresses them by
  // position, 0 to 3.
  const std::vector<Value> fila{Value::of_text(letra.toStdString()), Value::of_text(digito.toStdString()),
                                Value::of_text(cod.toStdString()),
                                Value::of_text(descripcion.left(30).toStdString())};
  bool ok = true;
  if (existe) {
    for (size_t i = 0; i < fila.size() && ok; ++i) ok = t->replace(int(i), fila[i]).is_ok();
  } else {
    ok = t->append(fila).is_ok();
  }
  return t->flush(false).is_ok() && ok;
}

}  // namespace qv::pos
