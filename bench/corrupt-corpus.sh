#!/usr/bin/env bash
# The real player over the whole corrupt-media corpus, on a private Xvfb:
# how many files play, how many give a failure box, how many hang or crash
# it, and the slowest answer of the window. Then files as they really come
# (legacy codecs, huge frames, no or guessed lengths, a name that is not
# UTF-8; tools/make-real-media.sh), each played as the full-screen show
# plays it: Play to the first picture, and whether the show held it to its
# real end.
#
#   bench/corrupt-corpus.sh [BUILD_DIR] [SEED]
#
# BUILD_DIR defaults to ./build (it must hold videoplayer); the clips go to
# BUILD_DIR/testmedia, the corpus of 300 files made with SEED (default 1) to
# BUILD_DIR/corrupt-corpus. The whole log is left in BUILD_DIR/corrupt-corpus.log,
# one line per file in BUILD_DIR/corrupt-corpus.tsv; this prints the files
# that failed and the totals. Exits with the test's status.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seed=${2:-1}
player="$build/videoplayer"
media="$build/testmedia"
corpus="$build/corrupt-corpus"
log="$build/corrupt-corpus.log"
[[ -x $player ]] || { echo "no $player: build the project first" >&2; exit 1; }

"$root/tools/make-clips.sh" "$media"
python3 "$root/tools/make-corpus.py" "$media" "$corpus" --count 300 --seed "$seed" 2>/dev/null

start=$(date +%s)
status=0
python3 "$root/tests/e2e/test_corrupt.py" --all --player "$player" --media "$media" \
    --corpus "$corpus" --results "$build/corrupt-corpus.tsv" >"$log" 2>&1 || status=$?
end=$(date +%s)

# The files that failed, then everything from the totals on.
sed -n '/ s for [0-9]* files$/q; /^FAIL/p' "$log"
sed -n '/ s for [0-9]* files$/,$p' "$log"
echo "corpus seed $seed, $((end - start)) s in all; log in $log"

real="$build/real-media"
"$root/tools/make-real-media.sh" "$media" "$real"
echo
QT_QPA_PLATFORM=offscreen "$build/bench/real_media_bench" "$real" 2>/dev/null || status=$?
exit $status
