"""Builds the compiled module _trelvo1 with the project's own CMake build (the component, the
reference host's engine and the bindings) for the Python that runs this, and puts it, with the
global-memory library it stands on, into the package:

    python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation ./python

Needs cmake, g++, pybind11-dev and the reference host's libraries (scripts/setup). The element's
maths library is built from Debian's source package of musl, which the build takes from the source
tree's build/debian-sources where a build left it, or from the folder that TRELVO_MUSL_SOURCE_DIR
names, and otherwise fetches once with apt-get source; nothing else is downloaded. Where the
package's folder holds the module built already (the build's wheel), it builds nothing."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        target = pathlib.Path(self.get_ext_fullpath(extension.name)).parent
        # The build's own wheel is made from a folder that holds the module built already.
        prebuilt = sorted(pathlib.Path(__file__).resolve().parent.joinpath("trelvo1").glob("_trelvo1*.so"))
        if prebuilt:
            target.mkdir(parents=True, exist_ok=True)
            for library in prebuilt + [prebuilt[0].parent / "libtrelvo1_globalmem.so"]:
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
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "trelvo1_python", "-j", jobs],
                       check=True)
        built = build / "python" / "trelvo1"
        target.mkdir(parents=True, exist_ok=True)
        for library in list(built.glob("_trelvo1*.so")) + [built / "libtrelvo1_globalmem.so"]:
            shutil.copy2(library, target / library.name)


setup(ext_modules=[Extension("trelvo1._trelvo1", sources=[])], cmdclass={"build_ext": CMakeBuild})
