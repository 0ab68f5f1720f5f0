/*
 * Looks up and edits menus and buttons straight in their tables, with nothing cached between
 * calls. A menu is found by its letter and a button by letter plus digit, so button 10 of menu A
 * has the key "A0". A table that cannot be opened reads as no data: the readers give back empty
 * results or a fixed caption, and the writers return false. The writers work on the record a seek
 * or append has just left current, so no other move in that table may come in between.
 */
#include "pos/menu_botones.h"

#include "pos/campos.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace qv::pos {
namespace {

using dbf::Value;

// Live menus by letter (the first row of a letter wins, as a keyed look-up would find it).
std::map<QString, QString> menus(Datos& db) {
  // The map keeps the letters sorted, which both lista_menus and menu_vecino depend on.
  std::map<QString, QString> out;
  dbf::Table* t = abre(db, "mimenu", "mimenu");
  if (!t) return out;
  // Record numbers start at 1. Rows that cannot be read or are marked deleted are passed over.
  for (uint32_t r = 1; r <= t->record_count(); ++r) {
    if (!t->go_to(r).is_ok() || t->eof() || t->deleted()) continue;
    QString letra = texto(*t, "mimenu").trimmed().toUpper();
    if (!letra.isEmpty()) out.try_emplace(letra, texto(*t, "nombre").trimmed());
  }
  return out;
}

dbf::Table* busca_menu(Datos& db, const QString& letra) {
  dbf::Table* t = abre(db, "mimenu", "mimenu");
  // On success the table stays on the found row, ready for the caller to read or replace its
  // fields.
  return t && t->seek_tag("mimenu", letra.toStdString()) ? t : nullptr;
}

}  // namespace

QString digito_boton(int i) { return i == 10 ? QStringLiteral("0") : QString::number(i); }

QString titulo_menu(Datos& db, const QString& letra) {
  dbf::Table* t = busca_menu(db, letra);
  return t ? letra + QStringLiteral(" - ") + texto(*t, "nombre").trimmed() : kSinMenu;
}

std::array<QString, 10> nombres_botones(Datos& db, const QString& letra) {
  std::array<QString, 10> out;
  dbf::Table* t = abre(db, "botones", "botones");
  if (!t) return out;
  // Button 10 is sought under digit 0 and lands in the last slot, out[9]; a key without a row
  // leaves its slot empty.
  for (int i = 1; i <= 10; ++i)
    if (t->seek_tag("botones", (letra + digito_boton(i)).toStdString())) out[i - 1] = texto(*t, "nombre").trimmed();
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
  // With menus A, C and F, a step forward from B gives C and from F wraps to A; a step back from D
  // gives C and from A wraps to F. A paso of 0 counts as forward.
  if (paso >= 0) {
    auto it = m.upper_bound(letra);
    return it == m.end() ? m.begin()->first : it->first;
  }
  auto it = m.lower_bound(letra);
  return it == m.begin() ? m.rbegin()->first : std::prev(it)->first;
}

std::optional<QString> letra_de_tecla(QChar tecla) {
  const QChar u = tecla.toUpper();
  // An accented letter or Ñ lies outside this range and selects nothing.
  if (u >= u'A' && u <= u'Z') return QString(u);
  return std::nullopt;
}

QString nombre_menu(Datos& db, const QString& letra) {
  dbf::Table* t = busca_menu(db, letra);
  return t ? texto(*t, "nombre").trimmed() : kSinNombre;
}

bool guarda_nombre_menu(Datos& db, const QString& letra, const QString& nombre) {
  if (letra.trimmed().isEmpty()) return false;
  dbf::Table* t = busca_menu(db, letra);
  // A null here can mean a missing row or a table that did not open, so the table is asked for
  // again before a row is added. The replace below then fills in the name on that new row.
  if (!t) {
    t = abre(db, "mimenu", "mimenu");
    if (!t || !t->append({Value::of_text(letra.toStdString()), Value::of_text("")}).is_ok()) return false;
  }
  // Names are cut to 15 characters.
  bool ok = t->replace("nombre", Value::of_text(nombre.left(15).toStdString())).is_ok();
  // The flush stands first so that it runs even when the replace failed.
  return t->flush(false).is_ok() && ok;
}

QString descripcion_producto(Datos& db, const QString& codigo) {
  dbf::Table* t = abre(db, "almacen", "codigo");
  if (t && !codigo.trimmed().isEmpty() && t->seek_tag("codigo", codigo.trimmed().toStdString()))
    return texto(*t, "nombre").trimmed();
  return kSinDescripcion;
}

std::vector<Boton> botones_del_menu(Datos& db, const QString& letra) {
  std::vector<Boton> out;
  dbf::Table* t = abre(db, "botones", "botones");
  if (!t) return out;
  for (uint32_t r = 1; r <= t->record_count(); ++r) {
    if (!t->go_to(r).is_ok() || t->eof() || t->deleted()) continue;
    Boton b{texto(*t, "mimenu").trimmed(), texto(*t, "boton").trimmed(), texto(*t, "codigo").trimmed(),
            texto(*t, "nombre").trimmed()};
    // The letter is compared exactly, so a lower-case letra does not match an upper-case row.
    if (b.mimenu == letra && !b.boton.isEmpty()) out.push_back(b);
  }
  // Digits compare as text, so button 10, stored as "0", comes before "1". Rows with the same
  // digit keep their table order.
  std::stable_sort(out.begin(), out.end(), [](const Boton& a, const Boton& b) { return a.boton < b.boton; });
  return out;
}

bool actualiza_boton(Datos& db, const QString& letra, const QString& digito, const QString& codigo,
                     const QString& descripcion) {
  dbf::Table* t = abre(db, "botones", "botones");
  if (!t) return false;
  // A successful seek also makes that row current, and remove and replace below act on it.
  const bool existe = t->seek_tag("botones", (letra + digito).toStdString());
  const QString cod = codigo.trimmed();
  // An empty code removes the button; there is no point adding a blank row just to delete it.
  if (cod.isEmpty()) {
    // Removing a button that does not exist counts as success.
    bool ok = !existe || t->remove().is_ok();
    return t->flush(false).is_ok() && ok;
  }
  const std::vector<Value> fila{Value::of_text(letra.toStdString()), Value::of_text(digito.toStdString()),
                                Value::of_text(cod.toStdString()),
                                Value::of_text(descripcion.left(30).toStdString())};
  bool ok = true;
  if (existe) {
    // The index doubles as the field number, so fila must list letter, digit, code and caption in
    // the table's own column order. The loop stops at the first field that fails.
    for (size_t i = 0; i < fila.size() && ok; ++i) ok = t->replace(int(i), fila[i]).is_ok();
  } else {
    ok = t->append(fila).is_ok();
  }
  return t->flush(false).is_ok() && ok;
}

}  // namespace qv::pos
