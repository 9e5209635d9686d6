"""The player on Qt's wayland platform under sway, which offers the idle
inhibit protocol and has no session bus here, as in a bare compositor kiosk:

- while a clip plays the compositor's idle timeout (swayidle) never fires:
  in the main window, full screen, and in the main window again (each
  return maps the window anew, so the inhibitor has to follow it); once the
  clip is paused it fires;
- a box over the full-screen main window answers the keyboard without the
  pointer on it (sway gives such a box no focus until the pointer moves
  onto it): Esc answers the exit question No, Enter closes a failure box,
  and Enter answers the exit question Yes, which ends the player with 0.

sway runs on its X11 backend inside a private Xvfb (xdotool's input reaches
it there) as an ordinary user: see swayharness.py."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import swayharness as sh  # noqa: E402
import xharness as x  # noqa: E402

IDLE_S = 3     # swayidle's timeout
WATCH_S = 6    # how long each stretch is watched: well past the timeout
WAIT = 20.0 if os.environ.get("VIDEOPLAYER_SANITIZED") else 5.0
CLIPS = ["broken.avi", "long/long.avi"]  # listed in this order
BROKEN_ROW, LONG_ROW = 0, 1


def player_views(sway):
    return [v for v in sway.views() if v.get("app_id") == "videoplayer"]


def boxes(sway):
    """The player's floating windows: its dialogs."""
    return [v for v in player_views(sway) if v["floating"]]


def idle_fired(path):
    if not os.path.exists(path):
        return 0
    with open(path) as f:
        return len(f.read().split())


def watch_idle(sway, check, log, what, expect_fired):
    before = idle_fired(log)
    time.sleep(WATCH_S)
    fired = idle_fired(log) - before
    front = [v for v in player_views(sway) if v.get("visible")]
    inhibited = [v.get("inhibit_idle") for v in front]
    if expect_fired:
        check(fired > 0, f"{what}: the {IDLE_S} s idle timeout fires within {WATCH_S} s "
                         f"(fired {fired} times; inhibited: {inhibited})")
    else:
        check(fired == 0, f"{what}: the {IDLE_S} s idle timeout never fires in {WATCH_S} s "
                          f"(fired {fired} times; inhibited: {inhibited})")


def idle_inhibitor(sway, check, player):
    log = os.path.join(sway.runtime, "idle.log")
    idle = sway.start(["swayidle", "-w", "timeout", str(IDLE_S), f"date +%s >> {log}"],
                      stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        click_picture = lambda: sway.session.click(x.VIDEO[0] + x.VIDEO[2] // 2,  # noqa: E731
                                                   x.VIDEO[1] + x.VIDEO[3] // 2)
        # Where the clip plays, and how it got there (a click, or nothing).
        stretches = [("playing in the main window", None),
                     ("playing full screen", click_picture),
                     ("playing in the main window again", lambda: sway.session.click(
                         x.SCREEN_W // 2, x.SCREEN_H // 2))]
        for what, step in stretches:
            if step:
                step()
                time.sleep(1.0)
            watch_idle(sway, check, log, what, expect_fired=False)
        sway.session.click(*x.PAUSE)
        watch_idle(sway, check, log, "paused", expect_fired=True)
        check(player.poll() is None, f"the player still runs ({player.poll()})")
        check("the screen may blank" not in sh.player_output(player),
              "sway offers the idle inhibitor: the log says nothing of a blank screen")
    finally:
        idle.terminate()
        idle.wait(10)


def wait_box(sway, present):
    return x.settle(lambda: bool(boxes(sway)) == present, WAIT)


def box_answers(sway, check, player):
    # The pointer rests where the last click was, off the box: sway would
    # focus a box the pointer moves onto.
    def opened(what, click):
        click()
        if not check(wait_box(sway, True), f"{what}: the box is up"):
            return None
        box = boxes(sway)[0]
        r = box["rect"]
        print(f"{what}: sway's focus on the box: {box['focused']}; the box at "
              f"{r['x']},{r['y']} {r['width']}x{r['height']}")
        return box

    cases = [  # what opens the box, how, the key, what the key does
        ("the exit question", lambda: sway.session.click(*x.SKULL), "Escape", "answers No"),
        ("a failure box", lambda: sway.session.double_click(*x.file_row(BROKEN_ROW)), "Return",
         "closes it"),
    ]
    for what, click, key, does in cases:
        if not opened(what, click):
            continue
        time.sleep(0.5)
        sway.session.key(key)
        check(wait_box(sway, False) and player.poll() is None,
              f"{what}: {key} {does} with the pointer off the box "
              f"(boxes {len(boxes(sway))}, player {player.poll()})")
        if boxes(sway):
            # Out of the way of the next case.
            r = boxes(sway)[0]["rect"]
            sway.session.click(r["x"] + r["width"] // 2, r["y"] + r["height"] // 2)
            sway.session.key(key)
            wait_box(sway, False)

    if opened("the exit question again", lambda: sway.session.click(*x.SKULL)):
        time.sleep(0.5)
        sway.session.key("Return")
        try:
            status = player.wait(15)
        except Exception:
            status = None
        check(status == 0, f"Return answers the exit question Yes: the player ends with 0 "
                           f"({status})")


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
    sway = sh.Sway(args.player, args.media, CLIPS, user)
    player = None
    try:
        player = sh.start_player(sway, ["long.avi"])
        check(player.poll() is None, f"the player runs under sway ({player.poll()})")
        if player.poll() is None:
            # The first of the clip's frames under way before the watch starts.
            time.sleep(1.0)
            idle_inhibitor(sway, check, player)
            box_answers(sway, check, player)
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
