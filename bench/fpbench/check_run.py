"""Runs fpbench once against an unpaced simulator and checks its one line of JSON."""
import json
import subprocess
import sys


def main():
    binary, commands, variant = sys.argv[1:4]
    with open(commands, encoding="latin-1") as f:
        expected = sum(1 for line in f if line.rstrip("\r\n"))
    out = subprocess.run([binary, "--port", "sim", "--sim-pace", "0", "--commands", commands,
                          "--variant", variant], capture_output=True, text=True, timeout=120)
    sys.stderr.write(out.stderr)
    assert out.returncode == 0, f"exit status {out.returncode}"
    lines = out.stdout.splitlines()
    assert len(lines) == 1, f"expected one line, got {out.stdout!r}"
    doc = json.loads(lines[0])
    assert doc["engine"] == "fpbridge_" + variant, doc
    assert doc["chk"]["accepted"] == expected, doc
    for op in ("open", "invoice"):
        assert isinstance(doc["ops"][op]["s"], (int, float)) and doc["ops"][op]["s"] >= 0, doc
    info = doc["info"]
    assert info["commands"] == expected and info["wire_s"] > 0 and info["ratio"] > 0, doc
    lat = info["ack_to_return_us"]
    assert lat["count"] == expected and lat["median"] <= lat["p90"] <= lat["max"], doc
    print(lines[0])


if __name__ == "__main__":
    main()
