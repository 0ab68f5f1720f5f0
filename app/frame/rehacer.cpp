#include "frame/rehacer.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include <QByteArray>
#include <QStringList>

#include "frame/archivo.h"
#include "frame/rutinas.h"

namespace qv {
namespace {

using dbf::Value;
namespace fs = std::filesystem;

QString cifrado(std::string_view t) {
  return QString::fromLatin1(QByteArray(t.data(), qsizetype(t.size())).toPercentEncoding());
}
QString cifrado(const QString& t) { return QString::fromLatin1(t.toUtf8().toPercentEncoding()); }
std::string descifrado(const QString& t) { return QByteArray::fromPercentEncoding(t.toLatin1()).toStdString(); }

// A value as one letter for its kind and its text.
QString valor_texto(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return QStringLiteral("0");
    case Value::Kind::Number: return u'N' + cifrado(v.text);
    case Value::Kind::Date: return u'D' + cifrado(v.text);
    case Value::Kind::DateTime: return u'T' + cifrado(v.text);
    case Value::Kind::Logical: return QStringLiteral("L") + (v.integer ? u'1' : u'0');
    default: return u'C' + cifrado(v.text);
  }
}

std::optional<Value> valor_de(const QString& t) {
  if (t.isEmpty()) return std::nullopt;
  const std::string s = descifrado(t.mid(1));
  switch (t.front().unicode()) {
    case u'0': return Value::null();
    case u'N': return Value::of_number(s);
    case u'D': return Value::of_date(s);
    case u'T': return Value::of_datetime(s);
    case u'L': return Value::of_logical(s == "1");
    case u'C': return Value::of_text(s);
    default: return std::nullopt;
  }
}

constexpr std::pair<Escritura::Clase, const char*> kClases[] = {{Escritura::Clase::Pon, "pon"},
                                                               {Escritura::Clase::Agrega, "agrega"},
                                                               {Escritura::Clase::Quita, "quita"},
                                                               {Escritura::Clase::Vacia, "vacia"}};

QString linea(const Escritura& e) {
  QString l;
  for (const auto& [c, nombre] : kClases)
    if (c == e.clase) l = QString::fromLatin1(nombre);
  l += u'=' + cifrado(e.tabla) + u';' + QString::number(e.fila) + u';' + cifrado(e.aviso);
  for (const auto& [campo, v] : e.clave) l += QStringLiteral(";@") + cifrado(campo) + u'=' + valor_texto(v);
  for (const auto& [campo, v] : e.valores) l += u';' + cifrado(campo) + u'=' + valor_texto(v);
  return l;
}

std::optional<Escritura> escritura_de(Escritura::Clase clase, const QString& texto) {
  const QStringList p = texto.split(u';');
  if (p.size() < 3) return std::nullopt;
  Escritura e;
  e.clase = clase;
  e.tabla = descifrado(p[0]);
  bool ok = false;
  e.fila = p[1].toUInt(&ok);
  if (!ok || e.tabla.empty()) return std::nullopt;
  e.aviso = QString::fromStdString(descifrado(p[2]));
  for (qsizetype i = 3; i < p.size(); ++i) {
    QString item = p[i];
    const bool clave = item.startsWith(u'@');
    if (clave) item.remove(0, 1);
    const qsizetype igual = item.indexOf(u'=');
    if (igual <= 0) return std::nullopt;
    std::optional<Value> v = valor_de(item.mid(igual + 1));
    if (!v) return std::nullopt;
    (clave ? e.clave : e.valores).emplace_back(descifrado(item.left(igual)), std::move(*v));
  }
  return e;
}

// The row's field holds the key's value: numbers by their figure, everything else by its text
// with trailing blanks ignored.
bool misma(const Value& fila, const Value& clave) {
  if (clave.kind == Value::Kind::Number) {
    const std::optional<Decimal> a = Decimal::parse(fila.text, Blank::Zero), b = Decimal::parse(clave.text, Blank::Zero);
    return fila.kind == clave.kind && a && b && *a == *b;
  }
  if (clave.kind == Value::Kind::Logical) return fila.kind == clave.kind && fila.integer == clave.integer;
  return fila.kind == clave.kind && iguales(std::string_view(fila.text), std::string_view(clave.text));
}

Valores clave_de(Fila& t, std::initializer_list<std::string_view> campos) {
  Valores v;
  for (std::string_view c : campos) v.emplace_back(std::string(c), t.valor(c));
  return v;
}

// The row the write names, when it is still the one the mark saw.
bool es_la_fila(Fila& t, const Escritura& e) {
  if (!t.en_fila(e.fila)) return false;
  for (const auto& [campo, v] : e.clave)
    if (!misma(t.valor(campo), v)) return false;
  return true;
}

Status carga(Fila& t, const Escritura& e) {
  switch (e.clase) {
    case Escritura::Clase::Pon:
      if (es_la_fila(t, e))
        for (const auto& [campo, v] : e.valores)
          if (Status st = t.pon(campo, v); !st) return st;
      return Status::ok();
    case Escritura::Clase::Agrega: {
      const uint32_t hay = t.filas();
      if (hay >= e.fila) return Status::ok();  // made before the stop
      // Only in its own place: a row that took the place of one that failed would be taken
      // for that one by the next redo.
      if (hay + 1 != e.fila)
        return Status::invalid(QStringLiteral("una fila anterior de la tabla %1 no se agregó")
                                   .arg(QString::fromStdString(e.tabla))
                                   .toStdString());
      return t.agrega(e.valores);
    }
    case Escritura::Clase::Quita:
      return es_la_fila(t, e) ? t.anota(t->remove()) : Status::ok();
    case Escritura::Clase::Vacia:
      return t.anota(t->zap());
  }
  return Status::ok();
}

}  // namespace

Value cifra(Decimal d) { return Value::of_number(d.machine_text(6)); }

QString Rehacer::dato(std::string_view clave) const {
  for (const auto& [k, v] : datos_)
    if (k == clave) return v;
  return {};
}

void Rehacer::pon_dato(std::string clave, QString valor) {
  for (auto& [k, v] : datos_)
    if (k == clave) {
      v = std::move(valor);
      return;
    }
  datos_.emplace_back(std::move(clave), std::move(valor));
}

void Rehacer::pon(Fila& t, std::initializer_list<std::string_view> clave, Valores valores, QString aviso) {
  escrituras_.push_back({Escritura::Clase::Pon, t.nombre(), t->recno(), clave_de(t, clave), std::move(valores),
                         std::move(aviso)});
}

void Rehacer::agrega(Fila& t, Valores valores, QString aviso) {
  uint32_t fila = t.filas() + 1;
  for (const Escritura& e : escrituras_)
    if (e.clase == Escritura::Clase::Agrega && e.tabla == t.nombre()) fila = e.fila + 1;
  escrituras_.push_back({Escritura::Clase::Agrega, t.nombre(), fila, {}, std::move(valores), std::move(aviso)});
}

void Rehacer::quita(Fila& t, std::initializer_list<std::string_view> clave, QString aviso) {
  escrituras_.push_back({Escritura::Clase::Quita, t.nombre(), t->recno(), clave_de(t, clave), {}, std::move(aviso)});
}

void Rehacer::vacia(Fila& t, QString aviso) {
  escrituras_.push_back({Escritura::Clase::Vacia, t.nombre(), 0, {}, {}, std::move(aviso)});
}

std::string Rehacer::texto() const {
  QString t = QString(titulo_).replace(u'\n', u' ') + u'\n';
  t += QStringLiteral("estado=") + QString::number(estado_) + u'\n';
  for (const auto& [k, v] : datos_) t += cifrado(k) + u'=' + cifrado(v) + u'\n';
  for (const Escritura& e : escrituras_) t += linea(e) + u'\n';
  return t.toStdString();
}

std::optional<Rehacer> Rehacer::lee(std::string_view texto) {
  const QStringList l = QString::fromUtf8(texto.data(), qsizetype(texto.size())).split(u'\n');
  if (l.size() < 2) return std::nullopt;
  Rehacer m(l[0]);
  bool con_estado = false;
  for (qsizetype i = 1; i < l.size(); ++i) {
    if (l[i].isEmpty()) continue;
    const qsizetype igual = l[i].indexOf(u'=');
    if (igual <= 0) return std::nullopt;
    const QString clave = l[i].left(igual), valor = l[i].mid(igual + 1);
    if (clave == u"estado") {
      bool ok = false;
      m.estado_ = valor.toInt(&ok);
      if (!ok || m.estado_ < 0) return std::nullopt;
      con_estado = true;
      continue;
    }
    bool escritura = false;
    for (const auto& [c, nombre] : kClases)
      if (clave == QLatin1String(nombre)) {
        std::optional<Escritura> e = escritura_de(c, valor);
        if (!e) return std::nullopt;
        m.escrituras_.push_back(std::move(*e));
        escritura = true;
      }
    if (!escritura) m.pon_dato(descifrado(clave), QString::fromStdString(descifrado(valor)));
  }
  if (!con_estado) return std::nullopt;
  return m;
}

std::vector<QString> Rehacer::aplica(Datos& db, const std::function<void(size_t)>& gancho,
                                     std::initializer_list<std::string_view> tambien, Prestamo::Fin fin) const {
  std::vector<QString> fallos;
  std::vector<std::unique_ptr<Prestamo>> tablas;  // each table borrowed once, in the order first met
  auto tabla = [&](const std::string& nombre) -> Prestamo& {
    for (auto& t : tablas)
      if (t->nombre() == nombre) return *t;
    return *tablas.emplace_back(std::make_unique<Prestamo>(db, nombre, std::string_view(), fin));
  };
  if (gancho) gancho(0);
  for (size_t i = 0; i < escrituras_.size(); ++i) {
    const Escritura& e = escrituras_[i];
    Prestamo& t = tabla(e.tabla);
    const Status st = t ? carga(t, e) : t.status();
    if (!st) fallos.push_back(e.aviso + QStringLiteral(": ") + motivo(st));
    if (gancho) gancho(i + 1);
  }
  for (auto& t : tablas)
    if (*t)
      if (Status st = (*t)->flush(true); !st)
        fallos.push_back(QStringLiteral("No se pudo asegurar en disco la tabla %1: %2")
                             .arg(QString::fromStdString(t->nombre()), motivo(st)));
  if (auto e = asegura_tablas(db, tambien)) fallos.push_back(*e);
  while (!tablas.empty()) tablas.pop_back();
  return fallos;
}

Status escribe_rehacer(const fs::path& archivo, const Rehacer& m) { return escribe_atomico(archivo, m.texto()); }

std::optional<std::string> texto_rehacer(const fs::path& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void quita_rehacer(const fs::path& archivo) {
  std::error_code ec;
  if (fs::remove(archivo, ec)) (void)sincroniza_carpeta(archivo.parent_path());
}

std::optional<QString> lleva_a_cabo(Datos& db, const fs::path& archivo, const Rehacer& m, const QString& no_marca,
                                    const GanchoRehacer& gancho, Prestamo::Fin fin) {
  auto paso = [&](PasoRehacer x, size_t hechas) {
    if (gancho) gancho(x, hechas);
  };
  if (Status st = escribe_rehacer(archivo, m); !st) return no_marca + motivo(st);
  paso(PasoRehacer::Marca, 0);
  // From here on the mark finishes the store should anything below fail.
  const std::vector<QString> fallos = m.aplica(
      db,
      [&](size_t hechas) {
        if (hechas > 0) paso(PasoRehacer::Escrito, hechas);
      },
      {}, fin);
  if (!fallos.empty()) return fallos.front();
  paso(PasoRehacer::Asegurado, m.escrituras().size());
  quita_rehacer(archivo);
  return std::nullopt;
}

std::optional<QString> repara(Datos& db, const fs::path& archivo, const QString& ilegible, const LeeRehacer& lee) {
  const std::optional<std::string> texto = texto_rehacer(archivo);
  if (!texto) return std::nullopt;
  const std::optional<Rehacer> m = lee(*texto);
  if (!m) {
    quita_rehacer(archivo);
    return ilegible;
  }
  const std::vector<QString> fallos = m->aplica(db);
  if (!fallos.empty()) return QStringList(fallos.begin(), fallos.end()).join(u'\n');
  quita_rehacer(archivo);
  return std::nullopt;
}

}  // namespace qv
