#!/usr/bin/env bash
# Whole batch runs against the ffmpeg program, job by job, at 720p and 1080p for the MP4 and AVI
# profiles. Four job kinds, each with its yardstick:
#   encoder  the demo template      vs the ffmpeg program with no filter at all (the encoder's limit)
#   static   one static text        vs drawtext
#   heavy    tiled text turned 30°, keyed picture, Blur 10, Saturation
#                                   vs a text grid drawn and turned once then overlaid, the faded
#                                   logo, gblur of the same spread (Blur 10 is ten passes of taps
#                                   at +-d, d = 10..1: variance 385, sigma about 20), eq saturation
#   demo     the demo template      vs drawtext + faded, scaled overlay (logo decoded once)
# Both sides get the encoder options `quorvel-cli options` prints for the file and leave the thread
# counts to the libraries (0 = as many as cores), as both programs do by default. Runs are
# interleaved (ours, theirs, ours, ...) so drift in the machine's load hits both; each pair gives
# one ratio. The script times each process itself with /usr/bin/time -v (wall, CPU, peak memory)
# so that anyone can repeat it with public tools.
#
#   bench/watermark_vs_ffmpeg.sh [build folder]          (default: build)
#   RUNS=5 JOBS="static heavy" SIZES=1920x1080 PROFILES=MP4 bench/watermark_vs_ffmpeg.sh
#   KEEP=1 ...   leaves the work folder (sources, templates, commands.txt) for a profiler
#   DRY=1 ...    only writes the work folder's sources, templates and commands.txt (implies KEEP)
#
# Prints per case the frames per second of each side (median), the ratio ours/theirs (median and
# min over the pairs; below 1 = slower), peak memory of each and their ratio, CPU ratio.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${RUNS:-3}
JOBS=${JOBS:-encoder static heavy demo}
SIZES=${SIZES:-1280x720 1920x1080}
PROFILES=${PROFILES:-MP4 AVI}
SECONDS_LONG=10
RATE=25
FRAMES=$((SECONDS_LONG * RATE))

WORK=$(mktemp -d /tmp/qv-vsff-XXXXXX)
if [ -n "${KEEP:-}${DRY:-}" ]; then echo "work folder: $WORK"; else trap 'rm -rf "$WORK"' EXIT; fi

cmake --build "$BUILD" --target quorvel-cli >/dev/null
CLI=$(find "$BUILD/stage" -name quorvel-cli -type f | head -n1)
[ -x "$CLI" ] || { echo "no quorvel-cli in $BUILD/stage" >&2; exit 1; }
TEMPLATE=$ROOT/data/demo-template.json
LOGO=$ROOT/data/demo-logo.png
FONT=$(fc-match -f '%{file}' 'Liberation Sans:bold')

profile_name() {
  case $1 in
    MP4) echo 'MP4  (*.mp4) Optimized for portable device' ;;
    AVI) echo 'AVI  (*.avi) Audio Video Interleaved' ;;
    *) echo "unknown profile $1" >&2; exit 2 ;;
  esac
}
extension() { echo "$1" | tr '[:upper:]' '[:lower:]'; }

# The job's template from the demo one: same text and picture layers, profile set.
#   demo: as shipped; static: the text layer alone at its first key;
#   heavy: the text tiled and turned 30°, the keyed picture, Blur 10 and Saturation 40.
make_template() {  # job profile out.json
  python3 - "$TEMPLATE" "$1" "$(profile_name "$2")" "$3" "$ROOT/data" <<'EOF'
import json, sys
src, job, profile, out, data = sys.argv[1:]
t = json.load(open(src))
t["output"]["profile"] = profile
text, picture = t["layers"][0], t["layers"][1]
picture["picture"] = data + "/" + picture["picture"]
if job == "static":
    text["keys"] = text["keys"][:1]
    t["layers"] = [text]
elif job == "heavy":
    for k in text["keys"] + [text["settings"]]:
        k.update({"Tile": True, "TileGap": 40, "Angle": 30})
    t["effects"]["Blur"] = 10
    t["effects"]["Saturation"] = 40
json.dump(t, open(out, "w"), indent=1)
EOF
}

make_source() {  # size out.mp4 (once per size)
  [ -f "$2" ] || ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=$1:rate=$RATE:duration=$SECONDS_LONG" \
    -f lavfi -i "sine=frequency=440:duration=$SECONDS_LONG" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k "$2"
}

# The template's text: bold white, 5 % of the width high, shadow 3 px, moving from 2 % to 55 % of the
# width in 8 s (static: stays at 2 %), at 90 % of the height. The logo: 10 % of the width at
# (84 %, 4 %), fading in over 2 s and out from 7 s, decoded once and repeated by the loop filter.
filter_for() {  # job height size
  local fs=$((${3%x*} * 5 / 100)) lw=$((${3%x*} / 10))
  local text="drawtext=fontfile=$FONT:text='Quorvel demo':fontsize=$fs:fontcolor=white@0.92:\
shadowcolor=black:shadowx=3:shadowy=3"
  local logo="[1:v]loop=loop=-1:size=1,setpts=N/$RATE/TB,scale=$lw:-1,format=rgba,\
fade=t=in:st=0:d=2:alpha=1,fade=t=out:st=7:d=3:alpha=1[logo]"
  case $1 in
    encoder) echo "" ;;
    static) echo "[0:v]$text:x='w*0.02':y='h*0.90-ascent'[out]" ;;
    demo) echo "$logo;[0:v][logo]overlay=x=W*0.84:y=H*0.04:shortest=1[v];\
[v]$text:x='w*(0.02+0.53*min(t/8\,1))':y='h*0.90-ascent'[out]" ;;
    heavy) echo "$logo;color=c=black@0:s=$((${3%x*} * 2))x$(($2 * 2)):r=$RATE:d=0.04,format=rgba,\
drawtext=fontfile=$FONT:textfile=$WORK/grid.txt:fontsize=$fs:fontcolor=white@0.92:line_spacing=$fs:\
shadowcolor=black:shadowx=3:shadowy=3:x=0:y=0,rotate=a=-PI/6:c=none,\
loop=loop=-1:size=1,setpts=N/$RATE/TB[grid];\
[0:v][grid]overlay=x=(W-w)/2:y=(H-h)/2:shortest=1[g];[g][logo]overlay=x=W*0.84:y=H*0.04:shortest=1[v];\
[v]gblur=sigma=20,eq=saturation=1.4[out]" ;;
  esac
}

ffmpeg_cmd() {  # job size source options out -> writes the argument list, one per line
  local h=${2#*x} filter; filter=$(filter_for "$1" "$h" "$2")
  printf '%s\n' ffmpeg -hide_banner -loglevel error -y -i "$3"
  if [ "$1" = encoder ]; then
    printf '%s\n' -map 0:v -map 0:a
  else
    [ "$1" = static ] || printf '%s\n' -i "$LOGO"
    printf '%s\n' -filter_complex "$filter" -map '[out]' -map 0:a
  fi
  # shellcheck disable=SC2086
  printf '%s\n' $4 "$5"
}

once() {  # log command... : wall user sys peak-kB of one run
  /usr/bin/time -v -o "$WORK/time.txt" "${@:2}" >/dev/null 2>"$1" || { cat "$1" >&2; return 1; }
  awk -F': ' '/Elapsed \(wall/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
    END { print w, u, s, m }' "$WORK/time.txt"
}

python3 -c 'print("\n".join(["Quorvel demo    " * 12] * 24))' >"$WORK/grid.txt"
echo "# $(date -u +%FT%TZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $RUNS interleaved pairs per case"
printf '%-8s %-4s %-9s | %8s %8s | %6s %6s | %6s %6s | %6s | %6s\n' \
  job prof size "ours fps" "ff fps" "ratio" "min" "MB us" "MB ff" "memx" "cpux"
for profile in $PROFILES; do
  ext=$(extension "$profile")
  for size in $SIZES; do
    src=$WORK/source_${size}.mp4
    make_source "$size" "$src"
    for job in $JOBS; do
      tpl=$WORK/$job-$profile.json
      make_template "$job" "$profile" "$tpl"
      options=$("$CLI" options --template "$tpl" --dest "$WORK" "$src" | sed -n 's/^output options: "\(.*\)"$/\1/p')
      [ -n "$options" ] || { echo "no option text from quorvel-cli for $tpl" >&2; exit 1; }
      # Old spellings the engine maps for itself.
      options=$(echo "$options" | sed -e 's/-astrict/-strict:a/g' -e 's/-vstrict/-strict:v/g')
      mapfile -t theirs < <(ffmpeg_cmd "$job" "$size" "$src" "$options" "$WORK/theirs.$ext")
      ours=("$CLI" run --template "$tpl" --dest "$WORK/out" "$src")
      { printf '%q ' "${ours[@]}"; echo; printf '%q ' "${theirs[@]}"; echo; } >>"$WORK/commands.txt"
      [ -z "${DRY:-}" ] || continue
      : >"$WORK/pairs.txt"
      for _ in $(seq "$RUNS"); do
        rm -rf "$WORK/out" && mkdir "$WORK/out"
        a=$(once "$WORK/ours.err" "${ours[@]}")
        b=$(once "$WORK/theirs.err" "${theirs[@]}")
        echo "$a $b" >>"$WORK/pairs.txt"
      done
      written=$(find "$WORK/out" -type f | head -n1)
      [ -n "$written" ] || { echo "quorvel-cli wrote nothing for $job $profile $size" >&2; exit 1; }
      sort -n "$WORK/pairs.txt" | awk -v f="$FRAMES" -v job="$job" -v p="$profile" -v s="$size" '
        function median(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
            if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
          return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
        { n++; wa[n] = $1; wb[n] = $5; r[n] = $5 / $1; ma[n] = $4; mb[n] = $8
          c[n] = ($2 + $3) / ($6 + $7 > 0 ? $6 + $7 : 1); mn = (n == 1 || r[n] < mn) ? r[n] : mn }
        END { A = median(wa, n); B = median(wb, n); MA = median(ma, n); MB = median(mb, n)
          printf "%-8s %-4s %-9s | %8.1f %8.1f | %6.2f %6.2f | %6d %6d | %6.2f | %6.2f\n",
            job, p, s, f / A, f / B, median(r, n), mn, MA / 1024, MB / 1024, MA / MB, median(c, n) }'
    done
  done
done
echo "# ratio = ours fps / ffmpeg fps (pairwise, median and min); memx = peak memory ours / ffmpeg;"
echo "# cpux = CPU seconds ours / ffmpeg (pairwise median). On a loaded machine quote ratios only."
