#!/bin/sh
# The installed kiosk session's log when it cannot be written, and its lines
# in the journal, around a stand-in for the player: on a full disk no line
# of the log is cut or glued to another, and the log says how many it lost
# once it takes lines again; a log folder that cannot be written is said
# once on stderr, with no shell error, and the first line names no log;
# where JOURNAL_STREAM names the session's stderr, each line there begins
# with its priority, the player's (told the same of its own stderr) too,
# and the log has none. The disk cases mount a small tmpfs in a mount
# namespace of their own; where none can be made they are skipped (77).
#   session-log.sh BUILD_DIR
set -eu

build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
installed="$scratch/root/usr/libexec/videoplayer/kiosk-session"

# The stand-in: each start takes the next line of $FAKE/plan and writes the
# player's lines, with the journal's priority where its stderr is the one
# JOURNAL_STREAM names, as the player does:
#   fail        a start line, a failure and a library's complaint, then SEGV
#   exit        a start line, then status 0
#   spew        40 lines of 900 bytes; once the session has taken them,
#               frees the disk (the filler beside the log goes) and writes
#               5 more; status 0
cat >"$scratch/player" <<'EOF'
#!/bin/sh
ulimit -c 0
line() { # PRIORITY WORDS
    p=
    if [ -n "${JOURNAL_STREAM:-}" ] &&
        [ "$(stat -L -c %d:%i /proc/self/fd/4 4>&2 2>/dev/null)" = "$JOURNAL_STREAM" ]; then
        p="<$1>"
    fi
    printf '%svideoplayer: %s %s\n' "$p" "$(date +%Y-%m-%dT%H:%M:%S%:z)" "$2" >&2
}
n=$(($(cat "$FAKE/starts" 2>/dev/null || echo 0) + 1))
echo $n >"$FAKE/starts"
pad=$(printf '%870s' '' | tr ' ' x)
case $(sed -n "${n}p" "$FAKE/plan") in
fail)
    line 6 "start $n"
    line 3 "failed: $FAKE/x.avi: broken"
    echo "a library's complaint" >&2
    kill -SEGV $$
    ;;
exit)
    line 6 "start $n"
    exit 0
    ;;
spew)
    i=0
    while [ $i -lt 45 ]; do
        if [ $i = 40 ]; then
            # The writer has handled every line before this one once its
            # mark is on the session's stderr.
            echo "mark" >&2
            while ! grep -qx mark "$FAKE/stderr"; do sleep 0.1; done
            rm -f "$HOME/.local/state/videoplayer/fill"
        fi
        line 6 "spew $(printf %02d $i) $pad"
        i=$((i + 1))
    done
    exit 0
    ;;
esac
EOF
chmod +x "$scratch/player"
sed "s|^player=.*|player=\"$scratch/player\"|" "$installed" >"$scratch/session"

failed=0
check() { # WHAT COMMAND...: passes when COMMAND succeeds
    what=$1
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        failed=1
    fi
}
count() { grep -c -- "$1" "$2" || true; } # PATTERN FILE
# Called through check.
# shellcheck disable=SC2317
contains() { case $1 in *"$2"*) ;; *) return 1 ;; esac }

# new_case: a new home and a display that answers; run_session PLAN
# [ENV...] runs the session there to its end, its stderr in $FAKE/stderr.
cases=0
new_case() {
    cases=$((cases + 1))
    FAKE="$scratch/case$cases"
    dir="$FAKE/home/.local/state/videoplayer"
    log="$dir/kiosk.log"
    mkdir -p "$dir" "$FAKE/run" "$FAKE/bin"
    printf '#!/bin/sh\nexit 0\n' >"$FAKE/bin/xdpyinfo"
    chmod +x "$FAKE/bin/xdpyinfo"
    : >"$FAKE/stderr"
}
run_session() { # PLAN [ENV...]
    printf '%s\n' "$1" | tr ' ' '\n' >"$FAKE/plan"
    shift
    timeout 60 env -i HOME="$FAKE/home" PATH="$FAKE/bin:$PATH" DISPLAY=:fake FAKE="$FAKE" \
        XDG_RUNTIME_DIR="$FAKE/run" "$@" sh "$scratch/session" >/dev/null 2>>"$FAKE/stderr" ||
        echo "the session ended with $?" >>"$FAKE/status"
}

# The journal: JOURNAL_STREAM names the session's stderr (a file here) by
# its device and inode.
name="journal"
new_case
run_session "fail exit" JOURNAL_STREAM="$(stat -c %d:%i "$FAKE/stderr")"
bare=$(grep '^videoplayer: ' "$FAKE/stderr" || true)
check "$name: every log line on stderr has its priority${bare:+ (}$bare${bare:+)}" [ -z "$bare" ]
check "$name: the restart is a warning" grep -q '^<4>videoplayer: .* session: the player died of SIGSEGV' "$FAKE/stderr"
check "$name: the player's failure an error, once" [ "$(count '^<3>videoplayer: .* failed: ' "$FAKE/stderr")" = 1 ]
check "$name: its start lines info, once each" [ "$(count '^<6>videoplayer: .* start [12]$' "$FAKE/stderr")" = 2 ]
check "$name: the session's lines info" grep -q '^<6>videoplayer: .* session: the show starts in ' "$FAKE/stderr"
check "$name: a library's line as it came" grep -qx "a library's complaint" "$FAKE/stderr"
check "$name: kiosk.log has no priorities ($(grep -c '^<' "$log" || true))" [ "$(count '^<' "$log")" = 0 ]
check "$name: and the player's lines, once" [ "$(count ' failed: ' "$log")" = 1 ]
# Without it, or naming another stream, there is no priority anywhere.
for variable in "" "JOURNAL_STREAM=1:1"; do
    new_case
    run_session "fail exit" ${variable:+"$variable"}
    check "${variable:-no JOURNAL_STREAM}: no priorities on stderr" [ "$(count '^<' "$FAKE/stderr")" = 0 ]
    check "${variable:-no JOURNAL_STREAM}: the lines are there" [ "$(count '^videoplayer: ' "$FAKE/stderr")" -ge 5 ]
done

# The session's own names are escaped as the player escapes them: a home
# with a newline, a byte that is not UTF-8 and a backslash in its name.
name="an odd home"
new_case
odd="$FAKE/new
line$(printf '\377')\\"
mkdir -p "$odd"
printf 'exit\n' >"$FAKE/plan"
env -i HOME="$odd" PATH="$FAKE/bin:$PATH" DISPLAY=:fake FAKE="$FAKE" XDG_RUNTIME_DIR="$FAKE/run" \
    timeout 60 sh "$scratch/session" >/dev/null 2>"$FAKE/stderr" || true
first=$(grep -m 1 ' session: ' "$FAKE/stderr" || true)
shown="$FAKE/new\\x0aline\\xff\\\\"
check "$name: the first line carries it escaped ($first)" \
    contains "$first" "session: the show starts in $shown (log: $shown/.local/state/videoplayer/kiosk.log)"
check "$name: as its log does" contains "$(head -n 1 "$odd/.local/state/videoplayer/kiosk.log")" "$shown (log: "

# A namespace where a tmpfs can be mounted on the log's folder: as an
# ordinary user (or root) through a user namespace, as root without one.
if unshare -rm true 2>/dev/null; then
    ns=-rm
elif [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    ns=-m
else
    ns=
fi
if [ -z "$ns" ]; then
    echo "skip: no mount namespace can be made here (unshare -rm refused) for the tmpfs of the full and read-only log"
    [ $failed = 0 ] && exit 77
    exit 1
fi
# A full disk: 64 KiB, of which the filler leaves 12 KiB to the log. The
# filler stands in the log's folder, and goes when the stand-in frees it;
# the folder is copied out (to $FAKE/seen) before the namespace ends.
name="full disk"
new_case
printf 'spew\n' >"$FAKE/plan"
# shellcheck disable=SC2016 # expanded by the shell in the namespace
FAKE=$FAKE timeout 60 unshare "$ns" sh -c '
    mount -t tmpfs -o size=64k,mode=755 tmpfs "$1" || exit 90
    head -c 53248 /dev/zero >"$1/fill"
    env -i HOME="$FAKE/home" PATH="$FAKE/bin:$PATH" DISPLAY=:fake FAKE="$FAKE" \
        XDG_RUNTIME_DIR="$FAKE/run" sh "$2" >/dev/null 2>>"$FAKE/stderr"
    s=$?
    cp -r "$1" "$FAKE/seen"
    exit $s' sh "$dir" "$scratch/session" || echo "ended with $?" >"$FAKE/status"
seen="$FAKE/seen/kiosk.log"
check "$name: the session ran and ended ($(cat "$FAKE/status" 2>/dev/null || echo 0))" [ ! -e "$FAKE/status" ]
torn=$(grep -Ev "^videoplayer: [^ ]+ (session: .*|spew [0-9]{2} x{870})$" "$seen" | cut -c 1-60 || true)
check "$name: every line of the log is whole${torn:+ (}$torn${torn:+)}" [ -z "$torn" ]
kept=$(count ' spew ' "$seen")
# A count line is shorter than the lines it counts, and may fit where they
# did not: the counts add up.
lost=$(sed -n 's/.* session: \([0-9]*\) lines from .* on could not be written to this log.*/\1/p' "$seen" |
    awk '{ n += $1 } END { print n + 0 }')
check "$name: the log says how many it lost ($lost), and they are the ones missing ($kept kept)" \
    [ $((kept + lost)) = 45 ]
check "$name: some were lost, some kept before" [ "$lost" -gt 0 ] && [ "$kept" -gt 5 ]
counted=$(grep -n ' lines from .* could not be written' "$seen" | tail -n 1 | cut -d: -f1)
after=$(grep -n ' spew 40 ' "$seen" | cut -d: -f1)
check "$name: the last count comes before the lines after it (line ${counted:-none}, ${after:-none})" \
    [ "${counted:-0}" -gt 0 ] && [ "${after:-0}" -gt "${counted:-0}" ]
check "$name: and the lines after it are there" [ "$(count ' spew 4[0-4] ' "$seen")" = 5 ]
check "$name: stderr has every line" [ "$(count '^videoplayer: .* spew ' "$FAKE/stderr")" = 45 ]
check "$name: and says once that the log cannot be written" \
    [ "$(count 'session: the log .* cannot be written' "$FAKE/stderr")" = 1 ]
other=$(grep -v '^videoplayer: \|^mark$' "$FAKE/stderr" || true)
check "$name: and nothing else${other:+ (}$other${other:+)}" [ -z "$other" ]

# A log folder that cannot be written (read-only): said once on stderr,
# with no shell error, and the first line names no log.
name="read-only log folder"
new_case
printf 'exit\n' >"$FAKE/plan"
# shellcheck disable=SC2016 # expanded by the shell in the namespace
FAKE=$FAKE timeout 60 unshare "$ns" sh -c '
    mount -t tmpfs -o ro tmpfs "$1" || exit 90
    env -i HOME="$FAKE/home" PATH="$FAKE/bin:$PATH" DISPLAY=:fake FAKE="$FAKE" \
        XDG_RUNTIME_DIR="$FAKE/run" sh "$2" >/dev/null 2>>"$FAKE/stderr"' sh "$dir" "$scratch/session" ||
    echo "ended with $?" >"$FAKE/status"
check "$name: the session ran and ended ($(cat "$FAKE/status" 2>/dev/null || echo 0))" [ ! -e "$FAKE/status" ]
check "$name: said once" [ "$(count 'session: the log .* cannot be written' "$FAKE/stderr")" = 1 ]
other=$(grep -v '^videoplayer: ' "$FAKE/stderr" || true)
check "$name: no shell error${other:+ (}$other${other:+)}" [ -z "$other" ]
first=$(grep -m 1 ' session: ' "$FAKE/stderr" || true)
check "$name: the first line names no log ($first)" \
    [ "${first%(log: none)}" != "$first" ]
check "$name: every line is still on stderr" [ "$(count '^videoplayer: .* session: the player ended' "$FAKE/stderr")" = 1 ]
exit $failed
