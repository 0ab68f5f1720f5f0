// Fixtures for the frame's table tests: a fresh program directory in the system temp folder
// whose `origen/` is made by the same code that makes the shipped one.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "frame/datos.h"
#include "frame/esquema.h"

namespace qv::test {

inline std::filesystem::path make_temp_dir(const char* prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
  return std::filesystem::path(tmpl);
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Appends a blank row to the table `alias` (opened when it is not) and sets the named fields
// from text: N and F fields take it as a number, D as YYYYMMDD, L as "T" or "F", the rest as text.
inline void pon_fila(Datos& db, std::string_view alias,
                     std::initializer_list<std::pair<const char*, const char*>> campos) {
  if (!db.tabla(alias)) {
    ASSERT_TRUE(db.abrir(alias)) << alias << ": " << db.ultimo_error().message();
  }
  dbf::Table& t = *db.tabla(alias);
  ASSERT_TRUE(t.append_blank().is_ok());
  for (const auto& [campo, texto] : campos) {
    const int i = t.field_index(campo);
    ASSERT_GE(i, 0) << alias << " has no field " << campo;
    const char tipo = t.fields()[size_t(i)].type;
    const dbf::Value v = tipo == 'N' || tipo == 'F' ? dbf::Value::of_number(texto)
                         : tipo == 'D'              ? dbf::Value::of_date(texto)
                         : tipo == 'L'              ? dbf::Value::of_logical(std::string_view(texto) == "T")
                                                    : dbf::Value::of_text(texto);
    const Status st = t.replace(campo, v);
    ASSERT_TRUE(st.is_ok()) << alias << "." << campo << ": " << st.message();
  }
}

// Overwrites the bytes of field `campo` in row `fila` (0-based) of a closed table file, as a
// damaged file holds them; the header stays sound.
inline void estropea_campo(const std::filesystem::path& archivo, const char* campo, int fila, std::string_view bytes) {
  auto t = dbf::Table::open(archivo.string());
  ASSERT_TRUE(t) << archivo;
  const int i = (*t)->field_index(campo);
  ASSERT_GE(i, 0) << campo;
  int desplazamiento = 1;  // the deletion mark
  for (int k = 0; k < i; ++k) desplazamiento += (*t)->fields()[size_t(k)].length;
  ASSERT_LE(bytes.size(), size_t((*t)->fields()[size_t(i)].length));
  ASSERT_TRUE((*t)->close().is_ok());
  std::fstream f(archivo, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char h[4];
  f.seekg(8);
  f.read(reinterpret_cast<char*>(h), 4);
  f.seekp((h[0] | h[1] << 8) + fila * (h[2] | h[3] << 8) + desplazamiento);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

struct DatosTest : ::testing::Test {
  void SetUp() override {
    dir_ = make_temp_dir("qvframe");
    Status s = make_origen(dir_ / "origen");
    ASSERT_TRUE(s.is_ok()) << s.message();
    db_.emplace(dir_);
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path zudat() const { return dir_ / "datos"; }
  dbf::Table& tabla(std::string_view alias) {
    dbf::Table* t = db_->tabla(alias);
    if (!t) throw std::runtime_error("table not open: " + std::string(alias));
    return *t;
  }
  // Appends a row of texts to an open table, fields in order.
  void add(std::string_view alias, std::initializer_list<const char*> values) {
    std::vector<dbf::Value> row;
    for (const char* v : values) row.push_back(dbf::Value::of_text(v));
    Status s = tabla(alias).append(row);
    ASSERT_TRUE(s.is_ok()) << s.message();
  }

  // The program killed at each point `obra` reaches in turn (it calls `punto()` there), each
  // time on a copy of the program directory as it is now, then started again in `db_`:
  // `revisa(corte)` checks what the kill at point `corte` left, and what the run that reached
  // its end left. The number of that run; 0 when no run ended.
  int corta_en_cada_punto(const std::function<void(Datos&, const std::function<void()>& punto)>& obra,
                          const std::function<void(int corte)>& revisa) {
    namespace fs = std::filesystem;
    db_.reset();
    const fs::path limpio = make_temp_dir("qvcorte");
    fs::copy(dir_, limpio, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    int fin = 0;
    for (int corte = 1; fin == 0 && corte < 100; ++corte) {
      db_.reset();
      fs::remove_all(dir_);
      fs::copy(limpio, dir_, fs::copy_options::recursive);
      const pid_t hijo = ::fork();
      if (hijo < 0) break;
      if (hijo == 0) {
        Datos db(dir_);
        int llamadas = 0;
        obra(db, [&] {
          if (++llamadas == corte) ::raise(SIGKILL);
        });
        ::_exit(3);
      }
      int st = 0;
      EXPECT_EQ(::waitpid(hijo, &st, 0), hijo);
      if (WIFEXITED(st) && WEXITSTATUS(st) == 3) fin = corte;
      else EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "kill " << corte;
      db_.emplace(dir_);
      revisa(corte);
    }
    fs::remove_all(limpio);
    return fin;
  }

  std::filesystem::path dir_;
  std::optional<Datos> db_;
};

}  // namespace qv::test
