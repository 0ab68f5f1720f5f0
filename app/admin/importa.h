// Importing rows from a table file of another system into the customers, the products or the
// suppliers. The operator pairs each target column with a source column; every live row of the
// source is taken, mapped into a staging set under the target names and appended in one step,
// with no filter, no duplicate check and no conversion beyond what the table engine does when a
// value is stored in a column. Nothing is recomputed (stock, balances) afterwards.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "dbf/table.h"
#include "frame/datos.h"

namespace qv {

enum class Destino { Clientes, Almacen, Provee };
const char* tabla_destino(Destino d);  // "clientes", "almacen", "provee"

// The column names of the target table in table order (as the engine stores them), or the
// message when it does not open.
struct CamposDestino {
  QStringList campos;
  QString error;
};
CamposDestino campos_destino(Datos& db, Destino d);

// One pair of the mapping: the target column filled from the source column, shown "DESTINO,ORIGEN".
struct Par {
  QString destino, origen;
  QString texto() const { return destino + u',' + origen; }
  bool operator==(const Par&) const = default;
};

// The source: any table file the engine reads (every DBF version it knows), opened for reading
// only and without its index file, so the file is never changed and a foreign or damaged index
// does not stop the import. Its live rows are read in stored order.
class OrigenImportacion {
 public:
  OrigenImportacion();
  ~OrigenImportacion();
  // Closes the table held, then opens `archivo`: nothing when it opened, else the message naming
  // the file (and no table is held).
  std::optional<QString> abre(const std::filesystem::path& archivo);
  void cierra();
  bool abierto() const { return tabla_ != nullptr; }
  QStringList campos() const;
  dbf::Table* tabla() const { return tabla_.get(); }

 private:
  std::unique_ptr<dbf::Table> tabla_;
};

// The staging set: for every source row, the mapped values under the target names, in the order
// of the pairs. A pair given twice counts once.
struct Seleccion {
  std::vector<std::string> columnas;
  std::vector<std::vector<dbf::Value>> filas;
};

inline constexpr char kErrorSeleccion[] = "Existe un error en los datos seleccionados";
inline constexpr char kErrorCursor[] = "Existe un error en los datos seleccionados del cursor";
inline constexpr char kSinRegistros[] = "No existen registros a importar...";

struct Importado {
  enum class Como {
    Nada,       // an empty mapping: nothing is done, nothing is said
    Error,      // the selection or the append failed: the message (kErrorSeleccion / kErrorCursor and why)
    Vacio,      // the source has no rows: kSinRegistros
    Cancelado,  // the confirmation was answered no
    Hecho,      // every row appended: the closing message
  };
  Como como = Como::Nada;
  int filas = 0;
  QString mensaje;
};

// The question asked before anything is written: "Registros a importar: N" + line break +
// "Confirme la operación".
QString pregunta_importar(int filas);

// Runs the import of `pares` from `origen` into the target. The selection fails (kErrorSeleccion)
// without a source, with a source column the source lacks, with a target column paired with two
// different source columns, or on a row that cannot be read. After `confirma(n)` answers yes, the
// append fails (kErrorCursor) for a target column the target lacks or a value the column cannot
// take; it is all or nothing: on a failure no row is appended. The target is written durably and
// closed.
Importado importa(Datos& db, Destino destino, const OrigenImportacion& origen, const std::vector<Par>& pares,
                  const std::function<bool(int filas)>& confirma);

}  // namespace qv
