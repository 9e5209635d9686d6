"""A screen on its side: with rotate=90 the show turns the picture a quarter
clockwise, fitted to the screen with black around it (a picture red on its
left half and blue on its right stands red above blue); and a screen turned
by RandR, which clients see as a screen whose width and height change
places (neither Xvfb nor Xorg's dummy driver can rotate an output, so a
switch to a portrait mode stands in for it), is covered by the show, and the
main window stands at its top left."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_fullscreen import classify  # noqa: E402


def colours(shot, points):
    return [classify(shot.mean(px - 8, py - 8, 16, 16)) for px, py in points]


def main():
    args = x.parse_args()
    check = x.Check()
    folder = x.temp_folder()
    clips = os.path.join(folder, "clips")
    os.mkdir(clips)
    x.copy_clips(args.media, ["halves.avi"], clips)
    config = os.path.join(folder, "videoplayer.conf")
    with open(config, "w") as f:
        f.write("rotate=90\n")
    # Room for both the landscape and the portrait mode.
    session = x.XSession(width=1024, height=1024)
    x.set_screen_size(session, 1024, 768)
    proc = subprocess.Popen([os.path.abspath(args.player), "--show", "halves.avi"], cwd=clips,
                            env=dict(session.env, VIDEOPLAYER_CONFIG=config),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        # The 320 x 180 picture on its side is 180 x 320: 432 x 768 in the
        # middle of the landscape screen.
        points = [(512, 200), (512, 568), (150, 384), (874, 384)]
        seen = x.settle(lambda: colours(session.screenshot(), points) ==
                        ["red", "blue", "black", "black"])
        check(seen, f"turned a quarter clockwise, fitted, black either side "
                    f"(saw {colours(session.screenshot(), points)})")

        # The screen turned: 768 x 1024; the picture 576 x 1024 in its middle.
        x.set_screen_size(session, 768, 1024)
        points = [(384, 200), (384, 824), (40, 512), (728, 512)]
        seen = x.settle(lambda: colours(session.screenshot(), points) ==
                        ["red", "blue", "black", "black"], 10)
        check(seen, f"the turned screen is covered, the picture fitted to it "
                    f"(saw {colours(session.screenshot(), points)})")
        shown = x.mapped_player_windows(session)
        geometry = [x.window_geometry(session, w) for w in shown]
        check(geometry == [(0, 0, 768, 1024)], f"the show covers the turned screen ({geometry})")

        session.click(384, 512)
        session.wait_window("Видео плеер")
        main = x.settle(lambda: [x.window_geometry(session, w)
                                 for w in x.mapped_player_windows(session)])
        check(len(main) == 1 and main[0][:2] == (0, 0),
              f"the main window stands at the top left of the turned screen ({main})")
        check(proc.poll() is None, "the player runs on")
    finally:
        proc.kill()
        proc.wait()
        session.close()
    check.finish()


if __name__ == "__main__":
    main()
