#!/usr/bin/env bash
# The CPU the player takes in quiet hours (the show stopped, the screen off),
# against the same player playing its show: the process's user and system
# time over SECONDS, from a start with hours that name only tomorrow (shut
# now) and from one with none, on a private Xvfb, the 2 s clips of the
# colour show. The figure for the closing note, not a test.
#
#   bench/quiet-bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
player="$build/videoplayer"
[[ -x $player ]] || { echo "no $player: build the project first" >&2; exit 1; }

tmp=$(mktemp -d)
"$root/tools/make-clips.sh" "$tmp/media" >/dev/null
mkdir "$tmp/folder"
cp "$tmp/media/colors/1-red.mpg" "$tmp/media/colors/3-blue.avi" "$tmp/media/long/long.avi" \
    "$tmp/folder/"

xvfb=
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
# shellcheck source=bench/xvfb.sh
source "$here/xvfb.sh"
start_xvfb 1024x768
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"

days=(Mo Tu We Th Fr Sa Su)
tomorrow=${days[$(( $(date +%u) % 7 ))]}

# The CPU time of the process's threads, in nanoseconds (the scheduler's
# own count: a clock tick is too coarse for the quiet hours). A thread that
# ended meanwhile is not counted.
ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f", n }'; }

# cpu HOURS: seconds of CPU per second over the run, after 3 s to settle.
cpu() {
    printf 'hours="%s"\n' "$1" >"$tmp/conf"
    (cd "$tmp/folder" && VIDEOPLAYER_CONFIG="$tmp/conf" exec "$player" --show) 2>"$tmp/log" &
    pid=$!
    sleep 3
    local before after
    before=$(ns "$pid")
    sleep "$seconds"
    after=$(ns "$pid")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    awk "BEGIN { printf \"%.5f\", ($after - $before) / 1e9 / $seconds }"
}

quiet=$(cpu "$tomorrow 00:00-24:00")
grep -q "closed (hours" "$tmp/log" || { echo "the player did not go quiet:" >&2; cat "$tmp/log" >&2; exit 1; }
playing=$(cpu "")
echo "CPU in quiet hours: $quiet s/s; playing the show: $playing s/s; ratio $(awk "BEGIN { printf \"%.4f\", $quiet / $playing }")"
