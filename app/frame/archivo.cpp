#include "frame/archivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSufijo = ".nuevo";

Status falla(const fs::path& p, const char* paso, int e) {
  return Status::io(p.string() + ": " + paso + ": " + std::strerror(e));
}

fs::path carpeta_de(const fs::path& p) {
  fs::path c = p.parent_path();
  return c.empty() ? fs::path(".") : c;
}

// fsync of a descriptor opened here, retried on EINTR.
bool sincroniza(int fd) {
  int r;
  do r = ::fsync(fd);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

bool escribe_todo(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

fs::path temporal_de(const fs::path& destino) { return fs::path(destino).concat(kSufijo); }

Status sincroniza_carpeta(const fs::path& carpeta) {
  const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return falla(carpeta, "open", errno);
  const bool ok = sincroniza(fd);
  const int e = errno;
  ::close(fd);
  return ok ? Status::ok() : falla(carpeta, "fsync", e);
}

Status escribe_atomico(const fs::path& destino, std::string_view contenido, mode_t modo) {
  const fs::path temporal = temporal_de(destino);
  // A leftover (or a link someone put there) goes; unlink never follows a link.
  if (::unlink(temporal.c_str()) != 0 && errno != ENOENT) return falla(temporal, "unlink", errno);
  const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
  if (fd < 0) return falla(temporal, "open", errno);
  // The mode asked for, whatever the umask would have added or left.
  bool ok = ::fchmod(fd, modo) == 0 && escribe_todo(fd, contenido) && sincroniza(fd);
  int e = errno;
  if (::close(fd) != 0 && ok) ok = false, e = errno;
  if (!ok) {
    ::unlink(temporal.c_str());
    return falla(temporal, "write", e);
  }
  return reemplaza(temporal, destino);
}

Status reemplaza(const fs::path& nuevo, const fs::path& destino) {
  const int fd = ::open(nuevo.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0 && sincroniza(fd);
  int e = errno;
  if (fd >= 0) ::close(fd);
  if (ok && ::rename(nuevo.c_str(), destino.c_str()) != 0) ok = false, e = errno;
  if (!ok) {
    ::unlink(nuevo.c_str());
    return falla(destino, "replace", e);
  }
  return sincroniza_carpeta(carpeta_de(destino));
}

void quita_temporales(const fs::path& carpeta) {
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string nombre = it->path().filename().string();
    const bool temporal = (nombre.size() > kSufijo.size() && nombre.ends_with(kSufijo)) ||
                          (nombre.size() > kCopiaNueva.size() && nombre.ends_with(kCopiaNueva));
    if (temporal) {
      std::error_code ignora;
      fs::remove(it->path(), ignora);
    }
  }
}

}  // namespace qv
