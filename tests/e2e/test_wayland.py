"""The player on Qt's wayland platform, under weston with its desktop shell
(a panel) and its kiosk shell: it starts (here opening a file from the
command line), plays, enters and leaves full screen again and again with the
picture and the window undamaged, shows the exit question over an undamaged window,
and ends with status 0. weston runs on its X11 backend inside a private
Xvfb, which lets xdotool give it the mouse and the keyboard."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

# The shell, and whether the exit question is answered there. Under the
# desktop shell, weston's X11 backend stops following the X pointer and
# keyboard once the question is up (by hand, in a weston that has run for a
# while, Enter ends the player there too); the kiosk shell takes them.
SHELLS = [("desktop-shell.so", False), ("kiosk-shell.so", True)]
# Under a sanitizer (VIDEOPLAYER_SANITIZED, set by the build) the player runs
# several times slower: each wait gets that much longer.
WAIT = 20.0 if os.environ.get("VIDEOPLAYER_SANITIZED") else 5.0


def is_red(c):
    return c[0] > 180 and c[1] < 60 and c[2] < 60


def is_black(c):
    return max(c) < 30


def light_area(shot):
    """The bounding box (left, top, right, bottom) of the light grey dialog on
    the black window, or None."""
    xs, ys = [], []
    for y in range(0, shot.height, 4):
        for x0 in range(0, shot.width, 4):
            c = shot.pixel(x0, y)
            if min(c) > 200 and max(c) - min(c) < 20:
                xs.append(x0)
                ys.append(y)
    if len(xs) < 200:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def start_weston(session, runtime, shell):
    socket = "vp-wayland-0"
    weston = subprocess.Popen(
        ["weston", "--backend=x11-backend.so", "--use-pixman", f"--shell={shell}",
         f"--width={x.SCREEN_W}", f"--height={x.SCREEN_H}", f"--socket={socket}",
         "--idle-time=0", "--no-config"],
        env=dict(session.env, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    x.wait_until(lambda: os.path.exists(os.path.join(runtime, socket)) or weston.poll() is not None,
                 20, "weston's socket")
    if weston.poll() is not None:
        raise AssertionError(f"weston ended at once (status {weston.returncode})")
    time.sleep(1.5)  # the shell's own clients (panel, background) come up
    return weston, socket


def run_under(check, args, shell, answer):
    folder = x.temp_folder()
    x.copy_clips(args.media, ["colors/1-red.mpg"], folder)
    runtime = tempfile.mkdtemp(prefix="vp-e2e-runtime-")
    session = x.XSession()
    weston = player = None
    name = shell.replace(".so", "")
    failed_before = len(check.failed)
    try:
        weston, socket = start_weston(session, runtime, shell)
        env = dict(session.env, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket,
                   QT_QPA_PLATFORM="wayland")
        env.pop("DISPLAY")
        # No session bus: the compositor's inhibitor is all there is.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        # Its output goes to a file: a pipe nobody reads fills up and stops it.
        log = open(os.path.join(runtime, "player.log"), "w+")
        player = subprocess.Popen([os.path.abspath(args.player), "1-red.mpg"], cwd=folder, env=env,
                                  stdout=log, stderr=subprocess.STDOUT)
        panel = (x.VIDEO[0] + 60, x.VIDEO[1] + 60, 200, 120)
        try:
            x.wait_until(lambda: player.poll() is not None or
                         is_red(session.screenshot().mean(*panel)), 20, "the clip in the panel")
        except AssertionError:
            pass
        if player.poll() is not None:
            log.seek(0)
            print(log.read())
        check(player.poll() is None, f"{name}: the player runs ({player.poll()})")
        if player.poll() is not None:
            return
        # weston gives the pointer to a surface that appeared under it only
        # once the pointer moves.
        session.move(100, 100)
        session.move(200, 200)
        shot = session.screenshot()
        check(is_red(shot.mean(*panel)), f"{name}: the file given plays in the panel "
                                         f"({shot.mean(*panel)})")
        # weston 10 offers no idle inhibitor: the log says so once, at start.
        log.seek(0)
        blanks = log.read().count("the screen may blank during play")
        check(blanks == 1, f"{name}: the log says once that the screen may blank ({blanks})")
        for turn in ("first", "second", "third"):
            session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)

            def corners():
                shot = session.screenshot()
                return [shot.mean(0, 0, 40, 40),
                        shot.mean(x.SCREEN_W - 40, x.SCREEN_H - 40, 40, 40)]

            x.settle(lambda: all(is_red(c) for c in corners()), WAIT)
            seen = corners()
            check(all(is_red(c) for c in seen),
                  f"{name}: full screen, {turn} time: the picture covers the screen ({seen})")
            session.click(x.SCREEN_W // 2, x.SCREEN_H // 2)

            def back(shot):
                return is_red(shot.mean(*panel)) and is_black(shot.mean(330, 600, 300, 100))

            x.settle(lambda: back(session.screenshot()), WAIT)
            shot = session.screenshot()
            check(back(shot),
                  f"{name}: back, {turn} time: the picture in the panel, the window black "
                  f"({shot.mean(*panel)}, {shot.mean(330, 600, 300, 100)})")

        session.move(x.SKULL[0] - 10, x.SKULL[1] - 10)
        time.sleep(0.3)
        session.click(*x.SKULL)
        x.settle(lambda: light_area(session.screenshot()) is not None, WAIT)
        shot = session.screenshot("/tmp/vp-wayland-question.png" if args.keep else None)
        check(light_area(shot) is not None, f"{name}: the exit question is up")
        check(is_red(shot.mean(*panel)) and is_black(shot.mean(330, 600, 300, 100)),
              f"{name}: with the exit question up the window is as it was "
              f"({shot.mean(*panel)}, {shot.mean(330, 600, 300, 100)})")
        if not answer:
            print(f"{name}: the question is not answered here (see SHELLS)")
            return
        session.key("Return")
        try:
            status = player.wait(15)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"{name}: Yes ends the player with status 0 ({status})")
    finally:
        if player and len(check.failed) > failed_before:
            # What the player said (a sanitizer's report among it) and
            # whether it still ran, for a failure that does not come again.
            log.seek(0)
            print(f"{name}: the player's status {player.poll()}; its output:")
            print(log.read()[-4000:])
        if player and player.poll() is None:
            player.kill()
            player.wait()
        if weston:
            weston.terminate()
            weston.wait(10)
        session.close()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    args = x.parse_args()
    check = x.Check()
    if not shutil.which("weston"):
        print("skip: weston is not installed (tools/setup-deps.sh installs it)")
    else:
        for shell, answer in SHELLS:
            run_under(check, args, shell, answer)
    check.finish()


if __name__ == "__main__":
    main()
