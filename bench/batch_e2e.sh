#!/usr/bin/env bash
# The batch path end to end: a 1280x720 10 s H.264 clip to the MP4 profile with one text layer
# and one picture layer (the shipped demo template), against the ffmpeg program drawing a
# similar text (drawtext) and picture (overlay) with the same encoder options. Both run by
# turns; the best time of each counts. Prints frames per second, peak memory and the ratio.
#   bench/batch_e2e.sh [build folder]   (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=$(mktemp -d /tmp/qv-batch-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
REPEAT=${REPEAT:-3}
FRAMES=250

ninja -C "$BUILD" quorvel-cli >/dev/null
CLI=$(find "$BUILD/stage" -name quorvel-cli -type f | head -n1)
TEMPLATE=$ROOT/data/demo-template.json
LOGO=$ROOT/data/demo-logo.png
FONT=$(fc-match -f '%{file}' 'Liberation Sans:bold')

SRC=$WORK/source.mp4
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
  -f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k "$SRC"

# The option text the desktop program would use for this file; it is ffmpeg's syntax.
OPTIONS=$("$CLI" options --template "$TEMPLATE" --dest "$WORK" "$SRC" | sed -n 's/^output options: "\(.*\)"$/\1/p')
[ -n "$OPTIONS" ] || { echo "no option text from quorvel-cli" >&2; exit 1; }
# Old spellings the engine maps for itself.
FFOPTS=$(echo "$OPTIONS" | sed -e 's/-astrict/-strict:a/g' -e 's/-vstrict/-strict:v/g')

# The template's layers as ffmpeg filters: the bold white text with its shadow moving from 2 %
# to 55 % of the width in 8 s at 90 % of the height; the logo at 10 % of the width in the
# top-right corner, fading in over 2 s and out from 7 s.
FILTER="[1:v]scale=128:-1,format=rgba,fade=t=in:st=0:d=2:alpha=1,fade=t=out:st=7:d=3:alpha=1[logo];\
[0:v][logo]overlay=x=W*0.84:y=H*0.04:shortest=1[v];\
[v]drawtext=fontfile=$FONT:text='Quorvel demo':fontsize=36:fontcolor=white@0.92:\
shadowcolor=black:shadowx=3:shadowy=3:x='w*(0.02+0.53*min(t/8\,1))':y='h*0.90-ascent'[out]"

once() {  # prints wall time (s) and peak memory (MB) of one run
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/err.txt" || { cat "$WORK/err.txt" >&2; return 1; }
  read -r t m <"$WORK/time.txt"
  echo "$t $((m / 1024))"
}

te=999999 tf=999999 me=0 mf=0
for _ in $(seq "$REPEAT"); do
  rm -f "$WORK"/source_\(new*
  read -r t m < <(once "$CLI" run --template "$TEMPLATE" --dest "$WORK" "$SRC")
  if awk "BEGIN{exit !($t < $te)}"; then te=$t; me=$m; fi
  # shellcheck disable=SC2086
  read -r t m < <(once ffmpeg -hide_banner -loglevel error -y -i "$SRC" -loop 1 -i "$LOGO" \
    -filter_complex "$FILTER" -map "[out]" -map 0:a -shortest $FFOPTS "$WORK/theirs.mp4")
  if awk "BEGIN{exit !($t < $tf)}"; then tf=$t; mf=$m; fi
done

ours=$WORK/source_\(new\).mp4
[ -f "$ours" ] || { echo "quorvel-cli wrote no output" >&2; exit 1; }
echo "1280x720 25 fps 10 s H.264 + AAC, MP4 profile, text + picture layer; options:$OPTIONS"
echo "$(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg), best of $REPEAT by turns"
echo "frames written: ours $(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$ours")," \
     "ffmpeg $(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$WORK/theirs.mp4")"
awk -v te="$te" -v tf="$tf" -v me="$me" -v mf="$mf" -v f="$FRAMES" 'BEGIN {
  printf "batch (quorvel-cli run) %7.1f fps %5d MB | ffmpeg drawtext+overlay %7.1f fps %5d MB | ratio %.2f\n",
    f/te, me, f/tf, mf, tf/te }'
