/*
 * Hashes and compares operator keys, and applies the rules of the login and of saving or deleting
 * users on top of that. A login attempt walks the user table row by row, comparing the typed key
 * with each stored one until one matches, and replaces a readable match by its hash through
 * guarda_clave. Saving a user goes through the same function, so both paths check that the hash
 * fits its field. Results reach the rest of the program through the session: c_usuario, swsalida
 * and la_etapa.
 */
#include "frame/clave.h"

#include <sodium.h>

#include <filesystem>

#include "frame/datos.h"
#include "frame/tablas.h"

namespace qv {

namespace {

// libsodium must be set up once before use; sodium_init is safe to call again and from threads.
bool sodium_listo() {
  // sodium_init answers 0 the first time, 1 when already set up and -1 on failure. The static
  // keeps that first answer, so a failure lasts for the whole run.
  static const bool listo = sodium_init() >= 0;
  return listo;
}

}  // namespace

CostoClave CostoClave::interactivo() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

CostoClave CostoClave::minimo() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

QString normaliza_clave(const QString& clave) { return clave.trimmed().toUpper(); }

// Normalises the key itself, as compara_clave does, so " abc " and "ABC" open the same account.
// The text produced carries its own salt and cost, which is why verifying needs no CostoClave.
std::optional<std::string> hash_clave(const QString& clave, const CostoClave& costo) {
  if (!sodium_listo()) return std::nullopt;
  const QByteArray texto = normaliza_clave(clave).toUtf8();
  char salida[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(salida, texto.constData(), static_cast<unsigned long long>(texto.size()),
                        costo.operaciones, costo.memoria) != 0)
    return std::nullopt;
  return std::string(salida);
}

// The prefix alone decides how compara_clave treats a stored text: as a hash to verify, or as a
// readable key to compare directly.
bool es_hash_clave(std::string_view guardada) {
  return guardada.starts_with("$argon2id$") || guardada.starts_with("$argon2i$");
}

// Salts differ from row to row, so a typed key cannot be hashed once and looked up; each stored
// hash needs its own slow verification.
Coincidencia compara_clave(std::string_view guardada, const QString& tecleada) {
  const QString tecleo = normaliza_clave(tecleada);
  if (tecleo.isEmpty()) return Coincidencia::Distinta;
  if (!es_hash_clave(guardada)) {
    const QString legible = normaliza_clave(QString::fromUtf8(guardada.data(), qsizetype(guardada.size())));
    return !legible.isEmpty() && legible == tecleo ? Coincidencia::IgualLegible : Coincidencia::Distinta;
  }
  if (!sodium_listo()) return Coincidencia::Distinta;
  const std::string hash(guardada);  // verify wants a NUL-terminated text
  const QByteArray texto = tecleo.toUtf8();
  return crypto_pwhash_str_verify(hash.c_str(), texto.constData(), static_cast<unsigned long long>(texto.size())) == 0
             ? Coincidencia::Igual
             : Coincidencia::Distinta;
}

QString texto_clave_invalida(int fallos) {
  // The remainder keeps the count to one digit: 3 shows as "3", 12 would show as "2".
  return QStringLiteral("CLAVE INVALIDA, Intento ") + QString::number(fallos % 10) + QStringLiteral(" de 3");
}

QString titulo_seguridad(const Session& s) {
  return QStringLiteral("SEGURIDAD ") + s.miproyecto.section(u'\n', 0, 0);
}

bool guarda_clave(Datos& db, std::string_view alias, const QString& clave, const CostoClave& costo) {
  dbf::Table* t = db.tabla(alias);
  if (!t || t->eof()) return false;
  const int campo = t->field_index("clave");
  if (campo < 0) return false;
  const std::optional<std::string> hash = hash_clave(clave, costo);
  // Checked before writing, so the row keeps its old key when the field is too short: a hash of 97
  // characters needs a field of at least 97.
  if (!hash || hash->size() > t->fields()[size_t(campo)].length) return false;
  return t->replace(campo, dbf::Value::of_text(*hash)).is_ok();
}

Acceso::Acceso(Session& s, Datos& db, CostoClave costo) : s_(s), db_(db), costo_(costo) {
  s_.la_etapa = 0;
  s_.swsalida = false;
}

bool Acceso::acceso_automatico() {
  std::error_code ec;
  // With the error_code overload, a directory that cannot be examined counts as having no marker
  // instead of throwing.
  if (!std::filesystem::exists(s_.zubica / kMarcaAccesoAuto, ec)) return false;
  const std::string alias = s_.alias_usuario.toStdString();
  bool entra = false;
  if (db_.abrir(alias)) {
    dbf::Table* t = db_.tabla(alias);
    if (t->go_top().is_ok() && !t->eof()) {
      s_.c_usuario = QString::fromStdString(t->text("nombre"));
      entra = true;
    }
  }
  // Closes everything in the shared Datos, not just the user table, so no table pointer obtained
  // earlier may be used afterwards.
  db_.cerrar_todo();
  return entra;
}

Intento Acceso::confirma(const QString& tecleada) {
  Intento r;
  if (normaliza_clave(tecleada).isEmpty()) {
    r.aviso = QString::fromUtf16(kClaveEnBlanco);
    return r;
  }
  const std::string alias = s_.alias_usuario.toStdString();
  // Does not touch fallos_, so trouble with the table never uses up an attempt. The message is
  // copied before cerrar_todo, which may overwrite the very status that st refers to.
  auto falla_tabla = [&](const Status& st) {
    r.resultado = Intento::Resultado::SinTabla;
    r.error = error_de(Fallo{QStringLiteral("seguridad"), QString::fromStdString(st.message()), s_.alias_usuario});
    db_.cerrar_todo();
    return r;
  };
  if (!db_.abrir(alias)) return falla_tabla(db_.ultimo_error());
  dbf::Table* t = db_.tabla(alias);
  Recorrido fila(*t);
  if (!fila.status().is_ok()) return falla_tabla(fila.status());

  if (!fila.valid()) {
    // No users yet: whoever starts the program creates them.
    s_.c_usuario.clear();
    r.resultado = Intento::Resultado::Entra;
    db_.cerrar_todo();
    return r;
  }
  // The walk moves the table's own current row, so t->get reads the row being visited and
  // guarda_clave writes to that same row.
  for (; fila.valid(); fila.next()) {
    const dbf::Value guardada = t->get("clave");
    const Coincidencia c = compara_clave(guardada.text, tecleada);
    if (c != Coincidencia::Distinta) {
      // A readable key that fails to be re-stored still logs in; it is replaced next time.
      if (c == Coincidencia::IgualLegible) guarda_clave(db_, alias, tecleada, costo_);
      // The name has to be read before cerrar_todo, which destroys the table t points to.
      s_.c_usuario = QString::fromStdString(t->text("nombre"));
      r.resultado = Intento::Resultado::Entra;
      db_.cerrar_todo();
      return r;
    }
  }
  // The loop also ends when a read fails; without this check that would be counted as a wrong key.
  if (!fila.status().is_ok()) return falla_tabla(fila.status());
  db_.cerrar_todo();

  ++fallos_;
  r.aviso = texto_clave_invalida(fallos_);
  // Failures 1 and 2 answer Invalida; the third shows "Intento 3 de 3", sets swsalida and answers
  // Agotada.
  if (fallos_ >= kIntentosClave) {
    s_.swsalida = true;
    r.resultado = Intento::Resultado::Agotada;
  } else {
    r.resultado = Intento::Resultado::Invalida;
  }
  return r;
}

// Reads swsalida to choose the stage, so cancela or the last failed attempt must come before it.
void Acceso::cierra() {
  db_.cerrar_todo();
  s_.la_etapa = s_.swsalida ? 5 : 4;
}

void Acceso::cancela() { s_.swsalida = true; }

// The checks that need no writing come first, so a new user without a key leaves the table
// untouched. For a new row the name is appended first, because guarda_clave works on the current
// row.
GrabaUsuario graba_usuario(Datos& db, std::string_view alias, bool nuevo, const QString& nombre, const QString& clave,
                           const CostoClave& costo) {
  using E = GrabaUsuario::Estado;
  dbf::Table* t = db.tabla(alias);
  if (!t) return {E::Fallo, motivo(db.ultimo_error())};
  const bool con_clave = !normaliza_clave(clave).isEmpty();
  if (nuevo && !con_clave) return {E::ClaveEnBlanco, {}};
  if (nuevo) {
    // The row gets its key before anything else can see it; a key that cannot be stored takes
    // the new row away again rather than leave a user nobody can log in as.
    if (Status s = t->append({dbf::Value::of_text(nombre.toStdString())}); !s) return {E::Fallo, motivo(s)};
    if (!guarda_clave(db, alias, clave, costo)) {
      Status s = t->eof() ? Status::ok() : t->remove();
      // Once the row is gone, the last row becomes the current one. NoCabe is answered only if
      // this undo worked; otherwise the table's own error is reported as Fallo.
      if (s) s = t->go_bottom();
      return {s ? E::NoCabe : E::Fallo, s ? QString() : motivo(s)};
    }
    return {};
  }
  // An empty key box keeps the stored key; a typed one replaces it.
  if (con_clave && !guarda_clave(db, alias, clave, costo)) return {E::NoCabe, {}};
  // The name is written after the key, so when the key is refused the stored name is still the old
  // one.
  Fila f(*t, std::string(alias));
  if (Status s = f.pon_texto("nombre", nombre); !s) return {E::Fallo, motivo(s)};
  return {};
}

// Each step runs only if the one before succeeded, so the first error is the one returned. After
// deleting the last user, skip reaches the end of the table and go_bottom steps back to a real
// row.
Status borra_usuario(dbf::Table& t) {
  Status s = t.remove();
  if (s) s = t.skip(1);
  if (s && t.eof()) s = t.go_bottom();
  return s;
}

}  // namespace qv
