#!/usr/bin/env bash
# The package as a user installs it: a fresh virtual environment that sees Debian's NumPy and
# pandas, pip with no package index and no build isolation, then a run from outside the tree.
#   install_test.sh PYTHON PACKAGE_DIR WORK_DIR SCENARIO
set -euo pipefail
python=$1 package=$2 work=$3 scenario=$4
rm -rf "$work"
mkdir -p "$work"
"$python" -m venv --system-site-packages "$work/venv"
TRELVO_PYTHON_BUILD="$work/build" "$work/venv/bin/pip" install --no-index --no-build-isolation \
  --quiet "$package"
cd "$work"
"$work/venv/bin/python" - "$scenario" <<'PY'
import sys
import trelvo1
result = trelvo1.simulate(trelvo1.Scenario.load(sys.argv[1]))
assert result.summary["accepted_steps"] > 0, result.summary
assert trelvo1.check("1e4,1")["warnings"] == []
print("installed:", trelvo1.__file__, result)
PY
