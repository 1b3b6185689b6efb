#!/usr/bin/env bash
# Builds the template and picture fuzzer with clang (libFuzzer, ASan, UBSan) and runs it for a
# number of seconds on the seed corpus in tests/corpus/templates (made by
# tests/corpus/make_template_corpus.py --seed). Needs the normal build (tools/bootstrap.sh):
# the code around the readers is linked from it; the readers and the layers are compiled here,
# instrumented. Installs clang and its fuzzer runtime on demand (they are not needed otherwise).
#
#   tests/fuzz/run_template_fuzzer.sh [SECONDS] [JOBS] [both|template|picture]
# "template" or "picture" fuzzes that reader alone, from its own seeds (default: both, the first
# byte of an input choosing). Findings (crashes, leaks, time-outs) are written to
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
jobs=${2:-1}
kind=${3:-both}
case "$kind" in both|template|picture) ;; *) echo "kind: both, template or picture" >&2; exit 2 ;; esac
OUT=build-fuzz
BUILD=${BUILD_DIR:-build}

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev
fi
[ -f "$BUILD/core/libqvcore.a" ] || { echo "build first: tools/bootstrap.sh" >&2; exit 2; }

mkdir -p "$OUT/obj" "$OUT/findings"
QT_FLAGS=$(pkg-config --cflags Qt6Widgets Qt6Gui Qt6Network Qt6Core)
FLAGS="-std=c++20 -O1 -g -fPIC -I. $QT_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -ffp-contract=off"
objects=()
for src in layers/*.cpp core/Template.cpp tests/fuzz/template_fuzzer.cpp; do
  obj="$OUT/obj/$(echo "$src" | tr '/' '_').o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find layers core -name '*.h' -newer "$obj" | head -1)" ]; then
    clang++ $FLAGS -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done
clang++ -fsanitize=fuzzer,address,undefined -o "$OUT/template_fuzzer" "${objects[@]}" \
  "$BUILD/core/libqvcore.a" "$BUILD/platform/libqvplatform.a" "$BUILD/engine/libqvengine_static.a" \
  $(pkg-config --libs Qt6Widgets Qt6Gui Qt6Network Qt6Core Qt6DBus libsodium libavformat libavcodec \
    libavfilter libavutil libswscale libswresample libavdevice sdl2) -lpthread

# Seeds: every template as a template input ('T' first), every picture as a picture input ('P').
corpus=corpus-$kind
mkdir -p "$OUT/$corpus"
if [ "$kind" != picture ]; then
  for f in tests/corpus/templates/*.json; do
    { printf 'T'; cat "$f"; } > "$OUT/$corpus/seed_$(basename "$f")"
  done
fi
if [ "$kind" != template ]; then
  for f in tests/corpus/templates/pictures/*; do
    { printf 'P'; cat "$f"; } > "$OUT/$corpus/seed_picture_$(basename "$f")"
  done
fi

export QV_FUZZ_PICTURES="$PWD/tests/corpus/templates"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export QV_FUZZ_KIND="$kind"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
cd "$OUT"  # libFuzzer writes its job logs here
exec ./template_fuzzer "$corpus" -max_total_time="$seconds" "${parallel[@]}" \
  -rss_limit_mb=2048 -timeout=10 -max_len=65536 -artifact_prefix=findings/ -print_final_stats=1
