"""The window rules on real desktops. With no window manager (a kiosk), under
a stacking manager with a taskbar (icewm) and under a tiling one with a bar
(i3), under awesome, whose bar is at the top, and under xfwm4 (Xfce's) with a
panel that keeps itself above the others: both windows cover the whole
screen over every panel, the player has one window on screen and in the
manager's list at every moment, and after a dialog the keyboard reaches the
file list again."""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

# A bar in white at the bottom, so that a bar left on top shows.
I3_CONFIG = """# i3 config file (v4)
font pango:DejaVu Sans 8
bar {
    position bottom
    colors {
        background #ffffff
    }
}
"""

# Rows 0, 1, 2; the long clip plays on in full screen for the whole test.
CLIPS = ["colors/1-red.mpg", "broken.avi", "long/long.avi"]
SCREEN = (0, 0, x.SCREEN_W, x.SCREEN_H)
# Under a sanitizer (VIDEOPLAYER_SANITIZED, set by the build) the player runs
# several times slower: each wait gets that much longer.
WAIT = 20.0 if os.environ.get("VIDEOPLAYER_SANITIZED") else 5.0


def managers(home):
    config = os.path.join(home, "i3.conf")
    with open(config, "w") as f:
        f.write(I3_CONFIG)
    # awesome's default configuration, with its bar at the top. The last
    # element: whether a panel of the harness's (x.Panel) runs beside.
    return [("no window manager", None, False), ("icewm", ["icewm"], False),
            ("i3", ["i3", "-c", config], False), ("awesome", ["awesome"], False),
            ("xfwm4", ["xfwm4", "--compositor=off", "--sm-client-disable"], True)]


def bottom_strip(shot):
    """Mean colour of the screen's lowest 16 rows, where the panels are."""
    return shot.mean(0, shot.height - 16, shot.width, 16)


def selected_row(shot):
    """The highlighted row of the file list, or None."""
    for i in range(len(CLIPS)):
        if max(shot.mean(250, x.file_row(i)[1] - 3, 40, 6)) > 60:
            return i
    return None


def one_window(check, session, name, what, main):
    """Exactly one window of the player on screen, covering the screen, the
    main window or not; and one in the manager's list, where it keeps one."""
    windows = x.mapped_player_windows(session)
    check(len(windows) == 1, f"{name}: {what}: one window of the player on screen ({len(windows)})")
    if windows:
        geometry = x.window_geometry(session, windows[0])
        check(geometry == SCREEN, f"{name}: {what}: it covers the whole screen ({geometry})")
        is_main = windows[0] in [int(w) for w in session.windows("Видео плеер")]
        check(is_main == main, f"{name}: {what}: it is the {'main' if main else 'full-screen'} window")
        if x.wm_running(session):
            check("_NET_WM_STATE_FULLSCREEN" in x.wm_state(session, windows[0]),
                  f"{name}: {what}: the manager holds it full screen")
    clients = x.net_client_list(session)
    if clients is not None and x.wm_running(session):
        mine = [w for w in clients if "videoplayer" in
                session.run("xprop", "-id", str(w), "WM_CLASS", check=False).stdout]
        check(len(mine) == 1, f"{name}: {what}: the manager lists the player once ({len(mine)})")


def settled(session, main):
    """One window of the player on screen over the whole screen, the main
    window or not: what each step waits for before it is checked."""
    windows = x.mapped_player_windows(session)
    return (len(windows) == 1 and x.window_geometry(session, windows[0]) == SCREEN and
            (windows[0] in [int(w) for w in session.windows("Видео плеер")]) == main)


def focus_on_main(session):
    main = [int(w) for w in session.windows("Видео плеер")]
    focus = session.run("xdotool", "getwindowfocus", check=False).stdout.strip()
    return bool(focus) and int(focus) in main


def keyboard_reaches_the_list(check, session, name, after, key, row_after):
    check(x.settle(lambda: focus_on_main(session), WAIT),
          f"{name}: after {after} the focus is on the main window")
    session.key(key)
    x.settle(lambda: selected_row(session.screenshot()) == row_after, WAIT)
    row = selected_row(session.screenshot())
    check(row == row_after, f"{name}: after {after} {key} moves the list's selection to row "
                            f"{row_after} (row {row})")


def has_picture(shot, left, top, width, height):
    return shot.distinct_colours(left, top, width, height, step=8) > 8


def picture_alone(shot):
    """The full-screen picture, with nothing over the black band below it."""
    return has_picture(shot, 200, 300, 624, 168) and max(bottom_strip(shot)) < 30


def back_alone(shot):
    """The main window's panel playing, with nothing over its black bottom."""
    return has_picture(shot, *x.VIDEO) and max(bottom_strip(shot)) < 30


def run_under(check, args, name, command, panel, home):
    folder = x.temp_folder()
    x.copy_clips(args.media, CLIPS, folder)
    session = x.XSession()
    session.env["HOME"] = home
    wm = player = bar = None
    try:
        if command:
            wm = x.start_window_manager(session, command)
        if panel:
            bar = x.Panel(session)
        player = x.Player(session, args.player, folder)
        x.settle(lambda: settled(session, main=True), WAIT)
        one_window(check, session, name, "at start", main=True)
        strip = bottom_strip(session.screenshot())
        check(max(strip) < 30, f"{name}: no panel over the main window ({strip})")

        # A failure box, then the exit question answered No: the keyboard
        # is back in the list each time.
        session.double_click(*x.file_row(1))
        session.wait_window("Videoplayer")
        session.key("Return")
        session.wait_window("Videoplayer", gone=True)
        keyboard_reaches_the_list(check, session, name, "the failure box", "Down", 2)
        session.click(*x.SKULL)
        session.wait_window("Confirm")
        session.key("Escape")
        session.wait_window("Confirm", gone=True)
        keyboard_reaches_the_list(check, session, name, "the exit question", "Up", 1)

        session.double_click(*x.file_row(2))
        x.settle(lambda: has_picture(session.screenshot(), *x.VIDEO), WAIT)
        for turn in ("first", "second"):
            session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)
            x.settle(lambda: settled(session, main=False), WAIT)
            one_window(check, session, name, f"full screen, {turn} time", main=False)
            # The 16:9 picture on a 4:3 screen: black bands above and below,
            # where a panel left on top would show.
            x.settle(lambda: picture_alone(session.screenshot()), WAIT)
            shot = session.screenshot()
            check(picture_alone(shot),
                  f"{name}: full screen, {turn} time: the picture and nothing over it "
                  f"({bottom_strip(shot)})")
            session.click(x.SCREEN_W // 2, x.SCREEN_H // 2)
            x.settle(lambda: settled(session, main=True), WAIT)
            one_window(check, session, name, f"back, {turn} time", main=True)
            x.settle(lambda: back_alone(session.screenshot()), WAIT)
            shot = session.screenshot(f"/tmp/vp-desktop-{name.replace(' ', '-')}.png"
                                      if args.keep else None)
            check(has_picture(shot, *x.VIDEO),
                  f"{name}: back, {turn} time: the picture goes on in the panel")
            check(max(bottom_strip(shot)) < 30,
                  f"{name}: back, {turn} time: no panel over the main window "
                  f"({bottom_strip(shot)})")

        session.click(*x.SKULL)
        session.wait_window("Confirm")
        session.key("Return")
        check(player.wait_exit() == 0, f"{name}: Yes ends the player with status 0")
    finally:
        if player:
            player.kill()
        if bar:
            bar.close()
        x.stop_window_manager(wm)
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    args = x.parse_args()
    check = x.Check()
    home = tempfile.mkdtemp(prefix="vp-e2e-home-")
    try:
        for name, command, panel in managers(home):
            if command and not shutil.which(command[0]):
                print(f"skip {name}: {command[0]} is not installed (tools/setup-deps.sh installs it)")
                continue
            run_under(check, args, name, command, panel, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
