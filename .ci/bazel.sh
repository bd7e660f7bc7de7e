#!/usr/bin/env bash
# The suite under Bazel: Debian's Bazel 4 builds the runner, the stand-in and the suite with its
# own C++ rules, offline, and runs the suite in three shards. Every scenario must run in exactly
# one shard, and every shard's test.xml (the runner's own JUnit document) must validate against
# both JUnit schemas. Then another workspace judges its own `vorn` through the macro, and the
# transcript of the scenario its broken variant fails arrives in that test's outputs. The Bazel
# servers are stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

PFR_SETUP_EXTRA="${PFR_SETUP_EXTRA:-} bazel-bootstrap unzip" bash .ci/setup

root="$PWD"
consumer="$root/.ci/consumers/bazel"
trap '(cd "$consumer" && bazel shutdown >/dev/null 2>&1) || true
      (cd "$root" && bazel shutdown >/dev/null 2>&1) || true' EXIT

# Bazel 4's default workspace would download these three repositories; CI has small local
# stand-ins. The system configuration turns on sandbox debugging, which floods the output.
stubs="$PWD/.ci/bazel"
options=(
    --nosandbox_debug
    --color=no --curses=no
    --override_repository=rules_cc="$stubs/rules_cc"
    --override_repository=rules_java="$stubs/rules_java"
    --override_repository=remote_coverage_tools="$stubs/remote_coverage_tools"
    --test_output=errors
    --nocache_test_results
)
bazel test "${options[@]}" //:primer_first_run

logs="$(bazel info "${options[@]}" bazel-testlogs)/primer_first_run"
names=()
for shard in 1 2 3; do
    xml="$logs/shard_${shard}_of_3/test.xml"
    if ! grep -q '<testsuite name="test" package="test"' "$xml"; then
        echo "shard $shard: $xml is not the runner's JUnit document" >&2
        exit 1
    fi
    for schema in selftest/oracles/junit-10.xsd selftest/oracles/jenkins-junit-4.xsd; do
        xmllint --noout --schema "$schema" "$xml"
    done
    while IFS= read -r name; do names+=("$name"); done < <(
        grep -o '<testcase classname="[^"]*" name="[^"]*"' "$xml" | sed 's/.* name="\([^"]*\)"/\1/')
done
# The scenarios are those that the test's own program lists.
suite="$(bazel info "${options[@]}" bazel-bin)/primer_first_run"
expected="$("$suite" --list | sed -n 's/: test$//p' | sort)"
if [ -z "$expected" ]; then
    echo "the suite built by Bazel lists no scenario" >&2
    exit 1
fi
ran="$(printf '%s\n' "${names[@]}" | sort)"
if [ "$ran" != "$expected" ]; then
    echo "the shards together did not run each scenario exactly once:" >&2
    printf '%s\n' "$ran" >&2
    exit 1
fi
echo "bazel: $(wc -l <<<"$expected") scenarios over 3 shards, each exactly once; every test.xml valid"

# A workspace of its own, with the suite as an external repository: the macro makes the suite a
# test of its `vorn`, which passes, and of a variant that emits the primer for a subagent, which
# fails exactly the scenario that catches that (exit status 3: tests failed).
scenario=subagent_invocation_skips_primer
cd "$consumer"
bazel test "${options[@]}" //:primer_first_run
status=0
bazel test "${options[@]}" //:primer_first_run_broken || status=$?
if [ "$status" -ne 3 ]; then
    echo "the suite against the broken vorn ended with $status instead of 3 (tests failed)" >&2
    exit 1
fi
logs="$(bazel info "${options[@]}" bazel-testlogs)/primer_first_run_broken"
failed="$(cat "$logs"/shard_*_of_3/test.log | sed -n 's/^test \([a-z_]*\) \.\.\. FAILED$/\1/p' | sort)"
if [ "$failed" != "$scenario" ]; then
    echo "against the broken vorn, these failed instead: $failed" >&2
    exit 1
fi

# Bazel sets TEST_UNDECLARED_OUTPUTS_DIR and zips what is left there into the shard's outputs.zip:
# the failed scenario's report names its transcript, which holds the launch, the primer the broken
# tool printed, and the script that reruns it. The other shards passed and leave no transcript.
failing_log="$(grep -l "^test $scenario \.\.\. FAILED$" "$logs"/shard_*_of_3/test.log)"
zip="$(dirname "$failing_log")/test.outputs/outputs.zip"
if ! grep -q "^transcript: .*/$scenario$" "$failing_log"; then
    echo "the report of $scenario does not name its transcript:" >&2
    cat "$failing_log" >&2
    exit 1
fi
for file in README.txt launch-1/command.txt launch-1/environment.txt launch-1/payload.json \
    launch-1/stdout.txt launch-1/stderr.txt launch-1/status.txt launch-1/rerun.sh; do
    if ! unzip -l "$zip" | grep -q " $scenario/$file$"; then
        echo "$zip holds no $scenario/$file:" >&2
        unzip -l "$zip" >&2
        exit 1
    fi
done
unzip -p "$zip" "$scenario/launch-1/stdout.txt" | grep -q '<qrb-primer>'
unzip -p "$zip" "$scenario/launch-1/payload.json" | grep -q '"agent_id":"sub-1"'
for shard_log in "$logs"/shard_*_of_3/test.log; do
    [ "$shard_log" = "$failing_log" ] && continue
    other="$(dirname "$shard_log")/test.outputs"
    if [ -n "$(find "$other" -type f 2>/dev/null)" ]; then
        echo "a shard that passed left outputs: $(find "$other" -type f)" >&2
        exit 1
    fi
done
echo "bazel: the failed scenario's transcript is in its shard's outputs.zip, and its report names it"
echo "bazel: another workspace's vorn passes through the macro; its broken variant fails as it should"
