#!/usr/bin/env bash
# Sanitizer runs, one command each:
#   tools/sanitize.sh asan          ASan+UBSan build (build-asan/): engine, layers, editors and command-line
#                                   tests, with the damaged media and hostile templates of
#                                   tests/corpus/ (remade by tools/make_corpus.sh)
#   tools/sanitize.sh asan --fast   the engine tests and the media corpus only (CI, from test.sh)
#   tools/sanitize.sh tsan          ThreadSanitizer build (build-tsan/): engine, batch, preview and editors
#                                   tests
# Extra arguments go to ctest. A finding fails the run. Compiler warnings do not: the sanitizers
# change what the compiler inlines and warns about, and the warning check is the plain build's
# (QV_WERROR, on in ./test.sh). SANITIZE_JOBS limits the build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-asan}
shift || true
fast=0
if [ "${1:-}" = "--fast" ]; then
  fast=1
  shift
fi

QV_SKIP_BUILD=1 tools/bootstrap.sh  # packages only
jobs=${SANITIZE_JOBS:-$(nproc)}  # a shared machine: SANITIZE_JOBS=4
case "$mode" in
  asan)
    dir=${SANITIZE_BUILD_DIR:-build-asan}
    flags=(-DQV_SANITIZE=ON -DQV_WERROR=OFF)
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    if [ "$fast" = 1 ]; then
      targets=(engine_tests)
      select=(-L '^engine_tests$')
    else
      targets=(engine_tests layers_tests tools_tests editors_tests quorvel-cli)
      select=(-L '^(engine_tests|layers_tests|tools_tests|editors_tests)$')
    fi
    ;;
  tsan)
    dir=${SANITIZE_BUILD_DIR:-build-tsan}
    flags=(-DQV_TSAN=ON -DQV_WERROR=OFF)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/tools/tsan.supp}
    targets=(engine_tests core_tests output_tests app_tests editors_tests)
    # The engine as a whole, the batch (set-up, window, end to end), the preview, the job's
    # snapshots edited while a batch and a preview draw, and the editors' preview thread.
    select=(-R '^(Decoder|Encoder|EngineLifetime|WaveInput|HostileCorpus|BatchRun|BatchSession|BatchEndToEnd|RunEvents|Preview|Player|Project|SnapshotDrawer|EditorFrame)')
    ;;
  *)
    echo "usage: tools/sanitize.sh [asan|tsan] [--fast] [ctest arguments]" >&2
    exit 2
    ;;
esac

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
# Test programs come and go with the folders: build those of the list that exist.
known=$(cmake --build "$dir" --target help | sed -n 's/^\([A-Za-z0-9_.-]*\): .*/\1/p')
present=()
for t in "${targets[@]}"; do
  grep -qx "$t" <<<"$known" && present+=("$t")
done
cmake --build "$dir" -j "$jobs" --target "${present[@]}" qvengine
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${select[@]}" "$@"
