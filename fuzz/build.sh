#!/usr/bin/env bash
# Builds one fuzz target with the fuzz preset (clang, libFuzzer, ASan and UBSan) from the build's
# own sources, from the repository's root: fuzz/build.sh TARGET. The target lands in
# build-fuzz/fuzz/; a target that cannot be built or linked fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "$1"
