#!/usr/bin/env bash
# Checks the component's binary boundary: its dynamic export table holds exactly the five entry
# points, undecorated, and it needs no library beyond the system's (and, on Linux, our
# global-memory stand-in).
#   check_exports.sh elf <libtrelvo1.so> <nm> <readelf>
#   check_exports.sh pe  <trelvo1.dll> <objdump>
set -euo pipefail
source "$(dirname "$0")/windows_system_dlls.sh"

expected_exports="GetVersionNumber
ListNodeInfo2
UDCmodelOpt
UDMInit
UDMMain64"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Compares a newline-separated, sorted list of names against the expected export list.
compare_exports() {
  local actual=$1
  if [[ "$actual" != "$expected_exports" ]]; then
    fail "export table differs from the five entry points"
    diff <(echo "$expected_exports") <(echo "$actual") | sed -n 's/^[<>]/  &/p' >&2 || true
    echo "  (< missing, > unexpected)" >&2
  fi
}

check_elf() {
  local library=$1 nm=$2 readelf=$3
  local symbols names
  symbols=$("$nm" -D --defined-only "$library")
  names=$(awk 'NF >= 3 { print $3 }' <<<"$symbols" | sort)
  compare_exports "$names"
  # Each entry point is a function in the text section, under its plain name.
  local kinds
  kinds=$(awk 'NF >= 3 && $2 != "T" { print "  " $3 " has symbol type " $2 }' <<<"$symbols")
  [[ -z "$kinds" ]] || fail "exports that are not functions:"$'\n'"$kinds"

  local needed
  needed=$("$readelf" -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -qx 'libtrelvo1_globalmem\.so' <<<"$needed" || fail "does not need libtrelvo1_globalmem.so"
  local lib
  while IFS= read -r lib; do
    [[ -z "$lib" ]] && continue
    case "$lib" in
      libtrelvo1_globalmem.so) ;;
      libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | ld-linux*.so.* | libpthread.so.* | \
        libdl.so.* | librt.so.*) ;;
      libasan.so.* | libubsan.so.* | liblsan.so.* | libtsan.so.* | libclang_rt.*) ;; # sanitizer builds
      *) fail "needs a library that is neither the system's nor ours: $lib" ;;
    esac
  done <<<"$needed"
}

check_pe() {
  local dll=$1 objdump=$2
  local headers names
  headers=$("$objdump" -p "$dll")
  # The name pointer table lists the exported names, one "[ n] Name" line each, up to a blank line.
  names=$(awk '
    /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
    inside && /^[[:space:]]*$/ { inside = 0 }
    inside && match($0, /\[[[:space:]]*[0-9]+\][[:space:]]+/) { print substr($0, RSTART + RLENGTH) }
  ' <<<"$headers" | sort)
  compare_exports "$names"

  local dll_name
  dll_name=$(sed -n 's/^Name[[:space:]]\+[0-9a-fA-F]\+[[:space:]]\+\(.*\)$/\1/p' <<<"$headers" | head -n 1)
  [[ "$dll_name" == "trelvo1.dll" ]] || fail "export directory names the library '$dll_name', not trelvo1.dll"

  local imports lib
  imports=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$headers")
  [[ -n "$imports" ]] || fail "no import table found"
  while IFS= read -r lib; do
    [[ -z "$lib" ]] && continue
    is_windows_system_dll "$lib" || fail "imports a DLL that is not part of Windows: $lib"
  done <<<"$imports"
}

case "${1:-}" in
  elf) [[ $# -eq 4 ]] || { echo "usage: $0 elf <library> <nm> <readelf>" >&2; exit 2; }
       check_elf "$2" "$3" "$4" ;;
  pe) [[ $# -eq 3 ]] || { echo "usage: $0 pe <dll> <objdump>" >&2; exit 2; }
      check_pe "$2" "$3" ;;
  *) echo "usage: $0 elf|pe <library> <tools...>" >&2; exit 2 ;;
esac

if ((failures > 0)); then
  exit 1
fi
echo "exports and dependencies of $(basename "$2") are as expected"
