#!/usr/bin/env bash
# Drag latency of the position bar in the real program, on a private Xvfb:
# a 1080p30 H.264 AVI playing in the main window, the bar's thumb dragged from
# the left end to the right end at 60 moves per second over 3 s, and for every
# scroll notification the time from its mouse event to ScrollBar1Scroll
# (target: at most 100 ms), with whether the picture followed the thumb.
#
#   bench/drag-bench.sh [--long [SECONDS]] [--input post|xtest|both] [--runs N] [BUILD_DIR]
#
# Without --long the clip is the 20 s benchmark clip of tools/make-clips.sh
# (a keyframe every 2 s). --long makes and plays a clip of SECONDS (default
# 120) with the encoder's default keyframe interval (250 frames), the kind of
# file where an exact seek has most to decode. --input: post sends QMouseEvents
# to the bar's widget from a thread of their own, every move delivered; xtest
# moves the X pointer, so the events come through the platform plugin as a
# real mouse's do (motions that queue up are merged); both (the default) runs
# one after the other. BUILD_DIR defaults to ./build and must hold
# bench/drag_bench.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
long=0
long_seconds=120
inputs="post xtest"
runs=1
build=
while [[ $# -gt 0 ]]; do
    case $1 in
    --long)
        long=1
        if [[ ${2:-} =~ ^[0-9]+$ ]]; then
            long_seconds=$2
            shift
        fi
        ;;
    --input)
        case ${2:-} in
        post | xtest) inputs=$2 ;;
        both) inputs="post xtest" ;;
        *) echo "--input post|xtest|both" >&2; exit 2 ;;
        esac
        shift
        ;;
    --runs)
        runs=$2
        shift
        ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$1 ;;
    esac
    shift
done
build=$(cd "${build:-$root/build}" && pwd)
bench="$build/bench/drag_bench"
media="$build/benchmedia"
[[ -x $bench ]] || { echo "no $bench: build the project first" >&2; exit 1; }

tmp=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT

if [[ $long -eq 1 ]]; then
    # A folder of its own: the file list shows the clip and nothing else.
    mkdir -p "$media/drag"
    clip="$media/drag/long-1080p-${long_seconds}s.avi"
    if [[ ! -e $clip ]]; then
        echo "making $clip (${long_seconds} s of 1080p30 H.264; this takes a while)"
        part="$media/drag/.tmp.$(basename "$clip")"
        ffmpeg -nostdin -hide_banner -loglevel error -y \
            -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$long_seconds" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$long_seconds" \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a libmp3lame -b:a 128k \
            -f avi "$part"
        mv -f "$part" "$clip"
    fi
else
    "$root/tools/make-clips.sh" --bench "$media"
    clip="$media/bench-1080p.avi"
fi
# shellcheck source=bench/xvfb.sh
source "$here/xvfb.sh"
start_xvfb 1920x1080

echo "drag benchmark: $clip on DISPLAY=$DISPLAY, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for input in $inputs; do
    for run in $(seq "$runs"); do
        echo "--- input $input, run $run"
        "$bench" "$clip" --input "$input" \
            2> >(grep -v XDG_RUNTIME_DIR >&2) || status=1
    done
done
exit $status
