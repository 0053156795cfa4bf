"""The package's tests find what they stand on without being told (see support.py): the
repository's examples, the linux preset's trelvo-sim and package (build/linux).

    cmake --build --preset linux && python3 -m pytest python/tests
"""

import pathlib
import sys

BUILD = pathlib.Path(__file__).resolve().parents[2] / "build" / "linux"

# The build's package and the engine's reference stepped run, after whatever PYTHONPATH names.
for folder in (BUILD / "python", BUILD / "python" / "tests"):
    if folder.is_dir() and str(folder) not in sys.path:
        sys.path.append(str(folder))
