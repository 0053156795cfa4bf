"""What a user of NumPy, pandas and SciPy expects of a package: a version, type hints that mypy
--strict accepts on the examples, docstrings that help() shows, integer columns of integers, a
plot titled by the scenario as run, a progress line when asked, an import that says what is wrong
in the source folder, and a module that does not look into the build folder."""

import inspect
import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest
from support import EXAMPLES, ROOT

import trelvo1

PACKAGE = pathlib.Path(trelvo1.__file__).parent


def test_the_package_has_a_version_and_says_it_is_typed():
    assert re.fullmatch(r"\d+\.\d+\.\d+", trelvo1.__version__)
    assert (PACKAGE / "py.typed").is_file() and (PACKAGE / "_trelvo1.pyi").is_file()


def public_names():
    for name in trelvo1.__all__:
        if name == "__version__":
            continue
        item = getattr(trelvo1, name)
        yield name, item
        if inspect.isclass(item) and not issubclass(item, BaseException):
            for member, value in vars(item).items():
                if not member.startswith("_"):
                    yield f"{name}.{member}", value


@pytest.mark.parametrize("name, item", list(public_names()), ids=[n for n, _ in public_names()])
def test_every_public_name_has_a_docstring(name, item):
    doc = item.__doc__ if not isinstance(item, (classmethod, staticmethod)) else item.__func__.__doc__
    assert doc and len(doc.strip()) > 20, f"{name} has no docstring"


def test_mypy_strict_accepts_the_examples():
    mypy = shutil.which("mypy")
    assert mypy, "mypy is missing: install Debian's mypy (scripts/setup)"
    environment = dict(os.environ, MYPYPATH=str(PACKAGE.parent))
    done = subprocess.run(
        [mypy, "--strict", "--no-incremental", "--cache-dir", os.devnull,
         "--config-file", str(ROOT / "python" / "pyproject.toml"),
         str(ROOT / "examples" / "python"), "trelvo1"],
        capture_output=True, text=True, env=environment, timeout=600, cwd=PACKAGE.parent,
    )
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_counts_of_a_sweep_are_integers():
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    table = trelvo1.sweep(scenario, {"stop.C": [1e4, 2e4]})
    assert table["steps"].dtype == np.int64 and table["rejected"].dtype == np.int64
    assert table["stop.peak_DF"].dtype == np.float64
    failed = trelvo1.sweep(scenario, {"cart.mass": [-1.0, 1.0]})
    assert str(failed["steps"].dtype) == "Int64" and failed["steps"][0] is pd.NA
    assert failed["steps"][1] == table["steps"][0]


def test_the_plot_is_titled_by_the_scenario_as_run():
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    scenario["stop.C"] = 2e4
    result = trelvo1.simulate(scenario)
    expected = "Cart through a 2 mm backlash gap into a 10 kN/m spring (stop.C = 20000.0)"
    assert result.title == expected
    assert result.plot()._suptitle.get_text() == expected


def test_a_progress_line_only_when_asked(capfd):
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    scenario["solver.end_time"] = 150.0
    trelvo1.simulate(scenario, progress=False)
    assert capfd.readouterr().err == ""
    trelvo1.simulate(scenario, progress=True)
    drawn = capfd.readouterr().err
    assert re.search(r"\rrun \[#* *\] +\d+%  [\d.]+ of 150 s", drawn), drawn
    assert drawn.endswith("\n")
    trelvo1.sweep(scenario, {"stop.C": [1e4, 2e4, 3e4, 4e4]}, progress=True)
    assert "of 4 runs" in capfd.readouterr().err


def test_importing_from_the_source_folder_says_what_to_do():
    done = subprocess.run(
        [sys.executable, "-c", "import trelvo1"], cwd=ROOT / "python", capture_output=True,
        text=True, env=dict(os.environ, PYTHONPATH=""),
    )
    assert done.returncode != 0
    assert "this is the package's source folder" in done.stderr and "circular" not in done.stderr


def test_the_module_does_not_look_into_the_build_folder():
    readelf = shutil.which("readelf")
    if readelf is None:
        pytest.skip("no readelf")
    module = next(PACKAGE.glob("_trelvo1*.so"))
    dynamic = subprocess.run([readelf, "-d", str(module)], capture_output=True, text=True).stdout
    paths = re.findall(r"R(?:UN)?PATH\)\s+Library r(?:un)?path: \[(.*)\]", dynamic)
    assert paths == ["$ORIGIN"], dynamic


def test_the_build_stops_at_once_for_a_python_without_what_it_needs():
    # -S: an interpreter that sees none of Debian's packages, as a second Python on PATH does.
    done = subprocess.run(
        [sys.executable, "-S", str(ROOT / "python" / "setup.py"), "--version"],
        capture_output=True, text=True, timeout=60,
    )
    assert done.returncode != 0
    assert sys.executable in done.stderr and "python3-numpy" in done.stderr, done.stderr
    assert "/usr/bin/python3 -m venv --system-site-packages" in done.stderr
