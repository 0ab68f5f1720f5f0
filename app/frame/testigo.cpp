#include "frame/testigo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace qv {
namespace fs = std::filesystem;
namespace {

std::string escaped_file_name(const QString& marca) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : marca.toUtf8()) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '.' ||
        b == '-') {
      out += char(b);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  // A file name has at most 255 bytes; a title that long keeps its start and a stable hash
  // (FNV-1a) of the whole, so two long titles with the same start still differ.
  if (out.size() > 200) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char ch : out) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    std::string tail = "~";
    for (int shift = 60; shift >= 0; shift -= 4) tail += kHex[(h >> shift) & 0xF];
    out = out.substr(0, 180) + tail;
  }
  return out;
}

bool runtime_dir_usable(const char* dir) {
  if (!dir || dir[0] != '/') return false;
  std::error_code ec;
  return fs::is_directory(dir, ec);
}

// Takes the lock on `path`: 1 taken (the descriptor stays open for the life of the process),
// 0 held by another open, -1 the file cannot be used.
int take_lock(const fs::path& path) {
  // A lock file can be removed and made again while we wait; retry until the locked
  // descriptor and the name refer to the same file, or another process is seen to hold it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat held{};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
      ::close(fd);
      return -1;  // not ours to lock: a folder shared between users
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? 0 : -1;
    }
    struct stat named{};
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      return 1;  // fd is deliberately never closed: the marker lasts as long as the process
    ::close(fd);
  }
  return -1;
}

}  // namespace

QString identificador_testigo(const QString& titulo) {
  QString id;
  for (const QChar ch : titulo)
    if (!ch.isSpace()) id += ch;
  return id;
}

QString marca_testigo(const QString& titulo) { return QStringLiteral("_Testigo_") + identificador_testigo(titulo); }

fs::path carpeta_testigo() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime_dir_usable(runtime) ? fs::path(runtime) : fs::path("/tmp");
}

fs::path archivo_testigo(const QString& titulo) {
  const fs::path dir = carpeta_testigo();
  std::string name = escaped_file_name(marca_testigo(titulo));
  if (dir == "/tmp") name += "." + std::to_string(::geteuid());
  return dir / (name + ".lock");
}

bool ya_abierta(const QString& titulo) {
  if (identificador_testigo(titulo).isEmpty()) return true;
  return take_lock(archivo_testigo(titulo)) == 0;
}

}  // namespace qv
