// The whole run of the program: the protected application, the start-up, the stage screens and
// the main menu. main() only calls it.
#pragma once

#include "frame/arranque.h"

namespace qv::ui {

int programa(int argc, char** argv);

// Loads Qt's own Spanish texts (the print and font dialogs, standard buttons, context menus of the
// boxes) from the system's translations into the running application. False when they are not
// installed: those few texts then stay in English.
bool traduce_qt();

// What the subsystems mend at start, handed to arranque(): a restore stopped between its renames
// (before any table opens), then, once the settings are read, a customer's payment, a purchase,
// a stock count and a void that a stop left half done.
Reparaciones reparaciones_de_arranque();

class inicio;
// Plugs every screen that exists into the main menu's buttons (the others stay disabled).
void conecta_pantallas(inicio& menu);

class pdv1;
// Plugs the screens the sale screen opens into its buttons (checkout, returns, customers, till,
// editor); run on every sale screen the main menu opens.
void conecta_venta(pdv1& venta);

class compra;
// Plugs the product search of the point of sale into the purchase screen.
void conecta_compra(compra& c);

class reportes;
// Plugs the fiscal print window into the reports menu (REPORTE Z / REPORTE X).
void conecta_reportes(reportes& r);

class opciones_qv;
// Plugs the screens the options screen opens into its buttons (settings, backup, restore, users,
// rate re-assignment, import, company creation).
void conecta_opciones(opciones_qv& o);

class RegistroPantallas;
// Registers every screen of the program, each with the screen it opens over and the maker that
// builds it with the plugs above (frame/registro_pantallas.h). A new screen is registered here.
void registra_pantallas(RegistroPantallas& r);

}  // namespace qv::ui
