#!/usr/bin/env bash
# Generates the media clips the tests (and, with --bench, the benchmarks) play.
#
#   tools/make-clips.sh [--bench] DIR
#
# Everything comes from ffmpeg's lavfi sources, so nothing binary lives in the
# repository. A clip that already exists is kept; each clip is written to a
# temporary name and renamed at the end, so an interrupted run never leaves a
# half-written clip that a later run would take for finished. Several runs may
# start at once (parallel tests): a lock on DIR makes them take turns.
set -euo pipefail

bench=0
if [[ ${1:-} == --bench ]]; then
    bench=1
    shift
fi
if [[ $# -ne 1 ]]; then
    echo "usage: $0 [--bench] DIR" >&2
    exit 2
fi
dir=$1
mkdir -p "$dir/colors" "$dir/long" "$dir/real"
dir=$(cd "$dir" && pwd)

exec 9>"$dir/.make-clips.lock"
flock 9

# With the same ffmpeg, every run writes the same bytes on any machine:
# -bitexact keeps the encoders' and muxers' version strings out, and one
# thread per encoder and per filter graph keeps the streams from depending
# on the cores ffmpeg sees (the MPEG video encoders share each picture out
# among their threads, and the split shows in the stream; x264's choices
# change with its thread count). The lavfi sources' own graphs take no
# thread option; their filters share a picture out by rows and give the
# same result whatever the count. tests/tools/same-clips.sh makes the clips
# on one core and on all of them and compares the two.
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y -filter_threads 1)
same=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -threads 1)

# A 2 s test picture, and a tone to go with it.
testsrc=(-f lavfi -i "testsrc=size=320x240:rate=25:duration=2")
tone=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2")
solid() { echo "color=c=$1:size=320x240:rate=25:duration=2"; }

pids=()
names=()
# A failing run leaves no ffmpeg behind to finish a clip after it has gone.
# shellcheck disable=SC2154 # p is the loop's own, when the trap runs
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

# make NAME ARGS...: runs ffmpeg ARGS... with the output file appended, in the
# background, unless DIR/NAME exists already.
make() {
    local name=$1
    shift
    local out="$dir/$name"
    [[ -e $out ]] && return 0
    local tmp
    tmp="$(dirname "$out")/.tmp.$(basename "$out")"
    (
        "${ff[@]}" "$@" "${same[@]}" "$tmp" && mv -f "$tmp" "$out"
    ) &
    pids+=($!)
    names+=("$name")
}

# garbage NAME SEED BYTES: reproducible noise that no demuxer takes for media
# (the bytes of a seeded white-noise generator's 16-bit samples, which are
# spread evenly over all values; float samples are not, and look like speech
# frames to a probe).
garbage() {
    local name=$1 seed=$2 bytes=$3
    local out="$dir/$name"
    [[ -e $out ]] && return 0
    local tmp
    tmp="$(dirname "$out")/.tmp.$(basename "$out")"
    "${ff[@]}" -f lavfi -i "anoisesrc=seed=$seed:sample_rate=48000:amplitude=1:color=white" \
        -af "atrim=end_sample=$((bytes / 2))" -ac 1 -c:a pcm_s16le -f s16le "$tmp"
    mv -f "$tmp" "$out"
}

garbage broken.avi 42 65536
garbage colors/2b-broken.asf 7 32768

make clip.mpg "${testsrc[@]}" "${tone[@]}" -c:v mpeg1video -b:v 1M -c:a mp2 -b:a 128k -f mpeg
make clip.mpeg "${testsrc[@]}" "${tone[@]}" -c:v mpeg2video -b:v 1M -c:a mp2 -b:a 128k -f vob
make vcd.dat "${testsrc[@]}" "${tone[@]}" -target pal-vcd
make clip.avi "${testsrc[@]}" "${tone[@]}" -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 128k -f avi
make clip.asf "${testsrc[@]}" "${tone[@]}" -c:v wmv2 -b:v 1M -c:a wmav2 -b:a 128k -f asf
make sound-only.mpg "${tone[@]}" -c:a mp2 -b:a 128k -f mpeg
make video-only.mpeg "${testsrc[@]}" -an -c:v mpeg2video -b:v 1M -f vob
make colors/1-red.mpg -f lavfi -i "$(solid red)" "${tone[@]}" \
    -c:v mpeg1video -b:v 1M -c:a mp2 -b:a 128k -f mpeg
make colors/2-green.mpeg -f lavfi -i "$(solid lime)" -an -c:v mpeg2video -b:v 1M -f vob
make colors/3-blue.avi -f lavfi -i "$(solid blue)" "${tone[@]}" \
    -c:v mpeg4 -q:v 2 -c:a libmp3lame -b:a 128k -f avi
# An MP4 as a kiosk operator's content mostly comes: H.264 in an MPEG-4 file.
make colors/4-yellow.mp4 -f lavfi -i "$(solid yellow)" -an -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -f mp4
# A 16:9 picture red on its left half, blue on its right: turned a quarter
# clockwise it stands red above blue, narrow, with black either side.
make halves.avi -f lavfi \
    -i "color=c=red:s=160x180:r=25:d=3[l];color=c=blue:s=160x180:r=25:d=3[r];[l][r]hstack[out0]" \
    -an -c:v mpeg4 -q:v 2 -f avi
# Still colour bars in a 16:9 picture: the same frame whenever it is looked
# at, with black above and below it in a 4:3 panel.
make bars.avi -f lavfi -i "smptebars=size=640x360:rate=25:duration=3" -an -c:v mpeg4 -q:v 2 -f avi
make long/long.avi -f lavfi -i "testsrc=size=640x360:rate=25:duration=120" \
    -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=120" \
    -c:v mpeg4 -q:v 6 -g 25 -c:a libmp3lame -b:a 96k -f avi
# Files as they come from old discs and cameras: a bare MPEG-1 stream whose
# header gives no bit rate, so nothing tells its length before it is read;
# one whose header names a bit rate far above the real one, so that the
# length guessed from it is a small part of the real one.
make real/no-length.mpg -f lavfi -i "testsrc=size=320x240:rate=24" -frames:v 36 \
    -c:v mpeg1video -q:v 4 -f mpeg1video
make real/guessed-length.mpg -f lavfi -i "testsrc=size=352x288:rate=25:duration=3" \
    -c:v mpeg1video -b:v 150k -maxrate 40M -bufsize 2M -f mpeg1video
# A recording whose picture stopped before its sound: 1.2 s of picture, 2 s
# of tone, in a program stream. It plays to the end of its sound, and its
# length is the sound's. A packet header carries a timestamp for the first
# frame that starts in it only, and the last header that carries one comes
# three frames of sound before the end: a length read from the headers at
# the file's end (the container's, as ffprobe gives it) falls 78 ms short.
make real/picture-ends-first.mpg -f lavfi -i "testsrc=size=320x240:rate=25:duration=1.2" \
    "${tone[@]}" -c:v mpeg1video -b:v 1M -c:a mp2 -b:a 128k -f mpeg
# A clip as small as they come: two pictures, one a second, no sound; the
# first red, the second green.
make real/two-frames.avi -f lavfi -i "color=c=red:size=84x33:rate=1:duration=2,hue=h=120*t" \
    -c:v mpeg4 -q:v 4 -f avi
# A transport stream (as a TV recorder saves one) under a program stream's
# name: its header names the streams but not their formats.
make real/transport.mpg "${testsrc[@]}" "${tone[@]}" -c:v mpeg2video -b:v 1M -c:a mp2 -b:a 384k \
    -f mpegts
# Files written by ffmpeg to a pipe, as a capture tool writes them: it cannot
# go back to fill in the header, so an AVI has no frame count and no index
# (its length is a guess from the bit rate, half an hour for 4 s) and an ASF
# no length at all. 4 s of the test picture with a tone.
testsrc4=(-f lavfi -i "testsrc=size=320x240:rate=25:duration=4")
tone4=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=4")
# piped NAME ARGS...: as make, with ffmpeg writing to its standard output.
piped() {
    local name=$1
    shift
    local out="$dir/$name"
    [[ -e $out ]] && return 0
    local tmp
    tmp="$(dirname "$out")/.tmp.$(basename "$out")"
    (
        "${ff[@]}" "$@" "${same[@]}" pipe:1 >"$tmp" && mv -f "$tmp" "$out"
    ) &
    pids+=($!)
    names+=("$name")
}
piped real/piped.avi "${testsrc4[@]}" "${tone4[@]}" -c:v mpeg4 -q:v 4 -c:a libmp3lame \
    -b:a 128k -f avi
piped real/piped.asf "${testsrc4[@]}" "${tone4[@]}" -c:v wmv2 -b:v 1M -c:a wmav2 -b:a 128k \
    -f asf
piped real/piped.mpg "${testsrc4[@]}" "${tone4[@]}" -c:v mpeg1video -b:v 1M -c:a mp2 -b:a 128k \
    -f mpeg
# The whole AVI the wrong-length one is made of (below), only until it is.
[[ -e $dir/real/wrong-length.avi ]] || make real/.whole-4s.avi "${testsrc4[@]}" "${tone4[@]}" -c:v mpeg4 -q:v 4 -c:a libmp3lame \
    -b:a 128k -f avi
if [[ $bench -eq 1 ]]; then
    make bench-1080p.avi -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=20" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
        -c:v libx264 -preset veryfast -b:v 8M -maxrate 10M -bufsize 10M -g 60 -pix_fmt yuv420p \
        -c:a libmp3lame -b:a 128k -f avi
    make bench-dvd.mpg -f lavfi -i "testsrc2=size=720x576:rate=25:duration=20" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
        -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 1835k -g 15 -pix_fmt yuv420p \
        -aspect 4:3 -c:a mp2 -b:a 192k -f vob
    # A still test picture, colour bars beside a zone plate, for the
    # picture-quality check: at 1080p (drawn 1:1 and at the panel) and at
    # DVD size (drawn at full screen).
    pattern="smptehdbars=size=960x1080:rate=25:duration=4[bars];"
    pattern+="nullsrc=size=960x1080:rate=25:duration=4,format=gray,"
    pattern+="geq=lum='128+110*cos(((X-480)*(X-480)+(Y-540)*(Y-540))/900)'[zone];"
    pattern+="[bars][zone]hstack,format=yuv420p"
    make bench-still-1080p.mkv -f lavfi -i "$pattern" -c:v libx264 -preset veryfast -qp 0 \
        -pix_fmt yuv420p
    make bench-still-dvd.mkv -f lavfi -i "$pattern,scale=720:576" -c:v mpeg2video -q:v 2 \
        -pix_fmt yuv420p
fi

failed=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "make-clips: failed to make ${names[$i]}" >&2
        failed=1
    fi
done
# An AVI whose headers are whole and whose frames are noise: the clip's
# headers up to its frame list, then reproducible junk.
junk=$dir/real/junk-after-header.avi
if [[ $failed -eq 0 && ! -e $junk ]]; then
    python3 - "$dir/clip.avi" "$junk" <<'PY'
import random, sys
data = open(sys.argv[1], "rb").read()
head = data[:data.index(b"movi") + 4]
rng = random.Random(12)
open(sys.argv[2] + ".tmp", "wb").write(head + bytes(rng.getrandbits(8) for _ in range(96 * 1024)))
PY
    mv -f "$junk.tmp" "$junk"
fi
# An AVI with its index whose header says 2241.9 s for its 4 s (a header
# another tool filled in wrong): the frame count and each stream's length.
wrong=$dir/real/wrong-length.avi
if [[ $failed -eq 0 && ! -e $wrong ]]; then
    python3 - "$dir/real/.whole-4s.avi" "$wrong" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
seconds = 2241.9
main = data.index(b"avih")
struct.pack_into("<I", data, main + 8 + 16, round(seconds * 25))
at = data.find(b"strh")
while at >= 0:
    scale, rate = struct.unpack_from("<2I", data, at + 28)
    struct.pack_into("<I", data, at + 40, round(seconds * rate / scale))
    at = data.find(b"strh", at + 1)
open(sys.argv[2] + ".tmp", "wb").write(data)
PY
    mv -f "$wrong.tmp" "$wrong"
    rm -f "$dir/real/.whole-4s.avi"
fi
# Two MPEG files joined end to end (cat a.mpg b.mpg), as cuts of a disc
# come: 3 s of the test picture without its red, with one tone, then 4 s of
# it without its blue, with another; a picture a decoder can start from
# every 15 frames. The timestamps start again where the second begins.
joined=$dir/real/joined.mpg
if [[ $failed -eq 0 && ! -e $joined ]]; then
    part=1
    for spec in r:3:440 b:4:660; do
        IFS=: read -r drop seconds pitch <<<"$spec"
        "${ff[@]}" -f lavfi -i "testsrc=size=320x240:rate=25:duration=$seconds,lutrgb=$drop=0" \
            -f lavfi -i "sine=frequency=$pitch:sample_rate=44100:duration=$seconds" \
            -c:v mpeg1video -b:v 1M -g 15 -c:a mp2 -b:a 128k -f mpeg "${same[@]}" \
            "$dir/real/.part$part.mpg"
        part=$((part + 1))
    done
    cat "$dir/real/.part1.mpg" "$dir/real/.part2.mpg" >"$joined.tmp"
    rm -f "$dir/real/.part1.mpg" "$dir/real/.part2.mpg"
    mv -f "$joined.tmp" "$joined"
fi
exit $failed
