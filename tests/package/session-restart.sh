#!/bin/sh
# The installed kiosk session around a stand-in for the player: a crash or a
# failure is followed by a start at the file after the one that was
# playing, within 2 s; a player that keeps dying waits longer each time, up
# to 30 s, and one that ran for a minute starts the count again; exit 0, a
# lost display, TERM and HUP end the session, with nothing of it left
# running; the log keeps under 1 MiB with one older file.
#   session-restart.sh BUILD_DIR
set -eu

build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
installed="$scratch/root/usr/libexec/videoplayer/kiosk-session"

# The stand-in: each start takes the next line of $FAKE/plan (the last
# line once the plan has run out), writes down when it started and with
# what arguments (the state file it is to go on after as "state:" and what
# that file holds; and the state file's name), names its file in the state
# file as the player does (the plan gives it as the player escapes it),
# writes a line on stderr and then does as the line says:
#   die SIGNAL [FILE]   dies of SIGNAL having opened FILE (-: none)
#   exit STATUS [FILE]  ends with STATUS
#   run SECONDS         plays for a while, then ends with 1
#   wait                plays until TERM or HUP, which it writes down
#   spew LINES BYTES    writes LINES lines of about BYTES bytes, ends with 0
cat >"$scratch/player" <<'EOF'
#!/bin/sh
ulimit -c 0
n=$(($(wc -l <"$FAKE/starts") + 1))
# Each start is a kiosk's, told how often the session started it again.
kiosk=no
if [ "${1:-}" = --kiosk ]; then
    kiosk=yes
    shift
fi
echo "$kiosk ${VIDEOPLAYER_SESSION_RESTARTS:-unset}" >>"$FAKE/env"
line=$(sed -n "${n}p" "$FAKE/plan")
[ -n "$line" ] || line=$(tail -n 1 "$FAKE/plan")
if [ "$line" = wait ]; then
    trap 'echo "$n ${got:-}" >>"$FAKE/signals"; kill $sleeper; wait $sleeper; exit 1' TERM
    trap 'got=HUP; kill -TERM $$' HUP
fi
{
    printf '%s %s' "$(date +%s%3N)" "$$"
    prev=
    for a in "$@"; do
        if [ "$prev" = --after-state ]; then
            printf ' [state:%s]' "$(cat "$a")"
        else
            printf ' [%s]' "$a"
        fi
        prev=$a
    done
    echo
} >>"$FAKE/starts"
printf '%s\n' "$VIDEOPLAYER_SHOW_STATE" >"$FAKE/state-path"
set -f
# shellcheck disable=SC2086 # the plan's words
set -- $line
file=$FAKE/videos/clip-$n.avi
[ $# -lt 3 ] || file=${line#* * }
if [ "$file" != - ]; then
    printf '%s\n' "$file" >"$VIDEOPLAYER_SHOW_STATE.new"
    mv -f "$VIDEOPLAYER_SHOW_STATE.new" "$VIDEOPLAYER_SHOW_STATE"
fi
echo "videoplayer: $(date +%Y-%m-%dT%H:%M:%S%:z) start $n of the stand-in" >&2
echo "a library's complaint at start $n" >&2
case $1 in
die) kill -"$2" $$ ;;
exit) exit "$2" ;;
run)
    sleep "$2"
    exit 1
    ;;
wait)
    sleep 600 &
    sleeper=$!
    wait $sleeper
    ;;
spew)
    i=0
    pad=$(printf "%$(($3 - 20))s" '' | tr ' ' x)
    while [ $i -lt "$2" ]; do
        printf 'videoplayer: spew %09d %s\n' $i "$pad" >&2
        i=$((i + 1))
    done
    exit 0
    ;;
esac
EOF
chmod +x "$scratch/player"
# The display answers while $FAKE/display-up is there.
mkdir "$scratch/bin"
# shellcheck disable=SC2016 # expanded by the stand-in when it runs
printf '#!/bin/sh\n[ -e "$FAKE/display-up" ]\n' >"$scratch/bin/xdpyinfo"
chmod +x "$scratch/bin/xdpyinfo"
if ! grep -q '^player="/usr/bin/videoplayer"$' "$installed"; then
    echo "FAIL the installed session does not name /usr/bin/videoplayer on its player= line"
    exit 1
fi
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
# The checks below run these through check and wait_for.
# shellcheck disable=SC2317
contains() { case $1 in *"$2"*) ;; *) return 1 ;; esac }

# shellcheck disable=SC2317
alive() { # PID: running, not ended and waiting to be reaped
    st=
    read -r st 2>/dev/null </proc/"$1"/stat || return 1
    case $st in *") Z "*) return 1 ;; esac
}
wait_for() { # SECONDS COMMAND...: polls COMMAND until it succeeds
    tries=$(($1 * 10))
    shift
    while ! "$@"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}
# shellcheck disable=SC2317
starts() { wc -l <"$FAKE/starts"; }
# shellcheck disable=SC2317
has_starts() { [ "$(starts)" -ge "$1" ]; }
# shellcheck disable=SC2317
ended() { ! alive "$session"; }
field() { sed -n "$1p" "$FAKE/starts" | cut -d' ' -f"$2"; } # START FIELD (1 time, 2 pid)
args_of() { sed -n "$1p" "$FAKE/starts" | cut -d' ' -f3-; }

# run_session PLAN [ENV...]: starts the session for the case $name, in a
# process session of its own, on a new home (with a space in its name) and
# an answering display.
cases=0
run_session() {
    cases=$((cases + 1))
    FAKE="$scratch/case$cases"
    mkdir -p "$FAKE/my home" "$FAKE/videos" "$FAKE/run"
    printf '%s\n' "$1" >"$FAKE/plan"
    : >"$FAKE/starts"
    : >"$FAKE/display-up"
    shift
    env -i HOME="$FAKE/my home" PATH="$scratch/bin:$PATH" DISPLAY=:fake FAKE="$FAKE" \
        XDG_RUNTIME_DIR="$FAKE/run" "$@" \
        setsid sh "$scratch/session" >"$FAKE/stdout" 2>"$FAKE/stderr" &
    session=$!
    log="$FAKE/my home/.local/state/videoplayer/kiosk.log"
}
# end_session SECONDS: waits for the session to end, sets $status and
# checks that none of its processes (the player, the log's writer, a pause)
# is left running (one that has ended and waits to be reaped by init is
# not).
end_session() {
    if wait_for "$1" ended; then
        status=0
        wait "$session" || status=$?
    else
        status=timeout
        kill -KILL -"$session" 2>/dev/null || true
        wait "$session" 2>/dev/null || true
    fi
    sleep 0.2
    # ps, not pgrep: the state tells the zombies, which are no longer running.
    # shellcheck disable=SC2009
    left=$(ps -o pid=,stat=,args= -s "$session" | grep -v '^ *[0-9]* Z' || true)
    check "$name: nothing of the session is left running${left:+ (}${left}${left:+)}" \
        [ -z "$left" ]
}

# A crash or a failure: a second start within 2 s, at the file after the
# one named in the state file, which is handed to the player as it is (a
# name that is not absolute is not taken), and the restart in the log, with
# why and what is skipped.
# NAME | first start's plan line | second start's expected arguments | in the log
# shellcheck disable=SC2016 # a name that must not be run, literally
odd='/v/a clip; $(touch boom) `touch boom` "x".avi'
# A newline, a byte that is not UTF-8 and a backslash, as the player escapes them.
escaped='/v/one\x0atwo\xff\\.avi'
while IFS='|' read -r name plan expect why; do
    run_session "$plan
wait"
    if ! wait_for 10 has_starts 2; then
        check "$name: the player is started again ($(starts) starts)" false
        kill -TERM "$session"
        end_session 10
        continue
    fi
    got=$(args_of 2)
    expect=$(printf '%s' "$expect" | sed "s|@FAKE@|$FAKE|g")
    why=$(printf '%s' "$why" | sed "s|@FAKE@|$FAKE|g")
    check "$name: started again with $expect (got $got)" [ "$got" = "$expect" ]
    gap=$(($(field 2 1) - $(field 1 1)))
    check "$name: started again within 2 s (${gap} ms)" [ "$gap" -lt 2000 ]
    told=$(head -n 2 "$FAKE/env" | tr '\n' ,)
    check "$name: started with --kiosk, told its restarts ($told)" [ "$told" = "yes 0,yes 1," ]
    line=$(grep ' session: the player ' "$log" || true)
    check "$name: the log says why ($line)" contains "$line" "$why"
    kill -TERM "$session"
    end_session 10
    check "$name: TERM ends it with 0 (status $status)" [ "$status" = 0 ]
done <<EOF
SEGV|die SEGV|[--show] [--after-state] [state:@FAKE@/videos/clip-1.avi]|died of SIGSEGV after 0 s while playing @FAKE@/videos/clip-1.avi; it starts again in 1 s at the file after it, skipping it
ABRT|die ABRT|[--show] [--after-state] [state:@FAKE@/videos/clip-1.avi]|died of SIGABRT
KILL|die KILL|[--show] [--after-state] [state:@FAKE@/videos/clip-1.avi]|died of SIGKILL
status 1, the display answers|exit 1|[--show] [--after-state] [state:@FAKE@/videos/clip-1.avi]|ended with status 1 after
an odd file name|die BUS $odd|[--show] [--after-state] [state:$odd]|while playing $odd;
a name with a newline|die BUS $escaped|[--show] [--after-state] [state:$escaped]|while playing $escaped; it starts
a name that is an option|die FPE --help|[--show] [@FAKE@/my home]|before it played a file; it starts again in 1 s
no file opened|die ILL -|[--show] [@FAKE@/my home]|died of SIGILL after 0 s before it played a file
EOF
check "no name from the state file was run" [ -z "$(find "$scratch" -name boom)" ]

# A start after a file whose folder has gone is refused with status 2: the
# next start is the show of the session's folder, not the same refusal.
name="a refused --after"
run_session "die SEGV
exit 2 -
wait"
if wait_for 10 has_starts 3; then
    check "$name: the third start is the folder's show (got $(args_of 3))" \
        [ "$(args_of 3)" = "[--show] [$FAKE/my home]" ]
else
    check "$name: the player is started a third time ($(starts) starts)" false
fi
kill -TERM "$session"
end_session 10

# Where the state file is: the runtime folder, else the state folder.
name="state file"
run_session "exit 0"
end_session 10
where=$(cat "$FAKE/state-path")
check "$name: in \$XDG_RUNTIME_DIR/videoplayer ($where)" \
    contains "$where" "$FAKE/run/videoplayer/kiosk-playing."
run_session "exit 0" XDG_RUNTIME_DIR=
end_session 10
where=$(cat "$FAKE/state-path")
check "$name: in the state folder without it ($where)" \
    contains "$where" "$FAKE/my home/.local/state/videoplayer/kiosk-playing."

# A player that keeps dying: the pauses double up to 30 s and stay there,
# and a minute of running brings them back to 1 s; each pause is slept.
# The session's second is 50 ms here, so its minute is 3 s.
name="growing pause"
unit=50
run_session "die SEGV
die SEGV
die SEGV
die SEGV
die SEGV
die SEGV
die SEGV
die SEGV
run 3.2
die SEGV
wait" VIDEOPLAYER_KIOSK_SECOND=$unit
if wait_for 30 has_starts 11; then
    pauses=$(sed -n 's/.* it starts again in \([0-9]*\) s .*/\1/p' "$log" | tr '\n' ' ')
    check "$name: the pauses are 1 2 4 8 16 30 30 30, then 1 2 after a minute ($pauses)" \
        [ "$pauses" = "1 2 4 8 16 30 30 30 1 2 " ]
    i=1
    short=
    for p in $pauses; do
        gap=$(($(field $((i + 1)) 1) - $(field $i 1)))
        [ "$gap" -ge $((p * unit)) ] || short="$short start $((i + 1)) after $gap ms, not $((p * unit));"
        i=$((i + 1))
    done
    check "$name: each pause is slept before the next start${short:+ (}$short${short:+)}" [ -z "$short" ]
else
    check "$name: the player is started 11 times ($(starts))" false
fi
kill -TERM "$session"
end_session 10

# What ends the session: exit 0, a lost display after a non-zero status,
# TERM to the session alone, and HUP to all of its processes (a logout):
# one start, the player told, the end in the log, the session's status.
# NAME | plan | how it is ended | status | what the log's last line says
while IFS='|' read -r name plan how want says; do
    run_session "$plan"
    wait_for 10 has_starts 1 || true
    sleep 0.3
    case $how in
    display) rm -f "$FAKE/display-up" ;;
    TERM) kill -TERM "$session" ;;
    HUP) kill -HUP -"$session" ;;
    esac
    end_session 10
    check "$name: the session ends with $want (status $status)" [ "$status" = "$want" ]
    check "$name: the player was started once ($(starts))" [ "$(starts)" = 1 ]
    last=$(tail -n 1 "$log")
    check "$name: the log ends with the session's end ($last)" \
        contains "$last" " session: $says"
    if [ "$plan" = wait ]; then
        check "$name: the player was told ($(cat "$FAKE/signals" 2>/dev/null))" \
            grep -qx "1 ${how#TERM}" "$FAKE/signals"
    fi
done <<'EOF'
the skull's Yes|exit 0|none|0|the player ended (the skull's Yes); the session ends
a lost display|run 2|display|1|the player ended with status 1 after 2 s: the display :fake was lost; the session ends
TERM|wait|TERM|0|TERM received
HUP to the whole session|wait|HUP|0|HUP received
EOF

# The log's bound: 3 MiB of lines over a nearly full log leave the log and
# one older file, each under 1 MiB, and the newest lines in order, with the
# player's lines on the session's stderr too; the lines that are not in
# the operator's form go to stderr alone.
name="log bound"
FAKE="$scratch/case$((cases + 1))"
dir="$FAKE/my home/.local/state/videoplayer"
mkdir -p "$dir"
head -c 1048000 /dev/zero | tr '\0' o >"$dir/kiosk.log"
echo old >"$dir/kiosk.log.1"
run_session "spew 1536 2048"
end_session 60
size=$(stat -c %s "$log")
size1=$(stat -c %s "$log.1")
bounded=no
[ "$size" -le 1048576 ] && [ "$size1" -le 1048576 ] && [ "$size1" -gt 1040000 ] && bounded=yes
check "$name: kiosk.log and a full kiosk.log.1, each under 1 MiB ($size, $size1)" [ $bounded = yes ]
# shellcheck disable=SC2012 # only the session's own plain names are there
check "$name: no third file ($(ls "$dir" | tr '\n' ' '))" \
    [ "$(ls "$dir")" = "kiosk.log
kiosk.log.1" ]
numbers=$(cat "$log.1" "$log" | sed -n 's/^videoplayer: spew 0*\([0-9][0-9]*\) .*/\1/p')
first=$(echo "$numbers" | head -n 1)
last=$(echo "$numbers" | tail -n 1)
count=$(echo "$numbers" | wc -l)
newest=no
[ "$last" = 1535 ] && [ $((last - first + 1)) = "$count" ] && newest=yes
check "$name: the newest lines, in order, up to the last ($first..$last, $count lines)" \
    [ $newest = yes ]
check "$name: the session's end is the log's last line" \
    contains "$(tail -n 1 "$log")" " session: the player ended (the skull's Yes)"
copied=$(grep -c '^videoplayer: spew' "$FAKE/stderr" || true)
check "$name: the player's lines are on the session's stderr too ($copied of 1536)" [ "$copied" = 1536 ]
check "$name: a line not in the operator's form is on stderr" grep -q "^a library's complaint" "$FAKE/stderr"
check "$name: and not in the log" [ -z "$(grep -v '^videoplayer: ' "$log")" ]
exit $failed
