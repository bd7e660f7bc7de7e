#!/usr/bin/env bash
# Builds the terminal description fuzz target (fuzz/build.sh) and runs it for a bounded time
# (seconds, default 60), seeded with the machine's own compiled descriptions and the crafted
# capability strings of fuzz/seeds/terminfo.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash fuzz/build.sh terminfo_fuzz
corpus=build-fuzz/terminfo_corpus
mkdir -p "$corpus"
for name in x/xterm-256color x/xterm l/linux v/vt100 s/screen-256color d/dumb; do
  for dir in /usr/share/terminfo /lib/terminfo /etc/terminfo; do
    [ -f "$dir/$name" ] && cp "$dir/$name" "$corpus/$(basename "$name")" && break
  done
done
cp fuzz/seeds/terminfo/* "$corpus/"
build-fuzz/fuzz/terminfo_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=1024 -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
