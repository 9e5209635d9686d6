# shellcheck shell=bash
# Sourced by the benchmarks. start_xvfb WxH: a private Xvfb of that size,
# numbered by the server so that nothing else draws or moves the pointer on
# it; sets xvfb to its pid and DISPLAY to it, and points Qt at X11. Needs
# $tmp (a scratch folder); the caller kills $xvfb on its way out.
# shellcheck disable=SC2154,SC2034 # tmp is the caller's, xvfb is for it
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [[ -s $tmp/display ]] && break
        sleep 0.1
    done
    [[ -s $tmp/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(head -1 "$tmp/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
}
