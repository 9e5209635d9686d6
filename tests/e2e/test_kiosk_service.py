"""The kiosk service's command as installed (the display server script, with
the kiosk session under it), run as the service runs it, again a second
after each end (Restart=always, RestartSec=1). Under Xorg through startx
(its dummy driver, through XORGCONFIG, which needs root here): the show comes
up; while the session waits to start a killed player again, the screen is
black; after a kill -9 of the X server the show is back within 5 s. Under
cage (VIDEOPLAYER_KIOSK_SERVER=cage, wlroots' headless backend, run as an
ordinary user: cage refuses root): the show comes up, and is back within 5 s
after a kill -9 of the compositor."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import swayharness  # noqa: E402
import xharness as x  # noqa: E402
from test_monitors import XORG_CONF  # noqa: E402

BUILD = os.path.dirname(os.path.abspath(sys.argv[sys.argv.index("--player") + 1]))


def free_display():
    for n in range(40, 100):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise RuntimeError("no free display number")


class Service:
    """Runs the command again a second after each end, as systemd would."""

    def __init__(self, command, env, log):
        self.command, self.env = command, env
        self.log = open(log, "w")
        self.proc = None
        self.starts = 0
        self.stopping = False
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        while not self.stopping:
            self.proc = subprocess.Popen(self.command, env=self.env, stdin=subprocess.DEVNULL,
                                         stdout=self.log, stderr=subprocess.STDOUT,
                                         start_new_session=True)
            self.starts += 1
            self.proc.wait()
            time.sleep(1)

    def stop(self, end_server):
        """`end_server` ends the X server: xinit then ends its client and
        itself (each has a process group of its own)."""
        self.stopping = True
        end_server()
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
        self.thread.join(20)


def parent_name(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            ppid = f.read().rsplit(")", 1)[1].split()[1]
        with open(f"/proc/{ppid}/comm") as f:
            return f.read().strip()
    except (OSError, IndexError):
        return None


def pids_of(name, marker, parent=None):
    """The processes called `name` that have `marker` among their arguments
    or their environment (this test's alone, never another's), and, where
    given, a parent called `parent`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() != name:
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
            with open(f"/proc/{entry}/environ", "rb") as f:
                words += f.read().split(b"\0")
        except OSError:
            continue
        if marker.encode() in words and (parent is None or parent_name(entry) == parent):
            found.append(int(entry))
    return found


def xorg_missing():
    if os.geteuid() != 0:
        return "Xorg with a configuration of our own needs root"
    for tool in ("Xorg", "startx", "xauth", "xdotool", "import"):
        if not shutil.which(tool):
            return f"no {tool} (tools/setup-deps.sh installs it)"
    if not os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"):
        return "no dummy driver (tools/setup-deps.sh installs it)"
    return None


def cage_missing():
    if not shutil.which("cage") or not shutil.which("setpriv"):
        return "no cage or setpriv (tools/setup-deps.sh installs them)"
    if swayharness.ordinary_user() is None:
        return "no ordinary user to run cage as"
    return None


class Stage:
    """The installed scripts and the player, copied into a folder any user
    may read (the checkout may be private), each naming the next; a home with
    two clips, and a runtime folder of the user's."""

    def __init__(self, args, uid, gid):
        self.folder = tempfile.mkdtemp(prefix="vp-service-")
        os.chmod(self.folder, 0o755)
        root = os.path.join(self.folder, "root")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                       env=dict(os.environ, DESTDIR=root), stdout=subprocess.DEVNULL)
        player = os.path.join(self.folder, "videoplayer")
        shutil.copy(args.player, player)
        session = self.copy(os.path.join(root, "usr/libexec/videoplayer/kiosk-session"),
                            'player="/usr/bin/videoplayer"', f'player="{player}"')
        self.server = self.copy(os.path.join(root, "usr/libexec/videoplayer/kiosk-service"),
                                'session="/usr/libexec/videoplayer/kiosk-session"',
                                f'session="{session}"')
        for path in (player, session, self.server):
            os.chmod(path, 0o755)
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        x.copy_clips(args.media, ["clip.mpg", "clip.avi"], self.home)
        self.run = os.path.join(self.folder, "run")
        os.mkdir(self.run, 0o700)
        for path in (self.home, self.run, *[os.path.join(self.home, n) for n in os.listdir(self.home)]):
            os.chown(path, uid, gid)
        self.status_path = os.path.join(self.run, "videoplayer", "status.json")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.run,
                        VIDEOPLAYER_HEARTBEAT_SECONDS="1")

    def copy(self, source, line, replacement):
        target = os.path.join(self.folder, os.path.basename(source))
        with open(source) as f:
            text = f.read()
        assert line in text, f"{source} has no line {line}"
        with open(target, "w") as f:
            f.write(text.replace(line, replacement))
        return target

    def status(self):
        try:
            with open(self.status_path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def show_up(self, after=None):
        s = self.status()
        return (s.get("state") == "show" and s.get("pictures_in_interval", 0) > 0 and
                (after is None or s.get("started") != after))

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def back_after_kill(stage, name, marker, what):
    """Kills `name` with SIGKILL; the seconds until a new player draws, or
    None; and how many were killed."""
    before = stage.status().get("started")
    pids = pids_of(name, marker)
    killed = time.time()
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    try:
        x.wait_until(lambda: stage.show_up(before), 20, what)
        return time.time() - killed, len(pids)
    except AssertionError:
        return None, len(pids)


def xorg_case(args, check):
    stage = Stage(args, 0, 0)
    service = None
    display = free_display()
    try:
        conf = os.path.join(stage.folder, "xorg.conf")
        with open(conf, "w") as f:
            f.write(XORG_CONF)
        env = dict(stage.env, XORGCONFIG=conf, VIDEOPLAYER_KIOSK_DISPLAY=display,
                   # The session's pauses three times as long: time to look
                   # at the screen while it waits.
                   VIDEOPLAYER_KIOSK_SECOND="3000",
                   XAUTHORITY=os.path.join(stage.home, ".Xauthority"))
        service = Service([stage.server], env, os.path.join(stage.folder, "service.log"))
        x.wait_until(stage.show_up, 40, "the show under Xorg through startx")
        check(True, "the show comes up under Xorg through startx")
        xenv = dict(env, DISPLAY=display)

        # The player killed: the session waits 3 s (its first pause, scaled)
        # before the next, and the root window shows meanwhile.
        # The player the session started, not its look at OpenGL (a child of
        # its own).
        players = pids_of("videoplayer", f"XDG_RUNTIME_DIR={stage.run}", parent="kiosk-session")
        for pid in players:
            os.kill(pid, signal.SIGKILL)
        deadline = time.time() + 2
        windows = b"?"
        while time.time() < deadline and windows:
            windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                     env=xenv, capture_output=True).stdout.strip()
            time.sleep(0.05)
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=xenv,
                             capture_output=True).stdout
        shot = x.parse_ppm(ppm) if ppm else None
        lit = None
        if shot:
            # Both parities of a row: the server's own background is a
            # weave of single pixels.
            lit = sum(1 for yy in range(0, shot.height, 8) for xx in range(0, shot.width - 1, 8)
                      if max(*shot.pixel(xx, yy), *shot.pixel(xx + 1, yy)) > 16)
        check(players and shot is not None and lit == 0,
              f"while the session waits to start the player again the screen is black "
              f"({len(players)} player killed, its windows {'still there' if windows else 'gone'}, "
              f"{lit} lit samples)")
        x.wait_until(stage.show_up, 20, "the show back after the player's kill")

        # The X server killed: the session ends with it, the service starts
        # the whole again a second later.
        back, killed = back_after_kill(stage, "Xorg", display, "the show after the X server's kill")
        check(killed and back is not None and back < 5,
              f"after kill -9 of the X server the show is back within 5 s "
              f"({back if back is None else round(back, 1)} s, {service.starts} starts)")
    finally:
        if service:
            service.stop(lambda: [os.kill(pid, signal.SIGTERM) for pid in pids_of("Xorg", display)])
        with open(os.path.join(stage.folder, "service.log"), errors="replace") as f:
            check.log_tail = f.read()[-3000:]
        stage.close()


def cage_case(args, check):
    uid, gid = swayharness.ordinary_user()
    stage = Stage(args, uid, gid)
    service = None
    try:
        env = dict(stage.env, VIDEOPLAYER_KIOSK_SERVER="cage", WLR_BACKENDS="headless",
                   WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        command = [stage.server]
        if os.getuid() != uid:
            command = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", *command]
            # cage gives up where it finds no free X display for Xwayland
            # among the first 33, and the machine's other X servers (other
            # tests') may hold them all: a network namespace of its own has
            # its own abstract sockets, a mount of its own its own socket
            # files.
            if shutil.which("unshare"):
                command = ["unshare", "--net", "--mount", "sh", "-c",
                           'mount -t tmpfs -o mode=1777 none /tmp/.X11-unix && exec "$@"', "sh",
                           *command]
        service = Service(command, env, os.path.join(stage.folder, "service.log"))
        x.wait_until(stage.show_up, 40, "the show under cage")
        check(True, "the show comes up under cage")
        back, killed = back_after_kill(stage, "cage", f"XDG_RUNTIME_DIR={stage.run}",
                                       "the show after cage's kill")
        check(killed and back is not None and back < 5,
              f"after kill -9 of cage the show is back within 5 s "
              f"({back if back is None else round(back, 1)} s, {service.starts} starts)")
    finally:
        if service:
            service.stop(lambda: [os.kill(pid, signal.SIGTERM)
                                  for pid in pids_of("cage", f"XDG_RUNTIME_DIR={stage.run}")])
        with open(os.path.join(stage.folder, "service.log"), errors="replace") as f:
            check.log_tail = f.read()[-3000:]
        stage.close()


def main():
    args = x.parse_args()
    check = x.Check()
    for case, missing in ((xorg_case, xorg_missing), (cage_case, cage_missing)):
        why = missing()
        if why:
            print(f"skip: {case.__name__}: {why}")
            continue
        failed = len(check.failed)
        try:
            case(args, check)
        except AssertionError as e:
            check(False, str(e))
        if len(check.failed) > failed:
            print(f"the service's output: {check.log_tail}")
    check.finish()


if __name__ == "__main__":
    main()
