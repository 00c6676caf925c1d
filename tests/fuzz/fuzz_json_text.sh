#!/usr/bin/env bash
# Fuzzes the JSON text reader with libFuzzer under the address and
# undefined-behaviour sanitizers, seeded with tests/fuzz/json_text_corpus.
# New inputs go to build/fuzz/json_text_corpus, a failing input to
# build/fuzz/artifacts; copy one worth keeping into the seed folder (the
# corpus replay of ./test then runs it).
#
#   tests/fuzz/fuzz_json_text.sh [seconds=600]
#
# Needs clang and libFuzzer (Debian: clang, libclang-rt-14-dev).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-600}"
out="$root/build/fuzz"
command -v clang++ >/dev/null || { echo "needs clang++ (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
mkdir -p "$out/json_text_corpus" "$out/artifacts"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" \
  "$root/tests/fuzz/json_text_fuzz.cpp" "$root/tests/fuzz/json_text_check.cpp" \
  "$root/src/lib/base/json_text.cpp" \
  -o "$out/json_text_fuzz"

"$out/json_text_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 \
  "$out/json_text_corpus" "$root/tests/fuzz/json_text_corpus"
