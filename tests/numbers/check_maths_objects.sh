#!/usr/bin/env bash
# What the objects say about the element's arithmetic, which no run on one machine can show:
# - the portable maths library defines and needs only names of its own (prefix trelvo1_musl_), so
#   that nothing of it meets the platform's maths library nor is replaced by it;
# - the component's objects call none of the platform's pow, exp, log, sinh, cosh or expm1;
# - neither holds an x87 instruction, so the precision setting of the host's thread cannot reach
#   a result (mingw-w64's own maths compute on the x87 unit).
#   check_maths_objects.sh MATHS_ARCHIVE COMPONENT_ARCHIVE NM OBJDUMP
set -euo pipefail
maths=$1 component=$2 nm=$3 objdump=$4
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Symbols of the sanitizers' and the toolchain's own runtime, which instrumented objects call.
runtime='^(__asan_|__ubsan_|__tsan_|__sanitizer_|__sancov_|__msan_|_GLOBAL_OFFSET_TABLE_$|___chkstk_ms$)'

defined=$("$nm" -g --defined-only "$maths" | awk 'NF == 3 {print $3}' | sort -u)
[[ -n $defined ]] || fail "$maths defines no symbol"
# mingw-w64's references to data, and the address sanitizer's markers of globals, carry the name.
foreign=$(grep -Ev '^(\.refptr\.|__odr_asan\.|__odr_asan_gen_)?trelvo1_musl_' <<<"$defined" || true)
[[ -z $foreign ]] || fail "$maths defines names without the prefix trelvo1_musl_: $(echo $foreign)"
for name in pow exp log sinh cosh; do
  grep -qx "trelvo1_musl_$name" <<<"$defined" || fail "$maths does not define trelvo1_musl_$name"
done
# Every symbol of `nm -u`, without the lines that name an archive's members.
undefined() { "$nm" -u "$1" | awk 'NF > 0 && $NF !~ /:$/ {print $NF}' | sort -u; }

needed=$(undefined "$maths")
foreign=$(grep -Ev '^trelvo1_musl_' <<<"$needed" | grep -Ev "$runtime" || true)
[[ -z $foreign ]] || fail "$maths needs names from outside: $(echo $foreign)"

# Plain and versioned names alike (pow, pow@GLIBC_2.29, glibc's __pow_finite).
platform='^(__)?(pow|exp|log|sinh|cosh|expm1)(_finite)?(@.*)?$'
called=$(undefined "$component" | grep -E "$platform" || true)
[[ -z $called ]] || fail "$component calls the platform's $(echo $called)"
uses=$(undefined "$component" | grep -c '^trelvo1_musl_' || true)
((uses > 0)) || fail "$component calls nothing of the portable maths library"

# x87 instructions are those whose mnemonic begins with f (fld, fmul, fstp, fldcw ...); SSE2's
# and AVX's never do. An instruction's line is "ADDRESS:<tab>MNEMONIC ..." in GNU's objdump and
# LLVM's alike.
for archive in "$maths" "$component"; do
  x87=$("$objdump" -d --no-show-raw-insn "$archive" |
    awk -F'\t' '$1 ~ /^ *[0-9a-f]+: *$/ && NF >= 2 {
      split($2, word, " "); if (word[1] ~ /^f/) print word[1] }' | sort | uniq -c)
  [[ -z $x87 ]] || fail "$archive computes on the x87 unit: $(echo $x87)"
done

if ((failures > 0)); then
  exit 1
fi
echo "maths objects: $(grep -c "^trelvo1_musl_" <<<"$defined") names of their own, no x87 instruction; the component" \
  "calls $uses functions of the portable library and none of the platform's maths"
