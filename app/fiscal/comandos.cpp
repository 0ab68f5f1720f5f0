/*
 * Turns the lines of a print job into calls for a fiscal printer. construye reads one line, picks
 * the printer family from the session's model and appends the calls to the output. A `Lectura`
 * carries what earlier lines established, such as the kind of document and the footer counter, so
 * lines must come in order and share one `Lectura`. Lines that do not fit the printer's fields are
 * collected there as refusals, which rechazos returns without printing.
 */
#include "fiscal/comandos.h"

#include <optional>

#include "frame/decimal.h"
#include "frame/rutinas.h"
#include "frame/session.h"

namespace qv::fiscal {

namespace {

// Padding for the fixed-width fields: put in front of the digits and cut from the right, it fills
// any width up to fourteen.
const QString kCeros = QStringLiteral("00000000000000");  // fourteen

// A number as the printer rules read it: the leading number of the text (blanks, a sign, digits
// with at most one point); 0 when there is none, nothing when it lies outside the range.
std::optional<Decimal> numero(const QString& texto) {
  // Reads as far as the text still looks like a number: "12.50 Bs" gives 12.50, "1.2.3" gives 1.2
  // and "abc" gives 0.
  const QString t = texto.trimmed();
  qsizetype fin = 0;
  if (fin < t.size() && (t[fin] == u'-' || t[fin] == u'+')) ++fin;
  bool punto = false, cifra = false;
  while (fin < t.size() && (t[fin].isDigit() || (t[fin] == u'.' && !punto))) {
    if (t[fin] == u'.') punto = true;
    else cifra = true;
    ++fin;
  }
  // A lone sign or point has no digit and counts as 0, apart from a number out of range, which
  // gives nothing.
  if (!cifra) return Decimal();
  return Decimal::parse(t.left(fin));
}

// A number counted in hundredths (2) or thousandths (3): its digits without leading zeros, "-"
// in front when negative; nothing when the number lies outside the range.
std::optional<QString> unidades(const QString& texto, int decimales, bool absoluto) {
  const std::optional<Decimal> v = numero(texto);
  if (!v) return std::nullopt;
  const Decimal::Digits d = (absoluto ? v->abs() : *v).digits(decimales);
  // Joining whole part and fraction removes the point: "12.5" in hundredths is "12" and "50", so
  // "1250". "0.05" gives "005", which the next step strips to "5"; the last digit always stays, so
  // zero is "0".
  QString cifras = QString::fromStdString(d.whole + d.fraction);
  while (cifras.size() > 1 && cifras.startsWith(u'0')) cifras.remove(0, 1);
  if (d.negative) cifras.prepend(u'-');
  return cifras;
}

// QString::right returns the whole text for a negative count, so a width of zero or less is
// handled here.
QString derecha(const QString& texto, int n) { return n <= 0 ? QString() : texto.right(n); }

// Appends one call with its texts; the arguments travel as data and as the text form. A job
// another program wrote may hold control characters in its values: they are dropped here, so no
// value ends the printer's frame or starts a command of its own inside it.
struct Salida {
  std::vector<Trabajo>& filas;
  void agrega(Funcion f, const QStringList& argumentos, const QString& imprime, const QString& recibe) {
    Llamada l{f, {}};
    QStringList limpios;
    // The cleaned texts feed both the bytes and the text form, so the two describe the same call.
    // `imprime` and `recibe` are stored as they come.
    for (const QString& a : argumentos) limpios << sin_control(a);
    for (const QString& a : limpios) l.argumentos.push_back(bytes_impresora(a));
    filas.push_back({std::move(l), texto_llamada(f, limpios), imprime, recibe});
  }
  void comando(const QString& cmd, const QString& imprime, const QString& recibe) {
    agrega(Funcion::SendCmd, {cmd}, imprime, recibe);
  }
};

// Empty footers are left out here, so they print no blank line and use up no counter value.
QStringList pies(const Session& s) {
  QStringList p;
  for (const QString* pie : {&s.c_pie1, &s.c_pie2, &s.c_pie3})
    if (!pie->isEmpty()) p << *pie;
  return p;
}

// Each field of the document becomes a text command of its own, its prefix telling the printer
// which field follows. The heading line sets `factura` or `devolucion` in `e`, and the item and
// closing lines rely on it.
void vantor(const LineaLeida& j, const Session& s, Lectura& e, Salida& out) {
  const QString &rif = j.rif, &razon = j.razon, &l = j.linea;
  switch (j.clase) {
    case Clase::Factura:
      e.factura = true;
      out.comando("iR*" + rif, "FACTURA\nRIF: " + rif, rif);
      out.comando("iS*" + razon, "NOMBRE: \n" + razon, razon);
      break;
    case Clase::Devolucion: {
      e.devolucion = true;
      const QString &comprobante = j.comprobante, &fecha = j.fecha, &maquina = j.maquina;
      out.comando("iR*" + rif, "DEVOLUCION\nRIF: " + rif, rif);
      out.comando("iS*" + razon, "NOMBRE: \n" + razon, razon);
      out.comando("iF*" + comprobante, "COMPOBANTE: \n" + comprobante, comprobante);
      out.comando("iD*" + fecha, "FECHA: \n" + fecha, fecha);
      out.comando("iI*" + maquina, "MAQUINA FISCAL: \n" + maquina, maquina);
      break;
    }
    case Clase::Renglon: {
      const QString &descripcion = j.descripcion, &cantidad = j.cantidad, &monto = j.monto;
      // The refusal is only noted: the command below is still built, with its digits cut to the
      // width, so the caller must look at `rechazos` before printing.
      if (!cabe_renglon(monto, cantidad, s.c_tf_lm, s.c_tf_lc))
        e.rechazos << QStringLiteral("El renglón %1 no cabe en la impresora fiscal (monto %2, cantidad %3).")
                          .arg(descripcion, monto, cantidad);
      // Amount and quantity have no separator between them, so the printer can tell them apart
      // only by their fixed widths.
      out.comando(prefijo_tasa(j.tasa, e.factura) + digitos_monto(monto, s.c_tf_lm) +
                      digitos_cantidad(cantidad, s.c_tf_lc) + descripcion,
                  descripcion + "-" + cantidad + "-" + monto, l);
      break;
    }
    case Clase::Fin:
      // A closing line with no document open produces nothing.
      if (!e.factura && !e.devolucion) break;
      for (const QString& pie : pies(s)) {
        out.comando("i" + e.contador + pie, pie, pie);
        // The counter lives in `e`, so numbering goes on from one footer to the next and across
        // lines.
        e.contador = proximo(e.contador);
      }
      out.comando(QStringLiteral("3"), QStringLiteral("Sub-Total"), l);
      out.comando(QStringLiteral("101"), QStringLiteral("Totalizando..."), l);
      break;
    case Clase::ReporteZ:
      e.z = true;
      out.comando(QStringLiteral("I0Z"), QStringLiteral("Imprimiendo Reporte Z"), l);
      break;
    case Clase::ReporteX:
      out.comando(QStringLiteral("I0X"), QStringLiteral("Imprimiendo Reporte X"), l);
      break;
    case Clase::Ninguna:
      break;
  }
}

// The same line kinds as above, but each becomes one call with separate arguments instead of
// prefixed commands, so no fixed widths apply and nothing is added to `rechazos`.
void pnp(const LineaLeida& j, const Session& s, Lectura& e, Salida& out) {
  const QString &rif = j.rif, &razon = j.razon, &l = j.linea;
  switch (j.clase) {
    case Clase::Factura:
      e.factura = true;
      out.agrega(Funcion::PFabrefiscal, {razon, rif}, "FACTURA\n" + razon + "\n" + rif, l);
      break;
    case Clase::Devolucion:
      e.devolucion = true;
      out.agrega(Funcion::PFDevolucion,
                 {razon, rif, j.comprobante, j.maquina, fecha_pnp(j.fecha), j.hora},
                 "DEVOLUCION\n" + razon + "\n" + rif, l);
      break;
    case Clase::Renglon: {
      const QString &descripcion = j.descripcion, &monto = j.monto;
      // The quantity goes without sign and with three decimals, "-2" as "2.000"; one out of range
      // becomes zero. The amount is passed on as it was read.
      const QString cantidad =
          QString::fromStdString(numero(j.cantidad).value_or(Decimal()).abs().machine_text(3));
      out.agrega(Funcion::PFrenglon, {descripcion, cantidad, monto, codigo_tasa_pnp(j.tasa)},
                 descripcion + "-" + cantidad + "-" + monto, l);
      break;
    }
    case Clase::Fin:
      if (!e.factura && !e.devolucion) break;
      for (const QString& pie : pies(s)) out.agrega(Funcion::PFTfiscal, {pie}, pie, pie);
      out.agrega(Funcion::PFtotal, {}, QStringLiteral("Totalizando..."), l);
      break;
    case Clase::ReporteZ:
      e.z = true;
      out.agrega(Funcion::PFrepz, {}, QStringLiteral("Imprimiendo Reporte Z"), l);
      break;
    case Clase::ReporteX:
      out.agrega(Funcion::PFrepx, {}, QStringLiteral("Imprimiendo Reporte X"), l);
      break;
    case Clase::Ninguna:
      break;
  }
}

}  // namespace

// "12.50" in a width of 10 gives "0000001250". A number out of range gives zeros and one too long
// loses its leading digits, so cabe_renglon has to be asked separately.
QString digitos_monto(const QString& monto, int ancho) {
  return derecha(kCeros + unidades(monto, 2, false).value_or(QStringLiteral("0")), ancho);
}

// Counts thousandths and drops the sign: "-1.5" in a width of 8 gives "00001500".
QString digitos_cantidad(const QString& cantidad, int ancho) {
  return derecha(kCeros + unidades(cantidad, 3, true).value_or(QStringLiteral("0")), ancho);
}

// Tests the same digits before padding: 12345.67 is "1234567", seven digits, and does not fit a
// width of 6. A negative amount is refused, while a negative quantity is measured without its
// sign.
bool cabe_renglon(const QString& monto, const QString& cantidad, int ancho_monto, int ancho_cantidad) {
  const std::optional<QString> m = unidades(monto, 2, false), c = unidades(cantidad, 3, true);
  return m && c && !m->startsWith(u'-') && m->size() <= ancho_monto && c->size() <= ancho_cantidad;
}

// The rate's numeric value is the index, so `Tasa` must stay within 0 to 4 and in the order of
// both tables.
QString prefijo_tasa(Tasa t, bool factura) {
  static const char* const kFactura[] = {" ", "!", "\"", "#", "$"};
  static const char* const kDevolucion[] = {"d0", "d1", "d2", "d3", "d4"};
  return QString::fromLatin1((factura ? kFactura : kDevolucion)[int(t)]);
}

QString codigo_tasa_pnp(Tasa t) { return QString::number(int(t)); }

QString fecha_pnp(const QString& fecha) { return fecha.left(2) + fecha.mid(3, 3) + fecha.right(2); }

QString texto_llamada(Funcion f, const QStringList& argumentos) {
  // This call has a fixed text form with a single argument; value(0) gives an empty text if the
  // list is empty. The others become the lower-case name with quoted arguments, as in
  // name("a","b").
  if (f == Funcion::SendCmd)
    return QStringLiteral("SendCmd( @lStatus, @lError, '") + argumentos.value(0) + QStringLiteral("')");
  QStringList citados;
  for (const QString& a : argumentos) citados << u'"' + a + u'"';
  return QString::fromLatin1(definicion(f).nombre).toLower() + u'(' + citados.join(u',') + u')';
}

void construye(const QString& linea, const Session& s, Lectura& estado, std::vector<Trabajo>& salida) {
  const LineaLeida j = lee_linea(linea);
  if (j.clase == Clase::Ninguna) return;
  Salida out{salida};
  // Every model outside this one family takes the other branch, so a new family needs its own case
  // here.
  if (familia_de(s.c_modelo) == Familia::Pnp) pnp(j, s, estado, out);
  else vantor(j, s, estado, out);
}

std::vector<Trabajo> construye_todo(const QStringList& lineas, const Session& s, Lectura& estado) {
  std::vector<Trabajo> salida;
  for (const QString& l : lineas) construye(l, s, estado, salida);
  return salida;
}

// A trial run: it builds all the calls with a fresh `Lectura`, discards them and keeps the
// refusals, so the caller's own reading state does not move.
QStringList rechazos(const QStringList& lineas, const Session& s) {
  Lectura estado;
  construye_todo(lineas, s, estado);
  return estado.rechazos;
}

QString aviso_rechazos(const QStringList& rechazos) {
  return rechazos.join(u'\n') + QStringLiteral("\nNo se imprime el documento.");
}

}  // namespace qv::fiscal
