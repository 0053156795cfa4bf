#!/usr/bin/env bash
# The package as a user installs it: a fresh virtual environment that sees Debian's NumPy and
# pandas, pip with no package index and no build isolation, then a run from outside the tree;
# the installed module looks for its libraries beside itself only, never in the build folder.
#   install_test.sh PYTHON PACKAGE_DIR WORK_DIR SCENARIO
set -euo pipefail
python=$1 package=$2 work=$3 scenario=$4
rm -rf "$work"
mkdir -p "$work"
"$python" -m venv --system-site-packages "$work/venv"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} TRELVO_PYTHON_BUILD="$work/build" \
  "$work/venv/bin/pip" install --no-index --no-build-isolation --quiet "$package"
cd "$work"
"$work/venv/bin/python" - "$scenario" <<'PY'
import glob, os, subprocess, sys, warnings
import trelvo1
warnings.simplefilter("error", trelvo1.ParameterWarning)
result = trelvo1.simulate(trelvo1.Scenario.load(sys.argv[1]))
assert result.summary["accepted_steps"] > 0, result.summary
assert trelvo1.check("1e4,1")["warnings"] == []
package = os.path.dirname(trelvo1.__file__)
assert package.startswith(sys.prefix), package
for name in ("py.typed", "_trelvo1.pyi"):
    assert os.path.isfile(os.path.join(package, name)), name
module = glob.glob(os.path.join(package, "_trelvo1*.so"))[0]
dynamic = subprocess.run(["readelf", "-d", module], capture_output=True, text=True).stdout
paths = [line for line in dynamic.splitlines() if "RPATH" in line or "RUNPATH" in line]
assert len(paths) == 1 and paths[0].endswith("[$ORIGIN]"), paths
print("installed:", trelvo1.__file__, trelvo1.__version__, result)
PY
