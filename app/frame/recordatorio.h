// Whether a backup is due, and whether the main menu reminds the user of it. The date of the
// last backup is `respaldo.ult` in the program directory (eight digits YYYYMMDD, written by the
// backup); `aviso.rsp` beside it holds the day the user was last reminded.
#pragma once

#include <filesystem>

#include <QDate>

namespace qv {

// True when `respaldo.ult` is missing, or when today's YYYYMMDD minus the stored YYYYMMDD, both
// read as eight-digit numbers, is greater than 8 (a difference of numbers, not of days: the
// stamp of 31 January gives 70 on 1 February). A file that does not hold exactly eight digits
// (optionally followed by a line end) cannot say when the last backup was, so a backup is due.
bool checa_respaldo(const std::filesystem::path& zubica, QDate hoy);

// The main menu's test on each focus: checa_respaldo() and `aviso.rsp` missing or not holding
// today's YYYYMMDD.
bool recordar_respaldo(const std::filesystem::path& zubica, QDate hoy);

}  // namespace qv
