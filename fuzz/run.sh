#!/usr/bin/env bash
# Builds the command-line parser's fuzz target (fuzz/build.sh) and runs it for a bounded time, with
# the dictionary the build makes from the settings' rows. Usage: fuzz/run.sh [seconds] (default
# 60). Findings are left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash fuzz/build.sh parse_command_line_fuzz
root="$PWD"
mkdir -p build-fuzz/corpus
cd build-fuzz
fuzz/parse_command_line_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/options.dict -print_final_stats=1 corpus "$root/fuzz/seeds/parse_command_line"
