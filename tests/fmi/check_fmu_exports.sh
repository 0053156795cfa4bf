#!/usr/bin/env bash
# Checks an FMU binary's boundary: it exports only functions of its FMI version (75 for 3.0, the 35
# common, Model Exchange and Co-Simulation ones for 2.0) and needs no library beyond the system's.
#   check_fmu_exports.sh elf <3|2> <trelvo1.so> <nm> <readelf>
#   check_fmu_exports.sh pe  <3|2> <trelvo1.dll> <objdump>
set -euo pipefail
source "$(dirname "$0")/../exports/windows_system_dlls.sh"
kind=$1 version=$2 library=$3
case "$version" in
  3) expected=75 ;;
  2) expected=44 ;;
  *) echo "usage: $0 elf|pe 3|2 <library> <tools...>" >&2; exit 2 ;;
esac
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if [[ "$kind" == elf ]]; then
  names=$("$4" -D --defined-only "$library" | awk 'NF >= 3 { print $3 }' | sort)
  needed=$("$5" -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  # The C++ runtime is linked in, except in sanitizer builds, whose runtime needs the shared one.
  sanitized=$(grep -E '^(libasan|libubsan|libtsan|libclang_rt)' <<<"$needed" || true)
  while IFS= read -r lib; do
    [[ -z "$lib" ]] && continue
    case "$lib" in
      libc.so.* | libm.so.* | ld-linux*.so.* | libpthread.so.* | libdl.so.* | librt.so.*) ;;
      libasan.so.* | libubsan.so.* | libtsan.so.* | libclang_rt.*) ;;
      libstdc++.so.* | libgcc_s.so.*) [[ -n "$sanitized" ]] || fail "needs the shared C++ runtime: $lib" ;;
      *) fail "needs a library that is not the system's: $lib" ;;
    esac
  done <<<"$needed"
else
  headers=$("$4" -p "$library")
  names=$(awk '
    /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
    inside && /^[[:space:]]*$/ { inside = 0 }
    inside && match($0, /\[[[:space:]]*[0-9]+\][[:space:]]+/) { print substr($0, RSTART + RLENGTH) }
  ' <<<"$headers" | sort)
  while IFS= read -r lib; do
    [[ -z "$lib" ]] && continue
    is_windows_system_dll "$lib" || fail "imports a DLL that is not part of Windows: $lib"
  done < <(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$headers")
fi

others=$(grep -v "^fmi${version}" <<<"$names" || true)
[[ -z "$others" ]] || fail "exports beyond the FMI functions:"$'\n'"$others"
count=$(grep -c "^fmi${version}" <<<"$names" || true)
[[ "$count" == "$expected" ]] || fail "exports $count fmi${version} functions, not $expected"
((failures == 0)) || exit 1
echo "$(basename "$library"): $expected fmi${version} functions, system libraries only"
