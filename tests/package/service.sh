#!/bin/sh
# The kiosk service as `make install` puts it (prefix /usr, into a scratch
# DESTDIR): systemd-analyze verify finds nothing to say of the unit, with
# an instance for a user of this machine, and the unit runs the installed
# display server script, which runs the installed session.
#   service.sh BUILD_DIR
set -eu

build=$1
if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "SKIP: systemd-analyze is not installed (tools/setup-deps.sh installs systemd)"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null

failed=0
check() { # WHAT COMMAND...
    what=$1
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        failed=1
    fi
}
unit="$scratch/root/lib/systemd/system/videoplayer-kiosk@.service"
check "the unit is installed where Debian's units are" [ -f "$unit" ]
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
server="$scratch/root$exec_start"
check "it runs the installed display server script ($exec_start)" [ -x "$server" ]
check "which runs the installed session" \
    grep -q '^session="/usr/libexec/videoplayer/kiosk-session"$' "$server"

# verify wants the command where the unit names it: the unit is checked as
# it is, but for the scratch root before its commands. An instance for a user
# that exists: root always does. verify only warns of what it ignores (an
# unknown key, a bad value), so any word it says is a failure.
mkdir "$scratch/units"
sed "s|^\(Exec[A-Za-z]*=+\{0,1\}\)/|\1$scratch/root/|" "$unit" >"$scratch/units/videoplayer-kiosk@root.service"
said=$(systemd-analyze verify --man=no "$scratch/units/videoplayer-kiosk@root.service" 2>&1) &&
    status=0 || status=$?
check "systemd-analyze verify passes the unit (status $status${said:+: $said})" \
    [ "$status" = 0 ] && [ -z "$said" ]

# A unit that could give up would leave a dead kiosk: never a start limit,
# always a restart a second later.
for key in Restart=always RestartSec=1 StartLimitIntervalSec=0 SyslogIdentifier=videoplayer; do
    check "the unit has $key" grep -qx "$key" "$unit"
done
exit $failed
