#!/usr/bin/env bash
# A sweep run by trelvo-sim on its threads and the same sweep run as GNU parallel jobs give the
# same table, byte for byte.
#   sweep_jobs_test.sh TRELVO_SIM COMPONENT SCENARIO
set -euo pipefail
sim=$1 component=$2 scenario=$3
if ! command -v parallel >/dev/null; then
  echo "skipped: GNU parallel is not installed (Debian package parallel)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keys=(--set stop.C=1e4,2e4 --set cart.velocity=0.25:0.5:3)
"$sim" sweep "$scenario" --component "$component" "${keys[@]}" -q -o "$work/threads.csv"
"$sim" sweep "$scenario" --component "$component" "${keys[@]}" -q --emit-jobs "$work/jobs.txt"
[[ $(wc -l < "$work/jobs.txt") -eq 7 ]] || { echo "expected a header job and 6 runs"; exit 1; }
parallel --will-cite -k < "$work/jobs.txt" > "$work/parallel.csv"
diff "$work/threads.csv" "$work/parallel.csv"
