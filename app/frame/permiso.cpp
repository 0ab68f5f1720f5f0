#include "frame/permiso.h"

#include "frame/archivo.h"
#include "frame/dialogos.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> lee_permiso(const fs::path& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  if (!in) return std::nullopt;
  std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Editors and older versions may have left a line end or blanks around the text.
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r' || texto.back() == ' ')) texto.pop_back();
  return texto;
}

// Replaced in one step, so a stop half-way leaves the old key; only the owner may read it.
bool escribe_permiso(const fs::path& archivo, const std::string& hash) {
  return escribe_atomico(archivo, hash + "\n", kModoClaves).is_ok();
}

}  // namespace

PreguntasPermiso preguntas_permiso(Dialogos& d) {
  PreguntasPermiso p;
  p.pide_clave = [&d](const QString& titulo, const QString& etiqueta) { return d.clave(titulo, etiqueta); };
  p.avisa = [&d](const QString& titulo, const QString& texto, int segundos) { d.aviso_temporal(titulo, texto, segundos); };
  return p;
}

bool permiso(const fs::path& zubica, const PreguntasPermiso& ui, const CostoClave& costo) {
  const fs::path archivo = zubica / kArchivoPermiso;
  std::error_code ec;
  if (!fs::exists(archivo, ec) && !ec) return true;

  const std::optional<QString> tecleada =
      ui.pide_clave(QString::fromUtf16(kTituloPermiso), QString::fromUtf16(kPideClavePermiso));
  if (!tecleada) return false;

  // A file that cannot be read counts as a key nobody can type: refused, never waved through.
  const std::optional<std::string> guardada = lee_permiso(archivo);
  const Coincidencia c = guardada ? compara_clave(*guardada, *tecleada) : Coincidencia::Distinta;
  if (c == Coincidencia::Distinta) {
    ui.avisa(QString::fromUtf16(kTituloClaveIncorrecta), QString::fromUtf16(kClaveIncorrecta),
             kSegundosClaveIncorrecta);
    return false;
  }
  if (c == Coincidencia::IgualLegible) {
    // Failing to rewrite it leaves the readable key, still accepted; the next match tries again.
    if (const auto hash = hash_clave(*tecleada, costo)) escribe_permiso(archivo, *hash);
  }
  return true;
}

bool crear_permiso(const fs::path& zubica, const PreguntasPermiso& ui, const CostoClave& costo) {
  if (!permiso(zubica, ui, costo)) return false;
  const std::optional<QString> nueva =
      ui.pide_clave(QString::fromUtf16(kTituloPermiso), QString::fromUtf16(kPideNuevaClavePermiso));
  if (!nueva) return false;
  if (normaliza_clave(*nueva).isEmpty()) {
    ui.avisa(QString::fromUtf16(kTituloPermiso), QString::fromUtf16(kClaveEnBlanco), 0);
    return false;
  }
  const std::optional<std::string> hash = hash_clave(*nueva, costo);
  if (!hash || !escribe_permiso(zubica / kArchivoPermiso, *hash)) {
    ui.avisa(QString::fromUtf16(kTituloPermiso), QString::fromUtf16(kClaveNoGuardada), 0);
    return false;
  }
  ui.avisa(QString::fromUtf16(kTituloClaveCreada), QString::fromUtf16(kClaveCreada), 0);
  return true;
}

}  // namespace qv
