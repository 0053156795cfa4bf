"""What the tests share: trelvo-sim and the examples (TRELVO_SIM and TRELVO_EXAMPLES, else the
linux preset's build/linux/trelvo-sim and the repository's examples/), running trelvo-sim, and
comparing numbers bit for bit."""

import csv
import io
import math
import os
import pathlib
import shutil
import struct
import subprocess

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIM = os.environ.get("TRELVO_SIM") or shutil.which("trelvo-sim") or str(ROOT / "build/linux/trelvo-sim")
EXAMPLES = pathlib.Path(os.environ.get("TRELVO_EXAMPLES") or ROOT / "examples")
SCENARIOS = sorted(p.name for p in EXAMPLES.glob("*.toml"))
assert os.access(SIM, os.X_OK), f"no trelvo-sim at {SIM}: build the linux preset or set TRELVO_SIM"
assert SCENARIOS, f"no example scenarios in {EXAMPLES}: set TRELVO_EXAMPLES"


def sim(*arguments, check=True):
    done = subprocess.run([SIM, *map(str, arguments)], capture_output=True, text=True, timeout=300)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def same_numbers(expected, actual):
    """Equal bit for bit, NaN matching NaN (an empty CSV field)."""
    expected = np.asarray(expected, dtype=float)
    actual = np.asarray(actual, dtype=float)
    assert expected.shape == actual.shape
    for e, a in zip(expected.ravel(), actual.ravel()):
        assert (math.isnan(e) and math.isnan(a)) or bits(e) == bits(a), f"{e!r} != {a!r}"


def read_csv(text):
    rows = list(csv.reader(io.StringIO(text)))
    header, body = rows[0], rows[1:]
    values = [[float(cell) if cell != "" else math.nan for cell in row] for row in body]
    return header, np.array(values)
