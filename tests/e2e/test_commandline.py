"""The command line, as a desktop and a user give it: a file opens its folder
and plays, a folder opens with nothing selected, bad input and a missing
display give one line and their exit status; the desktop entry hands the
file over."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLIPS = ["clip.avi", "long/long.avi", "vcd.dat"]  # rows 0, 1, 2


def selected_row(shot):
    for i in range(len(CLIPS)):
        if max(shot.mean(250, x.file_row(i)[1] - 3, 40, 6)) > 60:
            return i
    return None


def without_display():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


def main():
    args = x.parse_args()
    check = x.Check()
    player = os.path.abspath(args.player)
    folder = x.temp_folder()
    x.copy_clips(args.media, CLIPS, folder)
    with open(os.path.join(folder, "notes.txt"), "w") as notes:
        notes.write("not a video\n")
    try:
        # No window needed: each of these prints and ends at once.
        rows = [
            (["--help"], {}, 0, "Usage: videoplayer [FILE | FOLDER]"),
            (["--version"], {}, 0, "videoplayer "),
            (["--bogus"], {}, 2, "unknown option '--bogus'"),
            (["-reverse"], {}, 2, "unknown option '-reverse'"),
            ([folder, os.path.join(folder, "clip.avi")], {}, 2, "one file or folder, not 2"),
            ([os.path.join(folder, "gone.avi")], {}, 2, "no such file or folder"),
            ([os.path.join(folder, "notes.txt")], {}, 2, "notes.txt is not one of the list's types"),
            (["--help", "--bogus"], {}, 2, "unknown option '--bogus'"),
            ([], without_display(), 1, "DISPLAY"),
            ([], dict(without_display(), DISPLAY=":999"), 1, "cannot open the display"),
        ]
        for argv, env, status, text in rows:
            r = subprocess.run([player, *argv], env=env or without_display(), capture_output=True,
                               text=True, timeout=30)
            out = r.stdout if status == 0 else r.stderr
            what = " ".join(argv) or f"no display ({env.get('DISPLAY', 'unset')})"
            check(r.returncode == status and text in out,
                  f"{what}: status {status} and '{text}' (got {r.returncode}: {out.strip()!r})")
            if status != 0:
                check(len(r.stderr.strip().splitlines()) == 1 and not r.stdout,
                      f"{what}: one line on stderr ({r.stderr.strip()!r})")
        # The engine's sound devices, with no display and nothing else on
        # stdout or stderr (PipeWire's client would note its missing
        # configuration where no server listens).
        r = subprocess.run([player, "--list-audio-devices"], env=without_display(),
                           capture_output=True, text=True, timeout=30)
        check(r.returncode == 0 and r.stdout.splitlines()[:1] == ["auto (Autoselect device)"]
              and not r.stderr,
              f"--list-audio-devices prints the engine's devices ({r.returncode}: "
              f"{r.stdout.strip()!r}, stderr {r.stderr.strip()!r})")
        no_display = subprocess.run([player], env=without_display(), capture_output=True, text=True)
        check("WAYLAND_DISPLAY" in no_display.stderr, "the message names WAYLAND_DISPLAY too")

        # A file, given as a file manager gives it, from another folder; then
        # a folder. Each on an X server of its own: a child the engine may
        # leave behind (a D-Bus launcher) can keep a killed player's window.
        def started_with(path):
            session = x.XSession()
            try:
                player = x.Player(session, args.player, "/", args=[path])
            except Exception:
                session.close()
                raise
            return session, player

        session, p = started_with(os.path.join(folder, "long.avi"))
        try:
            x.settle(lambda: session.screenshot().distinct_colours(*x.VIDEO, step=8) > 8, 20)
            shot = session.screenshot()
            check(selected_row(shot) == 1, f"FILE: its entry is selected ({selected_row(shot)})")
            check(shot.distinct_colours(*x.VIDEO, step=8) > 8, "FILE: it plays in the panel")
            # As after a double click on the entry: a click on it changes
            # nothing, and Play stays disabled while the file plays; a click
            # on another entry enables it.
            play = (x.PLAY[0] - 32, x.PLAY[1] - 20, 65, 41)
            playing = shot.mean(*play)
            x.choose_row(session, 1)
            check(session.screenshot().mean(*play) == playing,
                  "FILE: a click on the playing entry leaves Play disabled")
            session.click(*x.file_row(0))
            check(x.settle(lambda: session.screenshot().mean(*play) != playing),
                  "FILE: a click on another entry enables Play")
        finally:
            p.kill()
            session.close()

        session, p = started_with(folder)
        try:
            x.settle(lambda: session.screenshot().distinct_colours(0, 3, 200, 3 * 13, step=2) > 2)
            shot = session.screenshot()
            check(shot.distinct_colours(0, 3, 200, 3 * 13, step=2) > 2,
                  "FOLDER: the list shows the folder's files")
            check(selected_row(shot) is None, "FOLDER: nothing is selected")
            check(shot.distinct_colours(*x.VIDEO, step=8) == 1, "FOLDER: nothing plays")
        finally:
            p.kill()
            session.close()

        desktop = os.path.join(SOURCE, "data", "videoplayer.desktop")
        with open(desktop) as f:
            exec_line = [line for line in f if line.startswith("Exec=")]
        check(exec_line == ["Exec=videoplayer %f\n"], f"the desktop entry hands the file over "
                                                      f"({exec_line})")
        if shutil.which("desktop-file-validate"):
            r = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
            check(r.returncode == 0 and not r.stdout.strip(),
                  f"desktop-file-validate passes the entry ({r.stdout.strip()!r})")
        else:
            print("skip: no desktop-file-validate (tools/setup-deps.sh installs it)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
