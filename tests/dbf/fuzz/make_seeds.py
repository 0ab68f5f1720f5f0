#!/usr/bin/python3
"""Writes the seed corpus of the dbf_reader fuzzer into tests/corpus/dbf_reader/:
small sample tables of every version with their memo files, tables made by our
engine (pass qvdbf's path to include a demo table), and damaged variants.
Frame: u32 table length, u32 memo length (little endian), table, memo, index."""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SAMPLES = os.path.join(ROOT, "tests", "data", "dbf-samples")
OUT = os.path.join(ROOT, "tests", "corpus", "dbf_reader")
MAX_TABLE = 12000


def frame(table, memo=b"", index=b""):
    return struct.pack("<II", len(table), len(memo)) + table + memo + index


def read(path):
    with open(path, "rb") as f:
        return f.read()


def memo_of(path):
    stem = os.path.splitext(path)[0]
    for ext in (".fpt", ".FPT", ".dbt", ".DBT"):
        if os.path.exists(stem + ext):
            return read(stem + ext)
    return b""


def damaged(table):
    """A few kinds of damage seen in real files, each as its own seed."""
    out = {}
    if len(table) > 40:
        out["cut_in_header"] = table[:40]
        out["cut_in_rows"] = table[: len(table) - max(1, (len(table) - 40) // 3)]
        t = bytearray(table)
        t[4:8] = struct.pack("<I", 0x7FFFFFFF)  # record count far beyond the file
        out["huge_count"] = bytes(t)
        t = bytearray(table)
        t[10:12] = struct.pack("<H", 1)  # record length smaller than the fields
        out["short_reclen"] = bytes(t)
        t = bytearray(table)
        t[8:10] = struct.pack("<H", 0xFFFF)  # header longer than the file
        out["long_header"] = bytes(t)
        t = bytearray(table)
        t[32 + 16] = 0  # first field of width 0
        out["zero_width"] = bytes(t)
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    for folder, _, files in os.walk(SAMPLES):
        for name in sorted(files):
            if not name.lower().endswith(".dbf"):
                continue
            path = os.path.join(folder, name)
            table = read(path)
            if len(table) > MAX_TABLE:
                continue
            tag = os.path.basename(folder) + "_" + os.path.splitext(name)[0].lower()
            memo = memo_of(path)
            seeds["sample_" + tag] = frame(table, memo)
            if memo:
                seeds["sample_" + tag + "_memo_cut"] = frame(table, memo[: len(memo) // 2])
    if len(sys.argv) > 1:  # tables written by our own engine, with memo and index
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dbf")
            subprocess.run([sys.argv[1], "demo", path], check=True, capture_output=True)
            files = {os.path.splitext(n)[1].lower(): read(os.path.join(d, n)) for n in os.listdir(d)}
            index = b"".join(v for k, v in files.items() if k not in (".dbf", ".fpt"))
            seeds["engine_demo"] = frame(files[".dbf"], files.get(".fpt", b""), index)
            seeds["engine_demo_index_cut"] = frame(files[".dbf"], files.get(".fpt", b""), index[: len(index) // 2])
            for kind, t in damaged(files[".dbf"]).items():
                seeds["engine_demo_" + kind] = frame(t, files.get(".fpt", b""), index)
            memo = bytearray(files.get(".fpt", b""))
            if len(memo) > 16:
                memo[4:8] = b"\xff\xff\xff\xff"  # absurd block size
                seeds["engine_demo_bad_memo_block"] = frame(files[".dbf"], bytes(memo), index)
    people = read(os.path.join(SAMPLES, "dbfread", "people.dbf"))
    for kind, t in damaged(people).items():
        seeds["damaged_people_" + kind] = frame(t)
    seeds["empty"] = b""
    seeds["tiny"] = b"\x30\x01"
    for name, data in sorted(seeds.items()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"{len(seeds)} seeds in {OUT}")


if __name__ == "__main__":
    main()
