#!/usr/bin/env bash
# CPU of the real player, the executable itself with its main window on a
# 1920x1080 Xvfb, against the mpv player with its plain X11 output drawing
# the same clip at the same size: the picture in the main window's video
# panel (368x268), and clicked into full screen. media-bench's own harness
# window leaves out whatever the main window costs on each frame (the region
# repainted and flushed, its other controls), so this is the figure a user
# sees.
#
#   bench/window-bench.sh [BUILD_DIR] [SECONDS] [RUNS]
#
# Beside mpv, VLC's X11 output (cvlc --vout=xcb_x11, zoomed to the size)
# and GStreamer's playbin into ximagesink (scaled to the size) are measured
# in the same runs where they are installed.
#
# SECONDS of playback measured per run default to 8 (after the picture has
# settled), RUNS per figure to 3; ours and mpv alternate, and each figure is
# the median of its runs, with the range beside it. CPUS=LIST pins both
# players (and the X server) to those cores with taskset; on a shared
# machine pick cores that are idle. Clips: a 720x576 MPEG-2 that is cheap to
# decode (made here, as ffmpeg's test source makes it) and the 1080p30
# H.264 clip of media-bench. BASELINE=PATH measures another build of the
# player in the same runs (before and after a change), beside ours.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-8}
runs=${3:-3}
player="$build/videoplayer"
media="$build/benchmedia"
[[ -x $player ]] || { echo "no $player: build the project first" >&2; exit 1; }
command -v mpv >/dev/null || { echo "mpv is needed as the reference" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed to click the picture" >&2; exit 1; }

"$root/tools/make-clips.sh" --bench "$media" >/dev/null
cheap="$media/bench-cheap-mpeg2.mpg"
if [[ ! -s $cheap ]]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25 \
        -t 40 -c:v mpeg2video -b:v 6M -f vob "$cheap"
fi

tmp=$(mktemp -d)
xvfb=
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
pin=()
[[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")
# shellcheck source=bench/xvfb.sh
source "$here/xvfb.sh"
start_xvfb 1920x1080
[[ -n ${CPUS:-} ]] && taskset -pc "$CPUS" "$xvfb" >/dev/null

calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
# ticks PID: user + system clock ticks the process has used so far; fails,
# saying nothing, once the process has gone.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null; }
hz=$(getconf CLK_TCK)
# main_ns PID: nanoseconds the process's main thread has run so far. Ours
# paints the picture there, beside its event loop and timers, so a change of
# the paint path shows in it long before it stands out of the whole
# process's noise.
main_ns() { awk '{ print $1 }' "/proc/$1/task/$1/schedstat" 2>/dev/null; }

# measure: CPU seconds per second of $pid over $seconds s and of its main
# thread, or "-" when the process went away meanwhile.
measure() {
    local t0 t1 c0 c1 m0 m1
    if ! { c0=$(ticks "$pid") && m0=$(main_ns "$pid") && t0=$(date +%s.%N); }; then
        echo -
        return
    fi
    sleep "$seconds"
    if ! { c1=$(ticks "$pid") && m1=$(main_ns "$pid") && t1=$(date +%s.%N); }; then
        echo -
        return
    fi
    echo "$(calc "($c1 - $c0) / $hz / ($t1 - $t0)" 4) $(calc "($m1 - $m0) / 1e9 / ($t1 - $t0)" 4)"
}

stop() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

# fullscreen_shown: whether one of the player's windows covers the screen.
fullscreen_shown() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 1920x1080' && return 0
    done
    return 1
}

# ours CLIP panel|full: the real player started on CLIP (it opens CLIP's
# folder, selects it and plays it in the panel), clicked into full screen
# for "full"; prints CPU s/s of the process and of its main thread.
ours() {
    local clip=$1 where=$2 player=${3:-$player} folder
    folder=$(mktemp -d "$tmp/folder.XXXX")
    ln -s "$clip" "$folder/"
    (cd "$folder" && exec "${pin[@]}" "$player" "$folder/$(basename "$clip")") \
        >"$tmp/ours.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 2
    if [[ $where == full ]]; then
        # The middle of the video panel, at (384, 24) 368x268 in the main
        # window, which covers the screen from its top left corner.
        xdotool mousemove 568 158 click 1
        sleep 1.5
        fullscreen_shown || { echo "the player did not go full screen" >&2; stop; echo -; return; }
        # Out of the way: the pointer hides over the full-screen picture.
        xdotool mousemove 1919 1079
        sleep 0.5
    fi
    measure
    stop
}

# theirs CLIP panel|full: mpv on CLIP in a borderless window of the panel's
# size or the screen's; prints CPU s/s.
theirs() {
    local clip=$1 size=368x268
    [[ $2 == full ]] && size=1920x1080
    "${pin[@]}" mpv --no-config --vo=x11 --ao=null --geometry="$size+0+0" --no-border \
        --msg-level=all=no "$clip" >/dev/null 2>&1 &
    pid=$!
    sleep 2
    measure | awk '{ print $1 }'
    stop
}

# The other players refuse root (VLC) or need not have it: they run as
# PEER_USER (nobody by default) when the bench runs as root, on copies of the
# clips it can read.
as_peer=()
if [[ $(id -u) -eq 0 ]]; then
    # setpriv execs the player in its own place, so that $! is the player.
    as_peer=(setpriv --reuid="${PEER_USER:-nobody}" --regid="$(id -g "${PEER_USER:-nobody}")"
        --clear-groups env HOME="$tmp/peer-home")
    mkdir -p "$tmp/peer-home" "$tmp/peer-clips"
    chmod 755 "$tmp" "$tmp/peer-clips"
    chmod 777 "$tmp/peer-home"
fi
peer_clip() { # CLIP: a path of it the peers can read
    [[ ${#as_peer[@]} -eq 0 ]] && { echo "$1"; return; }
    local copy
    copy="$tmp/peer-clips/$(basename "$1")"
    [[ -e $copy ]] || { cp "$1" "$copy" && chmod 644 "$copy"; }
    echo "$copy"
}
# fit CLIP W H: the zoom that fits CLIP's picture into W x H.
fit() {
    local size
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
        -of csv=p=0:s=x "$1" | head -1)
    size=${size%x}
    size=${size/x/,}
    calc "(($2 / ${size%,*} < $3 / ${size#*,}) ? $2 / ${size%,*} : $3 / ${size#*,})" 4
}
# peer_run COMMAND...: starts a peer player in the background and measures
# it once its picture has settled; prints CPU s/s.
peer_run() {
    "${pin[@]}" "${as_peer[@]}" "$@" >/dev/null 2>&1 &
    pid=$!
    sleep 2
    measure | awk '{ print $1 }'
    stop
}
# vlc CLIP panel|full: VLC's plain X11 output, the picture zoomed to the
# panel's size or the screen's.
vlc() {
    local clip zoom=368x268
    clip=$(peer_clip "$1")
    [[ $2 == full ]] && zoom=1920x1080
    peer_run cvlc --vout=xcb_x11 --aout=dummy --no-video-title-show --no-osd --no-snapshot-preview \
        --zoom="$(fit "$clip" "${zoom%x*}" "${zoom#*x}")" --video-x=0 --video-y=0 --loop "$clip"
}
# gst CLIP panel|full: GStreamer's playbin into ximagesink, scaled to the
# panel's size or the screen's with its borders kept.
gst() {
    local clip size=368x268
    clip=$(peer_clip "$1")
    [[ $2 == full ]] && size=1920x1080
    peer_run gst-launch-1.0 -q playbin uri="file://$clip" audio-sink=fakesink \
        video-sink="videoscale add-borders=true ! video/x-raw,width=${size%x*},height=${size#*x},pixel-aspect-ratio=1/1 ! videoconvert ! ximagesink"
}
peers=(mpv)
if command -v cvlc >/dev/null; then peers+=(vlc); else
    echo "no cvlc: VLC is left out (Debian: vlc-bin vlc-plugin-base vlc-plugin-video-output)"; fi
if command -v gst-launch-1.0 >/dev/null; then peers+=(gst); else
    echo "no gst-launch-1.0: GStreamer is left out (Debian: gstreamer1.0-tools" \
        "gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad" \
        "gstreamer1.0-libav gstreamer1.0-x)"; fi

echo "real main window on a 1920x1080 Xvfb: CPU of the process over ${seconds} s," \
    "median of $runs runs (ours and ${peers[*]} alternated)${CPUS:+, pinned to CPUs $CPUS}"
for case in "$cheap panel 0.75" "$cheap full 0.60" \
    "$media/bench-1080p.avi panel 0.85" "$media/bench-1080p.avi full 0.45"; do
    read -r clip where target <<<"$case"
    : >"$tmp/ours" && : >"$tmp/mpv" && : >"$tmp/ratio" && : >"$tmp/base" && : >"$tmp/bratio"
    : >"$tmp/oursmain" && : >"$tmp/basemain"
    for peer in "${peers[@]:1}"; do : >"$tmp/peer-$peer"; done
    for _ in $(seq "$runs"); do
        read -r a am <<<"$(ours "$clip" "$where")"
        b=$(theirs "$clip" "$where")
        for peer in "${peers[@]:1}"; do
            v=$("$peer" "$clip" "$where")
            [[ $v != - && -n $v ]] && echo "$v" >>"$tmp/peer-$peer"
        done
        c=
        [[ -n ${BASELINE:-} ]] && read -r c cm <<<"$(ours "$clip" "$where" "$BASELINE")"
        [[ $a == - || $b == - || $c == - ]] && continue
        echo "$a" >>"$tmp/ours"
        echo "$am" >>"$tmp/oursmain"
        [[ -n $c ]] && echo "$cm" >>"$tmp/basemain"
        echo "$b" >>"$tmp/mpv"
        calc "$a / $b" 2 >>"$tmp/ratio"
        [[ -n $c ]] && echo "$c" >>"$tmp/base" && calc "$c / $b" 2 >>"$tmp/bratio"
    done
    [[ -s $tmp/ours ]] || { echo "$(basename "$clip") $where: no run completed"; continue; }
    o=$(median <"$tmp/ours")
    m=$(median <"$tmp/mpv")
    echo "$(basename "$clip") in the $where: ours $o s/s ($(range <"$tmp/ours"))," \
        "mpv --vo=x11 $m s/s ($(range <"$tmp/mpv")), ratio $(calc "$o / $m" 2)" \
        "(runs $(range <"$tmp/ratio")) (target <= $target);" \
        "ours' main thread $(median <"$tmp/oursmain") s/s ($(range <"$tmp/oursmain"))"
    for peer in "${peers[@]:1}"; do
        [[ -s $tmp/peer-$peer ]] || { echo "    $peer: no run completed"; continue; }
        v=$(median <"$tmp/peer-$peer")
        echo "    $peer: $v s/s ($(range <"$tmp/peer-$peer")), ours against it $(calc "$o / $v" 2)"
    done
    if [[ -s $tmp/base ]]; then
        echo "    baseline $BASELINE: $(median <"$tmp/base") s/s ($(range <"$tmp/base")), ratio" \
            "$(calc "$(median <"$tmp/base") / $m" 2) (runs $(range <"$tmp/bratio"));" \
            "its main thread $(median <"$tmp/basemain") s/s ($(range <"$tmp/basemain"))"
    fi
done
