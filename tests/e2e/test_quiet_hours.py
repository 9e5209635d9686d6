"""The shop's hours end to end, on a clock the test steps (a preloaded stub
moves the player's wall clock, and stands in for the DPMS that Xvfb lacks,
recording its calls): at closing the show stops, its file is let go and the
screen goes off; a key wakes the screen with the main window until
return-after has passed; at opening the screen comes on and the show goes on
at the file after the last one played; a step of the clock is followed; a
player started in quiet hours starts dark; and where nothing can turn the
screen off, the black window covers it and the log says so."""

import calendar
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_fullscreen import screen_colour  # noqa: E402

HOURS = "Mo-Fr 08:00-20:00"


def preload(player, stub):
    """LD_PRELOAD for the stub: a sanitizer's runtime, where the player has
    one, must come first in the list."""
    out = subprocess.run(["ldd", player], capture_output=True, text=True).stdout
    runtimes = [line.split("=>")[1].split()[0] for line in out.splitlines()
                if "=>" in line and any(f"lib{s}san." in line for s in ("a", "t", "ub"))]
    return " ".join(runtimes + [stub])


def epoch(y, mo, d, h, mi, s=0):
    return calendar.timegm((y, mo, d, h, mi, s))


class Run:
    """The player under the stub, in a folder of clips, with its log in a file."""

    def __init__(self, args, session, start_at, extra_env=None, show_args=("--show", "long.avi")):
        stub = os.path.join(os.environ.get("VIDEOPLAYER_TEST_TOOLS", ""), "screen_stub.so")
        if not os.path.exists(stub):
            raise FileNotFoundError(stub)
        self.dir = x.temp_folder()
        self.folder = os.path.join(self.dir, "clips")
        os.mkdir(self.folder)
        x.copy_clips(args.media, ["colors/2-green.mpeg", "colors/3-blue.avi", "long/long.avi"],
                     self.folder)
        self.clock = os.path.join(self.dir, "clock")
        self.dpms = os.path.join(self.dir, "dpms")
        self.log = os.path.join(self.dir, "log")
        config = os.path.join(self.dir, "videoplayer.conf")
        with open(config, "w") as f:
            f.write(f'hours="{HOURS}"\nreturn-after=3\n')
        self.step_to(start_at)
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        env = dict(session.env, XDG_RUNTIME_DIR=self.runtime, VIDEOPLAYER_HEARTBEAT_SECONDS="1", LD_PRELOAD=preload(args.player, stub), VP_STUB_CLOCK_FILE=self.clock,
                   VP_STUB_DPMS_LOG=self.dpms, VIDEOPLAYER_CONFIG=config, TZ="UTC",
                   **(extra_env or {}))
        self.out = open(self.log, "w")
        self.proc = subprocess.Popen([os.path.abspath(args.player), *show_args], cwd=self.folder,
                                     env=env, stdout=self.out, stderr=subprocess.STDOUT)

    def step_to(self, when):
        # A new file each time: the stub reads it again when it changes.
        tmp = self.clock + ".new"
        with open(tmp, "w") as f:
            f.write(str(int(when - time.time())))
        os.replace(tmp, self.clock)

    def text(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def calls(self):
        if not os.path.exists(self.dpms):
            return []
        with open(self.dpms) as f:
            return f.read().split()

    def state(self):
        """The heartbeat's state."""
        try:
            with open(os.path.join(self.runtime, "videoplayer", "status.json")) as f:
                return json.load(f).get("state")
        except (OSError, ValueError):
            return None

    def open_clips(self):
        """The folder's files the player holds open."""
        held = []
        fds = f"/proc/{self.proc.pid}/fd"
        for fd in os.listdir(fds):
            try:
                target = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            if target.startswith(self.folder + "/"):
                held.append(os.path.basename(target))
        return held

    def wait_log(self, words, count=1, timeout=15):
        return x.settle(lambda: self.text().count(words) >= count, timeout)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()


def closes_and_opens(args, check):
    session = x.XSession()
    run = Run(args, session, start_at=epoch(2027, 1, 11, 19, 59, 53))
    try:
        check(x.settle(lambda: run.open_clips() == ["long.avi"], 10),
              f"the show plays long.avi before closing (holds {run.open_clips()})")
        check(x.settle(lambda: screen_colour(session.screenshot()) != "black"),
              "the picture is on screen")
        check(run.wait_log("closed (hours Mo-Fr 08:00-20:00)", timeout=20),
              "the log says the shop closed")
        check(x.settle(lambda: run.calls()[-1:] == ["off"]), f"DPMS forced off ({run.calls()})")
        check(x.settle(lambda: run.open_clips() == []),
              f"the show's file is let go (holds {run.open_clips()})")
        check(x.settle(lambda: screen_colour(session.screenshot()) == "black"),
              "the screen is black")
        check(x.settle(lambda: run.state() == "quiet"), f"the heartbeat says quiet ({run.state()})")

        # A key wakes the screen with the main window, for return-after.
        session.key("space")
        check(run.wait_log("input in quiet hours"), "the log says input woke the screen")
        check(x.settle(lambda: bool(session.windows("Видео плеер"))), "the main window is back")
        check(run.calls()[-2:] == ["on", "disable"],
              f"DPMS forced on, and given back as it was ({run.calls()})")
        check(x.settle(lambda: run.calls()[-1:] == ["off"], 10),
              f"off again once return-after has passed ({run.calls()})")
        check(run.open_clips() == [], "still nothing open")

        # The clock steps to the next morning: the show goes on at the file
        # after long.avi, the last entry, which is the first.
        run.step_to(epoch(2027, 1, 12, 8, 0, 0))
        check(run.wait_log("opened: the screen comes on"), "the log says the shop opened")
        check(run.calls()[-2:] == ["on", "disable"], f"DPMS forced on ({run.calls()})")
        check(x.settle(lambda: "2-green.mpeg" in run.open_clips(), 10),
              f"the show goes on at the next file (holds {run.open_clips()})")
        check(x.settle(lambda: screen_colour(session.screenshot()) in ("green", "blue"), 10),
              "its picture is on screen")
        check(x.settle(lambda: run.state() == "show"), f"the heartbeat says show ({run.state()})")

        # A step of the clock into the weekend closes at once.
        run.step_to(epoch(2027, 1, 16, 12, 0, 0))
        check(run.wait_log("closed (hours", count=2, timeout=10),
              "a step into the weekend closes again")
        check(x.settle(lambda: run.calls()[-1:] == ["off"]), f"DPMS off ({run.calls()})")
        check(run.proc.poll() is None, "the player runs on")
    finally:
        run.close()
        session.close()


def starts_dark(args, check):
    session = x.XSession()
    run = Run(args, session, start_at=epoch(2027, 1, 16, 12, 0, 0))
    try:
        check(run.wait_log("closed (hours"), "a start on Saturday is in quiet hours")
        check(x.settle(lambda: run.calls()[-1:] == ["off"]), f"DPMS off ({run.calls()})")
        time.sleep(2)
        check(run.open_clips() == [], f"no file is opened (holds {run.open_clips()})")
        check(screen_colour(session.screenshot()) == "black", "the screen is black")
        run.step_to(epoch(2027, 1, 18, 8, 0, 0))
        check(run.wait_log("opened: the screen comes on"), "Monday 08:00 opens")
        check(x.settle(lambda: run.open_clips() == ["long.avi"], 10),
              f"the show starts where the command line asked (holds {run.open_clips()})")
        check(x.settle(lambda: screen_colour(session.screenshot()) != "black"),
              "its picture is on screen")
    finally:
        run.close()
        session.close()


def nothing_turns_it_off(args, check):
    session = x.XSession()
    run = Run(args, session, start_at=epoch(2027, 1, 16, 12, 0, 0),
              extra_env={"VP_STUB_NO_DPMS": "1"})
    try:
        check(run.wait_log("nothing here turns the screen off: the show's black window covers it"),
              "without DPMS (Xvfb's own answer) the log says the black window covers the screen")
        check(run.calls() == [], f"no DPMS call ({run.calls()})")
        check(x.settle(lambda: screen_colour(session.screenshot()) == "black"),
              "the screen is black")
    finally:
        run.close()
        session.close()


FAKE_CEC = """#!/bin/sh
# cec-client as the player uses it, with one adapter: -l lists it; -s takes
# one command on stdin, written down in $VP_FAKE_CEC_LOG.
case "$1" in
-l) printf 'libCEC version: 6.0.2\\nFound devices: 1\\n\\ndevice:              1\\ncom port:            /dev/fake-cec\\n' ;;
-s) read -r command; echo "$command" >>"$VP_FAKE_CEC_LOG" ;;
esac
"""


def television(args, check):
    """A television on HDMI-CEC (none is here: a stand-in cec-client that
    reports one adapter and writes down its commands), on an X server
    without DPMS."""
    if "libtsan" in preload(args.player, ""):
        # The player runs cec-client through QProcess, whose fork
        # ThreadSanitizer does not take in a process with threads ("starting
        # new threads after multi-threaded fork is not supported").
        print("skip: the television under ThreadSanitizer, which ends the player at its fork")
        return
    fake = x.temp_folder()
    with open(os.path.join(fake, "cec-client"), "w") as f:
        f.write(FAKE_CEC)
    os.chmod(os.path.join(fake, "cec-client"), 0o755)
    commands = os.path.join(fake, "commands")

    def sent():
        if not os.path.exists(commands):
            return []
        with open(commands) as f:
            return f.read().splitlines()

    session = x.XSession()
    run = Run(args, session, start_at=epoch(2027, 1, 16, 12, 0, 0),
              extra_env={"VP_STUB_NO_DPMS": "1", "VP_FAKE_CEC_LOG": commands,
                         "PATH": fake + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
    try:
        check(x.settle(lambda: sent() == ["standby 0"], 10),
              f"quiet hours put the television in standby ({sent()})")
        check("nothing here turns the screen off" not in run.text(),
              "no black-window line where CEC turns the screen off")
        run.step_to(epoch(2027, 1, 18, 8, 0, 0))
        check(x.settle(lambda: sent() == ["standby 0", "on 0"], 10),
              f"the opening turns it on ({sent()})")
    finally:
        run.close()
        session.close()


def main():
    args = x.parse_args()
    check = x.Check()
    try:
        closes_and_opens(args, check)
        starts_dark(args, check)
        nothing_turns_it_off(args, check)
        television(args, check)
    except FileNotFoundError as e:
        print(f"skip: the test's stub is not built ({e})")
        sys.exit(77)
    check.finish()


if __name__ == "__main__":
    main()
