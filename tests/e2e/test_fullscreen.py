"""Full screen and continuous play end to end: three solid-colour clips (one
a video-only MPEG-2) with a corrupt file among them play one after another,
filling the screen, and round again with nobody at the player (the corrupt
file's failure box goes by itself); a click brings the main window back
with the file now playing selected."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

COLOURS = {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255),
           "yellow": (255, 255, 0)}


def classify(c):
    for name, ref in COLOURS.items():
        if all(abs(a - b) < 90 for a, b in zip(c, ref)):
            return name
    if max(c) < 30:
        return "black"
    return None


def screen_colour(shot):
    """The colour that fills the whole screen, or None."""
    w, h = shot.width, shot.height
    names = {classify(shot.mean(px - 20, py - 20, 40, 40))
             for px, py in [(w // 2, h // 2), (w // 8, h // 8), (7 * w // 8, h // 8),
                            (w // 8, 7 * h // 8), (7 * w // 8, 7 * h // 8)]}
    return names.pop() if len(names) == 1 else None


def main():
    args = x.parse_args()
    check = x.Check()
    clips = ["colors/1-red.mpg", "colors/2-green.mpeg", "colors/2b-broken.asf",
             "colors/3-blue.avi"]
    with x.player_in(args, clips) as (session, player):
        x.choose_row(session, 0)
        session.click(*x.PLAY)
        x.settle(lambda: x.picture_shows(session.screenshot()))
        session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)

        # Nobody touches the player from here on: the failure box of the
        # corrupt file goes by itself and the show moves on.
        seen = []
        boxes = 0
        box_up = None
        box_seconds = []
        deadline = time.time() + 30
        while time.time() < deadline:
            if session.windows("Videoplayer"):
                if box_up is None:
                    boxes += 1
                    box_up = time.time()
                time.sleep(0.15)
                continue
            if box_up is not None:
                box_seconds.append(time.time() - box_up)
                box_up = None
            colour = screen_colour(session.screenshot())
            if colour in COLOURS and (not seen or seen[-1] != colour):
                seen.append(colour)
            if seen[:4] == ["red", "green", "blue", "red"]:
                break
            time.sleep(0.15)
        print("full-screen colours seen:", seen, "failure boxes:", boxes,
              "up for", [f"{t:.1f} s" for t in box_seconds])
        check(seen[:4] == ["red", "green", "blue", "red"],
              "each colour fills the screen in turn, and the first again after the last, "
              "with nobody at the player")
        check(boxes == 1, f"the corrupt file gave one failure box (got {boxes})")
        check(len(box_seconds) == 1 and 3.5 < box_seconds[0] < 8,
              f"the box went by itself after about 5 s ({box_seconds})")

        # Now red plays again; leave full screen with a click.
        session.click(x.SCREEN_W // 2, x.SCREEN_H // 2)

        def panel_colour():
            return classify(session.screenshot().mean(x.VIDEO[0] + 40, x.VIDEO[1] + 40, 80, 80))

        x.settle(lambda: panel_colour() == "red")
        panel = panel_colour()
        check(panel == "red", f"the video goes on in the panel (saw {panel})")
        shot = session.screenshot("/tmp/vp-fullscreen-back.png" if args.keep else None)
        row0 = shot.mean(250, x.file_row(0)[1] - 3, 40, 6)
        row1 = shot.mean(250, x.file_row(1)[1] - 3, 40, 6)
        check(max(row0) > 60 and max(row1) < 30,
              f"the file now playing is selected in the list ({row0} vs {row1})")
        check(player.alive(), "the player is still running")
    check.finish()


if __name__ == "__main__":
    main()
