#!/usr/bin/env bash
# Builds the BER/DER fuzz target with clang (libFuzzer + AddressSanitizer)
# and runs it for a bounded time.
#   tools/fuzz/run_ber_fuzz.sh <work-dir> [seconds=60]
# Exits non-zero when the fuzzer finds a crash, a leak or a broken rule.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
work="${1:?work directory}"
seconds="${2:-60}"
mkdir -p "$work/corpus"
cxx="${CLANGXX:-clang++}"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address -fno-omit-frame-pointer
       "-DMORV_EXPORT=__attribute__((visibility(\"default\")))"
       -I"$here/asn1/runtime/include" -I"$here/asn1/runtime" -I"$here/crypto/include")
objs=()
# The runtime and the one source of the crypto module it calls: the
# OBJECT IDENTIFIER sub-identifier reader.
for src in "$here"/asn1/runtime/*.cpp "$here/crypto/ber/oid.cpp"; do
  obj="$work/$(basename "$(dirname "$src")")_$(basename "$src" .cpp).o"
  "$cxx" "${flags[@]}" -c "$src" -o "$obj"
  objs+=("$obj")
done
ar rcs "$work/libasn1rt.a" "${objs[@]}"
"$cxx" "${flags[@]}" "$here/tests/asn1/runtime/fuzz/ber_fuzz.cpp" \
  "$work/libasn1rt.a" -o "$work/asn1_ber_fuzz"
cp -n "$here"/tests/data/asn1/ber/fuzz_seeds/* "$work/corpus/" 2>/dev/null || true
cd "$work"
ASAN_OPTIONS=detect_leaks=1 ./asn1_ber_fuzz -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 corpus
