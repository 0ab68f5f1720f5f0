// The one way a store that changes several tables together (a sale, a payment, a purchase)
// survives a stop at any point. Before its first table write the store writes a mark beside the
// tables (replaced in one step, see archivo.h) holding every write it is about to make, with the
// absolute figures it sets:
//   - rows to set: found by their physical row and checked by their key fields, so a row that
//     is gone or is no longer the one the mark saw is left alone;
//   - rows to append: each with the row number it takes (the rows the table had plus the rows
//     the mark appends to it before), so an append whose row the table already has is not made
//     again;
//   - rows to delete (by row, checked by key) and tables to empty.
// The store then carries the writes out (aplica), which flushes every table they touch durably,
// and drops its mark or moves it to its own next stage. A mark found at the next start is carried
// out again from its first write: sets write the same figures, appends already made are skipped,
// a deleted row stays deleted; so nothing counts twice, and the tables end as the whole store
// leaves them, never with part of it.
//
//   Rehacer m;
//   m.agrega(pagos, {{"cliente", ...}, {"monto", cifra(monto)}}, "No se pudo grabar el pago");
//   m.pon(clientes, {"rif"}, {{"saldo", cifra(queda)}}, "No se pudo grabar el saldo");
//   if (Status s = escribe_rehacer(archivo, m); !s) return ...;   // nothing written yet
//   if (auto fallos = m.aplica(db); fallos.empty()) quita_rehacer(archivo);
//   ...
//   at start: if (auto e = repara(db, archivo, ilegible)) report *e;
//
// The file is text: its first line is the store's own (the sale keeps its document number
// there), then `clave=valor` lines: `estado` (the store's stage; 0 means its writes are still
// to be carried out), one line per write in order (`pon`, `agrega`, `quita`, `vacia`), and the
// store's own values under any other key. Values are percent-encoded UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

#include "dbf/status.h"
#include "frame/datos.h"
#include "frame/decimal.h"
#include "frame/tablas.h"

namespace qv {

// A figure at its full precision: the table rounds it once, to its field's decimals, as
// Fila::pon_numero does.
dbf::Value cifra(Decimal d);

// One write of a mark.
struct Escritura {
  enum class Clase { Pon, Agrega, Quita, Vacia };
  Clase clase = Clase::Pon;
  std::string tabla;
  uint32_t fila = 0;  // Pon, Quita: the physical row; Agrega: the row number the new row takes
  Valores clave;      // Pon, Quita: the key fields as the row held them
  Valores valores;    // Pon: the fields set; Agrega: the row
  QString aviso;      // the head of its failure message ("aviso: reason")
};

class Rehacer {
 public:
  // Text, number, date, date-time and logical values are what a mark carries.
  explicit Rehacer(QString titulo = {}) : titulo_(std::move(titulo)) {}

  const QString& titulo() const { return titulo_; }
  int estado() const { return estado_; }
  void pon_estado(int e) { estado_ = e; }
  // The store's own values; empty for a key it does not hold.
  QString dato(std::string_view clave) const;
  void pon_dato(std::string clave, QString valor);

  const std::vector<Escritura>& escrituras() const { return escrituras_; }
  // Once the writes are carried out, the store's later stages keep only their own values.
  void olvida_escrituras() { escrituras_.clear(); }

  // `valores` set on the current row of `t`, checked at redo by the fields `clave` as they are now.
  void pon(Fila& t, std::initializer_list<std::string_view> clave, Valores valores, QString aviso);
  // A row appended to `t` (a borrow that could not open its table counts no rows; its write
  // fails when carried out, with `aviso`).
  void agrega(Fila& t, Valores valores, QString aviso);
  // The current row of `t` deleted, checked by `clave`.
  void quita(Fila& t, std::initializer_list<std::string_view> clave, QString aviso);
  // Every row of `t` gone (a table the mark empties takes no appends from the same mark: a redo
  // would find it empty again and count them from the start).
  void vacia(Fila& t, QString aviso);
  // A write described by hand (a mark of an older format read into this one).
  void anade(Escritura e) { escrituras_.push_back(std::move(e)); }

  std::string texto() const;
  // Nothing for a text that is not a whole mark of this format (no `estado` line, a write or a
  // value that does not read).
  static std::optional<Rehacer> lee(std::string_view texto);

  // Carries out every write in order, then flushes durably every table they touch and the open
  // tables named in `tambien`. A failed write is reported ("aviso: reason") and the others still
  // run. `gancho(n)` runs before the first write (n = 0) and after each one (n writes done), for
  // tests that stop the program there. The tables are borrowed with `fin`. The failures, in
  // order: empty when every write is on disk.
  std::vector<QString> aplica(Datos& db, const std::function<void(size_t hechas)>& gancho = {},
                              std::initializer_list<std::string_view> tambien = {},
                              Prestamo::Fin fin = Prestamo::Fin::Cierra) const;

 private:
  QString titulo_;
  int estado_ = 0;
  std::vector<std::pair<std::string, QString>> datos_;
  std::vector<Escritura> escrituras_;
};

// The mark written in one step (synced, renamed over, folder synced).
Status escribe_rehacer(const std::filesystem::path& archivo, const Rehacer& m);
// The mark file's whole text; nothing when there is none.
std::optional<std::string> texto_rehacer(const std::filesystem::path& archivo);
// The mark file removed, the removal made durable.
void quita_rehacer(const std::filesystem::path& archivo);

// The points of a store's round that tests stop the program at: the mark written, each write
// carried out (`hechas` writes done), every table flushed.
enum class PasoRehacer { Marca, Escrito, Asegurado };
using GanchoRehacer = std::function<void(PasoRehacer paso, size_t hechas)>;

// The whole round of a store whose mark has no later stage: the mark written to `archivo`
// (failing, nothing is written and the answer is `no_marca` + the reason), carried out with
// tables borrowed with `fin`, and dropped once every write is on disk. The first failure, and
// then the mark stays for the store's repair; nothing when stored.
std::optional<QString> lleva_a_cabo(Datos& db, const std::filesystem::path& archivo, const Rehacer& m,
                                    const QString& no_marca, const GanchoRehacer& gancho = {},
                                    Prestamo::Fin fin = Prestamo::Fin::Cierra);

// The start of a store whose mark has no later stage: a mark in `archivo` is carried out and
// dropped. Nothing when there was none or it was carried out; the failures (joined by lines)
// when it could not be, and then it stays for the next start; `ilegible` when it does not read,
// and then it is dropped (only a whole mark is ever renamed into place: what does not read is
// not one to carry out). `lee` reads the file's text (a mark of an older format, say).
using LeeRehacer = std::function<std::optional<Rehacer>(std::string_view texto)>;
std::optional<QString> repara(Datos& db, const std::filesystem::path& archivo, const QString& ilegible,
                              const LeeRehacer& lee = &Rehacer::lee);

}  // namespace qv
