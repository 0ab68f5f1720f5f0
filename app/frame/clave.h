// Operator keys and the login's rules. A key is kept only as a salted, deliberately slow one-way
// hash of the key trimmed and upper-cased (libsodium's Argon2id text form, under 128 characters),
// never in readable form; nothing here logs or returns a key. A key that an older data directory
// kept readable is accepted once when it matches and is then replaced by its hash.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "dbf/status.h"
#include "frame/errores.h"
#include "frame/session.h"

namespace qv {

class Datos;
namespace dbf {
class Table;
}

// How much work and memory one hash costs. Verifying a stored hash uses the cost written in it,
// so a cheaper cost only changes the hashes made from then on.
struct CostoClave {
  unsigned long long operaciones = 0;
  std::size_t memoria = 0;  // bytes

  static CostoClave interactivo();  // what the program uses: libsodium's interactive limits
  static CostoClave minimo();       // the least libsodium accepts; for tests, never for the shop
};

// A key as it is compared and hashed: without leading and trailing blanks, in upper case.
QString normaliza_clave(const QString& clave);

// The hash text of the normalised key (a new random salt each time), or nothing when it cannot
// be made (out of memory).
std::optional<std::string> hash_clave(const QString& clave, const CostoClave& costo = CostoClave::interactivo());

// True when a stored text is a hash this module made, false when it is a readable key.
bool es_hash_clave(std::string_view guardada);

enum class Coincidencia {
  Distinta,
  Igual,         // the stored hash matches
  IgualLegible,  // a readable stored key matches: the caller should store its hash instead
};

// Compares a typed key with a stored one (hash or, from an older data directory, readable),
// both normalised. A blank typed key never matches.
Coincidencia compara_clave(std::string_view guardada, const QString& tecleada);

// The marker file that logs the first user in without a key.
inline constexpr char kMarcaAccesoAuto[] = "accesoauto.mrk";
inline constexpr int kIntentosClave = 3;
inline constexpr int kLargoClaveLogin = 30;    // the login's key box
inline constexpr int kLargoClaveUsuario = 15;  // the users screen's key box

inline constexpr char16_t kClaveEnBlanco[] = u"LA CLAVE NO PUEDE ESTAR EN BLANCO";
// "CLAVE INVALIDA, Intento " + the count as one digit + " de 3".
QString texto_clave_invalida(int fallos);

// The login's window title: "SEGURIDAD " and the first line of miproyecto.
QString titulo_seguridad(const Session& s);

// Stores the hash of `clave` in the current row of the user table under `alias`. False, and the
// row unchanged, when the hash cannot be made, the row cannot be written, or the table's `clave`
// field is too narrow to hold a hash (an older data directory): a cut hash would lock the user out.
bool guarda_clave(Datos& db, std::string_view alias, const QString& clave,
                  const CostoClave& costo = CostoClave::interactivo());

// What one press of "CONFIRMAR" did.
struct Intento {
  enum class Resultado {
    EnBlanco,  // nothing typed: show kClaveEnBlanco (stop icon, c_aviso1); no attempt counted
    Entra,     // logged in: c_usuario is set; close the login
    Invalida,  // wrong key: show `aviso` (OK only, c_aviso1); empty the key box
    Agotada,   // third wrong key: show `aviso`, then close; swsalida is set
    SinTabla,  // the user table could not be opened: `error` goes to the error report
  };
  Resultado resultado = Resultado::EnBlanco;
  QString aviso;
  ErrorRuntime error;
};

// The login's rules, screen aside: one Acceso per opening of the login screen.
class Acceso {
 public:
  // The screen opens: la_etapa 0, no failures, swsalida cleared.
  Acceso(Session& s, Datos& db, CostoClave costo = CostoClave::interactivo());

  // The screen got the focus: with the marker file in the program directory and at least one
  // user, the first user in stored order is the operator (c_usuario) and the answer is true:
  // close as after a login. Otherwise false and nothing changes. Tables are closed after.
  bool acceso_automatico();

  // Checks a typed key against the user table, first match in stored order; with no users any
  // key that is not blank logs in with an empty operator name. Tables are closed after each
  // attempt. A readable key from an older data directory that matches is replaced by its hash.
  Intento confirma(const QString& tecleada);

  // The screen closes: every table closed; la_etapa 4 when swsalida is clear, else 5.
  void cierra();

  // Cancel: swsalida is set (the caller then closes the screen).
  void cancela();

  int fallos() const { return fallos_; }

 private:
  Session& s_;
  Datos& db_;
  CostoClave costo_;
  int fallos_ = 0;
};

// The users screen's writes (the screen only shows the current row of the users table open under
// `alias` and passes what was typed).
struct GrabaUsuario {
  enum class Estado {
    Grabado,        // stored; the current row is the user
    ClaveEnBlanco,  // a new user needs a key: nothing stored
    NoCabe,         // the key could not be stored protected: nothing changed (a new row is taken away)
    Fallo,          // the table could not be written; `mensaje` says why
  };
  Estado estado = Estado::Grabado;
  QString mensaje;
};
// A new user (`nuevo`: a row with the name, then its key) or the current one (its name; its key
// replaced only when one is typed).
GrabaUsuario graba_usuario(Datos& db, std::string_view alias, bool nuevo, const QString& nombre, const QString& clave,
                           const CostoClave& costo = CostoClave::interactivo());
// Deletes the current user and moves to the next one, or the last when it was the last.
Status borra_usuario(dbf::Table& t);

}  // namespace qv
