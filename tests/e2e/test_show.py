"""--show end to end: the player goes straight into the full-screen show at
the right file (the folder's first, the one given, the one after the one
given, gone or not; past a broken one, whose failure goes to the log), with
the main window withdrawn; in a folder with no video file the main window
waits, and the show starts once a clip arrives; the state file names the file playing; a click
brings the main window back (a log line) and the skull ends the player,
which says so in its log."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_fullscreen import screen_colour  # noqa: E402

CLIPS = ["colors/1-red.mpg", "colors/2-green.mpeg", "colors/2b-broken.asf", "colors/3-blue.avi"]
LINE = re.compile(r"^videoplayer: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d (.+)$")
# The box over the show goes after 5 s; a sanitizer slows the player down.
WAIT = 60 if os.environ.get("VIDEOPLAYER_SANITIZED") else 25


def log_words(stderr):
    """The words of the log lines, and the lines that begin like one but do
    not have the form."""
    words, malformed = [], []
    for line in stderr.splitlines():
        if line.startswith("videoplayer: "):
            m = LINE.match(line)
            if m:
                words.append(m.group(1))
            else:
                malformed.append(line)
    return words, malformed


def read_state(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        return repr(e).encode()


def main():
    args = x.parse_args()
    check = x.Check()
    player = os.path.abspath(args.player)
    folder = x.temp_folder()
    x.copy_clips(args.media, CLIPS, folder)
    state_dir = tempfile.mkdtemp(prefix="vp-e2e-state-")
    state = os.path.join(state_dir, "show-state")

    def at(name):
        return os.path.join(folder, name)

    # What is given; the file the show starts at; the colour that then fills
    # the screen and the file it comes from; the log lines the start writes
    # besides the start's own, the show's and the exit's.
    rows = [
        ("--show FOLDER", ["--show", folder], "1-red.mpg", "red", "1-red.mpg", []),
        ("--show FILE", ["--show", at("3-blue.avi")], "3-blue.avi", "blue", "3-blue.avi", []),
        ("--show --after FILE", ["--show", "--after", at("1-red.mpg")], "2-green.mpeg", "green",
         "2-green.mpeg", [f"show resumes after {at('1-red.mpg')}"]),
        ("--show --after a file gone", ["--show", "--after", at("1b-gone.avi")], "2-green.mpeg",
         "green", "2-green.mpeg", [f"show resumes after {at('1b-gone.avi')}"]),
        ("--show a broken FILE", ["--show", at("2b-broken.asf")], "2b-broken.asf", "blue",
         "3-blue.avi", [f"failed: {at('2b-broken.asf')}: Not a media file."]),
    ]
    try:
        for name, argv, starts, colour, playing, lines in rows:
            # A server of its own each: a child the engine may leave behind
            # can keep a killed player's window.
            session = x.XSession()
            if os.path.exists(state):
                os.unlink(state)
            proc = subprocess.Popen([player, *argv], cwd="/",
                                    env=dict(session.env, VIDEOPLAYER_SHOW_STATE=state),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                # The state is read as the colour is seen: the clip lasts 2 s.
                def seen_with_state():
                    now = screen_colour(session.screenshot())
                    return (now, read_state(state)) if now == colour else None
                seen = x.settle(seen_with_state, WAIT)
                check(seen, f"{name}: {colour} fills the screen "
                            f"(saw {screen_colour(session.screenshot())})")
                check(not session.windows("Видео плеер"), f"{name}: the main window is withdrawn")
                content = seen[1] if seen else read_state(state)
                check(content == at(playing).encode() + b"\n",
                      f"{name}: the state file names {playing} ({content!r})")
                check(not [n for n in os.listdir(state_dir) if n != "show-state"],
                      f"{name}: nothing left beside the state file")

                session.click(x.SCREEN_W // 2, x.SCREEN_H // 2)
                session.wait_window("Видео плеер")
                session.click(*x.SKULL)
                session.wait_window("Confirm")
                session.key("Return")
                status = proc.wait(15)
                check(status == 0, f"{name}: a click brings the window back, its skull ends "
                                   f"the player (status {status})")
            finally:
                if proc.poll() is None:
                    proc.kill()
                stderr = proc.communicate()[1].decode(errors="replace")
                session.close()
            words, malformed = log_words(stderr)
            check(not malformed, f"{name}: every log line has its time and offset ({malformed})")
            # One line for each of these, and none for a file that plays well.
            # The first play says which picture is used.
            expected = ["started, version ", *lines, f"show started at {at(starts)}",
                        "picture: ", "show left for the main window at ", "exit, status 0"]
            # A show that came round to its first file before the click
            # says so, once.
            came_round = f"show back at its first file, {at('1-red.mpg')}"
            if came_round in words:
                words.remove(came_round)
            # A machine with no sound device says so once, whatever plays.
            silent = [w for w in words if w.startswith("no sound output works")]
            check(len(silent) <= 1, f"{name}: a missing sound output is said once at most")
            words = [w for w in words if w not in silent]
            kinds = sorted(next((e for e in expected if w.startswith(e)), w) for w in words)
            check(kinds == sorted(expected), f"{name}: the log says what happened, once each "
                                             f"({words})")

        # No video file yet: the main window waits, and a clip moved in
        # starts the show.
        empty = x.temp_folder()
        session = x.XSession()
        proc = subprocess.Popen([player, "--show", empty], cwd="/",
                                env=dict(session.env, VIDEOPLAYER_SHOW_STATE=state),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            session.wait_window("Видео плеер")
            time.sleep(1)
            check(session.windows("Видео плеер") and screen_colour(session.screenshot()) is None,
                  "an empty folder: the main window waits")
            shutil.copy(os.path.join(args.media, CLIPS[0]), os.path.join(empty, ".arriving"))
            os.rename(os.path.join(empty, ".arriving"), os.path.join(empty, "1-red.mpg"))
            seen = x.settle(lambda: screen_colour(session.screenshot()) == "red", WAIT)
            check(seen and not session.windows("Видео плеер"),
                  "an empty folder: the clip moved in starts the show, full screen")
            content = read_state(state)
            check(content == os.path.join(empty, "1-red.mpg").encode() + b"\n",
                  f"an empty folder: the state file names the clip ({content!r})")
        finally:
            proc.kill()
            proc.wait()
            session.close()
            shutil.rmtree(empty, ignore_errors=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(state_dir, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
