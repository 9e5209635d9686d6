"""A monitor unplugged and plugged in again under the player, on an X server
with two outputs (Xorg's dummy driver), the right one primary: the show on
the right monitor moves to the left one when the right one goes and plays
on, stays over one monitor when it comes back, and a click brings the main
window back over the monitor the show was on; the main window, too, covers
the monitor that is left when its own goes. Without a window manager and
under icewm. Skips, saying why, where no such server can run (Xorg needs
root here)."""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import test_monitors as m  # noqa: E402
import xharness as x  # noqa: E402

WAIT = 20.0 if os.environ.get("VIDEOPLAYER_SANITIZED") else 5.0
LEFT, RIGHT = m.LEFT, m.RIGHT


def unplug_right(session):
    session.run("xrandr", "--output", "DUMMY1", "--off")


def plug_right(session):
    session.run("xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0",
                "--primary")


def front(session):
    """(geometry, is the main window) of the one window of the player on
    screen, or None."""
    windows = x.mapped_player_windows(session)
    if len(windows) != 1:
        return None
    return x.window_geometry(session, windows[0]), windows[0] == m.main_window(session)


def covers(session, places, main):
    seen = front(session)
    return seen is not None and seen[0] in places and seen[1] == main


def picture_moves(session, geometry):
    left, top, w, h = geometry
    first = session.screenshot().mean(left, top, w, h)
    return x.settle(lambda: session.screenshot().mean(left, top, w, h) != first, WAIT)


def run(check, session, args, name, folder):
    player = x.Player(session, args.player, folder, args=["long.avi"])
    try:
        x.settle(lambda: covers(session, [RIGHT], main=True), WAIT)
        session.click(RIGHT[0] + x.VIDEO[0] + 100, x.VIDEO[1] + 100)
        x.settle(lambda: covers(session, [RIGHT], main=False), WAIT)
        check(covers(session, [RIGHT], main=False),
              f"{name}: the show on the right monitor ({front(session)})")

        unplug_right(session)
        x.settle(lambda: covers(session, [LEFT], main=False), WAIT)
        check(covers(session, [LEFT], main=False),
              f"{name}: right monitor unplugged: the show covers the left one ({front(session)})")
        check(picture_moves(session, LEFT), f"{name}: right monitor unplugged: the show goes on")

        plug_right(session)
        time.sleep(1.0)
        x.settle(lambda: covers(session, [LEFT, RIGHT], main=False), WAIT)
        check(covers(session, [LEFT, RIGHT], main=False),
              f"{name}: plugged in again: the show covers a monitor ({front(session)})")
        place = front(session)[0] if front(session) else LEFT
        check(picture_moves(session, place), f"{name}: plugged in again: the show goes on")

        session.click(place[0] + 512, 384)
        x.settle(lambda: covers(session, [place], main=True), WAIT)
        check(covers(session, [place], main=True),
              f"{name}: back from the show, the main window covers the show's monitor {place} "
              f"({front(session)})")

        # xrandr moves the monitor that is left to the screen's origin.
        session.run("xrandr", "--output", "DUMMY0" if place == LEFT else "DUMMY1", "--off")
        left = x.monitors(session)
        x.settle(lambda: covers(session, left, main=True), WAIT)
        check(len(left) == 1 and covers(session, left, main=True),
              f"{name}: its monitor unplugged, the main window covers the other one {left} "
              f"({front(session)})")
        check(player.alive(), f"{name}: the player is still running")
    finally:
        player.kill()


def main():
    args = x.parse_args()
    check = x.Check()
    scratch = tempfile.mkdtemp(prefix="vp-e2e-unplug-")
    folder = x.temp_folder()
    x.copy_clips(args.media, ["long/long.avi"], folder)
    try:
        for name, manager in [("no window manager", None), ("icewm", ["icewm"])]:
            if manager and not shutil.which(manager[0]):
                print(f"skip {name}: not installed (tools/setup-deps.sh installs it)")
                continue
            session, why = m.two_monitor_server(scratch)
            if session is None:
                print(f"skip: {why}")
                break
            wm = None
            try:
                session.env["HOME"] = scratch
                if manager:
                    wm = x.start_window_manager(session, manager)
                run(check, session, args, name, folder)
            finally:
                x.stop_window_manager(wm)
                session.close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
