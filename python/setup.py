"""Builds the compiled module _trelvo1 with the project's own CMake build (the component, the
reference host's engine and the bindings) for the Python that runs this, and puts it, with the
global-memory library it stands on, into the package:

    /usr/bin/python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation ./python

Needs Debian 12's python3 with python3-dev, python3-numpy, python3-pandas, python3-setuptools and
python3-wheel, and cmake, g++, pybind11-dev and the reference host's libraries (scripts/setup);
and the element's maths library is built from Debian's source package of musl, which the build
takes from the source tree's build/debian-sources where a build left it, or from the folder that
TRELVO_MUSL_SOURCE_DIR names, and otherwise fetches once with apt-get source; nothing else is
downloaded. A Python that lacks any of these stops here at once and says so. The build
runs cmake --build with CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set, else one per core. Where
the package's folder holds the module built already (the build's wheel), it builds nothing."""

import glob
import importlib.util
import os
import shutil
import sys
import sysconfig

# What the build and the package need of the Python that runs this, and Debian's package of it.
NEEDS = [
    ("setuptools", "python3-setuptools"),
    ("wheel", "python3-wheel"),
    ("numpy", "python3-numpy"),
    ("pandas", "python3-pandas"),
]


def prebuilt():
    """The module built already, in the package's folder (the build's wheel is made so)."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "trelvo1")
    return sorted(glob.glob(os.path.join(here, "_trelvo1*.so")))


def missing():
    lacks = [(module, package) for module, package in NEEDS if importlib.util.find_spec(module) is None]
    if not prebuilt():
        if not os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
            lacks.append(("Python.h", "python3-dev"))
        if shutil.which("cmake") is None:
            lacks.append(("cmake", "cmake"))
    return lacks


lacking = missing()
if lacking:
    base = f", a virtual environment of {sys.base_prefix}" if sys.prefix != sys.base_prefix else ""
    sys.exit(
        f"trelvo1 builds for a Python with Debian 12's packages, and this one lacks them: "
        f"{sys.executable} (Python {sys.version.split()[0]}{base}) has no "
        f"{', '.join(module for module, _ in lacking)}.\n"
        f"Debian's own python3 has them with the packages "
        f"{' '.join(package for _, package in lacking)} (scripts/setup installs every package "
        f"the build needs); install with it:\n"
        f"    /usr/bin/python3 -m venv --system-site-packages .venv && "
        f".venv/bin/pip install --no-build-isolation ./python"
    )

import pathlib  # noqa: E402
import subprocess  # noqa: E402

from setuptools import Extension, setup  # noqa: E402
from setuptools.command.build_ext import build_ext  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        target = pathlib.Path(self.get_ext_fullpath(extension.name)).parent
        # The build's own wheel is made from a folder that holds the module built already.
        built_already = [pathlib.Path(p) for p in prebuilt()]
        if built_already:
            target.mkdir(parents=True, exist_ok=True)
            for library in built_already + [built_already[0].parent / "libtrelvo1_globalmem.so"]:
                shutil.copy2(library, target / library.name)
            return
        # TRELVO_PYTHON_BUILD names another folder for the build (the tests keep theirs apart).
        build = pathlib.Path(os.environ.get("TRELVO_PYTHON_BUILD") or self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTRELVO_BUILD_PYTHON=ON", "-DTRELVO_BUILD_TESTS=OFF", "-DTRELVO_BUILD_BENCH=OFF",
            "-DTRELVO_BUILD_FMI=ON", f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if os.environ.get("TRELVO_MUSL_SOURCE_DIR"):
            configure.append("-DTRELVO_MUSL_SOURCE_DIR=" + os.environ["TRELVO_MUSL_SOURCE_DIR"])
        subprocess.run(configure, check=True)
        jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["-j", str(os.cpu_count() or 1)]
        subprocess.run(["cmake", "--build", str(build), "--target", "trelvo1_python", *jobs], check=True)
        built = build / "python" / "trelvo1"
        target.mkdir(parents=True, exist_ok=True)
        for library in list(built.glob("_trelvo1*.so")) + [built / "libtrelvo1_globalmem.so"]:
            shutil.copy2(library, target / library.name)


setup(ext_modules=[Extension("trelvo1._trelvo1", sources=[])], cmdclass={"build_ext": CMakeBuild})
