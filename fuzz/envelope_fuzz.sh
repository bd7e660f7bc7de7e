#!/usr/bin/env bash
# Builds the fuzz target of the suite's reading of the tool's output (the lossy decoding and the
# envelope search) with clang's libFuzzer, ASan and UBSan, and runs it for a bounded time
# (seconds, default 60). The suite's source brings in the runner and the platform layer, which
# are compiled one file per job.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
out="${PFR_FUZZ_DIR:-build-fuzz}/envelope"
mkdir -p "$out/corpus"
# The suite keeps the transcripts of its launches in a file of its own.
sources=(fuzz/envelope_fuzz.cpp tests/transcript.cpp)
for file in platform/*.cpp runner/*.cpp runner/report/*.cpp runner/term/*.cpp; do
  [[ "$file" == *_windows.cpp ]] || sources+=("$file")
done
bash fuzz/build_target.sh "$out/envelope_fuzz" -DPFR_RUNNER_VARIABLE='"TEST_TARGET_FUZZ_RUNNER"' \
    -- "${sources[@]}"

printf '%s\n' '{"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"<qrb-primer>x</qrb-primer>"}}' \
    > "$out/corpus/envelope"
printf 'plain text\n\xEF\xBB\xBF{"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a"}}\r\n{"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"\\u00e9\\ud83d\\ude00"}} tail\n' \
    > "$out/corpus/mixed"
printf '{"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a"}}\0x\n\xff\xfe{"a":1}\n' \
    > "$out/corpus/nul"
"$out/envelope_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$out/corpus" 2>&1 | tail -n 15
