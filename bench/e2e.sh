#!/usr/bin/env bash
# End-to-end watermarking speed of quorvel-cli against the ffmpeg program doing the same job
# (a shadowed text moving across the frame, drawtext, and a picture with transparency, overlay)
# on the same 1280x720 10 s clip with the same encoder options; then --jobs 1 against --jobs N
# on ten short files.
#   bench/e2e.sh [build folder]        (default: build)   REPEAT=5 JOBS=4 to change the counts,
#   QV_SKIP_BUILD=1 to measure the quorvel-cli already built
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
REPEAT=${REPEAT:-5}
JOBS=${JOBS:-4}
WORK=$(mktemp -d /tmp/qv-e2e-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ "${QV_SKIP_BUILD:-0}" != 1 ]; then
  ninja -C "$BUILD" quorvel-cli >"$WORK/build.txt" || { cat "$WORK/build.txt" >&2; exit 1; }
fi
CLI=$BUILD/stage/Quorvel/quorvel-cli
FONT=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
TEMPLATE=$ROOT/data/demo-template.json
LOGO=$ROOT/data/demo-logo.png

SRC=$WORK/source.mp4
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
  -f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k "$SRC"
FRAMES=250

# The option text the desktop program would use for this file is ffmpeg syntax: both get it.
OPTIONS=$("$CLI" options --template "$TEMPLATE" --dest "$WORK" "$SRC" | sed -n 's/^output options: "\(.*\)"$/\1/p')
# The same picture as the template: text 5 % of the width high, moving from 2 % to 55 % in 8 s,
# shadow 3 pixels; the badge at 84 %, 4 %, a tenth of the width wide.
FILTER="[1:v]scale=128:-1[logo];[0:v]drawtext=fontfile=$FONT:text='Quorvel demo':fontsize=64:fontcolor=white@0.92:shadowcolor=black@0.46:shadowx=3:shadowy=3:x='w*(0.02+0.53*min(t/8\,1))':y='h*0.90-ascent'[t];[t][logo]overlay=x=W*0.84:y=H*0.04"

# Prints "seconds peak-MB" of one run.
measure() {
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/err.txt" || { cat "$WORK/err.txt" >&2; return 1; }
  read -r t m <"$WORK/time.txt"
  echo "$t $((m / 1024))"
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: >"$WORK/ours.txt"; : >"$WORK/theirs.txt"
for i in $(seq "$REPEAT"); do
  mkdir -p "$WORK/ours$i"
  measure "$CLI" run --template "$TEMPLATE" --dest "$WORK/ours$i" "$SRC" >>"$WORK/ours.txt"
  measure ffmpeg -hide_banner -loglevel error -y -i "$SRC" -i "$LOGO" -filter_complex "$FILTER" \
    $OPTIONS "$WORK/theirs$i.mp4" >>"$WORK/theirs.txt"
done
paste "$WORK/ours.txt" "$WORK/theirs.txt" | awk -v f=$FRAMES '{print f/$1 / (f/$3), $2 / $4}' >"$WORK/ratios.txt"
echo "1280x720 25 fps 10 s H.264 + AAC, text + picture watermark, options \"$OPTIONS\", $(nproc) cores, $REPEAT runs"
printf "quorvel-cli: median %.1f fps, %d MB peak\n" \
  "$(awk -v f=$FRAMES '{print f/$1}' "$WORK/ours.txt" | median)" "$(cut -d' ' -f2 "$WORK/ours.txt" | median)"
printf "ffmpeg:      median %.1f fps, %d MB peak\n" \
  "$(awk -v f=$FRAMES '{print f/$1}' "$WORK/theirs.txt" | median)" "$(cut -d' ' -f2 "$WORK/theirs.txt" | median)"
printf "median ratio (quorvel-cli / ffmpeg): speed %.2f, peak memory %.2f\n" \
  "$(cut -d' ' -f1 "$WORK/ratios.txt" | median)" "$(cut -d' ' -f2 "$WORK/ratios.txt" | median)"

# Ten short files, one job against several.
for i in $(seq -w 1 10); do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=3" \
    -f lavfi -i "sine=frequency=$((300 + 10#$i * 20)):duration=3" -c:v libx264 -pix_fmt yuv420p \
    -c:a aac "$WORK/short$i.mp4"
done
: >"$WORK/one.txt"; : >"$WORK/many.txt"
for i in $(seq "$REPEAT"); do
  rm -rf "$WORK/j1" "$WORK/jn"; mkdir -p "$WORK/j1" "$WORK/jn"
  measure "$CLI" run --template "$TEMPLATE" --dest "$WORK/j1" --jobs 1 "$WORK"/short*.mp4 >>"$WORK/one.txt"
  measure "$CLI" run --template "$TEMPLATE" --dest "$WORK/jn" --jobs "$JOBS" "$WORK"/short*.mp4 >>"$WORK/many.txt"
done
one=$(cut -d' ' -f1 "$WORK/one.txt" | median)
many=$(cut -d' ' -f1 "$WORK/many.txt" | median)
printf "ten 640x360 3 s files: --jobs 1 %.2f s (%d MB), --jobs %d %.2f s (%d MB), speed-up %.2f\n" \
  "$one" "$(cut -d' ' -f2 "$WORK/one.txt" | median)" "$JOBS" "$many" \
  "$(cut -d' ' -f2 "$WORK/many.txt" | median)" "$(awk -v a="$one" -v b="$many" 'BEGIN{print a/b}')"
