#!/usr/bin/env bash
# The product as a user installs it: a build of the source tree of its own, `cmake --install` into
# a prefix, the build folder moved away, and then, from the installed files alone, a run of an
# example, check, curve, export-fmu of both kinds, --version and the Python package's install —
# again after the whole prefix has moved — and the Debian package, its fields and its files.
#   install_test.sh SOURCE_DIR WORK_DIR PYTHON
set -euo pipefail
source=$1 work=$2 python=$3
rm -rf "$work"
mkdir -p "$work"
fail() { echo "install test: $*" >&2; exit 1; }

echo "--- a build of its own, installed"
cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVO_BUILD_TESTS=OFF \
  -DTRELVO_BUILD_BENCH=OFF -DTRELVO_BUILD_PYTHON=ON -DTRELVO_VALGRIND=OFF \
  -DPython3_EXECUTABLE="$python" >"$work/configure.log" 2>&1 || { tail -n 30 "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log"; exit 1; }
cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log"
(cd "$work/build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { tail -n 30 "$work/cpack.log"; exit 1; }
mv "$work/build"/trelvo1_*.deb "$work/"
mv "$work/build" "$work/build-moved-away"

prefix=$work/prefix
for file in bin/trelvo-sim lib/libtrelvo1.so lib/libtrelvo1_globalmem.so include/trelvo1.h \
            include/trelvo1_globalmem.h share/trelvo1/fmu/trelvo1.fmu share/trelvo1/fmu/trelvo1-fmi2.fmu \
            lib/trelvo1/network/fmi3/trelvo1_network.so lib/trelvo1/network/fmi2/trelvo1_network.so \
            share/trelvo1/examples/backlash_contact.toml share/doc/trelvo1/reference-host.md \
            share/doc/trelvo1/licenses/musl.txt; do
  [[ -f "$prefix/$file" ]] || fail "no $file in the prefix"
done

echo "--- no path into the build tree, RUNPATHs relative to the binary"
if grep -rlaF "$work/build" "$prefix"; then fail "the files above name the build folder"; fi
while IFS= read -r -d '' binary; do
  readelf -h "$binary" >/dev/null 2>&1 || continue
  runpath=$(readelf -d "$binary" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  for entry in ${runpath//:/ }; do
    [[ "$entry" == '$ORIGIN'* ]] || fail "$binary: RUNPATH entry $entry is not relative to the binary"
  done
done < <(find "$prefix" -type f \( -name '*.so*' -o -perm -u+x \) -print0)

# use PREFIX: runs what a user runs, from a folder outside both.
use() {
  local prefix here=$work/use
  prefix=$(realpath "$1")
  rm -rf "$here" && mkdir -p "$here" && cd "$here"
  local sim=$prefix/bin/trelvo-sim examples=$prefix/share/trelvo1/examples
  "$sim" --version >version.txt
  grep -Eq '^trelvo-sim [0-9]+\.[0-9]+\.[0-9]+ \(commit ([0-9a-f]{12}(\+changes)?|unknown)\)$' version.txt ||
    fail "--version: $(cat version.txt)"
  grep -q "^component $prefix/lib/libtrelvo1.so (version " version.txt ||
    fail "--version does not name the installed component: $(cat version.txt)"
  "$sim" "$examples/backlash_contact.toml" -o run.csv >run.txt
  grep -q "^component  $prefix/lib/libtrelvo1.so" run.txt || fail "the run loaded another component"
  [[ $(wc -l <run.csv) -gt 100 ]] || fail "the run wrote $(wc -l <run.csv) lines"
  "$sim" check "10k,2O" >check.txt
  grep -q "name-looks-like-number" check.txt || fail "check: $(cat check.txt)"
  "$sim" curve "$examples/progressive_spring.toml" --from -0.01 --to 0.01 -o curve.csv >/dev/null
  [[ $(wc -l <curve.csv) -gt 10 ]] || fail "curve wrote $(wc -l <curve.csv) lines"
  "$sim" export-fmu "$examples/characteristic_curve.toml" -o element.fmu >/dev/null
  "$sim" export-fmu --fmi 2 "$examples/characteristic_curve.toml" -o element2.fmu >/dev/null
  "$sim" export-fmu --co-simulation "$examples/two_mass_chain.toml" -o network.fmu >/dev/null
  for fmu in element.fmu element2.fmu network.fmu; do
    mkdir "$fmu.d" && (cd "$fmu.d" && cmake -E tar xf "../$fmu")
    [[ -f "$fmu.d/modelDescription.xml" ]] || fail "$fmu holds no model description"
  done
  [[ -f network.fmu.d/binaries/x86_64-linux/trelvo1_network.so ]] || fail "network.fmu holds no binary"
  for fmu in element.fmu element2.fmu network.fmu; do
    grep -q "Permission is hereby granted" "$fmu.d/documentation/licenses/musl.txt" ||
      fail "$fmu holds no licence of the maths library"
  done
}

echo "--- the installed files, the build folder moved away"
use "$prefix"

echo "--- the Python package from the installed files, in a fresh virtual environment"
"$python" -m venv --system-site-packages "$work/venv"
wheel=$(ls "$prefix"/share/trelvo1/python/trelvo1-*.whl) || fail "no wheel in share/trelvo1/python"
"$work/venv/bin/pip" install --no-index --quiet "$wheel"
(cd "$work/use" && "$work/venv/bin/python" - "$prefix/share/trelvo1/examples/backlash_contact.toml" <<'PY'
import sys
import trelvo1
result = trelvo1.simulate(trelvo1.Scenario.load(sys.argv[1]))
assert result.summary["accepted_steps"] > 0, result.summary
print("python:", trelvo1.__file__, result)
PY
)

echo "--- the whole prefix moved"
mv "$prefix" "$work/moved-prefix"
use "$work/moved-prefix"

echo "--- the Debian package"
deb=$(ls "$work"/trelvo1_*.deb)
dpkg-deb --info "$deb" >"$work/deb-info.txt"
for field in "Package: trelvo1" "Version: " "Architecture: amd64" "Depends: .*libc6" "Depends: .*libstdc\\+\\+6"; do
  grep -Eq "^ $field" "$work/deb-info.txt" || fail "the package's fields lack '$field': $(cat "$work/deb-info.txt")"
done
dpkg-deb --contents "$deb" >"$work/deb-contents.txt"
grep -q '\./usr/bin/trelvo-sim$' "$work/deb-contents.txt" || fail "the package holds no /usr/bin/trelvo-sim"
# Unpacked as dpkg would lay it out under /usr, into a folder of its own.
dpkg-deb -x "$deb" "$work/unpacked"
use "$work/unpacked/usr"
echo "install test: passed"
