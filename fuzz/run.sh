#!/usr/bin/env bash
# Builds the command-line parser's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for
# a bounded time. Usage: fuzz/run.sh [seconds]  (default 60). Findings are left in build-fuzz/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
seconds="${1:-60}"
mkdir -p "$out/corpus"
# Only the files the parser and the help need: the format table they read names the formats'
# makers, so the formats and their text helpers come too, and nothing of the OS layer but the
# environment, UTF-8 and the error kinds.
sources=(fuzz/parse_command_line_fuzz.cpp runner/options.cpp runner/option_table.cpp
         runner/number.cpp runner/help.cpp runner/env_lookup.cpp runner/render.cpp
         runner/unicode_tables.cpp runner/time_thresholds.cpp runner/report/format_table.cpp
         runner/report/pretty.cpp runner/report/terse.cpp runner/report/console.cpp
         runner/report/json.cpp runner/report/junit.cpp runner/report/tally.cpp
         runner/report/bench_text.cpp runner/report/decimal.cpp runner/report/json_escape.cpp
         runner/report/xml_text.cpp platform/env_posix.cpp platform/utf8.cpp
         platform/io_error.cpp)
(cd "$root" && bash fuzz/build_target.sh "$out/parse_command_line_fuzz" -- "${sources[@]}")
cd "$out"
./parse_command_line_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/options.dict" -print_final_stats=1 corpus "$root/fuzz/seeds"
