#!/usr/bin/env bash
# The media benchmarks, each against its reference, on a private Xvfb:
#   (a) CPU seconds per second of playback of a 1080p30 H.264 AVI and a DVD-size
#       MPEG-2, drawn at
#       368x268 and at 1920x1080, against the mpv player with its plain X11
#       output at the same size (target ratio <= 1.0, no dropped frames);
#   (b) time from Open + Play to the first frame painted (target 100 ms);
#   (c) peak memory (max RSS) against mpv's, for the 1920x1080 runs;
#   (d) idle CPU and wake-ups under two 50 ms timers, beside what the same
#       timers cost in a bare Qt application and what 20 sleeps a second
#       cost a plain loop (the floor any player with those timers stands on);
#   (e) picture quality: PSNR of our picture of a still test pattern (colour
#       bars beside a zone plate) against mpv's own, grabbed from the screen,
#       at 1:1 (1080p at 1920x1080), at the panel, and a DVD-size picture at
#       full screen; beside it the figure of the engine's accurate scaler
#       (zimg) against the same reference, which is what "as good as
#       accurate" means here.
#
#   bench/media-bench.sh [BUILD_DIR] [SECONDS] [RUNS]
#
# BUILD_DIR defaults to ./build (it must hold bench/media_bench), SECONDS of
# playback per run default to 15, RUNS per figure to 3 (the median is
# reported). Sound goes to the null output in both players.
#
#   bench/media-bench.sh --window [BUILD_DIR] [SECONDS] [RUNS]
#
# measures in the real player's main window instead (bench/window-bench.sh).
#
#   bench/media-bench.sh --gl [BUILD_DIR] [SECONDS] [RUNS]
#
# measures the OpenGL picture instead (VIDEOPLAYER_RENDER=gl, forced, on
# whatever GL there is): CPU seconds per second of the 1080p H.264 clip at
# 1920x1080 and at 368x268, against our software picture and against mpv's
# own GPU output with hardware decoding (--vo=gpu --hwdec=auto-safe). On a
# software GL (Mesa's llvmpipe, as on a machine without a GPU, and as under
# this script's Xvfb unless the X server has a GPU behind it) the figures are
# printed but labelled as software GL: the picture is correct, and the CPU is
# the rasterizer's, no figure for a GPU.
#
# What to expect on a GPU. On an Intel GPU with VA-API the engine decodes
# H.264 in hardware and the frames stay on the GPU (VA-API surfaces imported
# into GL through EGL, no copy back): published measurements of mpv on a
# low-power Intel Core i3 put 1080p H.264 at about 8 % of one core, against
# most of a core or more decoded in software. On a Raspberry Pi the software
# picture stays the choice: a Pi 4's H.264 decoder reaches the engine only
# through copy-back (the frames come back to memory, then go to the GPU
# again), which costs about what decoding on its four cores does, so
# hardware decoding is no win there; and a Pi 5 has no H.264 decoder at all
# (only HEVC), so every H.264 frame is decoded on the CPU either way.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} == --window ]]; then
    shift
    exec "$here/window-bench.sh" "$@"
fi
gl=0
if [[ ${1:-} == --gl ]]; then
    shift
    gl=1
fi
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-15}
runs=${3:-3}
bench="$build/bench/media_bench"
media="$build/benchmedia"
[[ -x $bench ]] || { echo "no $bench: build the project first" >&2; exit 1; }
command -v mpv >/dev/null || { echo "mpv is needed as the reference" >&2; exit 1; }

"$root/tools/make-clips.sh" --bench "$media"
tmp=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
# shellcheck source=bench/xvfb.sh
source "$here/xvfb.sh"
start_xvfb 1920x1080

# value KEY LINE: the value of KEY in a "key=value ..." line.
value() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p" <<<"$2"; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# play CLIP SIZE: one run of ours and one of mpv; appends "cpu_per_s dropped
# drawn expected rss_kb" to $tmp/ours.SIZE and $tmp/mpv.SIZE.
play() {
    local clip=$1 size=$2 line played
    line=$(/usr/bin/time -f '%U %S %M' -o "$tmp/time" "$bench" play "$clip" "$size" "$seconds" \
        2>/dev/null | tail -1)
    read -r user sys rss <"$tmp/time"
    played=$(value played_s "$line")
    echo "$(calc "($user + $sys) / $played" 4) $(value dropped "$line") $(value painted "$line")" \
        "$(value expected_frames "$line") $rss $(value render_max_ms "$line")" >>"$tmp/ours.$size"

    line=$(/usr/bin/time -f '%U %S %M' -o "$tmp/time" mpv --no-config --vo=x11 --ao=null \
        --geometry="$size+0+0" --no-border --length="$seconds" --script="$here/mpv-drops.lua" \
        --msg-level=all=error,mpv_drops=info "$clip" 2>&1 | grep mpv_dropped | tail -1)
    read -r user sys rss <"$tmp/time"
    played=$(value mpv_time_pos "$line")
    echo "$(calc "($user + $sys) / $played" 4) $(value mpv_dropped "$line") - - $rss" \
        >>"$tmp/mpv.$size"
}

# grab WxH FILE: the top left WxH of the screen, as a picture.
grab() {
    ffmpeg -nostdin -hide_banner -loglevel error -y -f x11grab -video_size "$1" \
        -i "$DISPLAY.0+0,0" -frames:v 1 "$2"
}

# still WxH FILE CLIP [ENGINE]: our picture of CLIP, paused, grabbed.
still_ours() {
    local size=$1 out=$2 clip=$3 pid
    MEDIA_BENCH_ENGINE=${4:-} "$bench" still "$clip" "$size" 10 >"$tmp/still.out" 2>/dev/null &
    pid=$!
    for _ in $(seq 100); do
        grep -q ready "$tmp/still.out" && break
        sleep 0.1
    done
    grab "$size" "$out"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# still_mpv WxH FILE CLIP: mpv's picture of CLIP, paused at its first frame.
still_mpv() {
    local size=$1 out=$2 clip=$3 pid
    mpv --no-config --vo=x11 --ao=null --pause --osd-level=0 --geometry="$size+0+0" \
        --no-border --msg-level=all=no "$clip" &
    pid=$!
    sleep 2
    grab "$size" "$out"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# psnr A B WxH PICTURE_WxH: PSNR of A against B over the picture's own
# rectangle (centred in WxH; the black bars around it would only flatter).
psnr() {
    local w=${3%x*} h=${3#*x} pw=${4%x*} ph=${4#*x}
    local crop="crop=$pw:$ph:$(((w - pw) / 2)):$(((h - ph) / 2))"
    ffmpeg -nostdin -hide_banner -i "$1" -i "$2" \
        -lavfi "[0]${crop}[a];[1]${crop}[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR.* average:\([^ ]*\).*/\1/p' |
        awk '{ if ($1 == "inf") print "inf (the same picture)"; else printf "%.1f\n", $1 }'
}

column() { awk "{ print \$$1 }" "$2" | median; }

# play_gl CLIP SIZE RENDER: one run of ours with the picture RENDER (gl,
# software); appends "cpu_per_s dropped drawn expected" to $tmp/RENDER.SIZE;
# the picture line of the operator's log goes to $tmp/picture.
play_gl() {
    local clip=$1 size=$2 render=$3 line played
    line=$(VIDEOPLAYER_RENDER=$render /usr/bin/time -f '%U %S %M' -o "$tmp/time" \
        "$bench" play "$clip" "$size" "$seconds" 2>"$tmp/err" | tail -1)
    grep -o 'picture: .*' "$tmp/err" | tail -1 >"$tmp/picture.$render" || true
    read -r user sys _ <"$tmp/time"
    played=$(value played_s "$line")
    echo "$(calc "($user + $sys) / $played" 4) $(value dropped "$line")" \
        "$(value rendered "$line") $(value expected_frames "$line")" >>"$tmp/$render.$size"
}

# mpv_gpu CLIP SIZE: one run of mpv's GPU output with hardware decoding;
# appends "cpu_per_s dropped" to $tmp/mpvgpu.SIZE.
mpv_gpu() {
    local clip=$1 size=$2 line played
    # --gpu-sw: mpv refuses a software GL otherwise, which ours takes when
    # forced.
    line=$(/usr/bin/time -f '%U %S %M' -o "$tmp/time" mpv --no-config --vo=gpu --gpu-sw=yes \
        --hwdec=auto-safe --ao=null --geometry="$size+0+0" --no-border --length="$seconds" \
        --script="$here/mpv-drops.lua" --msg-level=all=error,mpv_drops=info "$clip" 2>&1 |
        grep mpv_dropped | tail -1)
    read -r user sys _ <"$tmp/time"
    played=$(value mpv_time_pos "$line")
    if ! awk "BEGIN { exit !(${played:-0} > 0) }"; then
        echo "nan -" >>"$tmp/mpvgpu.$size" # it did not play
        return
    fi
    echo "$(calc "($user + $sys) / $played" 4) $(value mpv_dropped "$line")" >>"$tmp/mpvgpu.$size"
}

if [[ $gl -eq 1 ]]; then
    clip="$media/bench-1080p.avi"
    echo "OpenGL picture: ${seconds} s of playback, median of $runs runs, DISPLAY=$DISPLAY"
    for size in 1920x1080 368x268; do
        for _ in $(seq "$runs"); do
            play_gl "$clip" "$size" gl
            play_gl "$clip" "$size" software
            mpv_gpu "$clip" "$size"
        done
        picture=$(cat "$tmp/picture.gl")
        if [[ $picture != *"picture: OpenGL on"* ]]; then
            echo "(gl) at $size: the OpenGL picture did not come up (${picture:-no picture line})"
            continue
        fi
        renderer=${picture#picture: OpenGL on }
        renderer=${renderer%, hardware decoding *}
        hwdec=${picture##*hardware decoding }
        ours=$(column 1 "$tmp/gl.$size")
        software=$(column 1 "$tmp/software.$size")
        theirs=$(column 1 "$tmp/mpvgpu.$size")
        label="GPU"
        if grep -qiE 'llvmpipe|softpipe|swrast|software' <<<"$renderer"; then
            label="software GL: correct, no figure (the CPU is the rasterizer's, not a GPU's)"
        fi
        echo "(gl) bench-1080p.avi at $size on $renderer, hardware decoding $hwdec [$label]:" \
            "CPU ours (OpenGL) $ours s/s, ours (software picture) $software s/s," \
            "mpv --vo=gpu --hwdec=auto-safe $theirs s/s; ratio to mpv $(calc "$ours / $theirs" 2)," \
            "to our software picture $(calc "$ours / $software" 2);" \
            "dropped frames: ours $(awk '{ s += $2 } END { print s }' "$tmp/gl.$size")" \
            "(drawn $(column 3 "$tmp/gl.$size") of $(column 4 "$tmp/gl.$size") per run)," \
            "mpv $(awk '{ s += $2 } END { print s }' "$tmp/mpvgpu.$size")"
    done
    exit 0
fi

echo "media benchmarks: ${seconds} s of playback, median of $runs runs (ours and mpv alternated), DISPLAY=$DISPLAY"
for clip in "$media/bench-1080p.avi" "$media/bench-dvd.mpg"; do
    name=$(basename "$clip")
    for size in 1920x1080 368x268; do
        key="$name.$size"
        for _ in $(seq "$runs"); do
            play "$clip" "$size"
        done
        mv "$tmp/ours.$size" "$tmp/ours.$key"
        mv "$tmp/mpv.$size" "$tmp/mpv.$key"
        ours=$(column 1 "$tmp/ours.$key")
        theirs=$(column 1 "$tmp/mpv.$key")
        target=0.75
        [[ $size == 1920x1080 ]] && target=$([[ $name == *dvd* ]] && echo 0.55 || echo 0.45)
        echo "(a) $name at $size: CPU ours $ours s/s, mpv --vo=x11 $theirs s/s," \
            "ratio $(calc "$ours / $theirs" 2) (target <= $target);" \
            "dropped frames: ours $(awk '{ s += $2 } END { print s }' "$tmp/ours.$key")" \
            "(drawn $(column 3 "$tmp/ours.$key") of $(column 4 "$tmp/ours.$key") per run)," \
            "mpv $(awk '{ s += $2 } END { print s }' "$tmp/mpv.$key");" \
            "longest render $(column 6 "$tmp/ours.$key") ms"
    done
done
clip="$media/bench-1080p.avi"

line=$("$bench" first-frame "$clip" 368x268 10 2>/dev/null | tail -1)
first=$(value first_frame_median_ms "$line")
echo "(b) Open + Play to the first frame painted (1080p H.264 at 368x268, 10 opens, the" \
    "engine's own audio outputs): first file after start $(value first_run_ms "$line") ms," \
    "later ones median $first ms, max $(value first_frame_max_ms "$line") ms (target <= 100)"

ours=$(column 5 "$tmp/ours.bench-1080p.avi.1920x1080")
theirs=$(column 5 "$tmp/mpv.bench-1080p.avi.1920x1080")
echo "(c) peak memory (max RSS) playing at 1920x1080: ours $((ours / 1024)) MiB," \
    "mpv $((theirs / 1024)) MiB, ratio $(calc "$ours / $theirs" 2) (target <= 0.7)"

line=$("$bench" idle "$clip" 368x268 5 2>/dev/null | tail -1)
echo "(d) idle under two 50 ms timers: nothing open $(value idle_cpu_ms_per_s "$line") ms CPU/s," \
    "$(value idle_wakeups_per_s "$line") wake-ups/s; paused with a file open" \
    "$(value paused_cpu_ms_per_s "$line") ms CPU/s, $(value paused_wakeups_per_s "$line") wake-ups/s" \
    "(target <= 1 ms/s, the timers' own wake-ups, about 20/s)"
line=$("$bench" idle-floor - - 5 2>/dev/null | tail -1)
echo "    the floor on this machine: the same two timers in a bare Qt application" \
    "$(value qt_timers_cpu_ms_per_s "$line") ms CPU/s ($(value qt_timers_wakeups_per_s "$line")" \
    "wake-ups/s); a plain loop of 50 ms sleeps $(value plain_sleeps_cpu_ms_per_s "$line") ms CPU/s" \
    "($(value plain_sleeps_wakeups_per_s "$line") wake-ups/s)"

# The pictures as the clips show them: 16:9 1080p, a 4:3 DVD picture.
for case in "bench-still-1080p.mkv 1920x1080 1920x1080 1:1" \
    "bench-still-1080p.mkv 368x268 368x207 the panel" \
    "bench-still-dvd.mkv 1920x1080 1440x1080 full screen (upscaled)"; do
    read -r name size picture what <<<"$case"
    clip="$media/$name"
    still_mpv "$size" "$tmp/mpv.png" "$clip"
    still_ours "$size" "$tmp/ours.png" "$clip"
    still_ours "$size" "$tmp/zimg.png" "$clip" sws-allow-zimg=yes
    echo "(e) picture of $name at $size ($what), PSNR against mpv --vo=x11:" \
        "ours $(psnr "$tmp/ours.png" "$tmp/mpv.png" "$size" "$picture") dB," \
        "the accurate path (zimg) $(psnr "$tmp/zimg.png" "$tmp/mpv.png" "$size" "$picture") dB"
done
