/*
 * Compares date stamps kept in two small files with today's date to decide whether a backup is due
 * and whether to remind the user.
 */
#include "frame/recordatorio.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace qv {

namespace {

// The eight digits a stamp file holds, as a number; nothing when missing or malformed.
std::optional<int64_t> sello(const std::filesystem::path& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  if (!in) return std::nullopt;
  std::string t;
  // Reading up to a NUL instead of a line end takes in a second line too, which then fails the
  // length test.
  std::getline(in, t, '\0');
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  if (t.size() != 8) return std::nullopt;
  int64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

int64_t numero(QDate d) { return int64_t{d.year()} * 10000 + d.month() * 100 + d.day(); }

}  // namespace

bool checa_respaldo(const std::filesystem::path& zubica, QDate hoy) {
  std::error_code ec;
  if (!std::filesystem::exists(zubica / "respaldo.ult", ec)) return true;
  const auto ultimo = sello(zubica / "respaldo.ult");
  if (!ultimo) return true;
  // 20240110 against 20240101 gives 9, so a backup is due; 20240109 gives 8 and is not. A stamp
  // later than today gives a negative number: not due.
  return numero(hoy) - *ultimo > 8;
}

bool recordar_respaldo(const std::filesystem::path& zubica, QDate hoy) {
  if (!checa_respaldo(zubica, hoy)) return false;
  const auto aviso = sello(zubica / "aviso.rsp");
  return !aviso || *aviso != numero(hoy);
}

}  // namespace qv
