// The start-up of a session before any screen shows: the single-instance guard, the session
// values read from the settings tables, the fiscal command list made anew, and the check that
// every data table is there; then the start-up stages and the ways out of the program. Each
// returns what went wrong, and what to do next, as values for the screen layer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "dbf/status.h"
#include "frame/session.h"
#include "frame/testigo.h"

namespace qv {

class Datos;

// The two texts of the data directory check.
inline constexpr char16_t kErrorIntegridad[] = u"Error en la Integridad del Sistema...";
QString error_verificacion(const QString& archivo);  // "Error en la Verificación de la Información..." + "\n" + "Archivo: " + archivo
// A catalogue row whose name is no plain table name: error_verificacion(name) + "\n" + this.
inline constexpr char16_t kRenglonDanado[] = u"Renglón dañado del catálogo: el nombre no es una tabla.";

// Makes the fiscal command list `fiscal` anew and empty in the data directory (one field,
// `linea` C200), whatever the last session left there. A `fiscal` open in `db` is closed
// first; one that another program holds is refused (Locked) and left untouched.
Status crea_fiscal(Datos& db);

// What the subsystems built on the frame mend at start (a restore, a payment, a purchase, a stock
// count or a void that a stop left half done). The program's wiring hands them in, so the frame
// never includes the subsystems that build on it. Either may be empty.
struct Reparaciones {
  // Before any table is opened, with the data directory (a swap of folders stopped between its
  // two renames is finished here, so the start never makes an empty data directory anew).
  std::function<void(const std::filesystem::path& zudat)> antes_de_abrir;
  // Once the settings are read and before the fiscal list is made; its failures join the report.
  std::function<std::vector<Fallo>(Datos&)> tras_los_ajustes;
};

// Initialises the session: the display marks and conventions, every default, the general
// settings (`sistema`), the company (`xcontrol`) and the printer (`impresora`), the empty
// fiscal command list; then no table is open. The failures are for the error report, one per
// setting that could not be read or per table that could not be opened or made; the settings
// concerned keep their defaults.
std::vector<Fallo> inicio(Datos& db, Session& s, const Reparaciones& r = {});

// The start-up check of the data directory: opens `datos` and, row by row in stored order,
// opens the table each row names (which makes a missing one from its template) and closes it
// again. Returns the messages to show, in order: kErrorIntegridad alone when `datos` cannot be
// opened, else error_verificacion(name) for each table that cannot be opened. A row naming no
// plain table (es_nombre_tabla: a folder, "..", an extension) is a damaged row: reported with
// kRenglonDanado and skipped, never opened. Tables open before the call stay open, and the
// selection is put back.
std::vector<QString> ubica_archivo(Datos& db);

// What the start-up leaves the screen layer to do.
struct Arranque {
  enum class Siguiente {
    Salir,   // another copy runs: quit at once, showing nothing
    Etapas,  // open the stage screen entra1 (la_etapa is 1)
  };
  Siguiente siguiente = Siguiente::Salir;
  std::vector<Fallo> fallos;    // first, each through the error report (errHandler, error_de)
  std::vector<QString> avisos;  // then ubica_archivo's messages: information icon, title c_aviso
};

// The program's start, steps that need no window: the program directory is the current
// directory (the data directory `datos/` under it); the guard ya_abierta(titulo) quits a second
// copy before anything is read or made; otherwise `db` becomes the set of tables of that
// directory, the temporaries a stopped replacement left in the program and data folders are
// removed (quita_temporales), the restore's repair runs, inicio() fills `s` and makes `fiscal`
// anew, ubica_archivo() checks the data directory, and la_etapa is 1. No table is open
// afterwards. Nothing here stops the start but the guard. When Salir, `db` and `s` are left as
// they were.
Arranque arranque(Session& s, std::optional<Datos>& db,
                  const QString& titulo = QString::fromUtf16(kTituloAplicacion), const Reparaciones& r = {});

// The stage screen's timer tick: what to open for la_etapa (0 nothing, 1 the splash, 2 the
// login, 4 or more close the stage screen; any other value nothing).
enum class AccionEtapa { Nada, AbreSplash, AbreLogin, CierraEtapas };
AccionEtapa etapa_tick(const Session& s);

// The stage screen closes: with la_etapa 4 the main menu opens; with any other stage (an
// abandoned splash, a cancelled or failed login) swsalida is set and salida_sistema() quits.
enum class TrasEtapas { AbreMenu, Salir };
TrasEtapas fin_etapas(Session& s, Datos& db);

// The forced exit: when swsalida is set, closes every table and answers true, "quit at once,
// without a question"; otherwise does nothing and answers false.
[[nodiscard]] bool salida_sistema(Session& s, Datos& db);

}  // namespace qv
