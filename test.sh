#!/usr/bin/env bash
# Builds, then runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/bootstrap.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"
