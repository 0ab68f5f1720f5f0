#!/usr/bin/python3
"""Reads and writes DBF tables with independent tools, for the interoperability
tests of our engine. Run with /usr/bin/python3 (Debian's dbfread, dbf, osgeo).

  dbf_readers.py compare READER TABLE EXPECTED.jsonl
      READER (dbfread, dbf, ogr or ogrinfo) reads TABLE; its rows must equal EXPECTED,
      JSON Lines as `qvdbf dump --json --deleted` prints them.
  dbf_readers.py same EXPECTED.jsonl GOT.jsonl
      two such files hold the same rows.
  dbf_readers.py write WRITER DIR
      WRITER (dbf-vfp, dbf-db3, dbf-vfp-types, ogr or ogr2ogr) writes DIR/t.dbf and
      DIR/expected.jsonl.

Exit status: 0 same, 1 different (differences on stdout), 3 the reader
rejects the table (its reason on stderr), 77 the tool is not installed.
Values compare as data: numbers by value, texts without trailing blanks,
dates as YYYY-MM-DD, deleted rows apart from the visible ones.
"""
import datetime
import decimal
import json
import os
import struct
import sys

NOT_INSTALLED = 77
REJECTED = 3


def table_header(path):
    """Field names and types from the table header, for the readers that lose them."""
    with open(path, "rb") as f:
        data = f.read(65536)
    header = struct.unpack("<H", data[8:10])[0]
    fields = []
    for off in range(32, min(header, len(data)) - 31, 32):
        if data[off] == 0x0D:
            break
        name = data[off:off + 11].split(b"\0")[0].decode("ascii", "replace")
        fields.append((name.lower(), chr(data[off + 11])))
    return fields


def deletion_flags(path):
    """The first byte of every stored record, in stored order."""
    with open(path, "rb") as f:
        data = f.read()
    count, header, reclen = struct.unpack("<IHH", data[4:12])
    if reclen == 0:
        return []
    return [data[header + i * reclen] for i in range(min(count, (len(data) - header) // reclen))]


def norm(value):
    if value is None:
        return None
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float, decimal.Decimal)):
        if isinstance(value, float) and value != value:
            return None
        return decimal.Decimal(repr(value) if isinstance(value, float) else str(value))
    if isinstance(value, datetime.datetime):  # to the nearest second, as stored times mean
        return (value + datetime.timedelta(microseconds=500000)).replace(microsecond=0).isoformat(
            timespec="seconds")
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace").rstrip(" \0")
    if isinstance(value, str):
        return value.rstrip(" \0")
    return value


def split(rows):
    """(visible, deleted) lists of normalized rows without the _deleted key."""
    visible, deleted = [], []
    for row in rows:
        gone = row.pop("_deleted", False)
        row = {k.lower(): norm(v) for k, v in row.items()}
        (deleted if gone else visible).append(row)
    return visible, deleted


def load_jsonl(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line, parse_float=decimal.Decimal) for line in f if line.strip()]


def read_dbfread(path):
    try:
        import dbfread
    except ImportError:
        sys.exit(NOT_INSTALLED)
    table = dbfread.DBF(path, load=True, char_decode_errors="strict")
    types = {f.name.lower(): f.type for f in table.fields}
    memos = [k for k, t in types.items() if t == "M"]
    rows = [dict(r) for r in table.records] + [dict(r, _deleted=True) for r in table.deleted]
    for row in rows:  # an empty memo: dbfread says None where the text is ""
        for k in row:
            if k.lower() in memos and row[k] is None:
                row[k] = ""
    # dbfread does not cut varchar fields to their stored length, and binary
    # fields are bytes to it: those are left out, as is the hidden null-flags field.
    return rows, {k for k, t in types.items() if t in "VGPQW0"}, True


def read_dbf(path):
    try:
        import dbf
    except ImportError:
        sys.exit(NOT_INSTALLED)
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        rows = []
        for rec in table:
            row = {name: rec[name] for name in table.field_names}
            for k, v in row.items():
                if v is not None and type(v).__module__.startswith("dbf"):
                    # dbf's own Date/Logical types
                    if hasattr(v, "_date"):
                        row[k] = v._date
                    elif v in (True, False):
                        row[k] = bool(v)
                    else:
                        row[k] = None
            if dbf.is_deleted(rec):
                row["_deleted"] = True
            rows.append(row)
    finally:
        table.close()
    return rows, set(), True


def read_ogr(path):
    try:
        from osgeo import ogr, gdal
    except ImportError:
        sys.exit(NOT_INSTALLED)
    gdal.UseExceptions()
    ds = ogr.Open(path)
    if ds is None:
        raise ValueError("GDAL cannot open " + path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    logicals = {name for name, t in table_header(path) if t == "L"}
    rows = []
    for feature in layer:
        row = {}
        for i in range(defn.GetFieldCount()):
            fd = defn.GetFieldDefn(i)
            name = fd.GetName()
            if not feature.IsFieldSet(i) or feature.IsFieldNull(i):
                row[name] = None
            elif fd.GetType() == ogr.OFTDate:
                y, m, d = feature.GetFieldAsDateTime(i)[:3]
                row[name] = datetime.date(y, m, d)
            elif fd.GetType() in (ogr.OFTInteger, ogr.OFTInteger64):
                row[name] = feature.GetFieldAsInteger64(i)
            elif fd.GetType() == ogr.OFTReal:
                # The text GDAL read keeps the stored decimals exactly.
                row[name] = decimal.Decimal(feature.GetFieldAsString(i).strip() or "0")
            elif name.lower() in logicals:  # GDAL hands logicals over as their letter
                letter = feature.GetFieldAsString(i).strip()
                row[name] = True if letter in "TtYy" and letter else False if letter in "FfNn" and letter else None
            else:
                row[name] = feature.GetFieldAsString(i)
        rows.append(row)
    # GDAL neither shows deleted rows nor reads memo files.
    memos = {name for name, t in table_header(path) if t == "M"}
    return rows, memos, False


def read_ogrinfo(path):
    """The text `ogrinfo -al` prints: one block per feature of "  NAME (Type) = value"."""
    import re
    import shutil
    import subprocess
    if not shutil.which("ogrinfo"):
        sys.exit(NOT_INSTALLED)
    out = subprocess.run(["ogrinfo", "-al", path], capture_output=True, text=True, encoding="utf-8")
    if out.returncode != 0:
        raise ValueError(out.stderr.strip() or "ogrinfo failed")
    types = dict(table_header(path))
    rows, row = [], None
    line_re = re.compile(r"^  (\S+) \((\w+)\) = (.*)$")
    for line in out.stdout.splitlines():
        if line.startswith("OGRFeature("):
            row = {}
            rows.append(row)
            continue
        m = line_re.match(line) if row is not None else None
        if not m:
            continue
        name, kind, text = m.groups()
        if text == "(null)":
            value = None
        elif kind == "Date":
            value = datetime.date(*map(int, text.split("/")))
        elif kind in ("Integer", "Integer64"):
            value = int(text)
        elif kind == "Real":
            value = decimal.Decimal(text)
        elif types.get(name.lower()) == "L":
            value = True if text in ("T", "t", "Y", "y") else False if text in ("F", "f", "N", "n") else None
        else:
            value = text
        row[name.lower()] = value
    # ogrinfo leaves null fields out of a feature's block.
    names = [name for name, _ in table_header(path)]
    rows = [{name: row.get(name) for name in names} for row in rows]
    memos = {name for name, t in types.items() if t == "M"}
    return rows, memos, False


READERS = {"dbfread": read_dbfread, "dbf": read_dbf, "ogr": read_ogr, "ogrinfo": read_ogrinfo}


def same_value(a, b, lenient_memo=False):
    if lenient_memo and isinstance(a, str) and isinstance(b, str):
        # dbfread takes a dBase IV memo's length without its 8-byte block
        # header, so it may return up to 8 bytes past the end of the text.
        return b.startswith(a) and len(b) - len(a) <= 8
    if isinstance(a, decimal.Decimal) and isinstance(b, decimal.Decimal):
        if a == b:
            return True
        return abs(a - b) <= abs(a) * decimal.Decimal("1e-12")  # readers that go through float
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    # A blank logical or number: some readers give None, some False/0 for "?".
    return a == b


def differences(want, got, skip=frozenset(), with_deleted=True, lenient=frozenset()):
    out = []
    pairs = [("visible", want[0], got[0])] + ([("deleted", want[1], got[1])] if with_deleted else [])
    for kind, w_rows, g_rows in pairs:
        if len(w_rows) != len(g_rows):
            out.append(f"{kind} rows: want {len(w_rows)}, got {len(g_rows)}")
        for i, (w, g) in enumerate(zip(w_rows, g_rows)):
            keys = [k for k in w if k not in skip]
            if [k for k in g if k not in skip] != keys:
                out.append(f"{kind} row {i + 1}: fields want {keys}, got {[k for k in g if k not in skip]}")
                continue
            for k in keys:
                if not same_value(w[k], g[k], k in lenient):
                    out.append(f"{kind} row {i + 1} field {k}: want {w[k]!r}, got {g[k]!r}")
    return out


def report(diffs):
    for d in diffs[:50]:
        print(d)
    return 1 if diffs else 0


def cmd_compare(reader, table, expected):
    try:
        rows, skip, has_deleted = READERS[reader](table)
    except SystemExit:
        raise
    except Exception as e:  # the reader's own verdict on the file
        print(f"{reader} rejects {table}: {type(e).__name__}: {e}", file=sys.stderr)
        return REJECTED
    want = load_jsonl(expected)
    lenient = set()
    if reader == "dbfread":
        # dbfread skips records whose flag is neither " " nor "*" (ours reads
        # them as live rows); leave those out of what it must find.
        flags = deletion_flags(table)
        if flags and not any(flag in b" *" for flag in flags):
            print(f"dbfread skips every record of {table}: no flag is ' ' or '*'", file=sys.stderr)
            return REJECTED
        if len(flags) == len(want):
            want = [row for row, flag in zip(want, flags) if flag in b" *"]
        with open(table, "rb") as f:
            if f.read(1)[0] in (0x8B, 0xCB):
                lenient = {name for name, t in table_header(table) if t == "M"}
    return report(differences(split(want), split(rows), skip, has_deleted, lenient))


def cmd_same(expected, got):
    return report(differences(split(load_jsonl(expected)), split(load_jsonl(got))))


# Rows every writer stores: accents, several widths and decimals, negatives,
# empty dates, memos, and one deleted row.
ROWS = [
    ("7590001000011", "Café Ñandú El Güire", decimal.Decimal("12.50"), decimal.Decimal("24.125"), 7,
     "Tostado oscuro.\nOrigen: Táchira", datetime.date(2026, 1, 15), True, False),
    ("7590001000028", "¿Harina de maíz?", decimal.Decimal("-2.35"), decimal.Decimal("-0.500"), -12,
     "", None, False, False),
    ("7590001000035", "Pingüino ÁÉÍÓÚ áéíóú ñ", decimal.Decimal("0.00"), decimal.Decimal("1234567.001"), 0,
     "Agotado, \"reponer\"", datetime.date(2024, 2, 29), None, True),
    ("7590001000042", "Jamón", decimal.Decimal("999999999.99"), decimal.Decimal("0.001"), 99999,
     "línea 1\r\nlínea 2", datetime.date(1999, 12, 31), True, False),
]
FIELDS = [("codigo", "C", 15, 0), ("nombre", "C", 40, 0), ("precio", "N", 12, 2), ("cant", "N", 12, 3),
          ("entero", "N", 5, 0), ("notas", "M", 10, 0), ("fecha", "D", 8, 0), ("activo", "L", 1, 0)]


def expected_rows(with_memo=True, with_logical=True, with_deleted=True):
    rows = []
    for r in ROWS:
        if r[8] and not with_deleted:
            continue
        row = {}
        for (name, _, _, _), v in zip(FIELDS, r[:8]):
            if (name == "notas" and not with_memo) or (name == "activo" and not with_logical):
                continue
            row[name] = v.isoformat() if isinstance(v, datetime.date) else v
        if r[8]:
            row["_deleted"] = True
        rows.append(row)
    return rows


def write_expected(folder, rows):
    def enc(v):  # every value used here survives the trip through float exactly
        return float(v) if isinstance(v, decimal.Decimal) else v
    with open(os.path.join(folder, "expected.jsonl"), "w", encoding="utf-8") as f:
        for row in rows:
            f.write(json.dumps({k: enc(v) for k, v in row.items()}, ensure_ascii=False) + "\n")


def write_dbf(folder, kind):
    try:
        import dbf
    except ImportError:
        sys.exit(NOT_INSTALLED)
    field_list = "; ".join(f"{n} {t}" + (f"({w},{d})" if t == "N" else f"({w})" if t == "C" else "")
                     for n, t, w, d in FIELDS)
    table = dbf.Table(os.path.join(folder, "t.dbf"), field_list, dbf_type=kind, codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for r in ROWS:
        table.append(tuple(float(v) if isinstance(v, decimal.Decimal) else v for v in r[:8]))
    for i, r in enumerate(ROWS):
        if r[8]:
            with table[i] as rec:
                dbf.delete(rec)
    table.close()
    write_expected(folder, expected_rows())


# Visual FoxPro's binary types: integer, currency, double, datetime, float.
TYPED_FIELDS = "cod C(5); id I; monto Y; peso B; hora T; f F(12,4); notas M"
TYPED_ROWS = [
    ("a", -5, decimal.Decimal("1234.5678"), -0.125, datetime.datetime(2026, 1, 15, 13, 45, 59),
     decimal.Decimal("1.25"), "ñ"),
    ("b", 2147483646, decimal.Decimal("-0.0001"), 1e10, None, None, ""),
    ("c", -2147483647, decimal.Decimal("922337203685477.5807"), 0.0, datetime.datetime(1999, 12, 31, 23, 59, 59),
     decimal.Decimal("-0.0001"), "fin"),
]


def write_dbf_types(folder):
    try:
        import dbf
    except ImportError:
        sys.exit(NOT_INSTALLED)
    table = dbf.Table(os.path.join(folder, "t.dbf"), TYPED_FIELDS, dbf_type="vfp", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for r in TYPED_ROWS:
        table.append(tuple(float(v) if isinstance(v, decimal.Decimal) and i == 5 else v for i, v in enumerate(r)))
    table.close()
    names = [f.split()[0] for f in TYPED_FIELDS.split("; ")]
    with open(os.path.join(folder, "expected.jsonl"), "w", encoding="utf-8") as f:
        for r in TYPED_ROWS:
            row = {n: (v.isoformat() if isinstance(v, datetime.datetime) else v) for n, v in zip(names, r)}
            # Currency keeps all four decimals: written as its exact text, not through float.
            line = json.dumps({k: (0 if isinstance(v, decimal.Decimal) else v) for k, v in row.items()},
                              ensure_ascii=False)
            for k, v in row.items():
                if isinstance(v, decimal.Decimal):
                    line = line.replace(f'"{k}": 0', f'"{k}": {v}', 1)
            f.write(line + "\n")


def write_ogr(folder):
    try:
        from osgeo import ogr, gdal
    except ImportError:
        sys.exit(NOT_INSTALLED)
    gdal.UseExceptions()
    driver = ogr.GetDriverByName("ESRI Shapefile")
    path = os.path.join(folder, "t.dbf")
    ds = driver.CreateDataSource(path)
    # Code page 1252; deleted rows stay marked instead of being repacked away.
    layer = ds.CreateLayer("t", geom_type=ogr.wkbNone, options=["ENCODING=LDID/87", "AUTO_REPACK=NO"])
    kinds = {"C": ogr.OFTString, "N": ogr.OFTReal, "D": ogr.OFTDate}
    used = [f for f in FIELDS if f[1] in kinds]
    for name, t, w, d in used:
        fd = ogr.FieldDefn(name, ogr.OFTInteger if (t == "N" and d == 0) else kinds[t])
        fd.SetWidth(w)
        fd.SetPrecision(d)
        layer.CreateField(fd)
    fids = []
    for r in ROWS:
        feature = ogr.Feature(layer.GetLayerDefn())
        for (name, t, _, _), v in zip(FIELDS, r[:8]):
            if name not in {u[0] for u in used} or v is None:
                continue
            if t == "D":
                feature.SetField(name, v.year, v.month, v.day, 0, 0, 0, 0)
            elif t == "N":
                feature.SetField(name, float(v) if name != "entero" else int(v))
            else:
                feature.SetField(name, v)
        layer.CreateFeature(feature)
        fids.append(feature.GetFID())
    for fid, r in zip(fids, ROWS):
        if r[8]:
            layer.DeleteFeature(fid)  # marks the row deleted; no repack
    ds = None
    write_expected(folder, expected_rows(with_memo=False, with_logical=False))


def write_ogr2ogr(folder):
    """The ogr2ogr command converting a typed CSV file into a dBase III table."""
    import csv
    import shutil
    import subprocess
    if not shutil.which("ogr2ogr"):
        sys.exit(NOT_INSTALLED)
    used = [f for f in FIELDS if f[1] in "CND"]
    src = os.path.join(folder, "src.csv")
    with open(src, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow([n for n, _, _, _ in used])
        for r in ROWS:
            if r[8]:
                continue  # ogr2ogr writes no deleted rows
            values = dict(zip([n for n, _, _, _ in FIELDS], r[:8]))
            w.writerow(["" if values[n] is None else values[n].isoformat() if t == "D" else str(values[n])
                        for n, t, _, _ in used])
    kinds = {"C": "String({w})", "D": "Date"}
    with open(os.path.join(folder, "src.csvt"), "w", encoding="ascii") as f:
        f.write(",".join(kinds[t].format(w=w) if t in kinds else
                         (f"Integer({w})" if d == 0 else f"Real({w}.{d})") for _, t, w, d in used))
    out = subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=LDID/87",
                          os.path.join(folder, "t.dbf"), src], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("ogr2ogr failed: " + out.stderr)
    write_expected(folder, expected_rows(with_memo=False, with_logical=False, with_deleted=False))


def main(argv):
    if len(argv) == 5 and argv[1] == "compare" and argv[2] in READERS:
        return cmd_compare(argv[2], argv[3], argv[4])
    if len(argv) == 4 and argv[1] == "same":
        return cmd_same(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "write":
        os.makedirs(argv[3], exist_ok=True)
        if argv[2] in ("dbf-vfp", "dbf-db3"):
            write_dbf(argv[3], argv[2][4:])
        elif argv[2] == "dbf-vfp-types":
            write_dbf_types(argv[3])
        elif argv[2] == "ogr":
            write_ogr(argv[3])
        elif argv[2] == "ogr2ogr":
            write_ogr2ogr(argv[3])
        else:
            print(__doc__, file=sys.stderr)
            return 2
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
