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
#   bench/soak-bench.sh --minutes M [BUILD_DIR]
#
# BUILD_DIR defaults to ./build (it must hold bench/soak_bench); TRANSITIONS
# to 1000 (give fewer for a quick check); WARMUP to 150 (half of a run shorter
# than 300). The warm-up runs well past 30 s, after which Qt's thread pool
# ends its idle threads and their descriptors close: that is start-up
# settling, not the steady state.
#
# With --minutes, the show runs as a kiosk runs it for M minutes, through a
# folder of 30 files of 2-8 s (MPEG-1, MPEG-2, MPEG-4, MS-MPEG-4, MJPEG, WMV
# and H.264; 160x120 to 1920x1080; with and without sound; three broken),
# sampled every 15 s; first, for reference, a show of one 1080p H.264 file
# alone for ONE_FILE_SECONDS (default 120). Prints resident memory at the
# start, after the first round, its peak and its least-squares growth over
# the last hour (the last half of a shorter run), against 5 MiB an hour and
# against 1.5 times the one file's peak, and the descriptors and threads.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
minutes=
if [[ ${1:-} == --minutes ]]; then
    minutes=$2
    shift 2
fi
build=$(cd "${1:-$root/build}" && pwd)
transitions=${2:-1000}
warmup=${3:-$((transitions >= 300 ? 150 : transitions / 2))}
bench="$build/bench/soak_bench"
clips="$build/benchmedia/soak"
[[ -x $bench ]] || { echo "no $bench: build the project first" >&2; exit 1; }
[[ -n $minutes ]] && clips="$build/benchmedia/soak-timed"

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
    if [[ $source == *=* ]]; then source+=:; else source+='='; fi
    echo "${source}size=64x48:rate=25:duration=$2"
}
tone() { echo "sine=frequency=440:sample_rate=44100:duration=$1"; }
if [[ -z $minutes ]]; then
make 1-red.mpg -f lavfi -i "$(picture color=c=red 0.2)" -f lavfi -i "$(tone 0.2)" \
    -c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k -f mpeg
make 2-green.mpeg -f lavfi -i "$(picture color=c=lime 0.3)" -an -c:v mpeg2video -b:v 200k -f vob
make 3-blue.dat -f lavfi -i "$(picture color=c=blue 0.4)" -f lavfi -i "$(tone 0.4)" \
    -c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k -f vcd
make 4-pattern.avi -f lavfi -i "$(picture testsrc 0.45)" -f lavfi -i "$(tone 0.45)" \
    -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 64k -f avi
make 5-yellow.asf -f lavfi -i "$(picture color=c=yellow 0.25)" -f lavfi -i "$(tone 0.25)" \
    -c:v wmv2 -b:v 200k -c:a wmav2 -b:a 64k -f asf
else
    # clip NAME CODEC WxH SECONDS SOUND(0/1): a moving test picture.
    clip() {
        local name=$1 codec=$2 size=$3 seconds=$4 sound=$5 v a=() f
        case $codec in
        mpeg1) v=(-c:v mpeg1video -b:v 2M) a=(-c:a mp2 -b:a 128k) f=mpeg ;;
        vcd) v=(-c:v mpeg1video -b:v 1M) a=(-c:a mp2 -b:a 128k) f=vcd ;;
        mpeg2) v=(-c:v mpeg2video -b:v 4M) a=(-c:a mp2 -b:a 128k) f=vob ;;
        mpeg4) v=(-c:v mpeg4 -q:v 4) a=(-c:a libmp3lame -b:a 96k) f=avi ;;
        msmpeg4) v=(-c:v msmpeg4 -q:v 4) a=(-c:a libmp3lame -b:a 96k) f=avi ;;
        mjpeg) v=(-c:v mjpeg -q:v 6 -pix_fmt yuvj420p) a=(-c:a pcm_s16le) f=avi ;;
        wmv1) v=(-c:v wmv1 -b:v 2M) a=(-c:a wmav2 -b:a 96k) f=asf ;;
        wmv2) v=(-c:v wmv2 -b:v 2M) a=(-c:a wmav2 -b:a 96k) f=asf ;;
        h264) v=(-c:v libx264 -preset veryfast -pix_fmt yuv420p) a=(-c:a libmp3lame -b:a 128k) f=avi ;;
        esac
        if [[ $sound == 1 ]]; then
            make "$name" -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
                -f lavfi -i "$(tone "$seconds")" "${v[@]}" "${a[@]}" -f $f
        else
            make "$name" -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
                -an "${v[@]}" -f $f
        fi
    }
    clip 01-mpeg1.mpg mpeg1 160x120 2 1
    clip 02-mpeg2.mpeg mpeg2 720x576 5 1
    clip 03-mpeg4.avi mpeg4 640x480 3 1
    clip 04-msmpeg4.avi msmpeg4 320x240 4 0
    clip 05-mjpeg.avi mjpeg 640x480 2 1
    clip 06-wmv2.asf wmv2 320x240 6 1
    clip 07-h264-1080p.avi h264 1920x1080 8 1
    clip 08-vcd.dat vcd 352x288 4 1
    clip 09-mpeg2-1080p.mpeg mpeg2 1920x1080 3 0
    clip 10-mpeg4-720p.avi mpeg4 1280x720 5 0
    # 11: not a video at all, under a video's name.
    [[ -e $clips/11-broken.avi ]] || head -c 200000 /dev/urandom >"$clips/11-broken.avi"
    clip 12-wmv1.asf wmv1 640x480 3 0
    clip 13-msmpeg4.avi msmpeg4 720x576 7 1
    clip 14-mjpeg-720p.avi mjpeg 1280x720 2 0
    clip 15-h264-1080p.avi h264 1920x1080 4 0
    clip 16-mpeg1.mpg mpeg1 640x480 6 0
    clip 17-mpeg2.mpeg mpeg2 352x288 2 1
    clip 18-mpeg4.avi mpeg4 160x120 8 1
    clip 19-wmv2-720p.asf wmv2 1280x720 4 1
    # 20: the first 64 KiB of a 1080p file (its header and a few frames).
    [[ -e $clips/20-broken.avi ]] || head -c 65536 "$clips/07-h264-1080p.avi" >"$clips/20-broken.avi"
    clip 21-msmpeg4-1080p.avi msmpeg4 1920x1080 3 0
    clip 22-mjpeg.avi mjpeg 160x120 5 1
    clip 23-mpeg1-720p.mpg mpeg1 1280x720 3 1
    clip 24-h264-1080p.avi h264 1920x1080 6 1
    clip 25-mpeg2.mpeg mpeg2 640x480 8 0
    clip 26-wmv2.asf wmv2 720x576 2 0
    clip 27-mpeg4-1080p.avi mpeg4 1920x1080 4 1
    # 28: an empty file.
    [[ -e $clips/28-broken.mpg ]] || : >"$clips/28-broken.mpg"
    clip 29-msmpeg4.avi msmpeg4 160x120 6 1
    clip 30-mjpeg.avi mjpeg 352x288 7 0
    mkdir -p "$clips/one"
    ln -sf ../07-h264-1080p.avi "$clips/one/07-h264-1080p.avi"
fi

tmp=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
# shellcheck source=bench/xvfb.sh
source "$here/xvfb.sh"
start_xvfb 1920x1080

if [[ -n $minutes ]]; then
    # key=value ... from the bench's output.
    value() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p" "$2" | tail -1; }
    calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
    echo "soak benchmark, timed, on DISPLAY=$DISPLAY: $(find "$clips" -maxdepth 1 -type f | wc -l) files"
    status=0
    "$bench" --seconds "${ONE_FILE_SECONDS:-120}" "$clips/one" >"$tmp/one" \
        2> >(grep -v XDG_RUNTIME_DIR >&2) || status=$?
    one=$(value hwm_mib "$tmp/one")
    echo "one 1080p H.264 file alone, ${ONE_FILE_SECONDS:-120} s: peak RSS $(value rss_peak_mib "$tmp/one") MiB sampled, high-water mark $one MiB"
    "$bench" --seconds "$(calc "$minutes * 60" 0)" "$clips" \
        2> >(grep -v XDG_RUNTIME_DIR >&2) | tee "$tmp/show" || status=$?
    growth=$(value growth_mib_per_h "$tmp/show")
    hwm=$(value hwm_mib "$tmp/show")
    echo "RSS: $(value rss_start_mib "$tmp/show") MiB at the start, $(value rss_first_round_mib "$tmp/show") MiB after the first round, peak $(value rss_peak_mib "$tmp/show") MiB sampled (high-water mark $hwm MiB), $(value rss_end_mib "$tmp/show") MiB at the end"
    echo "growth over the last $(value over_last_s "$tmp/show") s: $growth MiB/h, ratio $(calc "$growth / 5") to 5 MiB/h"
    echo "peak (high-water mark) $hwm MiB against the one file's $one MiB: $(calc "$hwm / $one") of it, ratio $(calc "$hwm / ($one * 1.5)") to 1.5 times it"
    echo "peak virtual size $(value vmpeak_mib "$tmp/show") MiB; descriptors $(value fds "$tmp/show"), threads $(value threads "$tmp/show")"
    if [[ $status -gt 128 ]]; then
        echo "soak_bench CRASHED: killed by signal $((status - 128))"
    elif [[ $status -ne 0 ]]; then
        echo "soak_bench failed with status $status"
    else
        echo "no crash, no stall"
    fi
    exit $status
fi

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
