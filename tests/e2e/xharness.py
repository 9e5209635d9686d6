"""A small harness for end-to-end tests: a private Xvfb, the real player,
xdotool for input and screenshots read as pixels."""

import argparse
import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1024, 768


# The OpenGL renderer forced, on Mesa's software GL where there is no GPU.
FORCED_GL = {"VIDEOPLAYER_RENDER": "gl", "LIBGL_ALWAYS_SOFTWARE": "1"}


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


def start_x_server(command, pass_fd_arg="-displayfd"):
    """Starts an X server that writes its display number to a pipe; returns
    the process and the display name. The server picks the number itself:
    it takes the first whose socket it can bind (on Linux an abstract
    socket, which only one process can hold), so scripts that start servers
    at the same moment each get one of their own."""
    r, w = os.pipe()
    server = subprocess.Popen(command + [pass_fd_arg, str(w)], pass_fds=[w],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            os.close(r)
            server.wait(10)
            raise RuntimeError(f"{command[0]} did not start")
        number += chunk
    os.close(r)
    return server, ":" + number.decode().strip()


class XSession:
    """A private X server; stops when the object is closed. `server` is a
    command for another X server than Xvfb (it must take -displayfd)."""

    def __init__(self, width=SCREEN_W, height=SCREEN_H, server=None):
        self.xvfb, self.display = start_x_server(
            server or ["Xvfb", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
                       "-noreset"])
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.shots = 0
        self.holder = None

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait(10)
        if self.holder:
            self.holder.close()

    def take_away(self):
        """Kills the server, as when a display goes, and keeps its number
        taken until close(): a server another script starts meanwhile
        would otherwise get the number, and a client of this one would find
        a display there. The number's abstract socket is bound and never
        listened on, so a client's connection is refused, as on a display
        that has gone."""
        self.xvfb.kill()
        self.xvfb.wait(10)
        self.holder = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.holder.bind(f"\0/tmp/.X11-unix/X{self.display[1:]}")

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


def settle(predicate, timeout=5.0):
    """Polls `predicate` until it holds or `timeout` seconds have passed, and
    returns its last value: for a check that is to hold once the player has
    caught up, so that a slow machine waits longer and a fast one less, and a
    check that never holds fails with what was last seen."""
    deadline = time.time() + timeout
    while True:
        value = predicate()
        if value or time.time() >= deadline:
            return value
        time.sleep(0.1)


class Player:
    """The real player, started in a folder."""

    def __init__(self, session, binary, folder, env=None, args=()):
        self.session = session
        self.proc = subprocess.Popen([os.path.abspath(binary), *args], cwd=folder,
                                     env=dict(session.env, **(env or {})),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        session.wait_window("Видео плеер")
        # The window is mapped before it is painted: until the screen shows
        # controls and stands still (a player started on a file plays: that
        # waits a second at most).
        settle(lambda: painted(session.screenshot()))
        still(session, 1.0)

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


# Condition waits for what a click does, in place of fixed sleeps: a slow
# machine waits longer, a fast one less.

def row_selected(shot, index):
    """Whether the file list's row `index` shows the selection's ground."""
    return max(shot.mean(250, file_row(index)[1] - 3, 40, 6)) > 60


def choose_row(session, index, timeout=5.0):
    """Clicks the file list's row `index` and waits until it is selected;
    returns whether it was (a check after it says what went wrong)."""
    session.click(*file_row(index))
    return settle(lambda: row_selected(session.screenshot(), index), timeout)


def painted(shot):
    """Whether the screen shows a window's controls, not one flat ground."""
    return shot.distinct_colours(0, 0, shot.width, shot.height, step=16) > 3


def picture_shows(shot):
    """Whether the video panel shows a picture, not its black ground."""
    return max(shot.mean(*VIDEO)) > 20 or shot.distinct_colours(*VIDEO, step=8) > 8


def play_row(session, index, timeout=10.0):
    """Chooses row `index`, clicks Play and waits until the panel shows the
    picture (no wait for a file that cannot play: its box is what shows).
    Returns whether it did."""
    choose_row(session, index)
    session.click(*PLAY)
    return settle(lambda: picture_shows(session.screenshot()), timeout)


def still(session, timeout=5.0):
    """Waits until two screenshots a moment apart are the same (a paused or
    stopped picture has settled); returns the last one, or None."""
    last = [session.screenshot().data]

    def unchanged():
        time.sleep(0.1)
        now = session.screenshot().data
        equal, last[0] = now == last[0], now
        return equal

    return last[0] if settle(unchanged, timeout) else None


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
        # Nothing checked at all (every case skipped, saying why) is a skip
        # for ctest, not a pass.
        sys.exit(1 if self.failed else 0 if self.passed else 77)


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


# What the X server says of the player's windows, for the window rules that
# window managers take part in.

def window_geometry(session, wid):
    """(x, y, width, height) of a window on the screen, frame left out."""
    out = session.run("xwininfo", "-id", str(wid)).stdout
    value = {}
    for line in out.splitlines():
        key, _, rest = line.strip().partition(":")
        value[key] = rest.strip()
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
            int(value["Width"]), int(value["Height"]))


def mapped_player_windows(session):
    """Ids of the player's top-level windows that are on screen; tooltips and
    menus (override-redirect) are not the user's windows and are left out."""
    r = session.run("xdotool", "search", "--onlyvisible", "--class", "^videoplayer$", check=False)
    return [int(w) for w in r.stdout.split()
            if "Override Redirect State: no" in session.run("xwininfo", "-id", w,
                                                            check=False).stdout]


def net_client_list(session):
    """The window manager's list of client windows, or None if it keeps none
    (i3 leaves it empty)."""
    out = session.run("xprop", "-root", "_NET_CLIENT_LIST", check=False).stdout
    ids = [int(w, 16) for w in out.partition("#")[2].replace(",", " ").split()]
    return ids or None


def send_delete_window(session, wid):
    """Asks a window to close as a window manager does: a WM_DELETE_WINDOW
    message of the WM_PROTOCOLS kind, sent to the window itself."""
    import ctypes
    import ctypes.util

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(session.display.encode())
    if not display:
        raise AssertionError(f"cannot open {session.display}")
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(wid)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, int(wid), 0, 0, ctypes.byref(event))
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


class Panel:
    """A white panel along the bottom of the screen, as a desktop's taskbar
    is to the window manager: a dock window that reserves its strip and asks
    to be kept above the others (tint2's default). It lives on a connection
    of its own until closed."""

    def __init__(self, session, height=24):
        import ctypes
        import ctypes.util

        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_void_p, ctypes.c_int]
        x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(session.display.encode())
        if not self.display:
            raise AssertionError(f"cannot open {session.display}")
        d = self.display
        atom = lambda name: x11.XInternAtom(d, name.encode(), 0)  # noqa: E731
        width, top = SCREEN_W, SCREEN_H - height
        self.window = x11.XCreateSimpleWindow(d, x11.XDefaultRootWindow(d), 0, top, width,
                                              height, 0, 0, 0xffffff)

        def put(name, kind, values):
            data = (ctypes.c_long * len(values))(*values)
            x11.XChangeProperty(d, self.window, atom(name), atom(kind), 32, 0, data,
                                len(values))

        put("_NET_WM_WINDOW_TYPE", "ATOM", [atom("_NET_WM_WINDOW_TYPE_DOCK")])
        put("_NET_WM_STATE", "ATOM", [atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STICKY")])
        put("_NET_WM_STRUT", "CARDINAL", [0, 0, 0, height])
        put("_NET_WM_STRUT_PARTIAL", "CARDINAL", [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0,
                                                  width - 1])
        x11.XMapWindow(d, self.window)
        x11.XSync(d, 0)

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None


def wm_state(session, wid):
    out = session.run("xprop", "-id", str(wid), "_NET_WM_STATE", check=False).stdout
    return set(a.strip() for a in out.partition("=")[2].split(",") if a.strip())


def wm_running(session):
    return "window id" in session.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                      check=False).stdout


def start_window_manager(session, command):
    """Starts a window manager and waits until it has taken the screen."""
    proc = subprocess.Popen(command, env=session.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    wait_until(lambda: wm_running(session) or proc.poll() is not None, 15,
               f"{command[0]} to start")
    if proc.poll() is not None:
        raise AssertionError(f"{command[0]} ended at once (status {proc.returncode})")
    time.sleep(0.5)
    return proc


def stop_window_manager(proc):
    """Ends a window manager start_window_manager started (None: none)."""
    if proc:
        proc.terminate()
        proc.wait(10)


# Screens that change while the player runs. Xvfb's one output ("screen")
# takes any mode up to the size the server was started with.

def set_screen_size(session, width, height):
    """Switches the Xvfb output to a mode of width x height, made on the
    first use; the screen takes that size, as when a television is switched
    to another resolution."""
    name = f"{width}x{height}"
    if name not in session.run("xrandr", "-q").stdout.split():
        # Xvfb takes any timings; these only have to make a valid mode line.
        clock = str(width * height * 60 // 1_000_000 + 1)
        session.run("xrandr", "--newmode", name, clock,
                    *(str(width + d) for d in (0, 8, 16, 24)),
                    *(str(height + d) for d in (0, 1, 2, 3)))
        session.run("xrandr", "--addmode", "screen", name)
    session.run("xrandr", "--output", "screen", "--mode", name)


def monitors(session):
    """The RandR monitors as (x, y, width, height), in the server's order."""
    out = session.run("xrandr", "--listmonitors").stdout
    found = []
    for line in out.splitlines()[1:]:
        geometry = line.split()[2]  # 640/100x768/100+0+0
        size, x0, y0 = geometry.split("+")
        w, h = (int(part.split("/")[0]) for part in size.split("x"))
        found.append((int(x0), int(y0), w, h))
    return found


class StripWatch:
    """Grabs a strip of the screen over and over (XGetImage, one round trip
    each) on a connection of its own, in a thread, between start() and
    stop(): what a person would have seen there, at a far finer pace than a
    screenshot. stop() returns the grabs taken and the runs of grabs in which
    the strip was not black, each as its length in ms."""

    def __init__(self, session, left, top, width, height):
        import ctypes
        import ctypes.util
        self.ctypes = ctypes
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.rect = (left, top, width, height)
        self.display = x11.XOpenDisplay(session.display.encode())
        if not self.display:
            raise AssertionError(f"cannot open {session.display}")
        self.thread = None
        self.running = False

    def _lit(self):
        """Whether the strip shows anything but black now."""
        ctypes = self.ctypes
        left, top, width, height = self.rect
        image = self.x11.XGetImage(self.display, self.x11.XDefaultRootWindow(self.display),
                                   left, top, width, height, 0xffffffff, 2)  # ZPixmap
        if not image:
            return False
        try:
            # XImage: width, height, xoffset, format, data, byte_order,
            # bitmap_unit, bitmap_bit_order, bitmap_pad, depth,
            # bytes_per_line, bits_per_pixel (ints but for the data pointer).
            class XImageHead(ctypes.Structure):
                _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                            ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                            ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                            ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                            ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                            ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
            head = XImageHead.from_address(image)
            data = ctypes.string_at(head.data, head.bytes_per_line * head.height)
            # 32 bits a pixel at depth 24: three colour bytes and a pad.
            return any(max(data[c::4]) > 60 for c in range(3))
        finally:
            self.x11.XDestroyImage(image)

    def _run(self):
        lit_since = None
        while self.running:
            now = time.monotonic()
            lit = self._lit()
            self.grabs += 1
            if lit and lit_since is None:
                lit_since = now
            elif not lit and lit_since is not None:
                self.runs.append(round((now - lit_since) * 1000))
                lit_since = None
        if lit_since is not None:
            self.runs.append(round((time.monotonic() - lit_since) * 1000))

    def start(self):
        import threading
        self.grabs, self.runs = 0, []
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def stop(self):
        self.running = False
        self.thread.join()
        return self.grabs, self.runs

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None
