/*
 * Holds the table of printer functions the program binds and finds entries in it, either by
 * enumerator or by family and exported name. A row's position is its enumerator's value, so the
 * first kind of lookup is a plain index. Text arguments for the calls are turned into bytes here
 * too.
 */
#include "fiscal/llamada.h"

#include <array>

#include "dbf/codepage.h"

namespace qv::fiscal {

namespace {

constexpr FuncionDef kFunciones[] = {
    {Funcion::OpenFpctrl, "OpenFpctrl", Familia::Vantor, 1},
    {Funcion::CloseFpctrl, "CloseFpctrl", Familia::Vantor, 0},
    {Funcion::CheckFprinter, "CheckFprinter", Familia::Vantor, 0},
    {Funcion::ReadFpStatus, "ReadFpStatus", Familia::Vantor, 0},
    {Funcion::SendCmd, "SendCmd", Familia::Vantor, 1},
    {Funcion::SendFileCmd, "SendFileCmd", Familia::Vantor, 1},
    {Funcion::UploadReportCmd, "UploadReportCmd", Familia::Vantor, 2},
    {Funcion::UploadStatusCmd, "UploadStatusCmd", Familia::Vantor, 2},
    {Funcion::UploadReportDin, "UploadReportDin", Familia::Vantor, 1},
    {Funcion::UploadStatusDin, "UploadStatusDin", Familia::Vantor, 1},
#define QV_PNP_DEF(nombre, n) {Funcion::nombre, #nombre, Familia::Pnp, n},
    QV_PNP_FUNCIONES(QV_PNP_DEF)
#undef QV_PNP_DEF
};

// A row out of place would make definicion() give another function's name and argument count, so
// the order is checked while compiling.
constexpr bool en_orden() {
  for (size_t i = 0; i < std::size(kFunciones); ++i)
    if (size_t(kFunciones[i].funcion) != i) return false;
  return true;
}
static_assert(en_orden() && std::size(kFunciones) == kNumFunciones, "kFunciones must follow Funcion");

}  // namespace

Familia familia_de(const QString& c_modelo) { return c_modelo == u'1' ? Familia::Pnp : Familia::Vantor; }

std::span<const FuncionDef> funciones() { return kFunciones; }

const FuncionDef& definicion(Funcion f) { return kFunciones[size_t(f)]; }

// The family must match as well: "SendCmd" asked for under Pnp gives nothing, although the table
// has it.
std::optional<Funcion> funcion_por_nombre(Familia familia, std::string_view nombre) {
  for (const FuncionDef& d : kFunciones)
    if (d.familia == familia && nombre == d.nombre) return d.funcion;
  return std::nullopt;
}

std::string bytes_impresora(const QString& texto) {
  std::string b = dbf::encode_text(1252, texto.toStdString());
  std::erase(b, '\0');
  return b;
}

}  // namespace qv::fiscal
