#!/bin/sh
# The kiosk login session as `make install` puts it (prefix /usr, into a
# scratch DESTDIR): its entry in /usr/share/xsessions passes
# desktop-file-validate and runs the installed script, and the script
# starts the player's show in the user's videos folder, or the home folder
# where the XDG user directories name none or a missing one.
#   session.sh BUILD_DIR
set -eu

build=$1
if ! command -v desktop-file-validate >/dev/null 2>&1; then
    echo "SKIP: desktop-file-validate is not installed (tools/setup-deps.sh installs it)"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null

failed=0
entry="$scratch/root/usr/share/xsessions/videoplayer-kiosk.desktop"
if desktop-file-validate "$entry"; then
    echo "ok   the session entry is valid"
else
    echo "FAIL desktop-file-validate: $entry"
    failed=1
fi
exec_line=$(sed -n 's/^Exec=//p' "$entry")
script="$scratch/root$exec_line"
if [ -x "$script" ] && grep -q '^player="/usr/bin/videoplayer"$' "$script"; then
    echo "ok   the entry runs the installed script, which runs the installed player"
else
    echo "FAIL the entry's Exec ($exec_line) is no installed script that runs /usr/bin/videoplayer"
    failed=1
fi

# The folder the session starts the player in, and names to its show: the
# script with a stand-in for the player that writes down where it is and
# what it is given, and ends as the skull's Yes does.
# shellcheck disable=SC2016 # expanded by the stand-in when it runs
printf '#!/bin/sh\nprintf "%%s\\n" "$PWD" "$*" >"$OUT"\n' >"$scratch/player"
chmod +x "$scratch/player"
sed "s|^player=.*|player=\"$scratch/player\"|" "$script" >"$scratch/where"
home="$scratch/home"
mkdir -p "$home/.config" "$home/Видео"
case_of() { # DIRS-LINE (empty: no file) EXPECTED WHAT
    rm -f "$home/.config/user-dirs.dirs" "$scratch/out"
    [ -z "$1" ] || printf '%s\n' "$1" >"$home/.config/user-dirs.dirs"
    env -i HOME="$home" OUT="$scratch/out" sh "$scratch/where" 2>/dev/null
    got=$(cat "$scratch/out")
    if [ "$got" = "$2
--kiosk --show $2" ]; then
        echo "ok   $3"
    else
        echo "FAIL $3: started as $got, not in and with $2"
        failed=1
    fi
}
# The file's own text, which the session expands.
# shellcheck disable=SC2016
case_of 'XDG_VIDEOS_DIR="$HOME/Видео"' "$home/Видео" "the videos folder the user directories name"
case_of "XDG_VIDEOS_DIR=\"$home/Видео\"" "$home/Видео" "an absolute videos folder"
# shellcheck disable=SC2016
case_of 'XDG_VIDEOS_DIR="$HOME/Missing"' "$home" "the home folder when the videos folder is missing"
case_of '' "$home" "the home folder when no user directories are set"
exit $failed
