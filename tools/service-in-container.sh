#!/bin/sh
# The kiosk service for real: systemd booted in a container (systemd-nspawn
# on a Debian 12 root made with debootstrap), the package installed in it,
# videoplayer-kiosk@kiosk enabled, Xorg on its dummy driver through
# xserver-xorg-legacy's wrapper on tty7. Once the show draws, kills each of
# the X server, xinit, the session and the player with SIGKILL and prints how
# long the show took to come back (a new player's heartbeat with pictures).
# Not part of the suite: it needs root, the network for the packages, and a
# few minutes.
#   tools/service-in-container.sh BUILD_DIR [ROOT]   (ROOT: kept for the next run)
set -eu

build=$(cd "$1" && pwd)
root=${2:-/var/tmp/videoplayer-service-root}
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 1; }
for tool in systemd-nspawn debootstrap nsenter; do
    command -v $tool >/dev/null || { echo "no $tool (tools/setup-deps.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -x "$root/usr/lib/systemd/systemd" ]; then
    debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,libpam-systemd \
        bookworm "$root" http://deb.debian.org/debian
fi
(cd "$build" && cpack -G DEB >/dev/null)
cp "$build"/videoplayer_*_amd64.deb "$root/root/videoplayer.deb"
# shellcheck disable=SC2016 # expanded by the shell in the container
chroot "$root" sh -c 'mount -t proc proc /proc; apt-get update -q >/dev/null &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    --reinstall /root/videoplayer.deb xinit xauth xserver-xorg-core xserver-xorg-video-dummy \
    xserver-xorg-legacy procps >/dev/null; status=$?; umount /proc; exit $status'
chroot "$root" sh -c 'id kiosk >/dev/null 2>&1 || useradd -m -s /bin/sh kiosk
    printf "allowed_users=anybody\nneeds_root_rights=yes\n" >/etc/X11/Xwrapper.config
    systemctl -q enable videoplayer-kiosk@kiosk.service
    systemctl -q mask console-getty.service'
"$here/tools/make-clips.sh" "$build/testmedia" >/dev/null
cp "$build/testmedia/clip.mpg" "$build/testmedia/clip.avi" "$root/home/kiosk/"
chroot "$root" chown -R kiosk: /home/kiosk
python3 -c "import sys; sys.path.insert(0, '$here/tests/e2e'); from test_monitors import XORG_CONF
open('$root/etc/X11/xorg.conf', 'w').write(XORG_CONF)"
mkdir -p "$root/etc/systemd/system/videoplayer-kiosk@kiosk.service.d"
printf '[Service]\nEnvironment=VIDEOPLAYER_HEARTBEAT_SECONDS=1\n' \
    >"$root/etc/systemd/system/videoplayer-kiosk@kiosk.service.d/heartbeat.conf"

cat >"$root/root/kill-and-time.sh" <<'EOF'
#!/bin/sh
# kill-and-time.sh NAME: SIGKILL to NAME, then the time until a new
# player's heartbeat shows pictures.
f=/run/user/$(id -u kiosk)/videoplayer/status.json
field() { sed -n "s/.*\"$1\": \"\{0,1\}\([^\",]*\).*/\1/p" "$f" 2>/dev/null; }
before=$(field started)
t0=$(date +%s%3N)
pkill -KILL -x "$1"
while :; do
    if [ -n "$(field started)" ] && [ "$(field started)" != "$before" ] &&
        [ "$(field pictures_in_interval)" -gt 0 ] 2>/dev/null; then
        break
    fi
    [ $(($(date +%s%3N) - t0)) -lt 30000 ] || { echo "$1 killed: the show not back in 30 s"; exit 1; }
    sleep 0.1
done
echo "$1 killed: the show back after $(($(date +%s%3N) - t0)) ms (session restarts $(field session_restarts))"
EOF
chmod +x "$root/root/kill-and-time.sh"

# Its own network: the abstract X sockets of the machine's other servers
# would hold :0.
systemd-nspawn -q --register=no --keep-unit --private-network -D "$root" \
    --bind=/dev/tty0 --bind=/dev/tty7 --boot </dev/null >"$root/root/boot.log" 2>&1 &
nspawn=$!
trap 'kill $nspawn 2>/dev/null; wait $nspawn 2>/dev/null' EXIT
init=
i=0
while [ -z "$init" ] && [ $i -lt 100 ]; do
    sleep 0.2
    init=$(pgrep -P $nspawn | head -n 1) || true
    i=$((i + 1))
done
[ -n "$init" ] || { echo "the container did not boot"; cat "$root/root/boot.log"; exit 1; }
inside() { nsenter -t "$init" -a "$@"; }
i=0
until inside sh -c 'grep -q "\"pictures_in_interval\": [1-9]" /run/user/*/videoplayer/status.json' \
    2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 120 ] || {
        echo "the show did not come up"
        inside journalctl -b --no-pager | tail -40
        exit 1
    }
    sleep 0.5
done
echo "the show is up under systemd $(inside systemctl --version | head -n 1 | cut -d' ' -f2)"
inside loginctl list-sessions --no-pager
for name in Xorg xinit kiosk-session videoplayer; do
    inside /root/kill-and-time.sh $name
    sleep 3
done
inside systemctl show -p NRestarts videoplayer-kiosk@kiosk.service
# shellcheck disable=SC2016 # expanded by the kiosk user's shell
inside su kiosk -c 'XDG_RUNTIME_DIR=/run/user/$(id -u) videoplayer --status' || true
inside systemctl poweroff
