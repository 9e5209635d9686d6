"""The boxes on screen: the exit question reads Yes, No from left to right
whatever the desktop, a close from the window system ends the player even
while a box is up over the main window, and Enter answers the box over the
show."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

MAIN = "Видео плеер"


def button_runs(shot, geometry):
    """The two buttons at the bottom of a dialog, as (left, right) spans of
    their lower edge, left first, and that edge's row; None if not found."""
    left, top, width, height = geometry
    background = shot.pixel(left + 3, top + height - 3)

    def differs(px):
        return max(abs(a - b) for a, b in zip(px, background)) > 24

    for y in range(top + height - 2, top + height // 2, -1):
        runs, start = [], None
        for xx in range(left, left + width):
            if differs(shot.pixel(xx, y)):
                start = xx if start is None else start
            elif start is not None:
                runs.append((start, xx))
                start = None
        runs = [r for r in runs if r[1] - r[0] > 30]
        if len(runs) == 2:
            return runs, y
    return None


def bluish(shot, span, y):
    """The default button's frame is drawn in the highlight colour."""
    r, g, b = shot.mean(span[0] + 4, y, span[1] - span[0] - 8, 1)
    return b - r > 12


def exit_question_order(args, check):
    # Unset: Qt's own layout; GNOME and XFCE: the GTK desktops' layout by
    # role; KDE: its own.
    for desktop in [None, "GNOME", "XFCE", "KDE"]:
        env = {"XDG_CURRENT_DESKTOP": desktop or ""}
        what = f"XDG_CURRENT_DESKTOP={desktop or ''}"
        with x.player_in(args, [], env=env) as (session, player):
            session.click(*x.SKULL)
            box = session.wait_window("Confirm", timeout=5)[0]
            geometry = x.window_geometry(session, box)
            # The box is mapped before it is painted.
            x.settle(lambda: button_runs(session.screenshot(), geometry))
            shot = session.screenshot()
            found = button_runs(shot, geometry)
            if not check(found is not None, f"{what}: the question's two buttons are found"):
                continue
            (left_button, right_button), edge = found
            check(bluish(shot, left_button, edge) and not bluish(shot, right_button, edge),
                  f"{what}: the left button is the default")
            session.click((left_button[0] + left_button[1]) // 2, edge - 8)
            try:
                status = player.wait_exit(10)
            except Exception:
                status = None
            check(status == 0, f"{what}: the left button is Yes: it ends the player "
                               f"(status {status})")


def close_while_a_box_is_up(args, check):
    def exit_question(session):
        session.click(*x.SKULL)
        session.wait_window("Confirm", timeout=5)

    def failure_box(session):
        session.double_click(*x.file_row(0))
        session.wait_window("Videoplayer", timeout=15)

    rows = [("no box", None), ("the exit question", exit_question),
            ("a failure box", failure_box)]
    for what, bring_up in rows:
        with x.player_in(args, ["broken.avi"]) as (session, player):
            if bring_up:
                bring_up(session)
                time.sleep(0.3)
            x.send_delete_window(session, session.windows(MAIN)[0])
            try:
                status = player.wait_exit(5)
            except Exception:
                status = None
            check(status == 0, f"{what}: a close from the window system ends the player "
                               f"at once (status {status})")


def enter_on_the_show_box(args, check):
    """The failure box over the show takes the keyboard as the main window's
    do, with no window manager to give it: Enter presses OK, long before the
    box would go by itself."""
    with x.player_in(args, ["colors/1-red.mpg", "colors/2b-broken.asf",
                            "colors/3-blue.avi"]) as (session, player):
        session.double_click(*x.file_row(0))
        x.settle(lambda: session.screenshot().mean(*x.VIDEO)[0] > 150, 10)
        session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)
        session.wait_window("Videoplayer", timeout=20)
        up = time.time()
        session.key("Return")
        gone = x.settle(lambda: not session.windows("Videoplayer"), 3)
        check(gone, f"Enter presses OK on the show's box (gone after {time.time() - up:.1f} s)")
        check(player.alive() and not session.windows(MAIN), "the show goes on after it")


def main():
    args = x.parse_args()
    check = x.Check()
    exit_question_order(args, check)
    close_while_a_box_is_up(args, check)
    enter_on_the_show_box(args, check)
    check.finish()


if __name__ == "__main__":
    main()
