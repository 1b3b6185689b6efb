#!/usr/bin/env bash
# The headless demo: a sample clip made by our own engine, the shipped demo template (a text with
# a shadow moving across the frame, a badge picture fading in and out), quorvel-cli run.
#   tools/demo.sh            (after tools/bootstrap.sh has built the program)
# BUILD_DIR chooses the build folder (default: build); the results go to $BUILD_DIR/demo.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
CLI=$BUILD/stage/Quorvel/quorvel-cli
if [ ! -x "$CLI" ]; then
  echo "quorvel-cli is not built yet: run tools/bootstrap.sh first." >&2
  exit 1
fi
OUT=$BUILD/demo
mkdir -p "$OUT"
SAMPLE=$OUT/sample.mp4
if [ ! -s "$SAMPLE" ]; then
  echo "Making a 10 s 1280x720 sample clip with the engine..."
  "$CLI" sample-clip "$SAMPLE" --size 1280x720 --seconds 10 >/dev/null
fi
# A fresh result each time instead of sample_(new_1), sample_(new_2)...
rm -f "$OUT/sample_(new).mp4" "$OUT/watermarked-frame.png"
"$CLI" run --template "$ROOT/data/demo-template.json" --dest "$OUT" "$SAMPLE"
RESULT=$OUT/sample_\(new\).mp4
"$CLI" frame "$RESULT" --time 5 --out "$OUT/watermarked-frame.png" >/dev/null
echo
echo "Watermarked file: $RESULT"
echo "A frame of it:    $OUT/watermarked-frame.png"
echo "View it with any video player, for example: ffplay '$RESULT'  (or mpv, vlc)"
echo "Try your own: $CLI run --template $ROOT/data/demo-template.json --dest DIR FILE..."
