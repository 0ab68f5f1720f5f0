// The report parameter screens: one frame for all of them ("Parámetros del Informe:", the date
// range with its presets and "Calendario" buttons, text and code filters, option groups and
// lists, "Imprimir"), and the thirteen screens built on it. "Imprimir" runs the report's query
// (reports/consultas.h) with what the boxes hold and hands the result to imp_reporte; a message
// instead of a result (a table that cannot be opened, no rows) is shown and the screen stays.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QDate>
#include <QString>
#include <QStringList>

#include "frame/titulo_ventana.h"
#include "reports/consultas.h"
#include "reports/imp_reporte.h"

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace qv::ui {

enum class Entrada;

class ParametrosReporte : public Pantalla {
  Q_OBJECT
 public:
  // The look-ups a code box can have beside it.
  enum class Busqueda { Cliente, Producto, Proveedor };

  ParametrosReporte(Session& s, Datos& db, Dialogos& d, const QString& nombre, const QString& caption,
                    QWidget* parent = nullptr, QDate hoy = QDate::currentDate());

  // The date picker (abre_calendario2 by default): it leaves its pick in wfecha1.
  void pon_calendario(std::function<void(QWidget* padre)> f) { calendario_ = std::move(f); }
  // The look-ups (busca / pdv1_buscar by default): the code picked, "" for none.
  void pon_buscador(std::function<QString(Busqueda, QWidget* padre)> f) { buscador_ = std::move(f); }
  // What "Imprimir" hands the report to (imp_reporte by default).
  using Salida = std::function<void(const reports::Reporte&, const reports::Peticion&)>;
  void pon_salida(Salida f) { salida_ = std::move(f); }

  void imprimir();
  void elige_rango(int preset);
  void calendario(bool desde);

  // The boxes, for the screens and tests. A date box left empty is an open bound; a date that
  // is not a real day gives no range (the screen says so).
  std::optional<reports::Rango> rango() const;
  QString texto(const char* nombre) const;
  int opcion(const char* nombre) const;
  QLineEdit* caja(const char* nombre) const;
  QPushButton* boton_imprimir() const { return imprimir_; }
  // The lines printed under the report's title: the range and every filter that holds a value.
  QStringList lineas_parametros() const;

 protected:
  void con_rango();
  QLineEdit* con_texto(const char* nombre, const QString& etiqueta);
  QLineEdit* con_codigo(const char* nombre, const QString& etiqueta, const QString& boton, Busqueda b);
  void con_opciones(const char* nombre, const QString& titulo, const QStringList& opciones);
  void con_lista(const char* nombre, const QString& etiqueta, const QStringList& opciones);
  // The query "Imprimir" runs; `espera` shows "Un momento, buscando..." on the button meanwhile
  // (its caption restored however the query ends).
  // Called after the boxes: "Imprimir" follows the last of them in the Tab round.
  void con_consulta(std::function<reports::Salida()> f, bool espera = false);

 private:
  struct Grupo {
    QString titulo;
    QStringList opciones;
    QButtonGroup* botones;
  };
  QFormLayout* campos_;
  QDate hoy_;
  QLineEdit* desde_ = nullptr;
  QLineEdit* hasta_ = nullptr;
  QComboBox* rango_ = nullptr;
  QPushButton* imprimir_;
  QWidget* ultimo_ = nullptr;  // the last control added: "Imprimir" follows it in the Tab round
  std::vector<std::pair<QString, QLineEdit*>> textos_;  // label, box, in screen order
  std::map<QString, Grupo> grupos_;
  std::map<QString, QComboBox*> listas_;
  std::vector<QString> orden_;  // groups and lists in screen order, for the printed lines
  std::function<reports::Salida()> consulta_;
  bool espera_ = false;
  std::function<void(QWidget*)> calendario_;
  std::function<QString(Busqueda, QWidget*)> buscador_;
  Salida salida_;
};

// The thirteen screens, each only its own boxes and query over the frame.
class rep_clientes : public ParametrosReporte {
 public:
  rep_clientes(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_facturas : public ParametrosReporte {
 public:
  rep_facturas(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_movimientos : public ParametrosReporte {
 public:
  rep_movimientos(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_resu_ven : public ParametrosReporte {
 public:
  rep_resu_ven(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_masvendido : public ParametrosReporte {
 public:
  rep_masvendido(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_loshuesos : public ParametrosReporte {
 public:
  rep_loshuesos(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_proveedores : public ParametrosReporte {
 public:
  rep_proveedores(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_compras : public ParametrosReporte {
 public:
  rep_compras(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_movcompras : public ParametrosReporte {
 public:
  rep_movcompras(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_productos : public ParametrosReporte {
 public:
  rep_productos(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_existencias : public ParametrosReporte {
 public:
  rep_existencias(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_precios : public ParametrosReporte {
 public:
  rep_precios(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};
class rep_movalma : public ParametrosReporte {
 public:
  rep_movalma(Session& s, Datos& db, Dialogos& d, QWidget* parent = nullptr, QDate hoy = QDate::currentDate());
};

// The parameter screen of an entry of the reports menu, not yet shown (none for the fiscal ones).
std::unique_ptr<ParametrosReporte> crea_parametros(Session& s, Datos& db, Dialogos& d, Entrada e,
                                                   QWidget* padre = nullptr, QDate hoy = QDate::currentDate());
// Opens it modally.
void abre_parametros(Session& s, Datos& db, Dialogos& d, Entrada e, QWidget* padre);

}  // namespace qv::ui
