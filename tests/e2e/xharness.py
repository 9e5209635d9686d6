"""A small harness for end-to-end tests: a private Xvfb, the real player,
xdotool for input and screenshots read as pixels."""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1024, 768


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--player", required=True)
    p.add_argument("--media", required=True)
    p.add_argument("--keep", action="store_true", help="keep screenshots in /tmp")
    return p.parse_args()


class Image:
    """An RGB screenshot."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def mean(self, x, y, w, h):
        """Mean colour of a rectangle."""
        total = [0, 0, 0]
        for yy in range(y, y + h):
            row = (yy * self.width + x) * 3
            chunk = self.data[row:row + w * 3]
            for c in range(3):
                total[c] += sum(chunk[c::3])
        n = w * h
        return tuple(t / n for t in total)

    def distinct_colours(self, x, y, w, h, step=4):
        seen = set()
        for yy in range(y, y + h, step):
            for xx in range(x, x + w, step):
                seen.add(self.pixel(xx, yy))
        return len(seen)


def parse_ppm(raw):
    # P6 header: magic, width, height, maxval, each separated by whitespace.
    parts = []
    pos = 0
    while len(parts) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not raw[pos:pos + 1].isspace():
            pos += 1
        parts.append(raw[start:pos])
    pos += 1
    assert parts[0] == b"P6" and parts[3] == b"255", parts
    return Image(int(parts[1]), int(parts[2]), raw[pos:])


class XSession:
    """A private X server; stops when the object is closed."""

    def __init__(self, width=SCREEN_W, height=SCREEN_H):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.shots = 0

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait(10)

    def run(self, *args, check=True):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True)

    def screenshot(self, keep_as=None):
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, check=True,
                             capture_output=True).stdout
        if keep_as:
            subprocess.run(["convert", "ppm:-", keep_as], input=ppm, check=True)
        return parse_ppm(ppm)

    def move(self, x, y):
        # Not --sync: it waits for a motion event, which never comes when the
        # pointer is already there.
        self.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.05)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.run("xdotool", "click", str(button))

    def double_click(self, x, y):
        self.move(x, y)
        self.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def windows(self, name):
        """Ids of the visible windows whose title is `name`."""
        r = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return [w for w in r.stdout.split() if w]

    def wait_window(self, name, timeout=15.0, gone=False):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.windows(name)
            if bool(found) != gone:
                return found
            time.sleep(0.1)
        raise AssertionError(f"window {name!r} {'still there' if gone else 'not shown'}")


def wait_until(predicate, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


class Player:
    """The real player, started in a folder."""

    def __init__(self, session, binary, folder, env=None):
        self.session = session
        self.proc = subprocess.Popen([os.path.abspath(binary)], cwd=folder,
                                     env=dict(session.env, **(env or {})),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        session.wait_window("Видео плеер")
        time.sleep(0.5)

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=15):
        return self.proc.wait(timeout)

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()

    def output(self):
        return self.proc.stdout.read().decode(errors="replace") if self.proc.stdout else ""


# Where the main window's controls are, in screen pixels: the window covers
# the screen from its top-left corner and has no frame.
FILE_ROW_X, FILE_ROW_Y0, FILE_ROW_H = 40, 3 + 6, 13   # first row's middle
PLAY = (384 + 32, 352 + 20)
STOP = (464 + 32, 352 + 20)
PAUSE = (552 + 32, 352 + 20)
SKULL = (648 + 52, 416 + 56)
VIDEO = (384, 24, 368, 268)  # left, top, width, height
BAR = (392, 304, 353, 16)


def file_row(index):
    return FILE_ROW_X, FILE_ROW_Y0 + index * FILE_ROW_H


class Check:
    """Collects named checks and prints 'N passed, N failed' at the end."""

    def __init__(self):
        self.passed = 0
        self.failed = []

    def __call__(self, ok, what):
        if ok:
            self.passed += 1
            print(f"ok   {what}", flush=True)
        else:
            self.failed.append(what)
            print(f"FAIL {what}", flush=True)
        return ok

    def finish(self):
        print(f"{self.passed} passed, {len(self.failed)} failed")
        sys.exit(1 if self.failed else 0)


def temp_folder(prefix="vp-e2e-"):
    return tempfile.mkdtemp(prefix=prefix)


def copy_clips(media, names, dest):
    for name in names:
        src = os.path.join(media, name)
        if not os.path.exists(src):
            raise AssertionError(f"missing test clip {src}; run tools/make-clips.sh")
        shutil.copy(src, os.path.join(dest, os.path.basename(name)))


@contextlib.contextmanager
def player_in(args, clips, env=None):
    """The real player on a private X server, started in a new folder holding
    copies of `clips` (paths under the media folder); stopped on the way out."""
    folder = temp_folder()
    copy_clips(args.media, clips, folder)
    session = XSession()
    player = None
    try:
        player = Player(session, args.player, folder, env=env)
        yield session, player
    finally:
        if player:
            player.kill()
        session.close()
