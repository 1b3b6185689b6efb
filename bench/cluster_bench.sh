#!/bin/bash
# The 4-task Slurm array (the script of docs/cluster.md, two cores a task) against one process
# with --jobs 4 on the same twelve 640x360 three-second files, and the start-up of an empty
# 4-task array. Runs the cluster test's checks first, then three timed rounds. Needs root and
# slurm-wlm/munge (tools/bootstrap.sh). Usage: bench/cluster_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
exec bash tests/cluster/slurm_array_test.sh "$BUILD/stage/Quorvel/quorvel-cli" . --bench
