#!/usr/bin/env bash
# The media benchmarks, each against its reference, on a private Xvfb:
#   (a) CPU seconds per second of playback of a 1080p30 H.264 AVI, drawn at
#       368x268 and at 1920x1080, against the mpv player with its plain X11
#       output at the same size (target ratio <= 1.0, no dropped frames);
#   (b) time from Open + Play to the first frame painted (target 100 ms);
#   (c) peak memory (max RSS) against mpv's, for the 1920x1080 runs.
#
#   bench/media-bench.sh [BUILD_DIR] [SECONDS] [RUNS]
#
# BUILD_DIR defaults to ./build (it must hold bench/media_bench), SECONDS of
# playback per run default to 15, RUNS per figure to 3 (the median is
# reported). Sound goes to the null output in both players.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-15}
runs=${3:-3}
bench="$build/bench/media_bench"
media="$build/benchmedia"
[[ -x $bench ]] || { echo "no $bench: build the project first" >&2; exit 1; }
command -v mpv >/dev/null || { echo "mpv is needed as the reference" >&2; exit 1; }

"$root/tools/make-clips.sh" --bench "$media"
clip="$media/bench-1080p.avi"

# A display of our own, so that nothing else draws on it meanwhile.
display=
for n in $(seq 150 199); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
        display=$n
        break
    fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
tmp=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

# value KEY LINE: the value of KEY in a "key=value ..." line.
value() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p" <<<"$2"; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# play SIZE: one run of ours and one of mpv; appends "cpu_per_s dropped
# drawn expected rss_kb" to $tmp/ours.SIZE and $tmp/mpv.SIZE.
play() {
    local size=$1 line t played
    line=$(/usr/bin/time -f '%U %S %M' -o "$tmp/time" "$bench" play "$clip" "$size" "$seconds" \
        2>/dev/null | tail -1)
    read -r user sys rss <"$tmp/time"
    played=$(value played_s "$line")
    echo "$(calc "($user + $sys) / $played" 4) $(value dropped "$line") $(value painted "$line")" \
        "$(value expected_frames "$line") $rss" >>"$tmp/ours.$size"

    line=$(/usr/bin/time -f '%U %S %M' -o "$tmp/time" mpv --no-config --vo=x11 --ao=null \
        --geometry="$size+0+0" --no-border --length="$seconds" --script="$here/mpv-drops.lua" \
        --msg-level=all=error,mpv_drops=info "$clip" 2>&1 | grep mpv_dropped | tail -1)
    read -r user sys rss <"$tmp/time"
    played=$(value mpv_time_pos "$line")
    echo "$(calc "($user + $sys) / $played" 4) $(value mpv_dropped "$line") - - $rss" \
        >>"$tmp/mpv.$size"
}

column() { awk "{ print \$$1 }" "$2" | median; }

echo "media benchmarks: $clip, ${seconds} s of playback, median of $runs runs, DISPLAY=$DISPLAY"
for size in 368x268 1920x1080; do
    for _ in $(seq "$runs"); do
        play "$size"
    done
    ours=$(column 1 "$tmp/ours.$size")
    theirs=$(column 1 "$tmp/mpv.$size")
    echo "(a) CPU per second of playback at $size: ours $ours s/s, mpv --vo=x11 $theirs s/s," \
        "ratio $(calc "$ours / $theirs" 2) (target <= 1.0);" \
        "dropped frames: ours $(awk '{ s += $2 } END { print s }' "$tmp/ours.$size")" \
        "(drawn $(column 3 "$tmp/ours.$size") of $(column 4 "$tmp/ours.$size") per run)," \
        "mpv $(awk '{ s += $2 } END { print s }' "$tmp/mpv.$size")"
done

line=$("$bench" first-frame "$clip" 368x268 10 2>/dev/null | tail -1)
first=$(value first_frame_median_ms "$line")
echo "(b) Open + Play to the first frame painted (1080p H.264 at 368x268, 10 opens):" \
    "median $first ms, min $(value first_frame_min_ms "$line"), max" \
    "$(value first_frame_max_ms "$line"), first (cold) $(value first_run_ms "$line") ms;" \
    "ratio $(calc "$first / 100" 2) to the 100 ms target"

ours=$(column 5 "$tmp/ours.1920x1080")
theirs=$(column 5 "$tmp/mpv.1920x1080")
echo "(c) peak memory (max RSS) playing at 1920x1080: ours $((ours / 1024)) MiB," \
    "mpv $((theirs / 1024)) MiB, ratio $(calc "$ours / $theirs" 2)"
