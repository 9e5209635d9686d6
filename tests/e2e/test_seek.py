"""Seeking end to end: play a long clip, drag the thumb to three quarters,
and see the bar stay there while playback goes on from that place."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402


def thumb_centre(shot):
    """The middle of the run of columns in the bar that differ from the
    trough's colour, as a fraction of the bar's width; None if none."""
    bx, by, bw, bh = x.BAR
    y = by + bh // 2
    row = [shot.pixel(xx, y) for xx in range(bx + bh, bx + bw - bh)]
    trough = max(set(row), key=row.count)
    cols = [i for i, c in enumerate(row) if sum(abs(a - b) for a, b in zip(c, trough)) > 30]
    if not cols:
        return None
    return (bh + (cols[0] + cols[-1]) / 2) / bw


def main():
    args = x.parse_args()
    check = x.Check()
    with x.player_in(args, ["long/long.avi"]) as (session, player):
        x.choose_row(session, 0)
        session.click(*x.PLAY)
        # Playing: the picture shows and the bar has its thumb.
        x.settle(lambda: session.screenshot().distinct_colours(*x.VIDEO, step=8) > 8
                 and thumb_centre(session.screenshot()) is not None)
        start = thumb_centre(session.screenshot())
        check(start is not None and start < 0.15, f"the thumb starts at the left ({start})")

        bx, by, bw, bh = x.BAR
        thumb_x = int(bx + start * bw)
        session.move(thumb_x, by + bh // 2)
        session.run("xdotool", "mousedown", "1")
        target = int(bx + 0.75 * bw)
        for step in range(1, 21):
            xx = thumb_x + (target - thumb_x) * step // 20
            session.run("xdotool", "mousemove", str(xx), str(by + bh // 2))
            time.sleep(0.03)
        session.run("xdotool", "mouseup", "1")

        def at_three_quarters(where):
            return where is not None and 0.68 < where < 0.82

        x.settle(lambda: at_three_quarters(thumb_centre(session.screenshot())))
        shot = session.screenshot("/tmp/vp-seek.png" if args.keep else None)
        where = thumb_centre(shot)
        check(at_three_quarters(where), f"the bar is at three quarters ({where})")
        a = shot.mean(*x.VIDEO)
        # The thumb moves one pixel every few seconds at this length: the
        # picture is what shows at once that playback goes on.
        moved = x.settle(lambda: session.screenshot().mean(*x.VIDEO) != a)
        time.sleep(1.0)
        later = thumb_centre(session.screenshot())
        check(later is not None and where <= later < 0.85,
              f"the bar goes on from there ({where} -> {later})")
        check(moved, "the picture moves: playback goes on")
        check(player.alive(), "the player is still running")
    check.finish()


if __name__ == "__main__":
    main()
