// The qvdbf tool as a user runs it: output of info, dump, check, pack,
// reindex, copy and demo on tables made by the engine, on damaged files, and
// on sample files written by other programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "command.h"
#include "table.h"

namespace qv::dbf {
namespace {

using qv::testing::lines;
using qv::testing::Ran;
using qv::testing::TempDir;
namespace fs = std::filesystem;

using qv::testing::field;

// Drives the qvdbf binary as a separate process and compares its exit status, stdout and stderr
// with exact or partial expected text. Tests write their input into the fixture's scratch folder,
// through the engine's Table or as raw bytes, or take a sample file from the test data directory.
// Tables built in process are closed before the tool runs on them. The parameterised suites derive
// from this fixture, so they share the same runner and sample table. Exit 0 stands for success, 1
// for a problem with a file and 2 for a wrong command line.
class Cli : public ::testing::Test {
 protected:
  // Takes the arguments by value so the binary's path can go in front. The output is captured in
  // cmd.out and cmd.err inside the scratch folder, so those two files appear in any listing of it
  // and are overwritten by the next call.
  Ran qvdbf(std::vector<std::string> args) {
    args.insert(args.begin(), QVDBF_BIN);
    return qv::testing::run(args, dir_.path());
  }
  // Three rows, the second deleted: texts that need escaping, blank values.
  std::string make_table() {
    const std::string path = dir_.file("prod.dbf");
    auto t = Table::create(path,
                           {field("CODIGO", 'C', 10), field("NOMBRE", 'C', 30), field("PRECIO", 'N', 10, 2),
                            field("NOTAS", 'M', 4), field("FECHA", 'D', 8), field("ACTIVO", 'L', 1),
                            field("STOCK", 'I', 4)},
                           {{"codigo", "codigo"}});
    EXPECT_TRUE(t.is_ok()) << t.status().message();
    // EXPECT only records a failure and carries on, and ASSERT cannot be used in a function that
    // returns a value, so this return keeps the next line from using a table that was not created.
    if (!t.is_ok()) return path;
    Table& tb = *t.value();
    EXPECT_TRUE(tb.append({Value::of_text("A1"), Value::of_text("Café \"Ñ\", 1\\2"), Value::of_number("-12.50"),
                           Value::of_text("línea\ttab\nsegunda"), Value::of_date("20260131"),
                           Value::of_logical(true), Value::of_integer(-7)})
                    .is_ok());
    // Gives two values for seven fields, so the row also covers an append with the trailing fields
    // left out. The remove that follows takes no row number: it acts on the row just appended.
    EXPECT_TRUE(tb.append({Value::of_text("B2"), Value::of_text("Borrado")}).is_ok());
    EXPECT_TRUE(tb.remove().is_ok());
    // Covers the blank and extreme values: a null number, an empty date, control characters in a
    // memo and the largest 32-bit integer.
    EXPECT_TRUE(tb.append({Value::of_text("C3"), Value::of_text("Año ¿sí?"), Value::null(), Value::of_text("\x01\x7f"),
                           Value::of_date(""), Value::of_logical(false), Value::of_integer(2147483647)})
                    .is_ok());
    EXPECT_TRUE(tb.close().is_ok());
    return path;
  }
  TempDir dir_;
};

// The newline inside the first memo must come out as the two characters \n, or lines() would split
// that object in two and the comparison would fail. The price keeps its two stored decimals,
// -12.50, and the blank price and date become null.
TEST_F(Cli, DumpJsonIsOneEscapedObjectPerVisibleRow) {
  const std::string path = make_table();
  const Ran r = qvdbf({"dump", "--json", path});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines(r.out),
            (std::vector<std::string>{
                R"({"codigo": "A1", "nombre": "Café \"Ñ\", 1\\2", "precio": -12.50, "notas": "línea\ttab\nsegunda", "fecha": "2026-01-31", "activo": true, "stock": -7})",
                R"({"codigo": "C3", "nombre": "Año ¿sí?", "precio": null, "notas": "\u0001\u007f", "fecha": null, "activo": false, "stock": 2147483647})"}));
}

TEST_F(Cli, DumpDeletedMarksTheDeletedRows) {
  const Ran r = qvdbf({"dump", "--json", "--deleted", make_table()});
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto l = lines(r.out);
  // Stops here on a wrong count, since the checks below index three lines.
  ASSERT_EQ(l.size(), 3u);
  EXPECT_NE(l[1].find(R"("codigo": "B2")"), std::string::npos);
  // The closing brace in the searched text proves that the mark is the last key of the object.
  EXPECT_NE(l[1].find(R"(, "_deleted": true})"), std::string::npos) << l[1];
  EXPECT_EQ(l[0].find("_deleted"), std::string::npos);
  EXPECT_EQ(l[2].find("_deleted"), std::string::npos);
}

TEST_F(Cli, DumpCsvWithDeletedMarksEachRowInALastColumn) {
  const Ran r = qvdbf({"dump", "--csv", "--deleted", make_table()});
  ASSERT_EQ(r.exit, 0) << r.err;
  // lines() drops the carriage return, so the header compares without its CRLF. Only the first
  // line is used this way, because the quoted memo of row A1 holds a bare newline and spreads that
  // row over two lines.
  EXPECT_EQ(lines(r.out)[0], "CODIGO,NOMBRE,PRECIO,NOTAS,FECHA,ACTIVO,STOCK,_DELETED");
  EXPECT_NE(r.out.find(",-7,false\r\nB2,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",true\r\nC3,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",2147483647,false\r\n"), std::string::npos) << r.out;
  // Counts occurrences in the raw output. Searching for the value together with its CRLF ties it
  // to the last column: the "true" of ACTIVO in row A1 is followed by ",-7" and is not counted.
  auto veces = [&](const std::string& x) {
    size_t n = 0;
    for (size_t p = r.out.find(x); p != std::string::npos; p = r.out.find(x, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(veces(",true\r\n"), 1u);
  EXPECT_EQ(veces(",false\r\n"), 2u);
}

// Compares the whole output byte for byte. Inner quotes are doubled, the field with a comma and
// the one with a newline are quoted, nulls are empty, and the control characters pass through raw,
// unlike in JSON. Records end in CRLF while the newline inside the memo stays a bare LF.
TEST_F(Cli, DumpCsvQuotesAsRfc4180) {
  const Ran r = qvdbf({"dump", "--csv", make_table()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out,
            "CODIGO,NOMBRE,PRECIO,NOTAS,FECHA,ACTIVO,STOCK\r\n"
            "A1,\"Café \"\"Ñ\"\", 1\\2\",-12.50,\"línea\ttab\nsegunda\",2026-01-31,true,-7\r\n"
            "C3,Año ¿sí?,,\x01\x7f,,false,2147483647\r\n");
}

// The record count is 3 because it includes the deleted row. Version 48 is the decimal form of the
// 0x30 that the text output shows.
TEST_F(Cli, InfoJsonDescribesFieldsAndTags) {
  const Ran r = qvdbf({"info", "--json", make_table()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out,
            R"({"version": 48, "codepage": 3, "records": 3, "fields": [)"
            R"({"name": "CODIGO", "type": "C", "length": 10, "decimals": 0}, )"
            R"({"name": "NOMBRE", "type": "C", "length": 30, "decimals": 0}, )"
            R"({"name": "PRECIO", "type": "N", "length": 10, "decimals": 2}, )"
            R"({"name": "NOTAS", "type": "M", "length": 4, "decimals": 0}, )"
            R"({"name": "FECHA", "type": "D", "length": 8, "decimals": 0}, )"
            R"({"name": "ACTIVO", "type": "L", "length": 1, "decimals": 0}, )"
            R"({"name": "STOCK", "type": "I", "length": 4, "decimals": 0}], )"
            R"("tags": [{"name": "codigo", "expression": "codigo"}]})"
            "\n");
  // Calling make_table again creates prod.dbf anew at the same path, so this run sees a table with
  // the same contents.
  const Ran text = qvdbf({"info", make_table()});
  ASSERT_EQ(text.exit, 0);
  EXPECT_NE(text.out.find("0x30"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("codigo: codigo"), std::string::npos) << text.out;
}

TEST_F(Cli, PackDropsDeletedRowsAndReindexKeepsTags) {
  const std::string path = make_table();
  ASSERT_EQ(qvdbf({"pack", path}).exit, 0);
  // Asking for deleted rows as well is what proves the pack: a row merely hidden would still be
  // listed here, with its mark.
  const Ran after = qvdbf({"dump", "--json", "--deleted", path});
  ASSERT_EQ(after.exit, 0);
  EXPECT_EQ(lines(after.out).size(), 2u);
  EXPECT_EQ(after.out.find("_deleted"), std::string::npos);
  ASSERT_EQ(qvdbf({"reindex", path}).exit, 0);
  auto t = Table::open(path);
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  // Looks the key up through the engine rather than the tool, so the tag is shown to work after
  // both the pack and the reindex.
  EXPECT_TRUE(t.value()->seek_tag("codigo", "C3"));
  ASSERT_TRUE(t.value()->close().is_ok());
  const Ran check = qvdbf({"check", path});
  EXPECT_EQ(check.exit, 0) << check.err;
}

// The rows are chosen for their keys: accented letters in a key, an empty second part ("A" with
// ""), a second part that fills its width ("10"), and in the other tag a duplicate ("Café" twice)
// and an empty name.
TEST_F(Cli, CheckFindsEveryRowByItsKeyInACompoundTag) {
  const std::string path = dir_.file("botones.dbf");
  auto t = Table::create(path, {field("MIMENU", 'C', 3), field("BOTON", 'C', 2), field("NOMBRE", 'C', 10)},
                         {{"botones", "mimenu+boton"}, {"nombre", "nombre"}});
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  for (const auto& [menu, boton, nombre] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"A", "1", "Café"}, {"ñá", "2", "Café"}, {"A", "", "Té"}, {"B", "10", ""}})
    ASSERT_TRUE(t.value()->append({Value::of_text(menu), Value::of_text(boton), Value::of_text(nombre)}).is_ok());
  ASSERT_TRUE(t.value()->close().is_ok());
  const Ran check = qvdbf({"check", path});
  EXPECT_EQ(check.exit, 0) << check.err;
  EXPECT_EQ(check.out, path + ": ok\n");
}

TEST_F(Cli, CopyOfADbase3MemoTableIsVisualFoxProWithTheSameRows) {
  const std::string src = std::string(QV_TEST_DATA_DIR) + "/dbf-samples/dbf/dbase_83.dbf";
  const std::string dst = dir_.file("copia.dbf");
  const Ran c = qvdbf({"copy", src, dst});
  ASSERT_EQ(c.exit, 0) << c.err;
  const Ran a = qvdbf({"dump", "--json", src}), b = qvdbf({"dump", "--json", dst});
  ASSERT_EQ(a.exit, 0) << a.err;
  ASSERT_EQ(b.exit, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  // Two empty dumps would also be equal, so this makes sure that real rows were compared.
  EXPECT_GT(lines(a.out).size(), 10u);
  const Ran info = qvdbf({"info", "--json", dst});
  // rfind with position 0 can match only at the start, so the result is 0 exactly when the output
  // begins with this text. Other tests here use the same idiom.
  EXPECT_EQ(info.out.rfind(R"({"version": 48, )", 0), 0u) << info.out;
}

TEST_F(Cli, DemoMakesProductsWithTagsAndADeletedRow) {
  const std::string path = dir_.file("productos.dbf");
  ASSERT_EQ(qvdbf({"demo", path}).exit, 0);
  const Ran info = qvdbf({"info", "--json", path});
  EXPECT_NE(info.out.find(R"("tags": [{"name": "codigo", "expression": "codigo"}, {"name": "nombre", "expression": "nombre"}])"),
            std::string::npos)
      << info.out;
  EXPECT_EQ(lines(qvdbf({"dump", "--json", path}).out).size(), 5u);
  const Ran all = qvdbf({"dump", "--json", "--deleted", path});
  // One line more than the plain dump above: the sixth is the deleted row.
  EXPECT_EQ(lines(all.out).size(), 6u);
  EXPECT_NE(all.out.find("Café Molido El Güire"), std::string::npos);
  const Ran check = qvdbf({"check", path});
  EXPECT_EQ(check.exit, 0) << check.err;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};
// Joins the fixture with a parameter, so each case gets its own scratch folder along with its
// value.
class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, PrintsUsageWithExitTwo) {
  const Ran r = qvdbf(GetParam().args);
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("usage: qvdbf"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// The file names need not exist: a missing file gives exit 1, so exit 2 shows that the command
// line itself was refused. For dump, giving neither output form and giving both are equally wrong.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, CliUsage,
    ::testing::Values(UsageCase{"no_arguments", {}}, UsageCase{"unknown_command", {"borrar", "x.dbf"}},
                      UsageCase{"dump_without_form", {"dump", "x.dbf"}},
                      UsageCase{"dump_both_forms", {"dump", "--json", "--csv", "x.dbf"}},
                      UsageCase{"unknown_option", {"info", "--xml", "x.dbf"}},
                      UsageCase{"copy_one_file", {"copy", "x.dbf"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A dBase III table as another program writes it (GDAL, for one): C and N fields, each row
// given as the stored text of its fields (N right-aligned by the caller).
std::string dbase3(const std::vector<std::tuple<const char*, char, int, int>>& fields,
                   const std::vector<std::vector<std::string>>& rows) {
  // Stores the low n bytes of v at position at, least significant first. The header length 97 in
  // two bytes becomes 0x61, 0x00. The string must already be long enough.
  auto le = [](std::string& s, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = char(v >> (8 * i) & 0xFF);
  };
  // A 32-byte preamble, 32 bytes per field and one terminator byte: two fields give 32 + 64 + 1 =
  // 97.
  const uint32_t header = 32 + 32 * uint32_t(fields.size()) + 1;
  // Starts at 1 for the deletion flag ahead of the fields. Widths 10 and 19 give a record of 30
  // bytes.
  uint32_t rec = 1;
  for (const auto& f : fields) rec += uint32_t(std::get<2>(f));
  std::string b(header, '\0');
  // The version byte of a dBase III table without a memo, then the three bytes of the last update:
  // year since 1900, month and day.
  b[0] = 0x03, b[1] = 126, b[2] = 12, b[3] = 30;
  le(b, 4, uint32_t(rows.size()), 4);
  le(b, 8, header, 2);
  le(b, 10, rec, 2);
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, type, len, dec] = fields[i];
    // Copies the name without its terminator; the header was filled with zeros, which pad the
    // rest. The name must be shorter than 11 characters, as the type byte sits at offset 11 of the
    // descriptor.
    std::memcpy(&b[32 + 32 * i], name, std::strlen(name));
    b[32 + 32 * i + 11] = type;
    b[32 + 32 * i + 16] = char(len), b[32 + 32 * i + 17] = char(dec);
  }
  // The 0x0D byte closes the list of field descriptors and is the last byte of the header.
  b[header - 1] = 0x0D;
  for (const auto& row : rows) {
    // A space as deletion flag marks the row as live.
    b += ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string v = row[i];
      // Pads on the right with spaces, or cuts a text that is too long, so the record length
      // always holds. A row needs at least as many values as there are fields.
      v.resize(size_t(std::get<2>(fields[i])), ' ');
      b += v;
    }
  }
  return b + '\x1A';
}

const std::vector<std::tuple<const char*, char, int, int>> kDivisas = {{"NOMBRE", 'C', 10, 0},
                                                                      {"DIVISAS", 'N', 19, 4}};

// Numbers made only of asterisks (an empty or overflowed number) read as null everywhere: dump,
// check and copy, which keeps every row.
TEST_F(Cli, AsteriskNumbersOfADbase3TableAreNullAndCopy) {
  const std::string src = dir_.file("gdal.dbf"), dst = dir_.file("copia.dbf");
  qv::testing::write_file(src, dbase3(kDivisas, {{"Ana", "            12.5000"},
                                                 {"Luis", "             0.0000"},
                                                 {"Eva", "*******************"},
                                                 {"Rosa", "             3.2500"}}));
  const Ran dump = qvdbf({"dump", "--json", src});
  ASSERT_EQ(dump.exit, 0) << dump.err;
  ASSERT_EQ(lines(dump.out).size(), 4u);
  // Index 2 is Eva's row, whose 19 asterisks fill the whole width of DIVISAS.
  EXPECT_NE(lines(dump.out)[2].find("\"divisas\": null"), std::string::npos) << dump.out;
  EXPECT_EQ(qvdbf({"check", src}).exit, 0);
  const Ran copy = qvdbf({"copy", src, dst});
  ASSERT_EQ(copy.exit, 0) << copy.err;
  const Ran copied = qvdbf({"dump", "--json", dst});
  EXPECT_EQ(copied.out, dump.out);
}

// A copy that stops leaves no destination and no temporary file beside it.
TEST_F(Cli, AFailedCopyLeavesNoDestination) {
  const std::string src = dir_.file("gdal.dbf"), dst = dir_.file("copia.dbf");
  qv::testing::write_file(src, dbase3(kDivisas, {{"Ana", "            12.5000"},
                                                 {"Luis", "             0.0000"},
                                                 {"Eva", "       12.5********"}}));
  // The third number mixes digits with asterisks, so it does not count as null and the copy must
  // stop there, after two rows that are fine.
  const Ran copy = qvdbf({"copy", src, dst});
  EXPECT_EQ(copy.exit, 1);
  // The message names the destination first, then the source row, counted from 1.
  EXPECT_EQ(copy.err.rfind("qvdbf: " + dst + ": row 3 of " + src, 0), 0u) << copy.err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_.path())) left.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before comparing.
  // cmd.err and cmd.out come from running the tool itself.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"cmd.err", "cmd.out", "gdal.dbf"}));
}

// The help lists every command with its arguments and the exit statuses; each command answers
// --help with its own line, and a wrong line of a known command shows that line.
TEST_F(Cli, HelpAndUsageLinesOfEveryCommand) {
  const Ran help = qvdbf({"--help"});
  EXPECT_EQ(help.exit, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("2 a wrong command line"), std::string::npos) << help.out;
  // Pairs a command's usage line with arguments that are wrong for it. The first argument must be
  // the command's name, since the loop takes it from there.
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"info [--json] FILE", {"info"}},
      {"dump --json|--csv [--deleted] FILE", {"dump", "x.dbf"}},
      {"check FILE", {"check"}},
      {"pack FILE", {"pack", "--json", "x.dbf"}},
      {"reindex FILE", {"reindex", "a.dbf", "b.dbf"}},
      {"copy SRC DST", {"copy", "x.dbf"}},
      {"demo FILE", {"demo"}},
  };
  for (const auto& [line, wrong] : commands) {
    const std::string name = wrong[0];
    // Cuts the usage line after its first space and puts the name back in front: "copy SRC DST" is
    // searched as "  copy SRC DST", indented by two spaces.
    EXPECT_NE(help.out.find("  " + name + " " + line.substr(line.find(' ') + 1)), std::string::npos) << name;
    const Ran own = qvdbf({name, "--help"});
    EXPECT_EQ(own.exit, 0) << name;
    EXPECT_EQ(own.out.rfind("usage: qvdbf " + line + "\n", 0), 0u) << own.out;
    const Ran bad = qvdbf(wrong);
    EXPECT_EQ(bad.exit, 2) << name;
    EXPECT_EQ(bad.err.rfind("usage: qvdbf " + line + "\n", 0), 0u) << bad.err;
    EXPECT_EQ(bad.out, "") << name;
  }
  const Ran version = qvdbf({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out.rfind("qvdbf (Quelvo) ", 0), 0u) << version.out;
}

// Damage applied to the bytes of a sound table.
struct Damage {
  const char* name;
  // A plain function pointer, so the lambdas given for it cannot capture anything.
  void (*apply)(std::string& bytes);
};
class CliDamaged : public Cli, public ::testing::WithParamInterface<Damage> {};

// Only check has to notice the damage, with exit 1 and the path on stderr. info and dump may
// succeed or fail, as some damage lies outside what they read, but they must not die of a signal,
// and a failure must carry the tool's prefix.
TEST_P(CliDamaged, CheckReportsItAndNothingCrashes) {
  const std::string path = make_table();
  std::string bytes = qv::testing::slurp(path);
  // Makes sure there are enough bytes for the edits at fixed header positions that follow.
  ASSERT_GT(bytes.size(), 64u);
  GetParam().apply(bytes);
  qv::testing::write_file(path, bytes);
  const Ran check = qvdbf({"check", path});
  EXPECT_EQ(check.exit, 1) << check.out;
  EXPECT_NE(check.err.find(path + ": "), std::string::npos) << check.err;
  for (const char* cmd : {"info", "dump"}) {
    // The conversion to std::string makes this compare text; two const char pointers would compare
    // addresses.
    const Ran r = cmd == std::string("dump") ? qvdbf({cmd, "--json", path}) : qvdbf({cmd, path});
    EXPECT_EQ(r.signal, 0) << cmd;
    EXPECT_TRUE(r.exit == 0 || r.exit == 1) << cmd << " exit " << r.exit;
    if (r.exit == 1) {
      EXPECT_NE(r.err.find("qvdbf: "), std::string::npos) << r.err;
    }
  }
}

// Reads the little-endian header length at bytes 8 and 9, which is also the offset of the first
// record. The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise
// extend its sign into the high bits.
uint16_t header_length(const std::string& b) { return uint16_t(uint8_t(b[8]) | uint8_t(b[9]) << 8); }

// Offsets follow make_table's layout. PRECIO of the first row starts after the flag, CODIGO and
// NOMBRE, at 1 + 10 + 30 = 41 bytes into the record, and its replacement is exactly 10 characters,
// so nothing shifts. Byte 4 is the low byte of the record count, which turns 3 into 200; byte 10
// is the low byte of the record length. A change to the fields of make_table must be carried over
// here.
INSTANTIATE_TEST_SUITE_P(
    Files, CliDamaged,
    ::testing::Values(
        Damage{"cut_in_last_row", [](std::string& b) { b.resize(b.size() - 20); }},
        Damage{"cut_in_header", [](std::string& b) { b.resize(20); }},
        Damage{"count_beyond_file", [](std::string& b) { b[4] = char(200); }},
        Damage{"record_length_wrong", [](std::string& b) { b[10] = char(uint8_t(b[10]) + 3); }},
        Damage{"number_is_text", [](std::string& b) { b.replace(header_length(b) + 1 + 10 + 30, 10, "  12,50 XY"); }},
        Damage{"bad_deletion_flag", [](std::string& b) { b[header_length(b)] = 'X'; }},
        Damage{"not_a_table", [](std::string& b) { b = std::string(300, 'z'); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Damages check names in words of their own.
TEST_F(Cli, CheckNamesAMemoPointerIntoTheHeaderDecimalsWiderThanTheFieldAndAShortRecord) {
  struct Case {
    const char* name;
    void (*apply)(std::string& bytes);
    const char* message;
  };
  // The memo pointer follows PRECIO, at 51 bytes into the first record, and its string needs an
  // explicit length because it contains zeros. Byte 32 + 2 * 32 + 17 is the decimals byte of the
  // third descriptor, PRECIO. Taking 3 from the record length leaves less than the flag and the
  // field widths need.
  const Case cases[] = {
      {"memo_in_header", [](std::string& b) { b.replace(header_length(b) + 1 + 10 + 30 + 10, 4, std::string("\x01\0\0\0", 4)); },
       "memo block 1 lies in the memo file's header"},
      {"decimals", [](std::string& b) { b[32 + 2 * 32 + 17] = char(12); }, "field PRECIO: 12 decimals do not fit its width of 10"},
      {"short_record", [](std::string& b) { b[10] = char(uint8_t(b[10]) - 3); }, "it cannot hold the fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a new table for each case, so one damage does not carry over into the next.
    const std::string path = make_table();
    std::string bytes = qv::testing::slurp(path);
    c.apply(bytes);
    qv::testing::write_file(path, bytes);
    const Ran check = qvdbf({"check", path});
    EXPECT_EQ(check.exit, 1);
    EXPECT_NE(check.err.find(c.message), std::string::npos) << check.err;
  }
}

// A damaged index file: dump still gives every row, in record order, and says why; check and
// dump never touch the files.
TEST_F(Cli, DumpOverADamagedIndexGivesTheRowsAndSaysSo) {
  const std::string path = make_table();
  const Ran sound = qvdbf({"dump", "--csv", path});
  ASSERT_EQ(sound.exit, 0) << sound.err;
  const std::string index = dir_.file("prod.qvx");
  // Overwrites the index beside the table and leaves the table itself alone, so the rows can still
  // be read in full.
  qv::testing::write_file(index, std::string(600, '\x55'));
  const Ran r = qvdbf({"dump", "--csv", path});
  // The exit status is 1 even though all the rows were printed, so a script can tell that
  // something was wrong.
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, sound.out);  // the same rows in the same order
  EXPECT_NE(r.err.find("index file is damaged"), std::string::npos) << r.err;
  EXPECT_EQ(qv::testing::slurp(index), std::string(600, '\x55'));
}

// A read-only look never finishes a pack: a garbage packed file beside a committed marker
// leaves the table whole.
TEST_F(Cli, ReadOnlyCommandsNeverFinishAPack) {
  const std::string path = make_table();
  const std::string before = qv::testing::slurp(path);
  qv::testing::write_file(path + ".new", "garbage");
  qv::testing::write_file(path + ".commit", "p");
  // Only a crash is ruled out for these two; the dump below must succeed outright.
  for (const char* cmd : {"check", "info"}) EXPECT_EQ(qvdbf({cmd, path}).signal, 0);
  EXPECT_EQ(qvdbf({"dump", "--json", path}).exit, 0);
  // Must be checked before the pack further down, which is allowed to change the table.
  EXPECT_EQ(qv::testing::slurp(path), before);
  EXPECT_TRUE(fs::exists(path + ".new"));
  // A pack (read-write) keeps the table and sets the damaged file aside, saying so.
  const Ran p = qvdbf({"pack", path});
  EXPECT_EQ(p.exit, 0) << p.err;
  EXPECT_NE(p.err.find("set aside"), std::string::npos) << p.err;
  EXPECT_TRUE(fs::exists(path + ".new.rechazado"));
  // Two records are the three of make_table without the deleted one, so the pack worked from the
  // table and not from the garbage file.
  EXPECT_NE(p.out.find("packed, 2 records"), std::string::npos) << p.out;
}

// Sample files written by other programs: sound ones pass check, damaged ones
// name their problem.
struct SampleCase {
  const char* name;
  // Relative to the dbf-samples folder of the test data.
  const char* file;
  int exit;
  const char* message;  // part of stderr when exit is 1
};
class CliSample : public Cli, public ::testing::WithParamInterface<SampleCase> {};

// check and dump must end with the same status. For the sound samples the expected message is
// empty, and searching for an empty string succeeds at once, so there only the exit statuses
// decide.
TEST_P(CliSample, CheckSaysWhetherItIsSound) {
  const std::string path = std::string(QV_TEST_DATA_DIR) + "/dbf-samples/" + GetParam().file;
  const Ran check = qvdbf({"check", path});
  EXPECT_EQ(check.exit, GetParam().exit) << check.err;
  EXPECT_NE(check.err.find(GetParam().message), std::string::npos) << check.err;
  const Ran dump = qvdbf({"dump", "--json", path});
  EXPECT_EQ(dump.exit, GetParam().exit) << dump.err;
}

// The damaged cases expect the name of the bad field or of the absent memo file, whose extension
// differs with the kind of table: .dbt or .fpt.
INSTANTIATE_TEST_SUITE_P(
    Samples, CliSample,
    ::testing::Values(SampleCase{"people", "dbfread/people.dbf", 0, ""},
                      SampleCase{"vfp_memo", "dbffile/vfp9_30_memo.dbf", 0, ""},
                      SampleCase{"dbase4_memo", "dbf/dbase_8b.dbf", 0, ""},
                      SampleCase{"invalid_date", "dbfread/invalid_value.dbf", 1, "BIRTHDATE"},
                      SampleCase{"missing_memo", "dbf/dbase_83_missing_memo.dbf", 1, "dbase_83_missing_memo.dbt"},
                      SampleCase{"missing_fpt", "dbfread/no_memofile.dbf", 1, "no_memofile.fpt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, MissingFileIsAnErrorOnStderr) {
  const std::string path = dir_.file("no_existe.dbf");
  // The first element spells out its type so that the list has one; the others are then built from
  // plain braces.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", path}, {"dump", "--csv", path}, {"check", path}, {"pack", path}}) {
    const Ran r = qvdbf(args);
    EXPECT_EQ(r.exit, 1) << args[0];
    EXPECT_NE(r.err.find("no_existe.dbf"), std::string::npos) << args[0] << ": " << r.err;
    // Nothing may reach stdout, not even a CSV header, when the table cannot be opened.
    EXPECT_EQ(r.out, "") << args[0];
  }
}

}  // namespace
}  // namespace qv::dbf
