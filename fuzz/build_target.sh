#!/usr/bin/env bash
# Builds one libFuzzer target with clang, ASan and UBSan, one compile per job, from the
# repository's root: fuzz/build_target.sh BINARY [COMPILER FLAG...] -- SOURCE...
# The objects go beside BINARY, in a folder of their own that is emptied first.
set -euo pipefail
binary="$1"
shift
extra=()
while [ "$1" != "--" ]; do
  extra+=("$1")
  shift
done
shift
objects="$binary.objects"
mkdir -p "$objects"
rm -f "$objects"/*.o
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
       -Wall -Wextra -Werror -I. "${extra[@]}")
printf '%s\n' "$@" |
  xargs -P "$(nproc)" -I{} sh -c 'clang++ "$@" -c "$0" -o "'"$objects"'/$(echo "$0" | tr / _).o"' \
    {} "${flags[@]}"
clang++ -fsanitize=fuzzer,address,undefined "$objects"/*.o -o "$binary" -lpthread
