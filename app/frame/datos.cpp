/*
 * Keeps the program's open tables in a map from lower-case alias to table, with one alias marked
 * as selected. abrir turns a name into a file, copying the template into the data directory if the
 * table is missing, and adds the table to the map only once it is open and ordered. The other
 * calls find tables through that map, which owns them: a pointer from tabla is good until that
 * table is closed. Failures of opening and closing are left in error_ for ultimo_error().
 */
#include "frame/datos.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "frame/archivo.h"
#include "frame/esquema.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char can hold for accented letters,
  // hence the cast.
  for (char& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  // With an error_code, a path that cannot be examined counts as no file instead of throwing.
  return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

// The table file `stem` in `dir`: as written, with either case of extension, or in lower case
// (templates and tables made by the program are lower case).
fs::path find_dbf(const fs::path& dir, const std::string& stem) {
  // For "Clientes" the order is Clientes.dbf, Clientes.DBF, clientes.dbf, clientes.DBF, and the
  // first that exists wins.
  for (const std::string& s : {stem, lower(stem)})
    for (const char* ext : {".dbf", ".DBF"}) {
      fs::path p = dir / (s + ext);
      if (is_file(p)) return p;
    }
  return {};
}

// A name with its ".dbf" extension, if the caller gave one, taken off.
std::string without_extension(std::string_view nombre) {
  std::string s(nombre);
  // "Users.DBF" becomes "Users". The length test leaves a bare ".dbf" alone, as nothing would
  // remain of it.
  if (s.size() > 4 && lower(s.substr(s.size() - 4)) == ".dbf") s.resize(s.size() - 4);
  return s;
}

// Takes away the group and other bits and leaves the owner's: 0644 becomes 0600. Errors are
// ignored here, so opening the table goes ahead either way.
void solo_dueno(const fs::path& p) {
  std::error_code ec;
  const fs::perms otros = fs::perms::group_all | fs::perms::others_all;
  if ((fs::status(p, ec).permissions() & otros) != fs::perms::none && !ec)
    fs::permissions(p, otros, fs::perm_options::remove, ec);
}

}  // namespace

// Dots and slashes are refused along with other punctuation, so "../x" fails on its first
// character.
bool es_nombre_tabla(std::string_view nombre) {
  if (nombre.empty()) return false;
  for (char ch : nombre)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
  return true;
}

fs::path localiza_instalada(const fs::path& zubica, const std::string& carpeta, const char* de_la_compilacion) {
  if (is_dir(zubica / carpeta)) return zubica / carpeta;
  std::error_code ec;
  // The link names the running executable on Linux; where it cannot be read, the folders beside
  // the executable are skipped.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // lexically_normal folds the "..", so /usr/bin/../share/quelvo/origen is returned as
    // /usr/share/quelvo/origen.
    for (const fs::path& p : {exe.parent_path() / carpeta, exe.parent_path() / ".." / "share" / "quelvo" / carpeta})
      if (is_dir(p)) return p.lexically_normal();
  }
  if (de_la_compilacion && is_dir(de_la_compilacion)) return fs::path(de_la_compilacion);
  return {};
}

fs::path localiza_origen(const fs::path& zubica) {
#ifdef QV_ORIGEN_DIR
  return localiza_instalada(zubica, "origen", QV_ORIGEN_DIR);
#else
  return localiza_instalada(zubica, "origen", nullptr);
#endif
}

Datos::Datos(fs::path zubica, fs::path origen)
    : zubica_(std::move(zubica)), zudat_(zubica_ / "datos"), origen_(std::move(origen)) {
  // Looked up once, here: a template folder that appears later is not noticed by this object.
  if (origen_.empty()) origen_ = localiza_origen(zubica_);
}

Datos::~Datos() { cerrar_todo(); }

// Always answers false, so a caller can record the error and leave in one statement.
bool Datos::fail(Status s) {
  error_ = std::move(s);
  return false;
}

Status Datos::copy_template(const std::string& nombre) {
  if (!is_dir(origen_)) return Status::not_found(nombre + ": no table and no template folder");
  std::vector<fs::path> files;
  std::error_code ec;
  // Collects every file with the table's stem, whatever its case or extension, so files that go
  // with the table are copied too.
  for (fs::directory_iterator it(origen_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (is_file(p) && lower(p.stem().string()) == lower(nombre)) files.push_back(p);
  }
  // The loop also stops on a listing error; going on would copy an incomplete set.
  if (ec) return Status::io(origen_.string() + ": " + ec.message());
  auto is_table = [](const fs::path& p) { return lower(p.extension().string()) == ".dbf"; };
  if (std::none_of(files.begin(), files.end(), is_table))
    return Status::not_found(nombre + ": no table and no template in " + origen_.string());
  // The table file goes last: until it is there, a half-made copy is no table at all.
  std::stable_partition(files.begin(), files.end(), [&](const fs::path& p) { return !is_table(p); });
  fs::create_directories(zudat_, ec);
  if (ec) return Status::io(zudat_.string() + ": " + ec.message());
  const TablaDef* def = tabla_def(nombre);
  // The mode is given when each copy is written, so a key table does not start out with the
  // ordinary data mode.
  const mode_t modo = def && def->claves ? kModoClaves : kModoDatos;
  for (const fs::path& from : files) {
    // Names are stored in lower case, one of the spellings find_dbf tries: Usuarios.DBF arrives as
    // usuarios.dbf.
    const fs::path to = zudat_ / lower(from.filename().string());
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that failed to open is neither good nor at its end, so it is reported here and not
    // copied as an empty file.
    if (!in.good() && !in.eof()) return Status::io(from.string() + ": the template could not be read");
    if (!escribe_atomico(to, bytes, modo)) return Status::io(to.string() + ": the template could not be copied");
  }
  return Status::ok();
}

// For "tablas/Clientes.dbf", name is "tablas/Clientes", stem is "Clientes" and, with no alias
// given, key is "clientes". The stem finds the file and its definition; the key identifies the
// open table.
bool Datos::abrir(std::string_view nombre, std::string_view orden, int modo, std::string_view alias) {
  error_ = Status::ok();
  const std::string name = without_extension(nombre);
  const fs::path given(name);
  const std::string stem = given.filename().string();
  const std::string key = lower(alias.empty() ? std::string_view(stem) : alias);
  if (stem.empty() || key.empty()) return fail(Status::invalid("abrir: no table name"));

  // Only the key is compared here: for an alias already open, the folder in nombre and modo have
  // no effect. The order is set before selecting, so a bad tag leaves the selection as it was.
  if (auto it = open_.find(key); it != open_.end()) {
    if (!orden.empty()) {
      Status s = it->second->set_order(orden);
      if (!s) return fail(s);
    }
    selected_ = key;
    return true;
  }

  fs::path file;
  // A name with a folder is looked for only in that folder, and no template is copied for it.
  if (given.has_parent_path()) {
    file = find_dbf(given.is_absolute() ? given.parent_path() : zubica_ / given.parent_path(), stem);
  } else {
    file = find_dbf(zubica_, stem);
    if (file.empty()) file = find_dbf(zudat_, stem);
    if (file.empty()) {
      Status s = copy_template(stem);
      if (!s) return fail(s);
      file = find_dbf(zudat_, stem);
    }
  }
  if (file.empty()) return fail(Status::not_found(name + ": no such table"));

  dbf::OpenOptions o;
  o.exclusive = modo != 1;
  const TablaDef* def = tabla_def(stem);
  if (def) o.tags = def->tags;
  // A key table an older version left readable by others is closed to them before it is read.
  if (def && def->claves) solo_dueno(file);
  auto t = dbf::Table::open(file.string(), o);
  if (!t) return fail(t.status());
  if (!orden.empty()) {
    Status s = t.value()->set_order(orden);
    // The table is not in the map yet, so closing it here is enough to leave the set and the
    // selection unchanged.
    if (!s) {
      (void)t.value()->close();
      return fail(s);
    }
  }
  open_.emplace(key, std::move(t).value());
  selected_ = key;
  return true;
}

dbf::Table* Datos::tabla(std::string_view alias) {
  // With nothing selected, an empty alias searches for "", which abrir never stores as a key, so
  // the answer is nullptr.
  auto it = open_.find(alias.empty() ? selected_ : lower(alias));
  return it == open_.end() ? nullptr : it->second.get();
}

bool Datos::abierta(std::string_view alias) const { return open_.count(lower(alias)) > 0; }

bool Datos::selecciona(std::string_view alias) {
  std::string key = lower(alias);
  if (!open_.count(key)) return false;
  selected_ = std::move(key);
  return true;
}

std::vector<std::string> Datos::abiertas() const {
  std::vector<std::string> out;
  for (const auto& [alias, table] : open_) out.push_back(alias);
  return out;
}

bool Datos::seek_tag(std::string_view alias, std::string_view tag, std::string_view key) {
  dbf::Table* t = tabla(alias);
  return t && t->seek_tag(tag, key, dbf::SeekMiss::Stay);
}

bool Datos::seek(std::string_view alias, std::string_view key) {
  dbf::Table* t = tabla(alias);
  return t && t->seek(key, dbf::SeekMiss::GoEof);
}

bool Datos::cerrar(std::string_view alias) {
  auto it = open_.find(alias.empty() ? selected_ : lower(alias));
  if (it == open_.end()) return false;
  Status s = it->second->close();
  // Compared before the erase, which destroys the key that it->first refers to. The status was
  // also taken beforehand, so a failed close still removes the table.
  if (it->first == selected_) selected_.clear();
  open_.erase(it);
  if (!s) return fail(s);
  return true;
}

// Does not reset error_ first: an earlier error survives if every close succeeds, and if several
// fail the last one is kept.
void Datos::cerrar_todo() {
  for (auto& [alias, table] : open_)
    if (Status s = table->close(); !s) error_ = s;  // every table still closes; the error stays for ultimo_error()
  open_.clear();
  selected_.clear();
}

}  // namespace qv
