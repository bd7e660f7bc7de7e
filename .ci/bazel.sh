#!/usr/bin/env bash
# The suite under Bazel as the README shows it: Debian's Bazel 4 builds the runner, the stand-in
# and the suite with its own C++ rules, with the network cut off, on a fresh clone of the working
# tree, and another workspace judges its own `vorn` through the macro. The checks are the Bazel
# leg of the consumers' script.
set -euo pipefail
cd "$(dirname "$0")/.."

PFR_SETUP_EXTRA="${PFR_SETUP_EXTRA:-} bazel-bootstrap unzip iproute2" bash .ci/setup
exec bash .ci/consumers/run bazel
