#!/usr/bin/env bash
# Fuzzes the routing of a page's message and the bridge's writers with
# libFuzzer under the address and undefined-behaviour sanitizers, seeded with
# tests/fuzz/bridge_message_corpus. New inputs go to
# build/fuzz/bridge_message_corpus, a failing input to build/fuzz/artifacts;
# copy one worth keeping into the seed folder (the corpus replay of ./test
# then runs it).
#
#   tests/fuzz/fuzz_bridge_message.sh [seconds=600]
#
# Needs clang and libFuzzer (Debian: clang, libclang-rt-14-dev).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-600}"
out="$root/build/fuzz"
command -v clang++ >/dev/null || { echo "needs clang++ (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
mkdir -p "$out/bridge_message_corpus" "$out/artifacts"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" \
  "$root/tests/fuzz/bridge_message_fuzz.cpp" "$root/tests/fuzz/bridge_message_check.cpp" \
  "$root/src/lib/commands/page_routing.cpp" "$root/src/lib/commands/bridge_message.cpp" \
  "$root/src/lib/runtime/app_context.cpp" "$root/src/lib/runtime/shell_errors.cpp" \
  "$root/src/shell/page_bridge.cpp" "$root/src/lib/base/json_text.cpp" \
  -o "$out/bridge_message_fuzz"

# The regression seeds are 200 KB: let inputs grow that far.
"$out/bridge_message_fuzz" -max_total_time="$seconds" -max_len=262144 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 \
  "$out/bridge_message_corpus" "$root/tests/fuzz/bridge_message_corpus"
