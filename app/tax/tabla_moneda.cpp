/*
 * Sets up the shared rate grid for the currency exchange table and adds a button that dates every
 * listed row today. The base class does the showing, editing and closing; the code here supplies
 * the columns, the values of a new row and the bulk date change, which writes straight to the
 * table and then refills the grid.
 */
#include "tax/tabla_moneda.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTime>

#include "frame/datos.h"
#include "frame/fechas.h"

namespace qv::ui {
namespace {

std::vector<ColumnaTasa> columnas_moneda() {
  using T = ColumnaTasa::Tipo;
  return {{"fecha", "Fecha", T::Fecha},
          {"moneda", "Moneda Origen", T::Codigo},
          {"cambio", "Cambiar a", T::Codigo},
          {"factor", "Multiplicar por", T::Numero, u"999,999,999.9999", 4}};
}

}  // namespace

tabla_moneda::tabla_moneda(Session& s, Datos& db, Dialogos& d, QWidget* parent)
    : TablaTasas(s, db, d, QStringLiteral("tabla_moneda"), QStringLiteral("Cambio Divisas"), "moneda",
                 columnas_moneda(), false, parent) {
  connect(pon_boton("hoy", QStringLiteral("Hoy")), &QPushButton::clicked, this, &tabla_moneda::hoy);
}

std::vector<dbf::Value> tabla_moneda::fila_nueva() {
  std::string moneda, cambio;
  // The pair comes from the last row shown. With no rows, or if that row cannot be read, both stay
  // empty and the new row is still added.
  if (dbf::Table* t = tabla(); t && !filas().empty() && t->go_to(filas().back()).is_ok()) {
    moneda = t->text("moneda");
    cambio = t->text("cambio");
  }
  // Seconds since midnight: 01:00:05 is stored as 3605.
  const int hora = QTime::currentTime().msecsSinceStartOfDay() / 1000;
  // Order of the table's fields, not of the grid's columns: the date is fourth here but first on
  // screen.
  return {dbf::Value::of_text(moneda), dbf::Value::of_text(cambio), dbf::Value::of_number("0.0000"),
          dbf::Value::of_date(dbf_date(QDate::currentDate())), dbf::Value::of_number(std::to_string(hora))};
}

void tabla_moneda::hoy() {
  confirma_edicion();
  dbf::Table* t = tabla();
  if (!t) return;
  const dbf::Value hoy = dbf::Value::of_date(dbf_date(QDate::currentDate()));
  for (uint32_t r : filas()) {
    Status st = t->go_to(r);
    if (st.is_ok()) st = t->replace("fecha", hoy);
    // Stops at the first failure. Rows already dated stay so, and the refill below shows what was
    // really stored.
    if (!st.is_ok()) {
      falla(QStringLiteral("No se pudo grabar el cambio: %1").arg(QString::fromStdString(st.message())));
      break;
    }
  }
  llena();
}

}  // namespace qv::ui
