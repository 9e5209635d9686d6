"""Two monitors, the right one primary, on an X server with two outputs
(Xorg's dummy driver): the player opens on the primary monitor, and full
screen and the exit question appear on the monitor that holds the main
window, also after the window was moved to the other one. Without a window
manager and under icewm. Skips, saying why, where no such server can run
(Xorg needs root here)."""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

XORG_CONF = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768"
    Virtual 2048 768
  EndSubSection
EndSection
"""

LEFT = (0, 0, 1024, 768)
RIGHT = (1024, 0, 1024, 768)


def two_monitor_server(scratch):
    """An X session with DUMMY0 on the left and DUMMY1, primary, on the right;
    None with the reason where it cannot be had."""
    if os.geteuid() != 0:
        return None, "Xorg with a configuration of our own needs root"
    if not shutil.which("Xorg") or not os.path.exists(
            "/usr/lib/xorg/modules/drivers/dummy_drv.so"):
        return None, "no Xorg or no dummy driver (tools/setup-deps.sh installs them)"
    conf = os.path.join(scratch, "xorg.conf")
    with open(conf, "w") as f:
        f.write(XORG_CONF)
    try:
        session = x.XSession(server=["Xorg", "-config", conf, "-logfile",
                                     os.path.join(scratch, "xorg.log"), "-noreset",
                                     "-nolisten", "tcp"])
    except RuntimeError as e:
        return None, f"Xorg did not start ({e})"
    session.run("xrandr", "--addmode", "DUMMY1", "1024x768", check=False)
    session.run("xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0",
                "--primary", check=False)
    monitors = session.run("xrandr", "--listmonitors", check=False).stdout
    if "Monitors: 2" not in monitors or "*DUMMY1" not in monitors:
        session.close()
        return None, f"the dummy driver gave no second monitor: {monitors!r}"
    return session, None


def centre_monitor(geometry):
    cx = geometry[0] + geometry[2] // 2
    return "left" if cx < 1024 else "right"


def main_window(session):
    ids = session.windows("Видео плеер")
    return int(ids[0]) if ids else None


def question_monitor(session):
    ids = session.wait_window("Confirm", timeout=5)
    return centre_monitor(x.window_geometry(session, ids[0]))


def run(check, session, args, name, folder, move):
    player = x.Player(session, args.player, folder, args=["long.avi"])
    try:
        main = x.settle(lambda: main_window(session))
        x.settle(lambda: x.window_geometry(session, main) == RIGHT)
        check(x.window_geometry(session, main) == RIGHT,
              f"{name}: the player opens on the primary (right) monitor "
              f"({x.window_geometry(session, main)})")
        places = [("right", RIGHT)]
        if move:
            places.append(("left", LEFT))
        for monitor, geometry in places:
            if monitor == "left":
                session.run("xdotool", "windowmove", str(main), "0", "0")
                x.settle(lambda: x.window_geometry(session, main) == LEFT)
                check(x.window_geometry(session, main) == LEFT,
                      f"{name}: moved, the window covers the left monitor "
                      f"({x.window_geometry(session, main)})")
            origin = geometry[0]
            session.click(origin + x.VIDEO[0] + 100, x.VIDEO[1] + 100)

            def full_screen(windows):
                return (len(windows) == 1 and windows[0] != main
                        and x.window_geometry(session, windows[0]) == geometry)

            x.settle(lambda: full_screen(x.mapped_player_windows(session)))
            windows = x.mapped_player_windows(session)
            check(len(windows) == 1 and windows[0] != main and
                  x.window_geometry(session, windows[0]) == geometry,
                  f"{name}: full screen on the {monitor} monitor "
                  f"({[x.window_geometry(session, w) for w in windows]})")
            session.click(origin + 512, 384)
            x.settle(lambda: x.window_geometry(session, main) == geometry
                     and main in x.mapped_player_windows(session))
            check(x.window_geometry(session, main) == geometry,
                  f"{name}: back on the {monitor} monitor ({x.window_geometry(session, main)})")
            session.click(origin + x.SKULL[0], x.SKULL[1])
            where = question_monitor(session)
            check(where == monitor, f"{name}: the exit question on the {monitor} monitor ({where})")
            session.key("Escape")
            session.wait_window("Confirm", gone=True)
            time.sleep(0.3)
    finally:
        player.kill()


def main():
    args = x.parse_args()
    check = x.Check()
    scratch = tempfile.mkdtemp(prefix="vp-e2e-monitors-")
    folder = x.temp_folder()
    x.copy_clips(args.media, ["long/long.avi"], folder)
    try:
        # A server for each row: a child the engine may leave behind (a D-Bus
        # launcher) can keep a killed player's window on screen.
        for name, manager, move in [("no window manager", None, True),
                                    ("icewm", ["icewm"], False)]:
            if manager and not shutil.which(manager[0]):
                print(f"skip {name}: not installed (tools/setup-deps.sh installs it)")
                continue
            session, why = two_monitor_server(scratch)
            if session is None:
                print(f"skip: {why}")
                break
            wm = None
            try:
                session.env["HOME"] = scratch
                if manager:
                    wm = x.start_window_manager(session, manager)
                run(check, session, args, name, folder, move=move)
            finally:
                x.stop_window_manager(wm)
                session.close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
