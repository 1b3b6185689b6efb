#!/usr/bin/env bash
# Builds, then runs every test; then the engine's tests and the damaged-media corpus once more
# under ASan+UBSan (tools/sanitize.sh asan --fast; QV_SKIP_SANITIZE=1 leaves that out).
set -euo pipefail
cd "$(dirname "$0")"
tools/bootstrap.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"
if [ "${QV_SKIP_SANITIZE:-0}" != "1" ]; then
  tools/sanitize.sh asan --fast
fi
