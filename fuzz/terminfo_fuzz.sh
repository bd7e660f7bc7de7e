#!/usr/bin/env bash
# Builds the terminal description fuzz target with clang's libFuzzer and runs it for a bounded
# time (seconds, default 60), seeded with the machine's own compiled descriptions.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
out="${PFR_FUZZ_DIR:-build-fuzz}"
mkdir -p "$out"
sources=(fuzz/terminfo_fuzz.cpp runner/term/description.cpp runner/term/capability_names.cpp
         runner/term/parameters.cpp runner/term/description_channel.cpp platform/io_error.cpp
         platform/io_error_posix.cpp)
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I. "${sources[@]}" -o "$out/terminfo_fuzz"

corpus="$out/terminfo_corpus"
mkdir -p "$corpus"
for name in x/xterm-256color x/xterm l/linux v/vt100 s/screen-256color d/dumb; do
  for dir in /usr/share/terminfo /lib/terminfo /etc/terminfo; do
    [ -f "$dir/$name" ] && cp "$dir/$name" "$corpus/$(basename "$name")" && break
  done
done
printf '\033[%%?%%p1%%{8}%%<%%t3%%p1%%d%%e%%p1%%{16}%%<%%t9%%p1%%{8}%%-%%d%%e38;5;%%p1%%d%%;m' \
    > "$corpus/setaf"
printf '\033[0%%?%%p6%%t;1%%;%%?%%p1%%p3%%|%%t;7%%;m$<2>%%p1%%:-5d%%PA%%gA%%c%%'"'"'x'"'"'%%{42}' \
    > "$corpus/mixed"
"$out/terminfo_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=1024 -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
