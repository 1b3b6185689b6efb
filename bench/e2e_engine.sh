#!/usr/bin/env bash
# End-to-end conversion speed of the engine against the ffmpeg program on the same input and
# settings: frames per second of both and their ratio, and the peak memory of both.
#   bench/e2e_engine.sh [build folder]   (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=$(mktemp -d /tmp/qv-e2e-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
REPEAT=${REPEAT:-5}

ninja -C "$BUILD" qvengine_static >/dev/null
g++ -O2 -std=c++20 -I"$ROOT" "$ROOT/bench/engine_cli.cpp" -o "$WORK/engine_cli" "$BUILD/engine/libqvengine_static.a" \
  $(pkg-config --libs libavformat libavcodec libavfilter libavutil libswscale libswresample libavdevice sdl2) -lpthread

SRC=$WORK/source.mp4
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
  -f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k "$SRC"
FRAMES=250

# One timed run: prints wall time (s) and peak memory (MB).
once() {
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/err.txt" || { cat "$WORK/err.txt" >&2; return 1; }
  read -r t m <"$WORK/time.txt"
  echo "$t $((m / 1024))"
}

# The two programs run by turns, REPEAT times each, so that both meet the same machine load;
# the best time of each counts.
row() {  # name, engine options, ffmpeg output options, extension, [--hook]
  local name=$1 ours=$2 theirs=$3 ext=$4 hook=${5:-}
  local te=999999 tf=999999 me=0 mf=0 t m
  for _ in $(seq "$REPEAT"); do
    read -r t m < <(once "$WORK/engine_cli" $hook "$WORK/ours$ext" "$ours" "$SRC")
    if awk "BEGIN{exit !($t < $te)}"; then te=$t; me=$m; fi
    read -r t m < <(once ffmpeg -hide_banner -loglevel error -y -i "$SRC" $theirs "$WORK/theirs$ext")
    if awk "BEGIN{exit !($t < $tf)}"; then tf=$t; mf=$m; fi
  done
  awk -v n="$name" -v te="$te" -v tf="$tf" -v me="$me" -v mf="$mf" -v f="$FRAMES" 'BEGIN {
    printf "%-34s engine %7.1f fps %5d MB | ffmpeg %7.1f fps %5d MB | ratio %.2f\n", n, f/te, me, f/tf, mf, tf/te }'
}

echo "1280x720 25 fps 10 s H.264 + AAC, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg), best of $REPEAT by turns"
row "H.264 -> H.264"                  " -c:v libx264 -c:a aac -b:a 128k" "-c:v libx264 -c:a aac -b:a 128k" .mp4
row "H.264 -> H.264, hook"            " -c:v libx264 -c:a aac -b:a 128k" "-vf format=bgra,format=yuv420p -c:v libx264 -c:a aac -b:a 128k" .mp4 --hook
row "H.264 -> H.264, hook vs plain"   " -c:v libx264 -c:a aac -b:a 128k" "-c:v libx264 -c:a aac -b:a 128k" .mp4 --hook
row "H.264 -> MPEG-4 2000k"           " -c:v mpeg4 -b:v 2000k -c:a aac -b:a 128k" "-c:v mpeg4 -b:v 2000k -c:a aac -b:a 128k" .mp4
row "H.264 -> MPEG-4 2000k, hook"     " -c:v mpeg4 -b:v 2000k -c:a aac -b:a 128k" "-vf format=bgra,format=yuv420p -c:v mpeg4 -b:v 2000k -c:a aac -b:a 128k" .mp4 --hook
row "H.264 -> MPEG-4, hook vs plain"  " -c:v mpeg4 -b:v 2000k -c:a aac -b:a 128k" "-c:v mpeg4 -b:v 2000k -c:a aac -b:a 128k" .mp4 --hook
row "stream copy MP4 -> MKV"          " -c:v copy -c:a copy" "-c:v copy -c:a copy" .mkv
