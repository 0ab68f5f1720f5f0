/*
 * Checks the company's identification and stores it in `xcontrol`, either inside a first row that
 * has no company yet or as a new row. Refusals, storage failures and success all return as an
 * AltaEmpresa with the title and text to show, so the caller needs no message logic of its own.
 */
#include "admin/empresa.h"

#include <QRegularExpression>

#include "frame/tablas.h"

namespace qv {

// The anchors demand the whole layout: "j-12345678-9" passes, "J-1234567-8" fails for having seven
// digits in the middle. Surrounding spaces are ignored.
bool rif_completo(const QString& rif) {
  static const QRegularExpression forma(QStringLiteral("^[A-Za-z]-[0-9]{8}-[0-9]$"));
  return forma.match(rif.trimmed()).hasMatch();
}

AltaEmpresa crea_empresa(Datos& db, const Session& s, const QString& rif, const QString& nombre,
                         const QString& direccion) {
  AltaEmpresa r;
  // Checked before the table is borrowed, so a refusal touches no data. The address is not checked
  // and may be blank.
  if (!rif_completo(rif) || nombre.trimmed().isEmpty()) {
    r.titulo = "EN CASO DE DUDAS, CONSULTE CON SU ASESOR";
    r.mensaje = "DEBE LLENAR CORRECTAMENTE TODA LA INFORMACION\nEN CASO DE DUDAS, CONSULTE CON SU ASESOR";
    return r;
  }
  // Raises just the first letter: " j-12345678-9 " is stored as "J-12345678-9".
  const QString guardado = rif.trimmed().left(1).toUpper() + rif.trimmed().mid(1);
  // Declared outside the block so the outcome survives after the loan of the table ends at the
  // closing brace.
  Status st;
  {
    Prestamo p(db, "xcontrol");
    if (!p) {
      r.titulo = "AVISO IMPORTANTE";
      r.mensaje = p.error();
      return r;
    }
    // The sale counter makes a first row holding only the ticket number when a shop sells before
    // its company exists: the company goes into that row, which is the active one, keeping the number.
    if (p.primera_fila() && p.texto("rif").trimmed().isEmpty() && p.texto("nombre").trimmed().isEmpty()) {
      // Each write runs only if the one before succeeded; the first failure skips the rest and the
      // flush, and its reason reaches the message.
      st = p.pon_texto("rif", guardado);
      if (st) st = p.pon_texto("nombre", nombre);
      if (st) st = p.pon_texto("direccion", direccion);
      if (st) st = p.pon_numero("alicuota1", Decimal(12));
      if (st) st = p.pon_numero("porcen1", Decimal(75));
    } else {
      // The starting values 12 and 75 must match those of the branch above, so a company begins
      // alike whichever row it lands in.
      st = p.agrega({{"rif", dbf::Value::of_text(guardado.toStdString())},
                     {"nombre", dbf::Value::of_text(nombre.toStdString())},
                     {"direccion", dbf::Value::of_text(direccion.toStdString())},
                     {"alicuota1", dbf::Value::of_number("12")},
                     {"porcen1", dbf::Value::of_number("75")}});
    }
    if (st) st = p->flush(true);
  }
  if (!st) {
    r.titulo = "AVISO IMPORTANTE";
    r.mensaje = "No se puede guardar la empresa: " + motivo(st);
    return r;
  }
  r.ok = true;
  r.titulo = "CONFIGURACION - Confirmación de datos";
  r.mensaje = QString("*** CONFIGURACION ALMACENADA CON EXITO ***\n\nSoporte: %1\n%2\n%3\n%4")
                  .arg(s.c_telsoporte, s.c_soporte_horario, s.c_soporte_mensajeria, s.c_soporte_web);
  return r;
}

}  // namespace qv
