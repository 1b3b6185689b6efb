#!/usr/bin/env bash
# How `quorvel-cli run` scales with its jobs and grows with the size of the work, against the
# ffmpeg program. Two parts:
#   scaling  16 files of 640x360 x 3 s; `run --jobs N` for N in $JOBS_LIST, side by side with the
#            ffmpeg program run once per file, N at a time (xargs -P N). Wall time of each side,
#            speed-up against N = 1, and the ratio theirs/ours (above 1: we finish first).
#   growth   one file at a time, `run` against the ffmpeg program, for durations (5, 20, 60 s at
#            720p) and sizes (360p to 2160p at 5 s; 2160p also at 20 s for memory): seconds per
#            file, nanoseconds per pixel-frame and its spread from the 720p 20 s case, peak
#            memory (largest process, GNU time's maximum resident set).
# The template is one static text (the demo template's text at its first key, MP4 profile); the
# ffmpeg program draws the same text with drawtext. Both get the encoder options
# `quorvel-cli options` prints for the file and leave thread counts to the libraries. Runs are
# interleaved (ours, theirs, ours, ...) and each figure is the median over $RUNS pairs; the load
# average before each case is printed next to it, as the machine may be shared.
#
#   bench/cli_scaling.sh [build folder]                     (default: build)
#   PARTS=scaling JOBS_LIST="1 8" RUNS=5 bench/cli_scaling.sh
#   PARTS=growth SIZES="1280x720 3840x2160" bench/cli_scaling.sh
#   KEEP=1 ...  leaves the work folder; DRY=1 ... only writes it: sources, template and one
#               script per case (ours-*.sh, theirs-*.sh) to time with any tool, e.g.
#               /usr/bin/time -v bash WORK/ours-jobs4.sh
#   taskset -c 0,1 bench/cli_scaling.sh   as on a two-core machine
#   CLI=/elsewhere/quorvel-cli ...         times that staged program instead of building one
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${RUNS:-3}
PARTS=${PARTS:-scaling growth}
JOBS_LIST=${JOBS_LIST:-1 2 4 8}
FILES=${FILES:-16}
DURATIONS=${DURATIONS:-5 20 60}
SIZES=${SIZES:-640x360 1280x720 1920x1080 3840x2160}
RATE=25

WORK=$(mktemp -d /tmp/qv-scaling-XXXXXX)
if [ -n "${KEEP:-}${DRY:-}" ]; then echo "work folder: $WORK"; else trap 'rm -rf "$WORK"' EXIT; fi

if [ -z "${CLI:-}" ]; then
  cmake --build "$BUILD" --target quorvel-cli >/dev/null
  CLI=$(find "$BUILD/stage" -name quorvel-cli -type f | head -n1)
fi
[ -x "$CLI" ] || { echo "no quorvel-cli at \"$CLI\" (build folder $BUILD)" >&2; exit 1; }
FONT=$(fc-match -f '%{file}' 'Liberation Sans:bold')
TEMPLATE=$WORK/static.json
python3 - "$ROOT/data/demo-template.json" "$TEMPLATE" <<'EOF'
import json, sys
t = json.load(open(sys.argv[1]))
t["output"]["profile"] = "MP4  (*.mp4) Optimized for portable device"
text = t["layers"][0]
text["keys"] = text["keys"][:1]
t["layers"] = [text]
json.dump(t, open(sys.argv[2], "w"), indent=1)
EOF

make_source() {  # size seconds out.mp4; ultrafast so that 2160p sources are made quickly
  [ -f "$3" ] || ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=$1:rate=$RATE:duration=$2" -f lavfi -i "sine=frequency=440:duration=$2" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k "$3"
}

# The template's text: bold white, 5 % of the width high, shadow 3 px, at (2 %, 90 %).
drawtext_for() {  # width
  echo "drawtext=fontfile=$FONT:text='Quorvel demo':fontsize=$(($1 * 5 / 100)):fontcolor=white@0.92:\
shadowcolor=black:shadowx=3:shadowy=3:x='w*0.02':y='h*0.90-ascent'"
}

encoder_options() {  # source: the output options quorvel-cli gives it, in ffmpeg's spelling
  local options
  options=$("$CLI" options --template "$TEMPLATE" --dest "$WORK" "$1" | sed -n 's/^output options: "\(.*\)"$/\1/p')
  [ -n "$options" ] || { echo "no option text from quorvel-cli for $1" >&2; exit 1; }
  echo "$options" | sed -e 's/-astrict/-strict:a/g' -e 's/-vstrict/-strict:v/g'
}

# A case is two scripts, each starting from an empty output folder, so that any timer can run
# them: ours-NAME.sh and theirs-NAME.sh.
write_case() {  # name ours-command-line theirs-command-line
  printf '#!/bin/sh\nrm -rf %q && mkdir %q\nexec %s\n' "$WORK/out-$1" "$WORK/out-$1" "$2" >"$WORK/ours-$1.sh"
  printf '#!/bin/sh\nrm -rf %q && mkdir %q\n%s\n' "$WORK/ff-$1" "$WORK/ff-$1" "$3" >"$WORK/theirs-$1.sh"
}

once() {  # script : wall user sys peak-kB of one run
  /usr/bin/time -v -o "$WORK/time.txt" bash "$1" >/dev/null 2>"$WORK/err.txt" ||
    { cat "$WORK/err.txt" >&2; return 1; }
  awk -F': ' '/Elapsed \(wall/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
    END { print w, u, s, m }' "$WORK/time.txt"
}

# RUNS interleaved pairs of a case: one line per pair, ours then theirs (wall user sys kB each).
time_case() {  # name
  : >"$WORK/pairs-$1.txt"
  for _ in $(seq "$RUNS"); do
    echo "$(once "$WORK/ours-$1.sh") $(once "$WORK/theirs-$1.sh")" >>"$WORK/pairs-$1.txt"
  done
  [ "$(find "$WORK/out-$1" -type f | wc -l)" -gt 0 ] || { echo "quorvel-cli wrote nothing for $1" >&2; exit 1; }
}

# Medians of a case's pairs: wall-ours wall-theirs ratio(theirs/ours) min-ratio cpu-ours cpu-theirs MB-ours MB-theirs
medians() {  # name
  awk 'function median(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
         if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
       return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    { n++; wa[n] = $1; wb[n] = $5; r[n] = $5 / $1; ca[n] = $2 + $3; cb[n] = $6 + $7; ma[n] = $4; mb[n] = $8
      mn = (n == 1 || r[n] < mn) ? r[n] : mn }
    END { print median(wa, n), median(wb, n), median(r, n), mn, median(ca, n), median(cb, n),
          median(ma, n) / 1024, median(mb, n) / 1024 }' "$WORK/pairs-$1.txt"
}

load() { cut -d' ' -f1 /proc/loadavg; }

scaling() {
  local src=$WORK/src files=() options filter
  mkdir -p "$src"
  make_source 640x360 3 "$src/clip01.mp4"
  for i in $(seq -w 2 "$FILES"); do cp "$src/clip01.mp4" "$src/clip$i.mp4"; done
  mapfile -t files < <(find "$src" -name '*.mp4' -printf '%f\n' | sort)
  options=$(encoder_options "$src/clip01.mp4")
  filter="[0:v]$(drawtext_for 640)[out]"
  echo "# scaling: $FILES files of 640x360 x 3 s, one static text; $(nproc) cores; $RUNS interleaved pairs"
  printf '%4s | %7s %7s | %7s %7s | %6s %6s | %6s %6s | %5s %5s | %5s\n' \
    jobs "ours s" "ff s" "ours x" "ff x" ratio min "cpu us" "cpu ff" busy ff load
  local base_ours="" base_theirs=""
  for n in $JOBS_LIST; do
    local name=jobs$n ours theirs
    ours="$(printf '%q ' "$CLI" run --template "$TEMPLATE" --dest "$WORK/out-$name" --jobs "$n") $(printf '%q ' "${files[@]/#/$src/}")"
    # shellcheck disable=SC2086
    theirs="cd $(printf '%q' "$src") && printf '%s\\n' ${files[*]} | xargs -P $n -I{} \
$(printf '%q ' ffmpeg -hide_banner -loglevel error -y -i '{}' -filter_complex "$filter" -map '[out]' -map 0:a) \
$options $(printf '%q' "$WORK/ff-$name")/{}"
    write_case "$name" "$ours" "$theirs"
    [ -z "${DRY:-}" ] || continue
    local at; at=$(load)
    time_case "$name"
    read -r wo wt ratio mn co ct _ _ < <(medians "$name")
    base_ours=${base_ours:-$wo}; base_theirs=${base_theirs:-$wt}
    awk -v n="$n" -v wo="$wo" -v wt="$wt" -v bo="$base_ours" -v bt="$base_theirs" -v r="$ratio" -v mn="$mn" \
      -v co="$co" -v ct="$ct" -v l="$at" \
      'BEGIN { printf "%4d | %7.2f %7.2f | %7.2f %7.2f | %6.2f %6.2f | %6.1f %6.1f | %5.1f %5.1f | %5s\n",
               n, wo, wt, bo / wo, bt / wt, r, mn, co, ct, co / wo, ct / wt, l }'
  done
  echo "# ours x / ff x = speed-up against the first jobs count; ratio = ff wall / ours wall (pairwise,"
  echo "# median and min; above 1 = quorvel-cli finishes first); cpu = user+sys seconds (median);"
  echo "# busy = cpu / wall, the cores kept busy on average."
}

growth() {
  local cases=() c
  for d in $DURATIONS; do cases+=("1280x720:$d"); done
  for s in $SIZES; do [ "$s" = 1280x720 ] || cases+=("$s:5"); done
  case " $SIZES " in *" 3840x2160 "*) cases+=("3840x2160:20") ;; esac
  echo "# growth: one file per run, one static text; $RUNS interleaved pairs; ns/pxf = wall nanoseconds"
  echo "# per pixel-frame (whole run), cpu/pxf the same in CPU time (user+sys: what a shared machine's"
  echo "# load moves least); spread = against the 1280x720 20 s case"
  printf '%-9s %4s | %7s %7s | %6s %6s | %6s %6s | %7s %6s | %6s %6s | %6s %6s | %5s\n' \
    size s "ours s" "ff s" "ns/pxf" "ff" spread "ff" "cpu/pxf" "ff" spread "ff" "MB us" "MB ff" load
  : >"$WORK/growth.txt"
  for c in "${cases[@]}"; do
    local size=${c%:*} seconds=${c#*:} name src options
    name=${size}_$seconds
    src=$WORK/$name.mp4
    make_source "$size" "$seconds" "$src"
    options=$(encoder_options "$src")
    write_case "$name" "$(printf '%q ' "$CLI" run --template "$TEMPLATE" --dest "$WORK/out-$name" "$src")" \
      "$(printf '%q ' ffmpeg -hide_banner -loglevel error -y -i "$src" \
        -filter_complex "[0:v]$(drawtext_for "${size%x*}")[out]" -map '[out]' -map 0:a) $options \
$(printf '%q' "$WORK/ff-$name/out.mp4")"
    [ -z "${DRY:-}" ] || continue
    local at; at=$(load)
    time_case "$name"
    echo "$size $seconds $at $(medians "$name")" >>"$WORK/growth.txt"
  done
  [ -z "${DRY:-}" ] || return 0
  awk -v rate="$RATE" '
    { split($1, wh, "x"); mpxf = wh[1] * wh[2] * $2 * rate / 1e6
      n++; size[n] = $1; secs[n] = $2; load[n] = $3; wo[n] = $4; wt[n] = $5; mo[n] = $10; mt[n] = $11
      uo[n] = wo[n] / mpxf * 1e3; ut[n] = wt[n] / mpxf * 1e3; co[n] = $8 / mpxf * 1e3; ct[n] = $9 / mpxf * 1e3
      if ($1 == "1280x720" && $2 == 20) { ro = uo[n]; rt = ut[n]; rco = co[n]; rct = ct[n] } }
    function spread(v, r) { return r ? (v / r - 1) * 100 : 0 }
    END { for (i = 1; i <= n; i++)
      printf "%-9s %4d | %7.2f %7.2f | %6.1f %6.1f | %+5.0f%% %+5.0f%% | %7.1f %6.1f | %+5.0f%% %+5.0f%% | %6.0f %6.0f | %5s\n",
        size[i], secs[i], wo[i], wt[i], uo[i], ut[i], spread(uo[i], ro), spread(ut[i], rt),
        co[i], ct[i], spread(co[i], rco), spread(ct[i], rct), mo[i], mt[i], load[i] }' "$WORK/growth.txt"
}

echo "# $(date -u +%FT%TZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for part in $PARTS; do
  case $part in
    scaling) scaling ;;
    growth) growth ;;
    *) echo "unknown part $part (scaling, growth)" >&2; exit 2 ;;
  esac
done
