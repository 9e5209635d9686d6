#!/usr/bin/env bash
# Continuous play as a soak, on a private Xvfb: the real program on the
# libmpv device in a folder of five very short clips (0.2-0.5 s, one of each
# of the list's formats, 64x48), full-screen mode entered once, and the
# full-screen window's timer moving on from file to file, round and round,
# for TRANSITIONS successful opens. Prints the transitions done, the time
# taken, resident memory and open file descriptors after the warm-up and at
# the end, and the growth against the 10 MB limit. A crash fails the run.
#
#   bench/soak-bench.sh [BUILD_DIR] [TRANSITIONS] [WARMUP]
#
# BUILD_DIR defaults to ./build (it must hold bench/soak_bench); TRANSITIONS
# to 1000 (give fewer for a quick check); WARMUP to 150 (half of a run shorter
# than 300). The warm-up runs well past 30 s, after which Qt's thread pool
# ends its idle threads and their descriptors close: that is start-up
# settling, not the steady state.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
transitions=${2:-1000}
warmup=${3:-$((transitions >= 300 ? 150 : transitions / 2))}
bench="$build/bench/soak_bench"
clips="$build/benchmedia/soak"
[[ -x $bench ]] || { echo "no $bench: build the project first" >&2; exit 1; }

# make NAME ARGS...: one clip from ffmpeg's lavfi sources, unless it exists;
# written under a temporary name first, so that a broken run leaves none.
mkdir -p "$clips"
make() {
    local name=$1
    shift
    [[ -e $clips/$name ]] && return 0
    ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$clips/.tmp.$name"
    mv -f "$clips/.tmp.$name" "$clips/$name"
}
# picture SOURCE SECONDS: a lavfi video source ("color=c=red", "testsrc"), tiny.
picture() {
    local source=$1
    [[ $source == *=* ]] && source+=: || source+==
    echo "${source}size=64x48:rate=25:duration=$2"
}
tone() { echo "sine=frequency=440:sample_rate=44100:duration=$1"; }
make 1-red.mpg -f lavfi -i "$(picture color=c=red 0.2)" -f lavfi -i "$(tone 0.2)" \
    -c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k -f mpeg
make 2-green.mpeg -f lavfi -i "$(picture color=c=lime 0.3)" -an -c:v mpeg2video -b:v 200k -f vob
make 3-blue.dat -f lavfi -i "$(picture color=c=blue 0.4)" -f lavfi -i "$(tone 0.4)" \
    -c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k -f vcd
make 4-pattern.avi -f lavfi -i "$(picture testsrc 0.45)" -f lavfi -i "$(tone 0.45)" \
    -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 64k -f avi
make 5-yellow.asf -f lavfi -i "$(picture color=c=yellow 0.25)" -f lavfi -i "$(tone 0.25)" \
    -c:v wmv2 -b:v 200k -c:a wmav2 -b:a 64k -f asf

tmp=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
# shellcheck source=bench/xvfb.sh
source "$here/xvfb.sh"
start_xvfb 1920x1080

echo "soak benchmark on DISPLAY=$DISPLAY; clips (25 frames a second):"
for f in "$clips"/*; do
    printf '  %-14s %s frames, %s bytes\n' "$(basename "$f")" \
        "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
            -of default=nw=1:nk=1 "$f")" "$(stat -c %s "$f")"
done
set +e
"$bench" "$clips" "$transitions" "$warmup" 2> >(grep -v XDG_RUNTIME_DIR >&2)
status=$?
set -e
if [[ $status -gt 128 ]]; then
    echo "soak_bench CRASHED: killed by signal $((status - 128))"
elif [[ $status -ne 0 ]]; then
    echo "soak_bench failed with status $status"
else
    echo "no crash"
fi
exit $status
