#!/usr/bin/env bash
# Time and peak memory of one 1920×1080 frame for each template of the worst-case corpus (the
# largest value of each field the template reader accepts), each in a process of its own on one
# core. The bar: every template under 250 ms (first frame and next) and 512 MB; rows over it are
# marked and the script fails.
#
#   bench/template_corpus.sh [TIMEOUT_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
CORPUS="$BUILD/template-corpus"
# Made again when the script that makes it has changed.
[ "$CORPUS" -nt tests/corpus/make_template_corpus.py ] || python3 tests/corpus/make_template_corpus.py "$CORPUS"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
"$BUILD/bench/template_corpus_bench" --timeout "${1:-60}" "$CORPUS"
