#!/bin/sh
# Installs the Debian 12 packages the player, its tests and its benchmarks
# need, but only the ones that are missing, so a second run costs nothing.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config make
qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl1-mesa-dri libmpv-dev libgl-dev libavformat-dev libavcodec-dev libavutil-dev libasound2-dev
libgtest-dev libgmock-dev
ffmpeg mpv xvfb xauth xdotool x11-utils imagemagick tesseract-ocr tesseract-ocr-eng python3
fonts-dejavu-core clang-format dpkg-dev file
libxcb1-dev libxcb-screensaver0-dev libx11-dev libxext-dev xprintidle dbus dbus-x11 qt6-wayland weston icewm i3-wm awesome xfwm4 x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy
desktop-file-utils lintian locales shellcheck pyflakes3
qt6-base-private-dev libwayland-dev wayland-protocols libwayland-bin sway cage swayidle
prometheus-node-exporter xinit xserver-xorg-legacy systemd xwayland systemd-container debootstrap"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
# No questions (keyboard-configuration asks one): said on apt's own command
# line, since sudo's env_reset drops what this shell exports.
apt() {
    if [ "$(id -u)" -eq 0 ]; then
        env DEBIAN_FRONTEND=noninteractive apt-get "$@"
    else
        sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@"
    fi
}
apt update -q
# shellcheck disable=SC2086
apt install -y -q --no-install-recommends $missing
