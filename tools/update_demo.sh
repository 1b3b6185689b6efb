#!/usr/bin/env bash
# The update tried for real: a local web server publishes 5.2 (the program itself, a new help
# page, a new data file), a build of the program is pointed at it with a key made here, and
# under Xvfb "Check now" finds 5.2, downloads it, and the update program restarts the program
# on the new files. Screenshots go to docs/images/update-*.png.
#   tools/update_demo.sh     (after tools/bootstrap.sh)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
OUT=$BUILD/update-demo
IMAGES=$ROOT/docs/images
rm -rf "$OUT/site" "$OUT/inst" "$OUT/home" "$OUT/staging" "$OUT/secret.key"
mkdir -p "$OUT/site/Data" "$OUT/staging/Data" "$OUT/home/Documents" "$OUT/home/runtime" "$IMAGES"
chmod 700 "$OUT/home/runtime"

SIGN=$BUILD/tools/quorvel-update-sign
PUBLIC=$("$SIGN" keygen "$OUT/secret.key")

# The web server first: its port goes into the build.
python3 "$ROOT/tools/update_server.py" "$OUT/site" --rate 4000000 > "$OUT/server.port" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 300); do [ -s "$OUT/server.port" ] && break; sleep 0.1; done
PORT=$(head -1 "$OUT/server.port")
[ -n "$PORT" ] || { echo "the web server did not start" >&2; exit 1; }
URL=http://127.0.0.1:$PORT

echo "Building the program against $URL ..."
cmake -S "$ROOT" -B "$OUT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_UPDATE_URL="$URL/update.ini" -DQV_UPDATE_PUBLIC_KEY="$PUBLIC" >/dev/null
cmake --build "$OUT/build" -j "$(nproc)" --target Quorvel Upgrade qvoldfilm qvgallerypictures >/dev/null
cp -a "$OUT/build/stage/Quorvel" "$OUT/inst"
INST=$OUT/inst

# Version 5.2 as the maker lays it out, signed, then published with one more character.
cp "$INST/Quorvel" "$OUT/staging/Quorvel"
printf '<html><body><h1>Quorvel 5.2</h1><p>What is new in 5.2.</p></body></html>\n' > "$OUT/staging/Help.html"
head -c 12000000 /dev/urandom > "$OUT/staging/Data/Sample52.dat"
"$SIGN" list "$OUT/secret.key" 5.2 "$OUT/staging" > "$OUT/site/update.ini.digests"
cp "$OUT/staging/Quorvel" "$OUT/site/Quorvel_"
cp "$OUT/staging/Help.html" "$OUT/site/Help.html_"
cp "$OUT/staging/Data/Sample52.dat" "$OUT/site/Sample52.dat_"
{
  printf '5.2\nQuorvel 5.2 is ready: faster batches and a new help page.\nDownload it now?\n<download>\n'
  printf '%s\n%s\n' "$URL/Quorvel_" "12345678" "$URL/Help.html_" "12345678" "$URL/Sample52.dat_" "12345678Data"
  printf '<end>\n'
} > "$OUT/site/update.52"

export HOME=$OUT/home XDG_CONFIG_HOME=$OUT/home/.config XDG_DATA_HOME=$OUT/home/.local/share
export XDG_CACHE_HOME=$OUT/home/.cache XDG_DOCUMENTS_DIR=$OUT/home/Documents
export XDG_RUNTIME_DIR=$OUT/home/runtime
export INST OUT IMAGES
echo "Running under Xvfb ..."
xvfb-run -a -s "-screen 0 1280x800x24" bash "$ROOT/tools/update_demo_steps.sh"
