#!/usr/bin/env bash
# Builds the fuzz target of the suite's reading of the tool's output (the lossy decoding and the
# envelope search; fuzz/build.sh) and runs it for a bounded time (seconds, default 60), seeded
# with fuzz/seeds/envelope.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash fuzz/build.sh envelope_fuzz
corpus=build-fuzz/envelope/corpus
mkdir -p "$corpus"
cp fuzz/seeds/envelope/* "$corpus/"
build-fuzz/fuzz/envelope_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
