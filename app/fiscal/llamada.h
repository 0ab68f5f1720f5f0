// One printer call as data: which function of the bound library and its text arguments, kept
// apart so that nothing in a customer name, a description or a footer can ever change which
// function runs or how many arguments it gets. The builder makes them, the binding performs
// them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "fiscal/pnp_funciones.h"

namespace qv::fiscal {

// The two printer families: PNP through the vendor library PNPDLL, Vantor through fpbridge.
enum class Familia { Vantor, Pnp };

// The family a model setting selects: "1" is PNP, any other value Vantor.
Familia familia_de(const QString& c_modelo);

// Every function the application binds. The Vantor ones first, then PNPDLL's in its own order.
enum class Funcion {
  OpenFpctrl,
  CloseFpctrl,
  CheckFprinter,
  ReadFpStatus,
  SendCmd,
  SendFileCmd,
  UploadReportCmd,
  UploadStatusCmd,
  UploadReportDin,
  UploadStatusDin,
#define QV_PNP_ENUM(nombre, n) nombre,
  QV_PNP_FUNCIONES(QV_PNP_ENUM)
#undef QV_PNP_ENUM
};

// How many functions Funcion names.
#define QV_PNP_CUENTA(nombre, n) +1
inline constexpr size_t kNumFunciones = 10 QV_PNP_FUNCIONES(QV_PNP_CUENTA);
#undef QV_PNP_CUENTA

struct FuncionDef {
  Funcion funcion;
  const char* nombre;  // the exported symbol
  Familia familia;
  int textos;          // text arguments the application passes (out-parameters not counted)
};

// Every bound function, in the order of Funcion.
std::span<const FuncionDef> funciones();
const FuncionDef& definicion(Funcion f);
// The function of a family by its exported name; nothing when the family has none such.
std::optional<Funcion> funcion_por_nombre(Familia familia, std::string_view nombre);

// A call. The arguments are the bytes the library receives: the printer's single-byte
// character set (Windows-1252), NUL-free.
struct Llamada {
  Funcion funcion;
  std::vector<std::string> argumentos;
};

// What a call gave back. Vantor functions return an integer and write status and error; PNPDLL
// functions return a text ("OK" for success); the Din uploads return their text too.
struct Respuesta {
  int resultado = 0;
  int status = 0;
  int error = 0;
  std::string texto;
  // Set when the library or the function could not be bound: the message for the error
  // report. The call did nothing.
  std::optional<QString> falta;
};

// Text for the printer: UTF-8 to Windows-1252 (a character it lacks becomes '?'), NUL bytes
// dropped so a value cannot end an argument early.
std::string bytes_impresora(const QString& texto);

}  // namespace qv::fiscal
