"""The hand-over between the player's two windows under window managers
that list their clients (icewm; awesome, with its top bar): going into the
show and back, again and again, a taskbar lists the player once at every
moment: the full-screen window, mapped over the main one for the moment of
a switch, is left out of taskbars and pagers, and both windows are in the
manager's _NET_CLIENT_LIST only for such moments (every change of the list
is seen, through `xprop -spy`); each window covers the whole screen, over
the bar too. The moments with neither window listed are printed."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

MANAGERS = [("icewm", ["icewm"]), ("awesome", ["awesome"])]
TURNS = 4
SCREEN = (0, 0, x.SCREEN_W, x.SCREEN_H)
WAIT = 20.0 if os.environ.get("VIDEOPLAYER_SANITIZED") else 5.0


class ClientListSpy:
    """Every value the root's _NET_CLIENT_LIST takes, with the time it was
    seen."""

    def __init__(self, session):
        self.values = []
        self.proc = subprocess.Popen(
            ["stdbuf", "-oL", "xprop", "-root", "-spy", "_NET_CLIENT_LIST"], env=session.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            ids = [int(w, 16) for w in line.partition("#")[2].replace(",", " ").split()]
            self.values.append((time.monotonic(), ids))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.reader.join(10)


def covers(session, main):
    windows = x.mapped_player_windows(session)
    return (len(windows) == 1 and x.window_geometry(session, windows[0]) == SCREEN and
            (windows[0] in [int(w) for w in session.windows("Видео плеер")]) == main)


def front_geometry(session):
    return [x.window_geometry(session, w) for w in x.mapped_player_windows(session)]


def run_under(check, args, name, command, home):
    folder = x.temp_folder()
    x.copy_clips(args.media, ["long/long.avi"], folder)
    session = x.XSession()
    session.env["HOME"] = home
    wm = player = spy = None
    try:
        wm = x.start_window_manager(session, command)
        spy = ClientListSpy(session)
        player = x.Player(session, args.player, folder)
        x.settle(lambda: covers(session, main=True), WAIT)
        check(covers(session, main=True),
              f"{name}: the main window covers the screen ({front_geometry(session)})")
        session.double_click(*x.file_row(0))
        x.settle(lambda: x.picture_shows(session.screenshot()), WAIT)
        for turn in range(1, TURNS + 1):
            session.click(x.VIDEO[0] + 100, x.VIDEO[1] + 100)
            x.settle(lambda: covers(session, main=False), WAIT)
            check(covers(session, main=False),
                  f"{name}: show {turn}: the full-screen window covers the screen "
                  f"({front_geometry(session)})")
            full = [w for w in x.mapped_player_windows(session)
                    if w not in [int(m) for m in session.windows("Видео плеер")]]
            state = x.wm_state(session, full[0]) if full else set()
            # (awesome, which has no pager, drops the pager's state.)
            check("_NET_WM_STATE_SKIP_TASKBAR" in state,
                  f"{name}: show {turn}: the full-screen window is left out of taskbars "
                  f"({sorted(state)})")
            session.click(x.SCREEN_W // 2, x.SCREEN_H // 2)
            x.settle(lambda: covers(session, main=True), WAIT)
            check(covers(session, main=True),
                  f"{name}: back {turn}: the main window covers the screen "
                  f"({front_geometry(session)})")
        time.sleep(0.5)
        spy.stop()

        seen = {w for _, ids in spy.values for w in ids}
        mine = {w for w in seen if "videoplayer" in
                session.run("xprop", "-id", str(w), "WM_CLASS", check=False).stdout}
        counts = [(t, len([w for w in ids if w in mine])) for t, ids in spy.values]
        changes = sum(1 for a, b in zip(counts, counts[1:]) if a[1] != b[1])
        check(len(mine) == 2 and changes >= 2 * TURNS,
              f"{name}: the spy saw both windows and the hand-overs "
              f"({len(mine)} windows, {changes} changes)")
        # Both listed only for the moment of a switch, never for good.
        spans, since = [], None
        for t, n in counts:
            if n > 1 and since is None:
                since = t
            elif n <= 1 and since is not None:
                spans.append(round((t - since) * 1000))
                since = None
        check(since is None and all(span < 1500 for span in spans),
              f"{name}: both windows in the client list only during a switch ({spans} ms"
              f"{', and at the end' if since is not None else ''})")
        gaps = []
        left = None
        for (_, before), (t, n) in zip(counts, counts[1:]):
            if before > 0 and n == 0:
                left = t
            elif n > 0 and left is not None:
                gaps.append(round((t - left) * 1000))
                left = None
        print(f"{name}: neither window listed for {gaps} ms")
    finally:
        if spy and spy.proc.poll() is None:
            spy.stop()
        if player:
            player.kill()
        x.stop_window_manager(wm)
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    args = x.parse_args()
    check = x.Check()
    home = tempfile.mkdtemp(prefix="vp-e2e-home-")
    try:
        for name, command in MANAGERS:
            if not shutil.which(command[0]):
                print(f"skip {name}: {command[0]} is not installed "
                      "(tools/setup-deps.sh installs it)")
                continue
            run_under(check, args, name, command, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
