#!/usr/bin/env bash
# Runs one fuzz target for a bounded time, seeded, from its checked-in corpus (libFuzzer adds what
# it finds to a working copy, never to the checked-in folder), and prints the coverage reached.
#   run_campaign.sh <target> <seed corpus> <work folder> <seconds> <max input length> [flags...]
set -uo pipefail
target=$1 seeds=$2 work=$3 seconds=$4 max_len=$5
shift 5
name=$(basename "$target")
rm -rf "$work/corpus"  # each run starts from the seeds alone
mkdir -p "$work/corpus" "$work/findings"
log=$work/campaign.log
ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$target" -seed=1 -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
  -artifact_prefix="$work/findings/" "$@" "$work/corpus" "$seeds" >"$log" 2>&1
status=$?
if ((status != 0)); then
  tail -n 60 "$log"
  echo "$name: FAILED (exit $status); the input is in $work/findings/, add it to $seeds once fixed"
  exit 1
fi
done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
inited_line=$(grep -E '^#[0-9]+[[:space:]]+INITED' "$log" | tail -n 1)
runs=${done_line%%[[:space:]]*}
echo "fuzz coverage: $name: seeds $(sed -E 's/^#[0-9]+[[:space:]]+INITED //; s/ lim:.*//' <<<"$inited_line")"
echo "fuzz coverage: $name: after ${runs#\#} runs in ${seconds} s $(sed -E 's/^#[0-9]+[[:space:]]+DONE //; s/ lim:.*//' <<<"$done_line")"
