// The session: every value the screens share for the life of the process, as fields of one
// object that start-up fills and every screen reads (no globals, no singletons), and the
// routines that fill it from the settings tables. Nothing here opens a window: a value that
// could not be read comes back as a Fallo for the screen layer's error report.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <QString>

#include "frame/decimal.h"

namespace qv {

class Datos;
namespace fiscal {
class Enlace;
}

// One failed read of a settings field, for the error report: the routine, what went wrong and
// the table that was selected.
struct Fallo {
  QString rutina;
  QString mensaje;
  QString area;
};

// The fixed marker text that `prueba.txt` in the program directory must hold, on its own, for
// test mode. One line ending after it is accepted (editors add one); nothing else is.
inline constexpr char kMarcaPrueba[] = "QUELVO-MODO-PRUEBA-SIN-IMPRESORA";

struct Session {
  // Paths: the program directory and the data directory `datos/` under it.
  std::filesystem::path zubica;
  std::filesystem::path zudat;

  QString mifondo_entra = QStringLiteral("fondo_entra_degra.jpg");
  QString alias_usuario = QStringLiteral("usuario");
  QString c_aviso = QStringLiteral("Aviso del Sistema");
  QString c_aviso1 = QStringLiteral("Aviso del Sistema");
  QString xpic1 = QStringLiteral("999,999,999,999.99");
  QString c_lacoma = QStringLiteral(".");   // grouping mark of the display
  QString c_elpunto = QStringLiteral(",");  // decimal mark of the display
  QString mi_version = QStringLiteral("v4.3 - 07.Mar.22");
  QString miproyecto = proyecto(mi_version);
  // The maker's support contact: the telephone of the error report ("COMUNIQUESE CON SOPORTE
  // AL ... Y"), and the lines of the contact panel and the main menu's web button. Settings of
  // the program, not of the shop: they come with the release and no table holds them.
  QString c_telsoporte = QStringLiteral("0212-555-01-99");
  QString c_soporte_horario = QStringLiteral("Lunes a Viernes de 8:00 a.m. a 5:00 p.m.");
  QString c_soporte_mensajeria = QStringLiteral("@quelvo.soporte");
  QString c_soporte_web = QStringLiteral("https://quelvo.example/");

  // Company, from the first row of `xcontrol` (datos_empresa).
  QString zempresa, mi_empresa;      // name, trimmed
  QString zrif, mi_rif;              // tax identifier as stored
  QString zdireccion, mi_direccion;  // address without trailing blanks
  Decimal mi_alicuota, mi_porcen;
  QString c_num_rif;                 // last nine characters of the identifier without dashes
  bool swkambio = false;             // company identification editable (company creation)

  // Fiscal printer, from `impresora` (var_impresora).
  QString c_tipo = QStringLiteral("1");
  QString c_modelo = QStringLiteral("2");
  QString c_puerto, c_pie1, c_pie2, c_pie3, c_maquina;
  // Digits of the amount and the quantity in the Vantor item command (8+2 and 5+3 digits).
  int c_tf_lm = 10;
  int c_tf_lc = 8;
  // The printer library bound when the main menu opens (fiscal/enlace.h); none before.
  std::shared_ptr<fiscal::Enlace> enlace_fiscal;

  // General settings, from `sistema` (var_sistema). The slip layout defaults are also the
  // values of the shipped settings row.
  QString c_monedalocal, c_formulaprecio, c_tiquera, c_impresora;
  QString c_fuente = QStringLiteral("Courier");
  int c_tamano = 8;
  QString c_estilo = QStringLiteral("N");
  int c_ancho = 40, c_an_01 = 20, c_an_02 = 5, c_an_03 = 3, c_an_04 = 8, c_an_05 = 2, c_avance = 5;

  bool swseleimpre = false;
  // The pending report request: title, layout name and row condition ("verdad": every row).
  QString xtitulo1, xformato1, xcondicion1;
  QString c_impresora_salida;  // the output printer the last report was sent to
  int xanchoven = 1000, xaltoven = 640;
  QString c_usuario;
  int la_etapa = 0;
  bool swsalir = false;
  bool swsalida = false;
  bool swprueba = false;
  Decimal c_cambiodeldia;
  bool swimprimez = false;
  QString wfecha1;
  QString xretorno;  // the main code the product lookup chose; "" when it opens or none was chosen
  QString c_arimprimir;
  int lstatus = 0, lerror = 0;
  QString respuesta;

  // A session with every default, for the program directory `zubica`.
  static Session en(const std::filesystem::path& zubica);

  // The three-line project title for a version text.
  static QString proyecto(const QString& version);

  // The display convention as Decimal wants it.
  Marcas marcas() const;
};

// Applies the session conventions: the display marks and the amount mask. The other
// conventions (deleted rows hidden, exact text equality, failed seeks, dates) are properties of
// the table engine and the shared routines, and hold without being switched on.
void los_sets(Session& s);

// Opens `sistema` and copies the general settings into the session; leaves the table open.
// Fields that cannot be read keep their defaults and come back as failures; a table that
// cannot be opened is one failure and changes nothing. An empty table reads as blank fields.
std::vector<Fallo> var_sistema(Datos& db, Session& s);

// Copies the company record, the current row of `xcontrol` (opened when it is not), into the
// session. An empty table gives an empty company.
std::vector<Fallo> datos_empresa(Datos& db, Session& s);

// Opens `impresora` and copies `tipo`, `modelo`, `puerto`, `pie1`..`pie3` and `maquina`.
std::vector<Fallo> var_impresora(Datos& db, Session& s);

// The slip font from `sistema.fuente`: name, size and style separated by commas. Anything but
// exactly three parts, or a size that is not a whole number above 0, gives "Courier", 8, "N".
void lee_fuente(const QString& fuente, Session& s);

// Test mode: `prueba.txt` in the program directory holds exactly kMarcaPrueba.
bool modo_prueba(const std::filesystem::path& zubica);

// The last nine characters of a tax identifier after its dashes are removed.
QString num_rif(const QString& rif);

}  // namespace qv
