"""The lists follow the folder, end to end: in the full-screen show a clip
copied into the folder plays in its turn, and one taken away before its
turn is not tried (no failure box, its colour never shows); back in the
main window, a file that arrives keeps the selection on the file that was
selected."""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_fullscreen import COLOURS, screen_colour  # noqa: E402


def watch_show(session, seconds, until, on_colour=None):
    """Screen colours of the show in the order they come, and how many
    failure boxes came up meanwhile; stops once `until(seen)` holds."""
    seen, boxes, box_up = [], 0, False
    deadline = time.time() + seconds
    while time.time() < deadline:
        if session.windows("Videoplayer"):
            boxes += 0 if box_up else 1
            box_up = True
            time.sleep(0.15)
            continue
        box_up = False
        colour = screen_colour(session.screenshot())
        if colour in COLOURS and (not seen or seen[-1] != colour):
            seen.append(colour)
            if on_colour:
                on_colour(colour, seen)
        if until(seen):
            break
        time.sleep(0.1)
    return seen, boxes


def main():
    args = x.parse_args()
    check = x.Check()
    media = os.path.join(args.media, "colors")
    folder = x.temp_folder()
    x.copy_clips(args.media, ["colors/1-red.mpg", "colors/3-blue.avi"], folder)
    session = x.XSession()
    player = None
    try:
        player = x.Player(session, args.player, folder)
        x.choose_row(session, 0)
        session.click(*x.PLAY)
        x.settle(lambda: x.picture_shows(session.screenshot()))
        session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)

        # Red plays in full screen. Green is copied in behind it; once green
        # shows, blue, which comes after it, is taken away.
        shutil.copy(os.path.join(media, "2-green.mpeg"), folder)
        removed = []

        def on_colour(colour, seen):
            if colour == "green" and not removed:
                os.remove(os.path.join(folder, "3-blue.avi"))
                removed.append(colour)

        seen, boxes = watch_show(session, 30, lambda s: s[:3] == ["red", "green", "red"],
                                 on_colour)
        print("full-screen colours seen:", seen, "failure boxes:", boxes)
        check(seen[:2] == ["red", "green"], "the clip copied in during the show plays in its turn")
        check(seen[:3] == ["red", "green", "red"] and "blue" not in seen,
              "the clip taken away before its turn is not played: the show goes round")
        check(boxes == 0, f"no failure box for the clip taken away (got {boxes})")

        # Back in the main window red plays, selected in the first row. A file
        # that sorts before it arrives: the selection stays on red, now in
        # the second row.
        session.click(x.SCREEN_W // 2, x.SCREEN_H // 2)
        x.wait_until(lambda: session.windows("Видео плеер"), 5, "the main window")
        x.settle(lambda: x.row_selected(session.screenshot(), 0))
        shutil.copy(os.path.join(media, "1-red.mpg"), os.path.join(folder, "0-red.mpg"))

        def rows():
            shot = session.screenshot("/tmp/vp-follow-rows.png" if args.keep else None)
            return [shot.mean(250, x.file_row(i)[1] - 3, 40, 6) for i in range(3)]

        def moved(r):
            return max(r[1]) > 60 and max(r[0]) < 30 and max(r[2]) < 30

        shown = x.settle(lambda: moved(rows()))
        last = rows()
        check(bool(shown), f"the selection moved with its file to the second row (rows {last})")
        check(player.alive(), "the player is still running")
    finally:
        if player:
            player.kill()
        session.close()
        shutil.rmtree(folder, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
