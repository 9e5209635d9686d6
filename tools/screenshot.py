#!/usr/bin/env python3
"""Makes the README's screenshot: the real player on a private Xvfb, in the
sample folder, playing a clip. Usage: tools/screenshot.py PLAYER MEDIA OUT.png"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import xharness as x  # noqa: E402


def main():
    player_path, media, out = sys.argv[1:4]
    session = x.XSession(800, 600)
    player = None
    try:
        player = x.Player(session, player_path, media)
        # clip.mpg is the fifth entry of the sample folder.
        names = sorted((n for n in os.listdir(media) if n.rsplit(".", 1)[-1] in
                        ("mpg", "mpeg", "dat", "avi", "asf")), key=str.lower)
        session.click(*x.file_row(names.index("clip.mpg")))
        time.sleep(0.3)
        session.click(*x.PLAY)
        time.sleep(1.2)
        session.run("xdotool", "mousemove", str(x.PLAY[0] + 80), str(x.PLAY[1]))
        session.screenshot(out)
    finally:
        if player:
            player.kill()
        session.close()
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
