#!/usr/bin/env bash
# The preview player on two cores: a 1920x1080 30 fps H.264 clip (a key frame every second,
# 20 s, with sound) played with the demo template's shadowed text and a 300x300 picture, then
# again with Blur 3 + Saturation 80. Sound goes to SDL's disk driver.
#   bench/player_e2e.sh [build folder]      CORES=0,1 to pick the cores
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
CORES=${CORES:-0,1}
WORK=$(mktemp -d /tmp/qv-player-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

ninja -C "$BUILD" player_bench >"$WORK/build.txt" || { cat "$WORK/build.txt" >&2; exit 1; }
CLIP=$WORK/clip.mp4
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 \
  -f lavfi -i sine=frequency=440:duration=20:sample_rate=44100 -c:v libx264 -preset veryfast -g 30 \
  -pix_fmt yuv420p -c:a aac -ac 2 -b:a 128k "$CLIP"
# The demo template with its picture made 300x300.
cp "$ROOT/data/demo-template.json" "$WORK/template.json"
convert "$ROOT/data/demo-logo.png" -resize 300x300! "$WORK/demo-logo.png"

for mode in "" --effects; do
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/sound.raw" QT_QPA_PLATFORM=offscreen \
    taskset -c "$CORES" "$BUILD/bench/player_bench" "$CLIP" "$WORK/template.json" $mode
  echo
done
