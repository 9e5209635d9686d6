"""The kiosk session as installed, with the real player, on a private X
server with no window manager: the show starts by itself in the videos
folder; after `kill -SEGV` of the player the session starts it again and
the show goes on at the file after the one that was playing, with the
restart in kiosk.log, a file whose name holds a newline and a byte that is
not UTF-8 too (and there the session's stderr is the journal: each line
has its priority); TERM ends the session and the player with it, and so
do the skull's Yes and an X server that goes away, which both say was
lost."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_fullscreen import COLOURS, screen_colour  # noqa: E402

CLIPS = ["colors/1-red.mpg", "colors/2-green.mpeg", "colors/3-blue.avi"]
ORDER = [os.path.basename(c) for c in CLIPS]
COLOUR_OF = {"1-red.mpg": "red", "2-green.mpeg": "green", "3-blue.avi": "blue"}
# The red clip renamed: a newline, a byte that is not UTF-8, a backslash;
# and the name as the state file and the log write it.
ODD = b"1-red\nnight\xff\\.mpg"
ODD_ESCAPED = "1-red\\x0anight\\xff\\\\.mpg"


def build_dir(player):
    d = os.path.dirname(os.path.abspath(player))
    while d != "/" and not os.path.exists(os.path.join(d, "CMakeCache.txt")):
        d = os.path.dirname(d)
    return d


def install_session(player, scratch):
    """The session script as `make install` writes it, with its player line
    naming the player under test."""
    root = os.path.join(scratch, "root")
    subprocess.run(["cmake", "--install", build_dir(player), "--prefix", "/usr"],
                   env=dict(os.environ, DESTDIR=root), check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(root, "usr/libexec/videoplayer/kiosk-session")) as f:
        lines = f.read().splitlines(keepends=True)
    named = [i for i, line in enumerate(lines) if line == 'player="/usr/bin/videoplayer"\n']
    assert len(named) == 1, "the installed session has no player= line for /usr/bin/videoplayer"
    lines[named[0]] = f'player="{os.path.abspath(player)}"\n'
    script = os.path.join(scratch, "kiosk-session")
    with open(script, "w") as f:
        f.writelines(lines)
    return script


class Session:
    """The session script on a home of its own, in a process session of its
    own, with the clips in its videos folder."""

    def __init__(self, xs, script, media, scratch, name, odd=False, journal=False):
        self.home = os.path.join(scratch, name)
        videos = os.path.join(self.home, "Videos")
        self.videos = videos
        os.makedirs(os.path.join(self.home, ".config"))
        os.makedirs(videos)
        x.copy_clips(media, CLIPS, videos)
        if odd:
            os.rename(os.path.join(videos, ORDER[0]).encode(), os.path.join(videos.encode(), ODD))
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_VIDEOS_DIR="$HOME/Videos"\n')
        self.run_dir = os.path.join(scratch, name + "-run")
        os.mkdir(self.run_dir, 0o700)
        env = {k: v for k, v in xs.env.items()
               if not k.startswith("XDG_") and k != "JOURNAL_STREAM"}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.run_dir)
        self.stderr = open(os.path.join(scratch, name + ".stderr"), "w+")
        if journal:
            # The session's stderr stands for the journal's stream, as
            # systemd names it to a unit.
            st = os.fstat(self.stderr.fileno())
            env["JOURNAL_STREAM"] = f"{st.st_dev}:{st.st_ino}"
        self.proc = subprocess.Popen(["sh", script], env=env, cwd="/", start_new_session=True,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.state = os.path.join(self.run_dir, "videoplayer", f"kiosk-playing.{self.proc.pid}")
        # Where the session moves the state file after a crash, for the
        # next player to read.
        self.resume = os.path.join(self.run_dir, "videoplayer", f"kiosk-resume.{self.proc.pid}")
        self.log = os.path.join(self.home, ".local/state/videoplayer/kiosk.log")

    def processes(self):
        """{pid: name} of the processes still running in the session."""
        r = subprocess.run(["ps", "-o", "pid=,stat=,comm=", "-s", str(self.proc.pid)],
                           capture_output=True, text=True)
        found = {}
        for line in r.stdout.splitlines():
            pid, stat, comm = line.split(None, 2)
            if not stat.startswith("Z"):
                found[int(pid)] = comm
        return found

    def player(self):
        pids = [p for p, comm in self.processes().items() if comm == "videoplayer"]
        return pids[0] if len(pids) == 1 else None

    def playing(self, path=None):
        """The file the state file names, as it names it (escaped)."""
        try:
            with open(path or self.state, errors="replace") as f:
                return os.path.basename(f.read().strip()) or None
        except FileNotFoundError:
            return None

    def crashed_in(self):
        """The file the player was playing at a crash: the state file, or
        the one the session has moved it to by now."""
        return x.settle(lambda: self.playing() or self.playing(self.resume), 5)

    def stderr_lines(self):
        self.stderr.flush()
        with open(self.stderr.name, errors="replace") as f:
            return f.read().split("\n")

    def log_lines(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read().split("\n")[:-1]
        except FileNotFoundError:
            return []

    def end(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return "still running"

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.stderr.seek(0)
        tail = self.stderr.read().splitlines()[-10:]
        self.stderr.close()
        return tail


def first_colour(xs, timeout):
    """The first colour that fills the screen within `timeout` s, or None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        colour = screen_colour(xs.screenshot())
        if colour in COLOURS:
            return colour
        time.sleep(0.1)
    return None


def crash_and_term(check, xs, session):
    first = first_colour(xs, 30)
    check(first == "red", f"the show starts by itself at the first file (saw {first})")
    player = session.player()
    if not check(player is not None, "the player runs in the session"):
        return
    os.kill(player, signal.SIGSEGV)
    x.wait_until(lambda: not os.path.exists(f"/proc/{player}"), 10, "the player to end")
    died_at = time.time()
    was = session.crashed_in()
    if not check(was in ORDER, f"the state file names the file playing at the crash ({was})"):
        return
    nxt = ORDER[(ORDER.index(was) + 1) % len(ORDER)]

    # The session takes the state file away before it starts the player
    # again, so the first name that comes back is the new player's first file.
    again = x.settle(lambda: session.player() not in (None, player) and session.playing(), 15)
    started = time.time() - died_at
    check(again == nxt, f"the player is started again at the file after {was}: {again} "
                        f"({started:.1f} s after the crash)")
    colour = first_colour(xs, 10)
    check(colour == COLOUR_OF[nxt], f"{COLOUR_OF[nxt]} fills the screen (saw {colour})")

    # A sanitizer catches the signal itself and ends the player with its
    # own status instead.
    died = "SIGSEGV" if not os.environ.get("VIDEOPLAYER_SANITIZED") else "the player "
    restart = [line for line in session.log_lines() if " session: " in line and died in line
               and "skipping it" in line]
    check(len(restart) == 1 and f"/Videos/{was};" in restart[0] and "skipping it" in restart[0],
          f"kiosk.log says why the player was started again and what it skips ({restart})")
    own = [line for line in session.log_lines()
           if line.startswith("videoplayer: ") and " session: " not in line]
    check(len(own) >= 2, f"kiosk.log has the player's own lines too ({own[:2]})")
    other = [line for line in session.log_lines() if not line.startswith("videoplayer: ")]
    check(not other, f"and no line in another form ({other[:2]})")

    session.proc.send_signal(signal.SIGTERM)
    status = session.end()
    check(status == 0, f"TERM ends the session (status {status})")
    left = session.processes()
    check(not [c for c in left.values() if c in ("videoplayer", "sh")],
          f"neither the player nor the log's writer is left ({left})")
    lines = session.log_lines()
    last = (lines or [""])[-1]
    check(" session: TERM received" in last, f"kiosk.log ends with the session's end ({last})")
    # The player passed the TERM on to ends as its skull would, and says so.
    ended = [line for line in lines if line.endswith(" exit, by SIGTERM")]
    check(len(ended) == 1, f"the player's own end is in kiosk.log ({lines[-3:]})")


def odd_name_crash(check, xs, session):
    names = [ODD_ESCAPED] + ORDER[1:]
    first = first_colour(xs, 30)
    check(first == "red", f"the show starts at the file with a newline in its name (saw {first})")
    player = session.player()
    if not check(player is not None, "the player runs in the session"):
        return
    os.kill(player, signal.SIGSEGV)
    x.wait_until(lambda: not os.path.exists(f"/proc/{player}"), 10, "the player to end")
    was = session.crashed_in()
    if not check(was in names, f"the state file names the file playing, escaped ({was!r})"):
        return
    after = (names.index(was) + 1) % len(names)
    again = x.settle(lambda: session.player() not in (None, player) and session.playing(), 15)
    check(again == names[after], f"the player is started again at the file after {was!r}: "
                                 f"{again!r}")
    colour = first_colour(xs, 10)
    want = COLOUR_OF[ORDER[after]]
    check(colour == want, f"{want} fills the screen (saw {colour})")

    log = session.log_lines()
    restart = [line for line in log if " session: the player " in line and "skipping it" in line]
    check(len(restart) == 1 and f"{session.videos}/{was}; it starts again" in restart[0],
          f"kiosk.log's restart names the file as the state file does ({restart})")
    if was == ODD_ESCAPED:
        shown = [line for line in log if line.endswith(f"show started at {session.videos}/{was}")]
        check(len(shown) == 1, f"the player's own line names it the same ({log[:4]})")

    session.proc.send_signal(signal.SIGTERM)
    status = session.end()
    check(status == 0, f"TERM ends the session (status {status})")
    # The session's stderr is the journal's stream here: every line of the
    # player's and the session's begins with its priority, each once.
    lines = session.stderr_lines()
    bare = [line for line in lines if re.match(r"videoplayer: \d{4}-", line)]
    check(not bare, f"no log line on the journal's stream without its priority ({bare[:2]})")
    started = [line for line in lines if re.match(r"<6>videoplayer: \S+ started, version ", line)]
    check(len(started) == 2, f"each player's start is there once, as info ({len(started)})")
    warned = [line for line in lines if re.match(r"<4>videoplayer: \S+ session: the player ", line)]
    check(len(warned) == 1, f"the restart is a warning ({warned})")
    check(not [line for line in log if line.startswith("<")]
          and len([line for line in log if " started, version " in line]) == 2,
          "kiosk.log has the same lines, with no priority")


def skull(check, xs, session):
    first = first_colour(xs, 30)
    check(first == "red", f"the show starts by itself on a second server (saw {first})")
    xs.click(x.SCREEN_W // 2, x.SCREEN_H // 2)
    xs.wait_window("Видео плеер")
    time.sleep(0.5)
    xs.click(*x.SKULL)
    xs.wait_window("Confirm", timeout=5)
    xs.key("Return")
    status = session.end()
    check(status == 0, f"the skull's Yes ends the session (status {status})")
    last = (session.log_lines() or [""])[-1]
    check(" session: the player ended (the skull's Yes)" in last,
          f"kiosk.log ends with the session's end ({last})")


def lost_display(check, xs, session):
    first = first_colour(xs, 30)
    check(first == "red", f"the show starts by itself on a third server (saw {first})")
    xs.take_away()
    status = session.end()
    check(status == 1, f"a display that has gone ends the session (status {status})")
    left = session.processes()
    check(not [c for c in left.values() if c in ("videoplayer", "sh")],
          f"neither the player nor the log's writer is left ({left})")
    lines = session.log_lines()
    last = (lines or [""])[-1]
    check(f"the display {xs.display} was lost; the session ends" in last,
          f"kiosk.log ends with the session's end ({last})")
    own = [line for line in lines if " session: " not in line
           and f" the display {xs.display} was lost: " in line]
    check(len(own) == 1, f"and the player said the display was lost ({lines[-3:]})")


def main():
    args = x.parse_args()
    check = x.Check()
    if not shutil.which("xdpyinfo"):
        print("skip: no xdpyinfo (x11-utils; tools/setup-deps.sh installs it)")
        check.finish()
    scratch = tempfile.mkdtemp(prefix="vp-e2e-kiosk-")
    try:
        script = install_session(args.player, scratch)
        for name, steps, odd in (("crash", crash_and_term, False),
                                 ("odd name", odd_name_crash, True), ("skull", skull, False),
                                 ("lost display", lost_display, False)):
            # Each on an X server of its own: the last one takes its away.
            xs = x.XSession()
            session = Session(xs, script, args.media, scratch, name.replace(" ", "-"), odd=odd,
                              journal=odd)
            try:
                steps(check, xs, session)
            except AssertionError as e:
                check(False, f"{name}: {e}")
            finally:
                tail = session.close()
                xs.close()
                if check.failed:
                    print(f"{name}: the session's stderr ends with:", *tail, sep="\n  ")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
