"""The window rules on real desktops. With no window manager (a kiosk), under
a stacking manager with a taskbar (icewm) and under a tiling one with a bar
(i3), under awesome, whose bar is at the top, and under xfwm4 (Xfce's) with a
panel that keeps itself above the others: both windows cover the whole
screen over every panel, the player has one window on screen and in the
manager's list once a switch is over, no frame of the desktop shows at a
switch between the two windows (a strip of the panel grabbed in a loop
stays black), no panel comes over the main window while a box is up, a
close request to the full-screen window leaves it every time, and after a
dialog the keyboard reaches the file list again."""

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
    # awesome's default configuration, with its bar at the top. Then whether
    # a panel of the harness's (x.Panel) runs beside, and the strip of the
    # screen where the panel (or the bare root) shows: black in both of the
    # player's windows.
    bottom, top_right = (0, x.SCREEN_H - 16, x.SCREEN_W, 16), (760, 0, x.SCREEN_W - 760, 16)
    return [("no window manager", None, False, bottom), ("icewm", ["icewm"], False, bottom),
            ("i3", ["i3", "-c", config], False, bottom),
            ("awesome", ["awesome"], False, top_right),
            ("xfwm4", ["xfwm4", "--compositor=off", "--sm-client-disable"], True, bottom)]


# Round trips into full screen and back, watched for a frame of the desktop.
ROUND_TRIPS = 5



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
    # i3 writes its client list only when its stacking order changes below
    # the top window: a window mapped full screen over another is listed
    # late, and one withdrawn may stay listed.
    if clients is not None and x.wm_running(session) and name != "i3":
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


def full_screen_window(session):
    windows = x.mapped_player_windows(session)
    main = [int(w) for w in session.windows("Видео плеер")]
    return next((w for w in windows if w not in main), None)


def no_desktop_between(check, session, name, watch):
    """Round trips between the two windows, each back by a close request to
    the full-screen window, with the strip watched all the while."""
    lit, grabs, left = [], 0, 0
    for _ in range(ROUND_TRIPS):
        watch.start()
        session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)
        x.settle(lambda: settled(session, main=False), WAIT)
        full = full_screen_window(session)
        if full:
            x.send_delete_window(session, full)
            if x.settle(lambda: settled(session, main=True), WAIT):
                left += 1
            else:
                session.key("Escape")
                x.settle(lambda: settled(session, main=True), WAIT)
        n, runs = watch.stop()
        grabs += n
        lit += runs
    print(f"{name}: {ROUND_TRIPS} round trips, {grabs} grabs of the strip, lit for {lit} ms")
    check(left == ROUND_TRIPS, f"{name}: every close request to the full-screen window leaves "
                               f"it ({left} of {ROUND_TRIPS})")
    check(not lit, f"{name}: no frame of the desktop between the two windows "
                   f"(the panel's strip lit for {lit} ms)")


def box_with_no_panel(check, session, name, watch, what, bring_up, answer, box):
    """A box up in the main window, the panel's strip watched from before it
    comes until after it has gone."""
    watch.start()
    bring_up()
    session.wait_window(box)
    # Long enough for a manager to bring its panel over.
    x.settle(lambda: False, 1.0)
    session.key(answer)
    session.wait_window(box, gone=True)
    x.settle(lambda: False, 1.0)
    _, lit = watch.stop()
    check(not lit, f"{name}: no panel over the main window while {what} is up "
                   f"(the strip lit for {lit} ms)")


def run_under(check, args, name, command, panel, panel_strip, home):
    folder = x.temp_folder()
    x.copy_clips(args.media, CLIPS, folder)
    session = x.XSession()
    session.env["HOME"] = home
    wm = player = bar = watch = None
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

        # A failure box, then the exit question answered No: no panel comes
        # over the window, and the keyboard is back in the list each time.
        watch = x.StripWatch(session, *panel_strip)
        box_with_no_panel(check, session, name, watch, "a failure box",
                          lambda: session.double_click(*x.file_row(1)), "Return", "Videoplayer")
        keyboard_reaches_the_list(check, session, name, "the failure box", "Down", 2)
        box_with_no_panel(check, session, name, watch, "the exit question",
                          lambda: session.click(*x.SKULL), "Escape", "Confirm")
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
        no_desktop_between(check, session, name, watch)

        session.click(*x.SKULL)
        session.wait_window("Confirm")
        session.key("Return")
        check(player.wait_exit() == 0, f"{name}: Yes ends the player with status 0")
    finally:
        if player:
            player.kill()
        if watch:
            watch.close()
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
        for name, command, panel, strip in managers(home):
            if command and not shutil.which(command[0]):
                print(f"skip {name}: {command[0]} is not installed (tools/setup-deps.sh installs it)")
                continue
            run_under(check, args, name, command, panel, strip, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
