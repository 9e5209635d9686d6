"""The kiosk's show under its settings (the file VIDEOPLAYER_CONFIG names),
end to end: the main window that a click brought up goes back into the show
after return-after seconds without input, at the file that was playing or
at the one after it once it has ended, not while the mouse moves and not
while the exit question is up; input=ignore keeps clicks and keys from the
show, while a window manager's close request and TERM still end it; the
list shows what `types` names (an .mp4 among them); a broken file gives its
box in the first round only, and again once it has changed."""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_fullscreen import COLOURS, classify, screen_colour  # noqa: E402
from test_show import log_words  # noqa: E402

MAIN = "Видео плеер"
BOX = "Videoplayer"
# A sanitizer slows the player down several times over.
WAIT = 60 if os.environ.get("VIDEOPLAYER_SANITIZED") else 25
LONG = "long/long.avi"


class Run:
    """The player started on a folder of `clips` with the settings `conf`
    (lines), its stderr kept in a file so that the log can be read while it
    runs."""

    def __init__(self, args, clips, conf, argv=("--show",)):
        self.folder = x.temp_folder()
        for clip in clips:
            # A clip is a path under the media folder, or (path, name).
            source, name = clip if isinstance(clip, tuple) else (clip, os.path.basename(clip))
            shutil.copy(os.path.join(args.media, source), os.path.join(self.folder, name))
        self.conf = os.path.join(self.folder, ".videoplayer.conf")
        with open(self.conf, "w") as f:
            f.write("".join(line + "\n" for line in conf))
        self.err = open(os.path.join(self.folder, ".stderr"), "w+b")
        self.session = x.XSession()
        self.proc = subprocess.Popen(
            [os.path.abspath(args.player), *argv, self.folder], cwd="/",
            env=dict(self.session.env, VIDEOPLAYER_CONFIG=self.conf),
            stdout=subprocess.DEVNULL, stderr=self.err)

    def at(self, clip):
        return os.path.join(self.folder, os.path.basename(clip))

    def log(self):
        self.err.seek(0)
        return log_words(self.err.read().decode(errors="replace"))[0]

    def logged(self, prefix):
        return [w for w in self.log() if w.startswith(prefix)]

    def main_window(self):
        return bool(self.session.windows(MAIN))

    def in_show(self):
        return not self.main_window() and bool(self.logged("show started at "))

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.session.close()
        self.err.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def leave_show(run):
    run.session.click(x.SCREEN_W // 2, x.SCREEN_H // 2)
    run.session.wait_window(MAIN)


def centre_colour(shot):
    """The colour in the middle of the screen, for a picture that does not
    fill it."""
    return classify(shot.mean(shot.width // 2 - 20, shot.height // 2 - 20, 40, 40))


def watch(run, wanted, timeout=WAIT, colour_of=screen_colour):
    """What the screen shows, in order: each colour that comes to fill it
    (the one it shows now left out), and "box" for each failure box that
    comes up, until the colours seen are `wanted` (or end in it, where it is
    a colour alone), or the time is up."""
    seen, box_up = [], False
    now = colour_of(run.session.screenshot())
    deadline = time.time() + timeout
    while time.time() < deadline:
        if run.session.windows(BOX):
            if not box_up:
                seen.append("box")
            box_up = True
        else:
            box_up = False
            colour = colour_of(run.session.screenshot())
            colours = [now] + [s for s in seen if s != "box"]
            if colour in COLOURS and colours[-1] != colour:
                seen.append(colour)
                if [s for s in seen if s != "box"] == wanted or colour == wanted:
                    break
        time.sleep(0.1)
    return seen


# Return-after. Each case gets the player in its show, then a click brings
# the main window up.

def back_at_the_file_playing(run, check):
    """The mouse moves for longer than the count; once it is still, the
    show comes back at the long file, which still plays."""
    leave_show(run)
    moved_until = time.time() + 3.5
    while time.time() < moved_until:
        run.session.move(200 + int(time.time() * 10) % 50, 200)
        still = time.time()
        time.sleep(0.3)
    check(run.main_window(), "return-after 2: the main window stays while the mouse moves")
    back = x.settle(lambda: not run.main_window(), WAIT)
    check(back and time.time() - still >= 2,
          f"return-after 2: back into the show once the mouse is still "
          f"({time.time() - still:.1f} s)")
    long_file = run.at(LONG)
    check(run.logged("show left for the main window at ") ==
          [f"show left for the main window at {long_file}; back into the show after 2 s "
           "without input"] and run.logged("no input for ") ==
          ["no input for 2 s: back into the show"] and
          run.logged("show started at ") == [f"show started at {long_file}"] * 2,
          f"return-after 2: the log says the show was left and came back at the file playing "
          f"({run.log()})")


def back_at_the_next_file(run, check):
    """The two pictures (red, then green) end in the panel before the count
    is over: the show comes back at blue, with at most a glimpse of the
    last, green, and none of red, which a new start of the clip would show
    first. The show is left at green, so that the clip ends in the panel
    well before the count is over, however slow the machine."""
    check(x.settle(lambda: centre_colour(run.session.screenshot()) == "green", WAIT),
          "return-after 3: the clip's second picture is shown in the show")
    leave_show(run)
    seen = watch(run, "blue", colour_of=centre_colour)
    check(seen in (["blue"], ["green", "blue"]) and not run.main_window(),
          f"return-after 3: the show comes back at the file after the one that ended ({seen})")
    check(run.logged("no input for ") == ["no input for 3 s: back into the show"],
          f"return-after 3: the return is logged ({run.log()})")


def held_by_the_exit_question(run, check):
    leave_show(run)
    run.session.click(*x.SKULL)
    run.session.wait_window("Confirm")
    time.sleep(4)
    check(run.main_window() and run.session.windows("Confirm"),
          "return-after 2: the count waits while the exit question is up")
    run.session.key("Escape")
    run.session.wait_window("Confirm", gone=True)
    check(run.main_window(), "return-after 2: after the answer the count starts again")
    back = x.settle(lambda: not run.main_window(), WAIT)
    check(back and run.logged("no input for ") == ["no input for 2 s: back into the show"],
          f"return-after 2: back into the show 2 s after the answer ({run.log()})")
    check(run.proc.poll() is None, "return-after 2: the player still runs")


def ignores_clicks_and_keys(run, check):
    s = run.session
    s.click(x.SCREEN_W // 2, x.SCREEN_H // 2)
    s.click(x.SCREEN_W // 3, x.SCREEN_H // 3, button=3)
    s.double_click(x.SCREEN_W // 2, x.SCREEN_H // 2)
    s.key("Escape")
    s.key("space")
    s.key("alt+F4")
    time.sleep(1.5)
    check(not run.main_window() and not run.logged("show left"),
          f"input=ignore: clicks and keys leave the show alone ({run.log()})")
    show = x.mapped_player_windows(s)
    check(len(show) == 1, f"input=ignore: the show's window is on screen ({show})")
    if show:
        x.send_delete_window(s, show[0])
        check(x.settle(run.main_window, 10),
              "input=ignore: a window manager's close request still leaves the show")
    run.proc.send_signal(signal.SIGTERM)
    status = run.proc.wait(15)
    check(status == -signal.SIGTERM, f"input=ignore: TERM still ends the player ({status})")


# The cases of return-after and input: the settings, the clips, the test.
BEHAVIOUR = [
    (["return-after=2"], [LONG], back_at_the_file_playing),
    (["return-after=3"], [("real/two-frames.avi", "1-two-frames.avi"), "colors/3-blue.avi"],
     back_at_the_next_file),
    (["return-after=2"], [LONG], held_by_the_exit_question),
    (["input=ignore"], [LONG], ignores_clicks_and_keys),
]

# types: the settings, the command line, the colours the show plays in turn
# from 1-red.mpg, 3-blue.avi and 4-yellow.mp4.
TYPES = [
    ("the desktop's types", [], ["--show"], ["red", "blue", "red"]),
    ("the kiosk's types", [], ["--kiosk", "--show"], ["red", "blue", "yellow", "red"]),
    ("types=mp4 mpg", ["types=mp4 mpg"], ["--show"], ["red", "yellow", "red"]),
]


def broken_once(args, check):
    run = Run(args, ["colors/1-red.mpg", "colors/2b-broken.asf", "colors/3-blue.avi"], [])
    try:
        broken = run.at("colors/2b-broken.asf")
        failed = f"failed: {broken}: Not a media file."
        seen = watch(run, ["red", "blue", "red", "blue"], 2 * WAIT)
        check(seen == ["red", "box", "blue", "red", "blue"],
              f"a broken file: a box in the first round, none in the second ({seen})")
        check(run.logged("failed: ") == [failed],
              f"a broken file: one log line for two rounds ({run.log()})")
        # Changed, and still broken: tried, boxed and logged again.
        with open(broken, "ab") as f:
            f.write(b"\0" * 4096)
        seen = watch(run, ["red", "blue"], 2 * WAIT)
        check(seen == ["red", "box", "blue"],
              f"a broken file that has changed is tried again, with its box ({seen})")
        check(run.logged("failed: ") == [failed] * 2,
              f"a broken file that has changed: its line again ({run.log()})")
    finally:
        run.close()


def main():
    args = x.parse_args()
    check = x.Check()
    for conf, clips, case in BEHAVIOUR:
        run = Run(args, clips, conf)
        try:
            if check(x.settle(run.in_show, WAIT), f"{' '.join(conf)}: the show is on"):
                case(run, check)
        finally:
            run.close()
    for name, conf, argv, colours in TYPES:
        run = Run(args, ["colors/1-red.mpg", "colors/3-blue.avi", "colors/4-yellow.mp4"], conf,
                  argv)
        try:
            seen = watch(run, colours)
            check(seen == colours, f"{name}: the show plays {colours} ({seen})")
        finally:
            run.close()
    broken_once(args, check)
    check.finish()


if __name__ == "__main__":
    main()
