#!/usr/bin/env bash
# The time of the README's two commands' builds and of the project's tests, on a set of CPUs,
# for one or more source trees side by side (this one and an older commit, say):
#
#   bash bench/build_times.sh [--cpus 0,1] [--jobs 2] [--rounds 3] TREE...
#
# Each TREE (a folder, or a commit of this repository) is copied to a scratch folder, so that its
# own build/ is left alone. Every round builds each tree in turn, from nothing:
#   first   `cmake --build --preset default --target primer_first_run` after `cmake --preset default`
#   after   `cmake --build --preset default` right after it (the second command on the first's build)
#   tests   `ctest --preset default` on that build, with the preset's own jobs
#   second  `cmake --build --preset default` in a fresh build folder (the second command alone)
# and the medians of the rounds are printed last. Builds use `--jobs` jobs, everything runs on
# `--cpus` (taskset). The machine should be otherwise idle; the figures are seconds of wall time.
set -euo pipefail
cpus=0,1
jobs=2
rounds=3
trees=()
while [ $# -gt 0 ]; do
    case "$1" in
        --cpus) cpus=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        *) trees+=("$1"); shift ;;
    esac
done
[ ${#trees[@]} -gt 0 ] || { echo "usage: bash bench/build_times.sh [--cpus L] [--jobs N] [--rounds N] TREE..." >&2; exit 2; }
repo="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/pfr-build-times.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
# Open to everyone, as a checkout is: some tests run the suite as an unprivileged user.
chmod 755 "$scratch"

copies=()
for i in "${!trees[@]}"; do
    copy="$scratch/tree$i"
    mkdir "$copy"
    if [ -d "${trees[$i]}" ]; then
        (cd "${trees[$i]}" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -xf - -C "$copy"
    else
        git -C "$repo" archive "${trees[$i]}" | tar -xf - -C "$copy"
    fi
    copies+=("$copy")
done

# The seconds a command takes; one that fails shows the end of its output and ends the benchmark.
seconds() {
    local start
    start=$(date +%s.%N)
    if ! "$@" >"$scratch/output" 2>&1; then
        echo "failed in $PWD: $*" >&2
        tail -n 40 "$scratch/output" >&2
        return 1
    fi
    echo "$(date +%s.%N) - $start" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

results="$scratch/results"
for round in $(seq 1 "$rounds"); do
    for i in "${!copies[@]}"; do
        cd "${copies[$i]}"
        rm -rf build
        cmake --preset default >/dev/null
        first=$(seconds taskset -c "$cpus" cmake --build --preset default -j "$jobs" --target primer_first_run)
        after=$(seconds taskset -c "$cpus" cmake --build --preset default -j "$jobs")
        tests=$(seconds taskset -c "$cpus" ctest --preset default)
        rm -rf build
        cmake --preset default >/dev/null
        second=$(seconds taskset -c "$cpus" cmake --build --preset default -j "$jobs")
        rm -rf build
        printf '%s %s %s %s %s\n' "$i" "$first" "$after" "$tests" "$second" >>"$results"
        printf 'round %d, %s: first %.1f s, after %.1f s, tests %.1f s, second %.1f s\n' \
            "$round" "${trees[$i]}" "$first" "$after" "$tests" "$second"
    done
done

echo "medians of $rounds rounds, on CPUs $cpus with $jobs jobs:"
for i in "${!trees[@]}"; do
    line="${trees[$i]}:"
    for column in 2 3 4 5; do
        name=$(echo "first after tests second" | cut -d' ' -f$((column - 1)))
        value=$(awk -v t="$i" -v c="$column" '$1 == t { print $c }' "$results" | median)
        line+=" $name $(printf '%.1f' "$value") s"
    done
    echo "$line"
done
