"""The quiet hours under sway (nested in a private Xvfb, as the other Wayland
tests run it): a player started while the shop is shut asks the compositor's
output power manager to turn the output off, and a key in quiet hours asks
it to turn it on again. The hours name only tomorrow, so that it is shut
now, whatever the time of day.

sway 1.7 on its X11 backend cannot turn its output off (`swaymsg output X11-1
dpms off` succeeds and leaves `dpms` true; it fails to commit the output), so
what the test reads is the player's side of the protocol (WAYLAND_DEBUG):
the requests it made, and that the compositor answered none with `failed`."""

import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import swayharness as sh  # noqa: E402
import xharness as x  # noqa: E402

DAYS = ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"]


def requests(player, mode):
    """The player's set_mode requests of `mode` (0 off, 1 on), as WAYLAND_DEBUG
    writes them."""
    return [line for line in sh.player_output(player).splitlines()
            if "-> zwlr_output_power_v1@" in line and f".set_mode({mode})" in line]


def main():
    args = x.parse_args()
    check = x.Check()
    missing = sh.missing_tools()
    user = sh.ordinary_user()
    if missing:
        print(f"skip: {', '.join(missing)} not installed (tools/setup-deps.sh installs them)")
        check.finish()
    if user is None:
        print("skip: sway refuses to run as root, and no ordinary user (nobody) exists to run it")
        check.finish()
    sway = sh.Sway(args.player, args.media, ["colors/1-red.mpg"], user)
    player = None
    try:
        tomorrow = DAYS[(datetime.datetime.now().weekday() + 1) % 7]
        config = os.path.join(sway.stage, "videoplayer.conf")
        with open(config, "w") as f:
            f.write(f'hours="{tomorrow} 00:00-24:00"\nreturn-after=60\n')
        os.chmod(config, 0o644)
        sway.env["VIDEOPLAYER_CONFIG"] = config
        sway.env["WAYLAND_DEBUG"] = "client"
        player = sh.start_player(sway, ["--show", "1-red.mpg"])
        check(x.settle(lambda: "closed (hours" in sh.player_output(player), 10),
              "the player started in quiet hours")
        check(x.settle(lambda: requests(player, 0), 10),
              "the player asks the output power manager to turn the output off")
        check("nothing here turns the screen off" not in sh.player_output(player),
              "the log does not fall back to the black window")
        sway.session.key("space")
        check(x.settle(lambda: requests(player, 1), 10), "a key asks to turn it on again")
        check(x.settle(lambda: "input in quiet hours" in sh.player_output(player)),
              "the log says so")
        failed = [line for line in sh.player_output(player).splitlines()
                  if "zwlr_output_power_v1@" in line and ".failed()" in line]
        check(not failed, f"the compositor took both requests ({failed[:2]})")
        check(player.poll() is None, "the player runs on")
    finally:
        if player:
            if check.failed:
                print("the player's output:\n" + sh.player_output(player)[-3000:])
            sh.stop_player(player)
        if check.failed:
            print("sway's output:\n" + sway.output()[-2000:])
        sway.close()
    check.finish()


if __name__ == "__main__":
    main()
