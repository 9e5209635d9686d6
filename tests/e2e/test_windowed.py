"""The windowed player end to end: pick a clip, play it and see it in the
video panel, pause, resume, stop, a corrupt file's failure box, and exit."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402


def is_red(c):
    return c[0] > 150 and c[1] < 90 and c[2] < 90


def main():
    args = x.parse_args()
    check = x.Check()
    clips = ["colors/1-red.mpg", "broken.avi", "long/long.avi"]
    with x.player_in(args, clips) as (session, player):
        shot = session.screenshot()
        check(shot.mean(*x.VIDEO) == (0, 0, 0), "the video panel is black before playing")

        # 1-red.mpg, broken.avi, long.avi in natural order.
        x.choose_row(session, 0)
        session.click(*x.PLAY)

        def panel_red():
            return is_red(session.screenshot().mean(x.VIDEO[0] + 40, x.VIDEO[1] + 40,
                                                    x.VIDEO[2] - 80, x.VIDEO[3] - 80))

        check(x.settle(panel_red), "the red clip's picture fills the video panel")
        if args.keep:
            session.screenshot("/tmp/vp-windowed-playing.png")

        x.choose_row(session, 2)
        session.click(*x.PLAY)
        # The long clip's picture in place of the red one, then moving.
        x.settle(lambda: not panel_red())
        a = session.screenshot().mean(*x.VIDEO)
        check(x.settle(lambda: session.screenshot().mean(*x.VIDEO) != a),
              "the long clip moves while it plays")

        session.click(*x.PAUSE)
        a = x.still(session)
        time.sleep(0.6)
        b = session.screenshot().data
        check(a == b, "Pause freezes the picture")

        session.click(*x.PAUSE)
        check(x.settle(lambda: session.screenshot().data != b), "a second Pause resumes it")

        session.click(*x.STOP)
        a = x.still(session)
        time.sleep(0.6)
        b = session.screenshot().data
        check(a == b, "Stop stops the picture")

        x.choose_row(session, 1)
        session.click(*x.PLAY)
        boxes = session.wait_window("Videoplayer", timeout=15)
        check(bool(boxes), "a corrupt file gives the failure box")
        session.key("Return")
        session.wait_window("Videoplayer", timeout=5, gone=True)
        check(player.alive(), "the player goes on after the failure box")

        session.click(*x.SKULL)
        session.wait_window("Confirm", timeout=5)
        session.key("Escape")
        session.wait_window("Confirm", timeout=5, gone=True)
        time.sleep(0.3)
        check(player.alive(), "Esc in the confirmation keeps the player running")

        session.click(*x.SKULL)
        session.wait_window("Confirm", timeout=5)
        session.key("Return")
        status = player.wait_exit(15)
        check(status == 0, f"the skull and Yes end the program with status 0 (got {status})")
    check.finish()


if __name__ == "__main__":
    main()
