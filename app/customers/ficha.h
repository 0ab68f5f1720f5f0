// The customer record: the id typed in its mask (one letter, upper case, then nine digits), the
// checks on leaving the id box, storing a new or edited customer, and deleting one.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "frame/datos.h"

namespace qv::clientes {

inline const QString kRifEnBlanco = QStringLiteral("EL RIF NO PUEDE ESTAR EN BLANCO");
inline const QString kRifExiste = QStringLiteral("EL RIF INDICADO YA EXISTE");
inline const QString kVerifique = QStringLiteral("VERIFIQUE LA INFORMACION...");

// The id as the mask takes it: a letter (upper-cased) first, then up to nine digits; anything
// else typed is dropped. "v123456789" -> "V123456789"; "" -> "".
QString rif_tecleado(const QString& tecleado);

// The fields the record screen edits.
struct Ficha {
  QString rif, nombre, contacto, telefonos, direccion;
};

// The current row of `clientes` as the record shows it (blank when none).
Ficha lee_ficha(Datos& db, uint32_t fila);

// The check on leaving the id box: nothing when the id may be stored for the customer at `fila`
// (0 for a new customer), else the message to show (two lines). Another customer holding the
// same id refuses it; the customer's own id is accepted.
std::optional<QString> revisa_rif(Datos& db, const QString& rif, uint32_t fila);

// Stores the record: appended when `fila` is 0, else written over row `fila`; balances and
// payment form untouched. Every text goes in upper case. Refused like revisa_rif() for an
// empty or taken id. Flushed durably. The stored row's number, or the message.
struct Grabado {
  uint32_t fila = 0;
  QString error;
};
Grabado graba_ficha(Datos& db, const Ficha& f, uint32_t fila);

// Deletes the customer at `fila` at once: sales and payments stay, and count again for a
// customer created later with the same id when the balances are recomputed. Flushed durably.
std::optional<QString> borra_cliente(Datos& db, uint32_t fila);

}  // namespace qv::clientes
