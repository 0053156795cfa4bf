#!/usr/bin/env python3
"""Checks that a binary ships stripped: no debug sections of its own, and a .gnu_debuglink that
names the debug file beside it with that file's checksum, as a debugger looks it up, the debug
file holding the debug information.
  check_debug_link.py <binary> <objdump>"""
import os
import re
import subprocess
import sys
import zlib


def sections(objdump, path):
    out = subprocess.run([objdump, "-h", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"^\s*\d+\s+(\S+)", out, re.M)


def section_bytes(objdump, path, name):
    out = subprocess.run([objdump, "-s", "-j", name, path], check=True, capture_output=True,
                         text=True).stdout
    data = bytearray()
    for line in out.splitlines():
        # " <address> <up to four groups of hex> <text>": the groups stand between the address
        # and the two spaces before the text.
        m = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(2).replace(" ", ""))
    return bytes(data)


def main():
    binary, objdump = sys.argv[1], sys.argv[2]
    failures = []
    own = sections(objdump, binary)
    debug = [s for s in own if s.startswith(".debug") or s.startswith(".zdebug")]
    if debug:
        failures.append("ships debug sections: " + " ".join(debug))
    if ".gnu_debuglink" not in own:
        failures.append("has no .gnu_debuglink")
    else:
        link = section_bytes(objdump, binary, ".gnu_debuglink")
        name = link[: link.index(b"\0")].decode()
        crc = int.from_bytes(link[-4:], "little")
        expected = os.path.basename(binary) + ".debug"
        if name != expected:
            failures.append(f"links to '{name}', not '{expected}'")
        path = os.path.join(os.path.dirname(binary), name)
        if not os.path.exists(path):
            failures.append(f"its debug file {path} is missing")
        else:
            with open(path, "rb") as f:
                actual = zlib.crc32(f.read()) & 0xFFFFFFFF
            if actual != crc:
                failures.append(f"the link's checksum {crc:08x} is not that of {path} ({actual:08x})")
            if ".debug_info" not in sections(objdump, path):
                failures.append(f"{path} holds no .debug_info")
    for failure in failures:
        print(f"FAIL: {os.path.basename(binary)} {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"{os.path.basename(binary)}: stripped, its debug information in {name} beside it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
