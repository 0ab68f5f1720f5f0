// Reading back what the spreadsheet exports wrote: a member of the workbook's zip, the cells of
// its first sheet, the fields of a CSV file. The workbook is read through Python's zipfile and
// XML parser (the test machine has python3).
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qv::test {

inline std::string python(const QString& programa, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), programa} + args);
  p.waitForFinished(30000);
  return p.readAllStandardOutput().toStdString();
}

// One member of a zip file.
inline std::string miembro_zip(const std::filesystem::path& zip, const char* nombre) {
  return python(QStringLiteral("import sys,zipfile;sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())"),
                {QString::fromStdString(zip.string()), QString::fromLatin1(nombre)});
}

// A cell of a sheet: its type as the file says it ("s" a string, "n" a number, "b" a boolean;
// "f" whenever the cell holds a formula) and its value (shared strings resolved, the file's
// "_x000D_" escapes made characters again).
struct CeldaHoja {
  std::string tipo, valor;
};

// The cells of the workbook's first sheet by reference ("A1", "B2", ...).
inline std::map<std::string, CeldaHoja> celdas_xlsx(const std::filesystem::path& xlsx) {
  static const char kLee[] =
      "import re,sys,zipfile,xml.etree.ElementTree as E\n"
      "m='{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "ss=[]\n"
      "if 'xl/sharedStrings.xml' in z.namelist():\n"
      "  ss=[''.join(t.text or '' for t in si.iter(m+'t')) for si in E.fromstring(z.read('xl/sharedStrings.xml')).findall(m+'si')]\n"
      "for c in E.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(m+'c'):\n"
      "  t=c.get('t','n');v=c.find(m+'v');val=v.text if v is not None and v.text else ''\n"
      "  if t=='s': val=re.sub('_x([0-9A-Fa-f]{4})_',lambda x:chr(int(x.group(1),16)),ss[int(val)])\n"
      "  if c.find(m+'f') is not None: t='f'\n"
      "  sys.stdout.buffer.write((c.get('r')+'\\x1f'+t+'\\x1f'+val+'\\x1e').encode())\n";
  std::map<std::string, CeldaHoja> celdas;
  std::istringstream in(python(QString::fromLatin1(kLee), {QString::fromStdString(xlsx.string())}));
  for (std::string registro; std::getline(in, registro, '\x1e');) {
    const size_t a = registro.find('\x1f'), b = registro.find('\x1f', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    celdas[registro.substr(0, a)] = {registro.substr(a + 1, b - a - 1), registro.substr(b + 1)};
  }
  return celdas;
}

// The whole file as bytes.
inline std::string lee_archivo(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a CSV file as a spreadsheet splits them: the byte-order mark dropped, fields at
// ";", a quoted field taken whole with its doubled quotes made single.
inline std::vector<std::vector<std::string>> lineas_csv(const std::filesystem::path& p) {
  std::string texto = lee_archivo(p);
  if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);
  std::vector<std::vector<std::string>> lineas;
  std::vector<std::string> campos;
  std::string campo;
  bool comillas = false;
  for (size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (comillas) {
      if (c == '"' && i + 1 < texto.size() && texto[i + 1] == '"') {
        campo += '"';
        ++i;
      } else if (c == '"') {
        comillas = false;
      } else {
        campo += c;
      }
    } else if (c == '"') {
      comillas = true;
    } else if (c == ';') {
      campos.push_back(std::move(campo));
      campo.clear();
    } else if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
      campos.push_back(std::move(campo));
      campo.clear();
      lineas.push_back(std::move(campos));
      campos.clear();
      ++i;
    } else {
      campo += c;
    }
  }
  if (!campo.empty() || !campos.empty()) {
    campos.push_back(std::move(campo));
    lineas.push_back(std::move(campos));
  }
  return lineas;
}

}  // namespace qv::test
