"""A user's own engine configuration has no effect on the player: with a
HOME whose mpv config would negate, darken, shrink or flip the picture and
run a script, the red clip still fills the panel in red and no script runs."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

CONF = """vf=lavfi=[negate],vflip
brightness=-100
video-zoom=-3
video-rotate=180
mute=yes
pause=yes
start=50%
"""

SCRIPT = """local f = io.open(os.getenv("HOME") .. "/script-ran", "w")
f:write("yes")
f:close()
"""


def main():
    args = x.parse_args()
    check = x.Check()
    home = x.temp_folder("vp-home-")
    for conf_dir in [os.path.join(home, ".config", "mpv"), os.path.join(home, ".mpv"),
                     os.path.join(home, "mpvhome")]:
        os.makedirs(os.path.join(conf_dir, "scripts"))
        with open(os.path.join(conf_dir, "mpv.conf"), "w") as f:
            f.write(CONF)
        with open(os.path.join(conf_dir, "scripts", "marker.lua"), "w") as f:
            f.write(SCRIPT)
        with open(os.path.join(conf_dir, "input.conf"), "w") as f:
            f.write("MBTN_LEFT quit\n")
    env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "MPV_HOME": os.path.join(home, "mpvhome")}
    with x.player_in(args, ["colors/1-red.mpg"], env=env) as (session, player):
        x.choose_row(session, 0)
        session.click(*x.PLAY)
        vx, vy, vw, vh = x.VIDEO
        # Until the first frame shows, the panel is black.
        x.settle(lambda: max(session.screenshot().mean(vx + vw // 2 - 20, vy + vh // 2 - 20,
                                                        40, 40)) > 60)
        shot = session.screenshot()
        centre = shot.mean(vx + vw // 2 - 20, vy + vh // 2 - 20, 40, 40)
        edge = shot.mean(vx + 30, vy + 10, 20, 20)
        check(centre[0] > 150 and centre[1] < 90 and centre[2] < 90,
              f"the picture is red, not negated or darkened ({centre})")
        check(edge[0] > 150, f"the picture fills the panel, not zoomed out ({edge})")
        check(not os.path.exists(os.path.join(home, "script-ran")), "no user script ran")
        session.click(vx + vw // 2, vy + vh // 2)
        time.sleep(0.8)
        check(player.alive(), "no user input binding applies (a click did not quit)")
    check.finish()


if __name__ == "__main__":
    main()
