// The quick-button menus (`mimenu`, `botones`): what the sale screen shows for a letter, how
// the arrows and letter keys move between menus, and the editor's rules for storing names and
// buttons. Every change is written at once.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QChar>
#include <QString>

#include "frame/datos.h"

namespace qv::pos {

inline const QString kSinMenu = QStringLiteral("Sin MENU");
inline const QString kSinNombre = QStringLiteral("Sin nombre");
inline const QString kSinDescripcion = QStringLiteral("sin descripcion");

// The digit of button i (1..10): "1".."9", then "0".
QString digito_boton(int i);

// The menu title: the letter, " - " and its name, or "Sin MENU" when the letter has no row.
QString titulo_menu(Datos& db, const QString& letra);
// The captions of the ten buttons of a letter (empty where unassigned), button 1 first.
std::array<QString, 10> nombres_botones(Datos& db, const QString& letra);
// Every menu in letter order as "A - NAME", for the chooser.
std::vector<QString> lista_menus(Datos& db);
// The menu before (paso -1) or after (+1) `letra` in letter order, wrapping; "A" when none
// exists. From a letter without a row it steps to the nearest menu on that side.
QString menu_vecino(Datos& db, const QString& letra, int paso);
// The menu letter a key selects: A..Z in either case, upper-cased; nothing for other keys.
std::optional<QString> letra_de_tecla(QChar tecla);

// Editor: the menu name box's text for a letter, "Sin nombre" when it has no row.
QString nombre_menu(Datos& db, const QString& letra);
// Stores `nombre` as the name of `letra`, adding its row when missing. False for an empty
// letter or a write failure.
bool guarda_nombre_menu(Datos& db, const QString& letra, const QString& nombre);
// The description of a product by its main code, or "sin descripcion".
QString descripcion_producto(Datos& db, const QString& codigo);

struct Boton { QString mimenu, boton, codigo, nombre; };
// The buttons of a letter that have a digit, in key order.
std::vector<Boton> botones_del_menu(Datos& db, const QString& letra);
// "Actualizar Menú": stores code and caption on button letra+digito, one row per key; an
// empty code removes the button. False on a write failure.
bool actualiza_boton(Datos& db, const QString& letra, const QString& digito, const QString& codigo,
                     const QString& descripcion);

}  // namespace qv::pos
