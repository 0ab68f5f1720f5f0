#!/usr/bin/python3
"""Runs dbfbench on the small workload in a temporary folder and checks the
checksums of both engines and of the raw floor against the reference values,
and the first three stored records of movi.dbf and of the floor's file byte
for byte (read before pack moves rows)."""
import json
import os
import subprocess
import sys
import tempfile

REFERENCE = {
    "rows": 10000, "sales": 2024, "lookup_hits": 947, "lookup_qty": 2186898,
    "scan_venta": 575385104, "rows_after_pack": 9000, "rows_final": 9100,
    "last_sale_lines": 5,
}
# The report checksums at N=10,000 are with the full 100,000-row almacen.
REPORT = {
    "report_groups": 2522, "report_qty": 7829477, "report_venta": 193350545, "report_top": "7590000006890",
}
FIRST_RECORDS = [
    b" 00000000017590000047180         2.851          172.20            0.00          159.44           12.76"
    b"          490.94SARDINA NORTE 047180          20220101FSB",
    b" 00000000017590000069640         4.000          343.60            0.00          296.21           47.39"
    b"         1374.40JABON NORTE 069640            20220101FSA",
    b" 00000000017590000022290         3.000          183.10          183.10            0.00            0.00"
    b"          549.30ACEITE CASERA 022290          20220101FS ",
]


def run(binary, folder, ops=None, p="2000"):
    cmd = [binary, "--dir", folder, "--n", "10000", "--lookups", "1000", "--sales", "10", "--p", p]
    if ops:
        cmd += ["--ops", ops]
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        sys.exit(f"dbfbench failed ({out.returncode}): {out.stderr}")
    lines = out.stdout.splitlines()
    if len(lines) != 1:
        sys.exit(f"expected one line of output, got {len(lines)}: {out.stdout!r}")
    return json.loads(lines[0])


def first_records(path):
    with open(path, "rb") as f:
        data = f.read()
    header = int.from_bytes(data[8:10], "little")
    reclen = int.from_bytes(data[10:12], "little")
    if reclen != 159:
        sys.exit(f"movi record length {reclen}, expected 159")
    return [data[header + i * reclen: header + (i + 1) * reclen] for i in range(3)]


def main():
    binary = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        run(binary, folder, "append")
        for name in ("movi.dbf", "floor_movi.dbf"):
            got = first_records(os.path.join(folder, name))
            for i, (g, e) in enumerate(zip(got, FIRST_RECORDS)):
                if g != e:
                    failures.append(f"{name} record {i + 1}:\n  got  {g!r}\n  want {e!r}")
        result = run(binary, folder)
    with tempfile.TemporaryDirectory() as folder:
        report = run(binary, folder, "load_almacen,append,report", p="100000")
    for key, want in REPORT.items():
        if report["chk"].get(key) != want:
            failures.append(f"qv-dbf {key}: got {report['chk'].get(key)!r}, want {want}")
    if report["ops"].get("report", {}).get("path") != "vtab":
        failures.append("report did not go through the query layer")
    if result.get("engine") != "qv-dbf":
        failures.append(f"engine is {result.get('engine')!r}")
    for name, chk in (("qv-dbf", result["chk"]), ("sqlite", result["baseline"]["chk"])):
        for key, want in REFERENCE.items():
            if chk.get(key) != want:
                failures.append(f"{name} {key}: got {chk.get(key)!r}, want {want}")
    floor = result.get("floor", {}).get("chk", {})
    for key in ("rows", "lookup_hits", "lookup_qty", "scan_venta"):
        if floor.get(key) != REFERENCE[key]:
            failures.append(f"floor {key}: got {floor.get(key)!r}, want {REFERENCE[key]}")
    for op in ("append", "lookup", "scan", "mark", "sale_sync"):
        if op not in result.get("vs_floor", {}):
            failures.append(f"no ratio to the floor for {op}")
    for op in ("load_almacen", "append", "index", "lookup", "scan", "mark", "pack", "sale", "sale_sync"):
        if op not in result["ops"]:
            failures.append(f"op {op} missing")
    if failures:
        sys.exit("\n".join(failures))
    print("dbfbench small run: checksums (report and floor included) and first records match")


if __name__ == "__main__":
    main()
