#!/usr/bin/env bash
# Builds, then runs Quorvel: the desktop program with a display, the demo batch without one.
set -euo pipefail
cd "$(dirname "$0")"
tools/bootstrap.sh
STAGE=build/stage/Quorvel
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$STAGE/Quorvel" "$@"
fi
if [ -x tools/demo.sh ]; then
  exec tools/demo.sh
fi
echo "Quorvel is a desktop program and needs a display (DISPLAY or WAYLAND_DISPLAY)." >&2
echo "Try: xvfb-run $STAGE/Quorvel" >&2
exit 1
