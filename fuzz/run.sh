#!/usr/bin/env bash
# Builds the command-line parser's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for
# a bounded time. Usage: fuzz/run.sh [seconds]  (default 60). Findings are left in build-fuzz/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
seconds="${1:-60}"
mkdir -p "$out/corpus"
# Only the files the parser and the help need, so that clang's standard library support is enough.
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Wall -Wextra -Werror -I "$root" \
  "$root/fuzz/parse_command_line_fuzz.cpp" \
  "$root/runner/options.cpp" "$root/runner/option_table.cpp" "$root/runner/number.cpp" \
  "$root/runner/help.cpp" "$root/runner/env_lookup.cpp" "$root/platform/env_posix.cpp" "$root/platform/utf8.cpp" \
  -o "$out/parse_command_line_fuzz"
cd "$out"
./parse_command_line_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/options.dict" -print_final_stats=1 corpus "$root/fuzz/seeds"
