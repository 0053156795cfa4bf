#!/usr/bin/env bash
# The Linux library and the Windows DLL driven alike by the random host: the digest of every
# observable of every sequence on each side (trelvo1-numbers observables, the DLL under Wine at the
# given x87 precision), then the tally of the sequences in which any differs, which must be none.
#   linux_against_windows.sh LINUX_BUILD WINDOWS_BUILD WINE PRECISION WORK_DIR COUNT
# LINUX_BUILD is the linux preset's folder (its trelvo1-numbers and libtrelvo1.so); WINDOWS_BUILD
# the folder of trelvo1-numbers.exe and trelvo1.dll. The Wine environment comes from the caller.
set -euo pipefail
linux=$1 windows=$2 wine=$3 precision=$4 work=$5 count=$6

numbers=$linux/tests/numbers/trelvo1-numbers
if [[ ! -x $numbers || ! -f $linux/libtrelvo1.so ]]; then
  echo "the Linux side is not built: $numbers and $linux/libtrelvo1.so" \
    "(cmake --preset linux && cmake --build --preset linux)" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
"$numbers" observables "$linux/libtrelvo1.so" "$work/linux.txt" --count "$count"
# Wine reads the file's path through its Z: drive, which holds the root of the file system.
(cd "$windows" && "$wine" trelvo1-numbers.exe --x87 "$precision" observables trelvo1.dll \
  "Z:${work//\//\\}\\windows.txt" --count "$count")
"$numbers" tally "$work/linux.txt" "$work/windows.txt"
