#!/usr/bin/env bash
# Start-up: from exec to the main window painted with its list (lime names
# in the file list), against mpv --idle --force-window to its idle window
# painted, on a private Xvfb with no window manager. Runs alternate, one of
# each in turn; the medians are reported, and their ratio (target <= 0.8).
# mpv with its fastest output here (--vo=x11) is reported beside it.
#
#   bench/startup-bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to ./build (it must hold videoplayer and
# bench/startup_probe), RUNS to 11.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-11}
probe="$build/bench/startup_probe"
player="$build/videoplayer"
[[ -x $probe && -x $player ]] || { echo "no $probe or $player: build the project first" >&2; exit 1; }
command -v mpv >/dev/null || { echo "mpv is needed as the reference" >&2; exit 1; }

tmp=$(mktemp -d)
"$root/tools/make-clips.sh" "$tmp/media" >/dev/null
mkdir "$tmp/folder"
cp "$tmp/media/colors/"*.mpg "$tmp/media/colors/"*.avi "$tmp/media/clip.avi" "$tmp/folder/"

xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
# The default root (the weave, no -br): a window not yet painted shows it.
# shellcheck source=bench/xvfb.sh
source "$here/xvfb.sh"
start_xvfb 1024x768
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"

# A run whose window never came is left out, and said.
ms() { "$probe" "$@" | sed -n "s/^ms=//p" || echo "a run failed: $*" >&2; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }

# The file list stands at the window's top left; mpv's idle window is black.
for _ in $(seq "$runs"); do
    (cd "$tmp/folder" && ms lime 0 0 320 200 -- "$player") >>"$tmp/ours"
    ms window 400 300 64 64 -- mpv --no-config --idle --force-window --really-quiet >>"$tmp/mpv"
    ms window 400 300 64 64 -- mpv --no-config --idle --force-window --vo=x11 --really-quiet \
        >>"$tmp/mpv-x11"
done
ours=$(median <"$tmp/ours")
theirs=$(median <"$tmp/mpv")
x11=$(median <"$tmp/mpv-x11")
echo "start-up to the first painted window, median of $runs alternated runs, DISPLAY=$DISPLAY:"
echo "  videoplayer (main window with its list): $ours ms"
echo "  mpv --idle --force-window:               $theirs ms   ratio $(calc "$ours / $theirs") (target <= 0.8)"
echo "  mpv --idle --force-window --vo=x11:      $x11 ms   ratio $(calc "$ours / $x11")"
