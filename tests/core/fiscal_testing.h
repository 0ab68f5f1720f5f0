// Doubles for the fiscal printing tests: a dialog seam that records every box and answers from
// a script, a printer binding that records every call and answers from a table, and the reader
// of the PNPDLL stand-in's call log.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "fiscal/enlace.h"
#include "frame/dialogos.h"

namespace qv::test {

// Every box as "kind|title|text"; yes/no style answers come from `respuestas`, then `por_defecto`.
class DialogosFiscal : public Dialogos {
 public:
  QStringList registro;
  std::vector<Icono> iconos;  // of every aviso, in order
  std::deque<bool> respuestas;
  bool por_defecto = true;

  void aviso(const QString& t, const QString& x, Icono i) override {
    anota("aviso", t, x);
    iconos.push_back(i);
  }
  bool pregunta(const QString& t, const QString& x, Icono) override { return responde("pregunta", t, x); }
  bool error(const QString& t, const QString& x) override { return responde("error", t, x); }
  bool salida(const QString& t, const QString& x) override { return responde("salida", t, x); }
  std::optional<QString> entrada(const QString& t, const QString& e, const QString&) override {
    anota("entrada", t, e);
    return std::nullopt;
  }
  int elige(const QString& t, const QString& e, const QStringList&) override {
    anota("elige", t, e);
    return -1;
  }
  bool mensaje01(const QString& x) override { return responde("mensaje01", QString(), x); }
  std::optional<QString> elige_impresora(const QString& t, const QString& a) override {
    anota("impresora", t, a);
    return std::nullopt;
  }
  std::optional<Fuente> elige_fuente(const QString& t, const Fuente& a) override {
    anota("fuente", t, a.nombre);
    return std::nullopt;
  }

 private:
  void anota(const char* tipo, const QString& t, const QString& x) {
    registro << QString::fromLatin1(tipo) + u'|' + t + u'|' + x;
  }
  bool responde(const char* tipo, const QString& t, const QString& x) {
    anota(tipo, t, x);
    if (respuestas.empty()) return por_defecto;
    bool r = respuestas.front();
    respuestas.pop_front();
    return r;
  }
};

// A binding that records each call as "Name|arg|arg" and answers from `respuestas` by function
// name (in order, the last answer repeating), else with `por_defecto`. `antes` runs before each
// answer, for a test that looks at the runner while a call is "on the wire".
class EnlaceFalso : public fiscal::Enlace {
 public:
  explicit EnlaceFalso(fiscal::Familia f) : familia_(f) {}
  std::vector<std::string> llamadas;
  std::map<std::string, std::deque<fiscal::Respuesta>> respuestas;
  fiscal::Respuesta por_defecto{1, 0, 0, "OK", std::nullopt};
  std::function<void(const fiscal::Llamada&)> antes;

  fiscal::Familia familia() const override { return familia_; }
  QString biblioteca() const override { return QStringLiteral("falsa"); }
  fiscal::Respuesta llama(const fiscal::Llamada& c) override {
    const std::string nombre = fiscal::definicion(c.funcion).nombre;
    std::string s = nombre;
    for (const std::string& a : c.argumentos) s += "|" + a;
    llamadas.push_back(s);
    if (antes) antes(c);
    auto it = respuestas.find(nombre);
    if (it == respuestas.end() || it->second.empty()) return por_defecto;
    fiscal::Respuesta r = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return r;
  }
  // Answers of a Vantor function (its integer result) or a PNP one (its text).
  void responde(const std::string& nombre, std::initializer_list<int> resultados) {
    for (int r : resultados) respuestas[nombre].push_back({r, 0, 0, {}, std::nullopt});
  }
  void responde(const std::string& nombre, std::initializer_list<const char*> textos) {
    for (const char* t : textos) respuestas[nombre].push_back({0, 0, 0, t, std::nullopt});
  }

 private:
  fiscal::Familia familia_;
};

// The PNPDLL stand-in's log: one entry per call, the name then the arguments, unescaped.
inline std::vector<std::vector<std::string>> lee_log_pnp(const std::string& ruta) {
  std::vector<std::vector<std::string>> filas;
  std::ifstream in(ruta, std::ios::binary);
  for (std::string linea; std::getline(in, linea);) {
    std::vector<std::string> campos(1);
    for (size_t i = 0; i < linea.size(); ++i) {
      char c = linea[i];
      if (c == '\t') {
        campos.emplace_back();
      } else if (c == '\\' && i + 1 < linea.size()) {
        char e = linea[++i];
        if (e == 't') campos.back() += '\t';
        else if (e == 'n') campos.back() += '\n';
        else if (e == 'r') campos.back() += '\r';
        else if (e == 'x' && i + 2 < linea.size()) {
          campos.back() += char(std::stoi(linea.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          campos.back() += e;
        }
      } else {
        campos.back() += c;
      }
    }
    filas.push_back(std::move(campos));
  }
  return filas;
}

// The commands the printer simulator logged (fpsim --log): the text of every `cmd "..."` line,
// in order.
inline std::vector<std::string> comandos_fpsim(const std::string& log) {
  std::vector<std::string> out;
  std::ifstream in(log);
  for (std::string l; std::getline(in, l);) {
    const auto a = l.find(" cmd \"");
    if (a == std::string::npos) continue;
    const auto b = l.find("\" lrc=", a + 6);
    if (b != std::string::npos) out.push_back(l.substr(a + 6, b - a - 6));
  }
  return out;
}

}  // namespace qv::test
