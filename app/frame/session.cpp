/*
 * Copies the settings tables into the fields of a Session and checks the marker file for test
 * mode. Each table routine gives a Lector the open table; the Lector finds a field by name,
 * converts its text and writes the result through a reference to the Session value. A field that
 * cannot be read adds a Fallo to the caller's list and the reading goes on, so one bad column does
 * not cost the others. var_sistema opens its table and leaves it so, while datos_empresa and
 * var_impresora borrow theirs through con_tabla.
 */
#include "frame/session.h"

#include <fstream>
#include <string>

#include <QStringList>

#include "frame/datos.h"
#include "frame/tablas.h"

namespace qv {
namespace {

// Only the end is cut, unlike trimmed(): the address keeps its leading blanks. A text of nothing
// but blanks becomes empty.
QString without_trailing_blanks(QString s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  s.truncate(n);
  return s;
}

// Reads the fields of the current row of one open table into session values. A field the
// table lacks or cannot give is a failure and leaves its value alone; at end of table (an
// empty table) every field reads blank, as an unset setting.
class Lector {
 public:
  // The table is looked up once, here, and `fallos` is held by reference, so both must outlive the
  // reader. Without a table every read returns false and adds no failure; the callers report the
  // failed opening themselves.
  Lector(Datos& db, const char* rutina, const char* tabla, std::vector<Fallo>& fallos)
      : t_(db.tabla(tabla)), rutina_(rutina), tabla_(tabla), fallos_(fallos) {}

  bool texto(const char* campo, QString& dst) {
    std::string v;
    if (!raw(campo, v)) return false;
    dst = QString::fromStdString(v);
    return true;
  }
  bool recortado(const char* campo, QString& dst) {
    if (!texto(campo, dst)) return false;
    dst = dst.trimmed();
    return true;
  }
  void decimal(const char* campo, Decimal& dst) {
    std::string v;
    if (!raw(campo, v)) return;
    if (auto d = Decimal::parse(v, Blank::Zero)) dst = *d;
    else falla(campo, "valor numerico invalido: " + v);
  }
  // `d` starts from the present value, so a failed read hands that value back. After rounding to
  // no decimals the division by the scale is exact, and values beyond 32 bits are clamped:
  // 3000000000 gives 2147483647.
  void entero(const char* campo, int& dst) {
    Decimal d(dst);
    decimal(campo, d);
    const Decimal r = d.round(0);
    const std::int64_t units = r.raw() / Decimal::kScale;
    dst = units > INT32_MAX ? INT32_MAX : units < INT32_MIN ? INT32_MIN : int(units);
  }

 private:
  bool raw(const char* campo, std::string& out) {
    if (!t_) return false;
    if (t_->eof()) {
      // The column is checked even when there is no row to read, so a table that lacks it is
      // reported although it is empty.
      if (t_->field_index(campo) < 0) return falla(campo, "no existe el campo");
      out.clear();
      return true;
    }
    auto v = t_->fetch(campo);
    if (!v) return falla(campo, v.status().message());
    out = v.value().text;
    return true;
  }
  // Returns false every time, so that raw can record the failure and give up in one statement.
  bool falla(const char* campo, const std::string& why) {
    fallos_.push_back({QString::fromLatin1(rutina_),
                       QStringLiteral("%1.%2: %3").arg(QLatin1String(tabla_), QLatin1String(campo),
                                                       QString::fromStdString(why)),
                       QString::fromLatin1(tabla_)});
    return false;
  }

  dbf::Table* t_;
  const char* rutina_;
  const char* tabla_;
  std::vector<Fallo>& fallos_;
};

// A settings field and the session value it fills.
struct Campo {
  const char* campo;
  // A pointer to member, so that one loop can fill many Session fields from a list of names.
  QString Session::*dst;
};
struct Entero {
  const char* campo;
  int Session::*dst;
};

Fallo no_abre(Datos& db, const char* rutina, const char* tabla) {
  return {QString::fromLatin1(rutina),
          QStringLiteral("No se puede abrir la tabla %1: %2")
              .arg(QLatin1String(tabla), QString::fromStdString(db.ultimo_error().message())),
          QString::fromLatin1(tabla)};
}

// Runs `read` over the current row of `tabla`: the open table as it stands, or the table opened
// for the read and closed after it, with the caller's selection put back.
template <class F>
std::vector<Fallo> con_tabla(Datos& db, const char* rutina, const char* tabla, F read) {
  std::vector<Fallo> fallos;
  Prestamo t(db, tabla);
  if (!t) {
    fallos.push_back(no_abre(db, rutina, tabla));
    return fallos;
  }
  // The reader keeps a plain pointer to the borrowed table, good only while `t` lives; `read` must
  // not store the reader for later.
  Lector lector(db, rutina, tabla, fallos);
  read(lector);
  return fallos;
}

}  // namespace

Session Session::en(const std::filesystem::path& zubica) {
  Session s;
  s.zubica = zubica;
  s.zudat = zubica / "datos";
  return s;
}

QString Session::proyecto(const QString& version) {
  return QStringLiteral("PUNTO DE VENTA\n*** Quelvo ***\n") + version;
}

Marcas Session::marcas() const {
  Marcas m;
  // Only the first character counts. An empty text keeps the default mark of Marcas, since at(0)
  // needs at least one character.
  if (!c_elpunto.isEmpty()) m.elpunto = c_elpunto.at(0);
  if (!c_lacoma.isEmpty()) m.lacoma = c_lacoma.at(0);
  return m;
}

void los_sets(Session& s) {
  s.c_lacoma = QStringLiteral(".");
  s.c_elpunto = QStringLiteral(",");
  s.xpic1 = QStringLiteral("999,999,999,999.99");
}

void lee_fuente(const QString& fuente, Session& s) {
  const QStringList parts = fuente.split(u',');
  bool ok = parts.size() == 3;
  // The size is parsed only when there are three parts, which keeps parts[1] in range. "Arial, 10,
  // B" gives Arial, 10 and B; "Arial,10" and "Arial,10.5,B" fall back to all three defaults, never
  // a mixture.
  const int size = ok ? parts[1].trimmed().toInt(&ok) : 0;
  if (ok && size > 0) {
    s.c_fuente = parts[0].trimmed();
    s.c_tamano = size;
    s.c_estilo = parts[2].trimmed();
  } else {
    s.c_fuente = QStringLiteral("Courier");
    s.c_tamano = 8;
    s.c_estilo = QStringLiteral("N");
  }
}

std::vector<Fallo> var_sistema(Datos& db, Session& s) {
  std::vector<Fallo> fallos;
  if (!db.abrir("sistema")) {
    fallos.push_back(no_abre(db, "var_sistema", "sistema"));
    return fallos;
  }
  Lector r(db, "var_sistema", "sistema", fallos);
  for (auto [campo, dst] : {Campo{"moneda", &Session::c_monedalocal}, Campo{"f_precio", &Session::c_formulaprecio},
                            Campo{"tiquera", &Session::c_tiquera}, Campo{"impresora", &Session::c_impresora}})
    r.recortado(campo, s.*dst);
  QString fuente;
  // A blank field still goes through lee_fuente and so gives the default font; only a failed read
  // leaves the font as it was.
  if (r.texto("fuente", fuente)) lee_fuente(fuente.trimmed(), s);
  for (auto [campo, dst] : {Entero{"ancho", &Session::c_ancho}, Entero{"an_01", &Session::c_an_01},
                            Entero{"an_02", &Session::c_an_02}, Entero{"an_03", &Session::c_an_03},
                            Entero{"an_04", &Session::c_an_04}, Entero{"an_05", &Session::c_an_05},
                            Entero{"avance", &Session::c_avance}})
    r.entero(campo, s.*dst);
  return fallos;
}

std::vector<Fallo> datos_empresa(Datos& db, Session& s) {
  return con_tabla(db, "datos_empresa", "xcontrol", [&](Lector& r) {
    QString nombre, rif, direccion;
    // Read into a local first, so both copies of the name change together or not at all; the
    // identifier and the address follow the same pattern.
    if (r.recortado("nombre", nombre)) s.zempresa = s.mi_empresa = nombre;
    if (r.texto("rif", rif)) {
      s.zrif = s.mi_rif = rif;
      s.c_num_rif = num_rif(rif);
    }
    if (r.texto("direccion", direccion)) s.zdireccion = s.mi_direccion = without_trailing_blanks(direccion);
    r.decimal("alicuota1", s.mi_alicuota);
    r.decimal("porcen1", s.mi_porcen);
  });
}

std::vector<Fallo> var_impresora(Datos& db, Session& s) {
  return con_tabla(db, "var_impresora", "impresora", [&](Lector& r) {
    for (auto [campo, dst] :
         {Campo{"tipo", &Session::c_tipo}, Campo{"modelo", &Session::c_modelo}, Campo{"puerto", &Session::c_puerto},
          Campo{"pie1", &Session::c_pie1}, Campo{"pie2", &Session::c_pie2}, Campo{"pie3", &Session::c_pie3},
          Campo{"maquina", &Session::c_maquina}})
      r.recortado(campo, s.*dst);
  });
}

bool modo_prueba(const std::filesystem::path& zubica) {
  // Binary mode keeps a "\r\n" ending as it is in the file, which the comparison below counts on.
  // A file that cannot be opened means no test mode.
  std::ifstream in(zubica / "prueba.txt", std::ios::binary);
  if (!in) return false;
  std::string text;
  char buf[256];
  // The last block is usually short: read() then fails but gcount() still tells how many bytes
  // came, so the count decides and not the stream state. A 34-byte file is added in the first pass
  // and the second, with 0 bytes, ends the loop.
  while (in.read(buf, sizeof buf), in.gcount() > 0) {
    text.append(buf, size_t(in.gcount()));
    if (text.size() > 1024) return false;  // far longer than the marker
  }
  const std::string marca = kMarcaPrueba;
  return text == marca || text == marca + "\n" || text == marca + "\r\n";
}

// "J-12345678-9" becomes "J123456789" and then "123456789". A shorter identifier comes back whole,
// letters included.
QString num_rif(const QString& rif) {
  QString digits = rif;
  digits.remove(u'-');
  return digits.right(9);
}

}  // namespace qv
