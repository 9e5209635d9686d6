"""Screens that change under a running player: the screen made smaller and
larger, its output switched off and on again (a cable pulled and put back),
split into two monitors and made one again. After each change the window
in front covers the monitor it is on, in the main window and in the show,
and the show's picture goes on moving; the main window comes back over the
screen as it is now. With no window manager, under icewm, i3 and awesome."""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

MAX_W, MAX_H = 1600, 1200
WAIT = 20.0 if os.environ.get("VIDEOPLAYER_SANITIZED") else 5.0
I3_CONFIG = """# i3 config file (v4)
font pango:DejaVu Sans 8
bar {
    position bottom
}
"""


def resize(w, h):
    return lambda session: x.set_screen_size(session, w, h)


def cable_out_and_in(session):
    # xrandr reports an error for the screen's size it then tries to set;
    # the output goes off all the same.
    session.run("xrandr", "--output", "screen", "--off", check=False)
    x.wait_until(lambda: x.monitors(session) == [], 5, "the output to go off")
    time.sleep(1.0)
    x.set_screen_size(session, 1024, 768)


def split(session):
    # Uneven, so that the window's middle lies on the left monitor.
    session.run("xrandr", "--setmonitor", "left", "640/100x768/100+0+0", "screen")
    session.run("xrandr", "--setmonitor", "right", "384/60x768/100+640+0", "none")


def join(session):
    session.run("xrandr", "--delmonitor", "left")
    session.run("xrandr", "--delmonitor", "right")


# What is done to the screen, and what the window in front covers then.
STEPS = [
    ("smaller", resize(800, 600), (0, 0, 800, 600)),
    ("larger", resize(1280, 1024), (0, 0, 1280, 1024)),
    ("cable out and in", cable_out_and_in, (0, 0, 1024, 768)),
    ("split in two", split, (0, 0, 640, 768)),
    ("one monitor again", join, (0, 0, 1024, 768)),
]


def front(session):
    """The one window of the player on screen, or None."""
    windows = x.mapped_player_windows(session)
    return windows[0] if len(windows) == 1 else None


def covers(session, geometry, main):
    w = front(session)
    return (w is not None and x.window_geometry(session, w) == geometry and
            (w in [int(m) for m in session.windows("Видео плеер")]) == main)


def front_geometry(session):
    w = front(session)
    return x.window_geometry(session, w) if w else x.mapped_player_windows(session)


def picture_moves(session, geometry):
    """Two looks at the screen a moment apart differ (the clip's counter)."""
    first = session.screenshot()
    left, top, w, h = geometry

    def changed():
        return session.screenshot().mean(left, top, w, h) != first.mean(left, top, w, h)

    return x.settle(changed, WAIT)


def run_under(check, args, name, command, home):
    folder = x.temp_folder()
    x.copy_clips(args.media, ["long/long.avi"], folder)
    session = x.XSession(MAX_W, MAX_H)
    session.env["HOME"] = home
    wm = player = None
    try:
        x.set_screen_size(session, 1024, 768)
        if command:
            wm = x.start_window_manager(session, command)
        player = x.Player(session, args.player, folder)
        for where, main in (("main window", True), ("show", False)):
            if not main:
                session.double_click(*x.file_row(0))
                x.settle(lambda: x.picture_shows(session.screenshot()), WAIT)
                session.click(x.VIDEO[0] + 100, x.VIDEO[1] + 100)
                x.settle(lambda: covers(session, (0, 0, 1024, 768), main=False), WAIT)
            for step, change, geometry in STEPS:
                change(session)
                x.settle(lambda: covers(session, geometry, main), WAIT)
                check(covers(session, geometry, main),
                      f"{name}: {where}, {step}: the {where} covers {geometry} "
                      f"({front_geometry(session)})")
                if not main:
                    check(picture_moves(session, geometry),
                          f"{name}: show, {step}: the picture goes on")
        # Back to a screen the main window has not seen, from the show.
        x.set_screen_size(session, 800, 600)
        x.settle(lambda: covers(session, (0, 0, 800, 600), main=False), WAIT)
        session.click(400, 300)
        x.settle(lambda: covers(session, (0, 0, 800, 600), main=True), WAIT)
        check(covers(session, (0, 0, 800, 600), main=True),
              f"{name}: back from the show, the main window covers the screen as it is now "
              f"({front_geometry(session)})")
        check(player.alive(), f"{name}: the player is still running")
    finally:
        if player:
            player.kill()
        x.stop_window_manager(wm)
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    args = x.parse_args()
    check = x.Check()
    home = tempfile.mkdtemp(prefix="vp-e2e-home-")
    config = os.path.join(home, "i3.conf")
    with open(config, "w") as f:
        f.write(I3_CONFIG)
    try:
        for name, command in [("no window manager", None), ("icewm", ["icewm"]),
                              ("i3", ["i3", "-c", config]), ("awesome", ["awesome"])]:
            if command and not shutil.which(command[0]):
                print(f"skip {name}: {command[0]} is not installed "
                      "(tools/setup-deps.sh installs it)")
                continue
            run_under(check, args, name, command, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
