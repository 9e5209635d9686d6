#!/usr/bin/env bash
# Files as they come from old discs, cameras and old Windows machines, made
# with ffmpeg for the real-media benchmark: legacy codecs in AVI and ASF, a
# DVD program stream with navigation packets, huge frames, two MPEG files
# joined (their timestamps start again in the middle), an AVI whose index
# was never written, the generated clips of the tests' real/ folder (no
# length, a guessed length, junk after a header) and a name that is not
# UTF-8. Writes DIR/manifest.tsv: name (percent-encoded), real length in ms,
# play or fail, what the file is.
#
#   tools/make-real-media.sh CLIPS_DIR DIR
#
# CLIPS_DIR is a folder made by tools/make-clips.sh.
set -euo pipefail
clips=$1
dir=$2
mkdir -p "$dir"
ff=(ffmpeg -nostdin -hide_banner -loglevel fatal -y)
bitexact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)
cif=(-f lavfi -i "testsrc=size=352x288:rate=25:duration=3"
     -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3")
pal=(-f lavfi -i "testsrc=size=720x576:rate=25:duration=3"
     -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3")
rows=()

# make NAME REAL_MS WHAT FFMPEG_ARGS...
make() {
    local name=$1 real=$2 what=$3
    shift 3
    [[ -e $dir/$name ]] || "${ff[@]}" "$@" "${bitexact[@]}" "$dir/$name"
    rows+=("$name	$real	play	$what")
}

make msmpeg4v2.avi 3000 "MS MPEG-4 v2, 8-bit PCM" "${cif[@]}" -c:v msmpeg4v2 -q:v 4 -c:a pcm_u8 -f avi
make divx3.avi 3000 "MS MPEG-4 v3, IMA ADPCM" "${cif[@]}" -c:v msmpeg4 -q:v 4 -c:a adpcm_ima_wav -f avi
make wmv1.asf 3000 "WMV 7, WMA 1" "${cif[@]}" -c:v wmv1 -q:v 4 -c:a wmav1 -f asf
make h263.avi 3000 "H.263, MS ADPCM" "${cif[@]}" -c:v h263 -q:v 4 -c:a adpcm_ms -f avi
make mjpeg.avi 3000 "Motion JPEG (cameras)" "${cif[@]}" -c:v mjpeg -q:v 4 -c:a pcm_s16le -f avi
make cinepak.avi 3000 "Cinepak" "${cif[@]}" -c:v cinepak -c:a pcm_s16le -f avi
make msvideo1.avi 3000 "Microsoft Video 1" "${cif[@]}" -c:v msvideo1 -c:a pcm_s16le -f avi
make dv.avi 3000 "DV (camcorders)" "${pal[@]}" -target pal-dv -f avi
make dvd.vob 3000 "DVD program stream with navigation packets" "${pal[@]}" -target pal-dvd
make huge-4096x2160.avi 2000 "4096x2160 MPEG-4" \
    -f lavfi -i "testsrc=size=4096x2160:rate=25:duration=2" -c:v mpeg4 -q:v 8 -f avi
make huge-4095x4095.mpg 2000 "4095x4095 MPEG-1, the largest it allows" \
    -f lavfi -i "testsrc=size=4095x4095:rate=25:duration=2" -c:v mpeg1video -q:v 8 -f mpeg

# Two files joined as a cut of a disc may be: the timestamps start again.
if [[ ! -e $dir/joined.mpg ]]; then
    "${ff[@]}" "${cif[@]}" -c:v mpeg1video -b:v 1M -c:a mp2 "${bitexact[@]}" -f mpeg "$dir/.half.mpg"
    cat "$dir/.half.mpg" "$dir/.half.mpg" >"$dir/joined.mpg"
    rm -f "$dir/.half.mpg"
fi
rows+=("joined.mpg	6000	play	two MPEG files joined, timestamps start again")

# A camera that died before writing its index: the frames without idx1.
if [[ ! -e $dir/no-index.avi ]]; then
    python3 - "$clips/clip.avi" "$dir/no-index.avi" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(data[:data.rindex(b"idx1")])
PY
fi
rows+=("no-index.avi	2000	play	an AVI without its index")

cp -f "$clips/real/no-length.mpg" "$clips/real/guessed-length.mpg" \
    "$clips/real/junk-after-header.avi" "$dir/"
rows+=("no-length.mpg	1500	play	MPEG-1 stream, no length in its header")
rows+=("guessed-length.mpg	3000	play	MPEG-1 stream, a bit rate far above the real one")
rows+=("junk-after-header.avi	0	fail	a good AVI header over noise")
# "Фильм" in Windows-1251.
cp -f "$clips/clip.avi" "$dir/$(printf '\xd4\xe8\xeb\xfc\xec').avi"
rows+=("%D4%E8%EB%FC%EC.avi	2000	play	a name in Windows-1251")

{
    echo "#name	real ms	play|fail	what"
    printf '%s\n' "${rows[@]}"
} >"$dir/manifest.tsv"
