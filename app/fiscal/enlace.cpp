/*
 * Loads the printer library the settings select and turns each Llamada into a C call through an
 * address found at run time. enlaza chooses the family and file name and builds an EnlaceDl, whose
 * constructor searches the folders, opens the library and looks up its family's functions. After
 * that llama checks the argument count, answers whatever is missing with a message given once, and
 * otherwise casts the stored address to the function's signature. A failed load still yields an
 * object, which answers calls without reaching a printer.
 */
#include "fiscal/enlace.h"

#include <dlfcn.h>

#include <array>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "frame/session.h"

namespace qv::fiscal {

namespace {

// Bytes the Din uploads may write, NUL included (the library's documented buffer size).
constexpr size_t kBufferDin = 4096;

// The file names a library may have: its link name, and for the printer libraries, which are
// installed under their versioned name only, that name too ("libfpbridge_ser.so.1").
std::vector<std::string> archivos_de(Familia familia, const std::string& nombre) {
  if (familia == Familia::Pnp) return {nombre};
  return {nombre, nombre + "." QV_FPBRIDGE_SOVERSION};
}

// Each index expands to one `const char*` parameter and one argument, so three indices call `fn`
// as a function of three strings. The pointers belong to the strings in `a`, which must stay alive
// until the call returns.
template <size_t... I>
const char* llama_pnp(void* fn, const std::vector<std::string>& a, std::index_sequence<I...>) {
  using F = const char* (*)(decltype((void)I, static_cast<const char*>(nullptr))...);
  return reinterpret_cast<F>(fn)(a[I].c_str()...);
}

template <size_t N>
const char* llama_pnp_n(void* fn, const std::vector<std::string>& a) {
  return llama_pnp(fn, a, std::make_index_sequence<N>{});
}

// A C signature is fixed at compile time but the argument count is known only at run time, so the
// table holds one instance per count: four arguments go to llama_pnp_n<4>. With more than nine,
// at() throws std::out_of_range.
const char* llama_pnp(void* fn, const std::vector<std::string>& a) {
  static_assert(QV_PNP_MAX_ARGUMENTOS == 9, "extend the table below");
  using Llamador = const char* (*)(void*, const std::vector<std::string>&);
  static constexpr std::array<Llamador, 10> kPorCuenta = {
      llama_pnp_n<0>, llama_pnp_n<1>, llama_pnp_n<2>, llama_pnp_n<3>, llama_pnp_n<4>,
      llama_pnp_n<5>, llama_pnp_n<6>, llama_pnp_n<7>, llama_pnp_n<8>, llama_pnp_n<9>};
  return kPorCuenta.at(a.size())(fn, a);
}

class EnlaceDl final : public Enlace {
 public:
  // The first file that opens wins. One that exists but will not load does not end the search;
  // motivo_ keeps the first such error, since later attempts would otherwise hide the reason
  // nearest to the program's own copy.
  EnlaceDl(Familia familia, QString archivo, const std::vector<std::filesystem::path>& carpetas)
      : familia_(familia), archivo_(std::move(archivo)) {
    const std::vector<std::string> nombres = archivos_de(familia_, archivo_.toStdString());
    for (const auto& carpeta : carpetas) {
      // An empty folder would leave a bare file name, which dlopen takes as a request to search
      // the system path, ahead of the remaining folders.
      if (carpeta.empty()) continue;
      for (const std::string& nombre : nombres) {
        const std::filesystem::path ruta = carpeta / nombre;
        std::error_code ec;
        if (!std::filesystem::exists(ruta, ec)) continue;
        if ((handle_ = ::dlopen(ruta.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
        if (motivo_.isEmpty()) motivo_ = QString::fromLocal8Bit(::dlerror());
      }
      if (handle_) break;
    }
    // Without a slash in the name the loader searches its own path. Files absent from the folders
    // left motivo_ empty, so in that case the loader's message for the first name is the one kept.
    for (size_t i = 0; !handle_ && i < nombres.size(); ++i)
      if (!(handle_ = ::dlopen(nombres[i].c_str(), RTLD_NOW | RTLD_LOCAL)) && motivo_.isEmpty())
        motivo_ = QString::fromLocal8Bit(::dlerror());
    if (!handle_) return;
    // A function the library lacks stays null here and is reported by llama when first called.
    for (const FuncionDef& d : funciones())
      if (d.familia == familia_) simbolos_[size_t(d.funcion)] = ::dlsym(handle_, d.nombre);
  }
  ~EnlaceDl() override {
    if (handle_) ::dlclose(handle_);
  }

  Familia familia() const override { return familia_; }
  QString biblioteca() const override { return archivo_; }

  // The count is checked before anything else, so a wrong call throws even when no library is
  // loaded. The casts further down rely on it: they index the arguments without looking at the
  // size.
  Respuesta llama(const Llamada& c) override {
    const FuncionDef& d = definicion(c.funcion);
    if (int(c.argumentos.size()) != d.textos)
      throw std::logic_error(std::string(d.nombre) + ": wrong number of arguments");
    Respuesta r;
    void* fn = simbolos_[size_t(c.funcion)];
    if (!handle_) {
      if (!biblioteca_reportada_)
        r.falta = QStringLiteral("No se pudo cargar la biblioteca de la impresora fiscal %1: %2").arg(archivo_, motivo_);
      biblioteca_reportada_ = true;
      return r;
    }
    if (!fn) {
      // insert().second is true only the first time, so each missing function is reported once and
      // later calls return an empty Respuesta.
      if (reportadas_.insert(c.funcion).second)
        r.falta = QStringLiteral("La biblioteca %1 no tiene la función %2")
                      .arg(archivo_, QString::fromLatin1(d.nombre));
      return r;
    }
    if (d.familia == Familia::Pnp) {
      const char* texto = llama_pnp(fn, c.argumentos);
      // A null answer becomes an empty text, because building a string from a null pointer is
      // undefined.
      r.texto = texto ? texto : "";
      return r;
    }
    return llama_vantor(c, fn);
  }

 private:
  // Each case must match the C signature exactly, as the compiler cannot check a cast address.
  // Functions without status and error parameters leave those two fields of the Respuesta at their
  // defaults.
  static Respuesta llama_vantor(const Llamada& c, void* fn) {
    Respuesta r;
    const auto& a = c.argumentos;
    switch (c.funcion) {
      case Funcion::OpenFpctrl:
        r.resultado = reinterpret_cast<int (*)(const char*)>(fn)(a[0].c_str());
        break;
      case Funcion::CloseFpctrl:
      case Funcion::CheckFprinter:
        r.resultado = reinterpret_cast<int (*)()>(fn)();
        break;
      case Funcion::ReadFpStatus:
        r.resultado = reinterpret_cast<int (*)(int*, int*)>(fn)(&r.status, &r.error);
        break;
      case Funcion::SendCmd:
      case Funcion::SendFileCmd:
        r.resultado = reinterpret_cast<int (*)(int*, int*, const char*)>(fn)(&r.status, &r.error, a[0].c_str());
        break;
      case Funcion::UploadReportCmd:
      case Funcion::UploadStatusCmd:
        r.resultado = reinterpret_cast<int (*)(int*, int*, const char*, const char*)>(fn)(&r.status, &r.error,
                                                                                          a[0].c_str(), a[1].c_str());
        break;
      case Funcion::UploadReportDin:
      case Funcion::UploadStatusDin: {
        std::array<char, kBufferDin> buffer{};
        r.resultado =
            reinterpret_cast<int (*)(int*, int*, const char*, char*)>(fn)(&r.status, &r.error, a[0].c_str(), buffer.data());
        // Ends the text inside the buffer even if the library filled it without a terminator.
        buffer.back() = '\0';
        r.texto = buffer.data();
        break;
      }
      default:
        break;  // not a Vantor function: never bound here
    }
    return r;
  }

  Familia familia_;
  QString archivo_;
  QString motivo_;
  void* handle_ = nullptr;
  // Indexed by Funcion. Entries of the other family stay null, so calling one of them is answered
  // as a missing function.
  std::array<void*, kNumFunciones> simbolos_{};
  bool biblioteca_reportada_ = false;
  std::set<Funcion> reportadas_;
};

}  // namespace

QString nombre_biblioteca(const QString& c_modelo, const QString& c_tipo) {
  if (familia_de(c_modelo) == Familia::Pnp) return QStringLiteral("libPNPDLL.so");
  return c_tipo == u'1' ? QStringLiteral("libfpbridge_usb.so") : QStringLiteral("libfpbridge_ser.so");
}

std::filesystem::path carpeta_del_programa() {
  std::error_code ec;
  // The link names the running executable whatever the current directory or the way it was
  // started.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::vector<std::filesystem::path> carpetas_de_bibliotecas() {
  const std::filesystem::path programa = carpeta_del_programa();
  if (programa.empty()) return {};
  return {programa, (programa / ".." / QV_CARPETA_BIBLIOTECAS).lexically_normal()};
}

std::unique_ptr<Enlace> enlaza(const QString& c_modelo, const QString& c_tipo,
                               const std::vector<std::filesystem::path>& carpetas) {
  return std::make_unique<EnlaceDl>(familia_de(c_modelo), nombre_biblioteca(c_modelo, c_tipo), carpetas);
}

std::unique_ptr<Enlace> enlaza(const Session& s) { return enlaza(s.c_modelo, s.c_tipo); }

// An object whose library failed to load also counts as bound, so the load is not tried again, nor
// are changed settings picked up, until s.enlace_fiscal is emptied.
void enlaza_una_vez(Session& s) {
  if (!s.enlace_fiscal) s.enlace_fiscal = enlaza(s);
}

}  // namespace qv::fiscal
