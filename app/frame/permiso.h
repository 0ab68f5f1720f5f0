// The security key that guards single functions (company creation, ...): one key in the file
// `permiso.mem` in the program directory, kept only as the hash of the key trimmed and
// upper-cased (clave.h). No file means no key is set. Nothing here opens a window: the screens
// hand in how to ask for a key (masked) and how to show a message.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

#include "frame/clave.h"

namespace qv {

inline constexpr char kArchivoPermiso[] = "permiso.mem";

inline constexpr char16_t kTituloPermiso[] = u"AUTORIZACION DE SEGURIDAD";
inline constexpr char16_t kPideClavePermiso[] = u"Clave de Seguridad:";
inline constexpr char16_t kPideNuevaClavePermiso[] = u"Nueva Clave de Seguridad:";
inline constexpr char16_t kClaveIncorrecta[] = u"LA CLAVE ES INCORRECTA, POR FAVOR VERIFIQUE...";
inline constexpr char16_t kTituloClaveIncorrecta[] = u"Aviso";
inline constexpr char16_t kClaveCreada[] = u"Clave creada con Exito, por favor manténgala segura";
inline constexpr char16_t kTituloClaveCreada[] = u"Informacion del Sistema";
inline constexpr char16_t kClaveNoGuardada[] = u"No se pudo guardar la clave de seguridad, no se cambio nada";
inline constexpr int kSegundosClaveIncorrecta = 5;

// How the screens ask and tell.
struct PreguntasPermiso {
  // An input box with masked typing and no time limit: the text typed, or nothing when cancelled.
  std::function<std::optional<QString>(const QString& titulo, const QString& etiqueta)> pide_clave;
  // A message with the information icon; `segundos` above 0: it closes by itself after them.
  std::function<void(const QString& titulo, const QString& texto, int segundos)> avisa;
};

class Dialogos;
// The questions asked through the program's dialog seam (the key box masks the typing).
PreguntasPermiso preguntas_permiso(Dialogos& d);

// True when no key is set, or when the key asked for ("Clave de Seguridad:", titled
// "AUTORIZACION DE SEGURIDAD") matches; false when cancelled, or after "LA CLAVE ES
// INCORRECTA, POR FAVOR VERIFIQUE..." (title "Aviso", closing by itself after 5 seconds).
// A file from an older program directory that holds the key readable is accepted once when the
// key matches and is then rewritten as a hash.
bool permiso(const std::filesystem::path& zubica, const PreguntasPermiso& ui,
             const CostoClave& costo = CostoClave::interactivo());

// After permiso() answers true, asks "Nueva Clave de Seguridad:" and, unless cancelled, replaces
// the key and shows "Clave creada con Exito, por favor manténgala segura" (title "Informacion del
// Sistema"). A blank new key is refused with "LA CLAVE NO PUEDE ESTAR EN BLANCO" (it could never
// be typed back), and a file that cannot be written with kClaveNoGuardada; either way the old
// key stays. True when a new key was stored.
bool crear_permiso(const std::filesystem::path& zubica, const PreguntasPermiso& ui,
                   const CostoClave& costo = CostoClave::interactivo());

}  // namespace qv
