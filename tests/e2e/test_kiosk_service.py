"""The kiosk service's command as installed (the display server script, with
Xorg through startx and the kiosk session under it), run as the service runs
it, again a second after each end (Restart=always, RestartSec=1): the show
comes up; while the session waits to start a killed player again, the screen
is black; and after a kill -9 of the X server the show is back within 5 s.
Xorg runs on its dummy driver (XORGCONFIG), which needs root here."""

import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_monitors import XORG_CONF  # noqa: E402

BUILD = os.path.dirname(os.path.abspath(sys.argv[sys.argv.index("--player") + 1]))


def cannot_run():
    if os.geteuid() != 0:
        return "Xorg with a configuration of our own needs root"
    for tool in ("Xorg", "startx", "xauth", "xdotool", "import"):
        if not shutil.which(tool):
            return f"no {tool} (tools/setup-deps.sh installs it)"
    if not os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"):
        return "no dummy driver (tools/setup-deps.sh installs it)"
    return None


def free_display():
    for n in range(40, 100):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise RuntimeError("no free display number")


class Service:
    """Runs the command again a second after each end, as systemd would."""

    def __init__(self, command, env):
        self.command, self.env = command, env
        self.proc = None
        self.starts = 0
        self.stopping = False
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        while not self.stopping:
            self.proc = subprocess.Popen(self.command, env=self.env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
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


def pids_of(name, marker):
    """The processes called `name` that have `marker` among their arguments
    or their environment: this test's alone, never another's."""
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
        if marker.encode() in words:
            found.append(int(entry))
    return found


def main():
    args = x.parse_args()
    check = x.Check()
    why = cannot_run()
    if why:
        print(f"skip: {why}")
        sys.exit(77)
    scratch = x.temp_folder("vp-service-")
    try:
        run_case(args, check, scratch)
    except AssertionError as e:
        check(False, str(e))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    check.finish()


def run_case(args, check, scratch):
    service = None
    try:
        root = os.path.join(scratch, "root")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                       env=dict(os.environ, DESTDIR=root), stdout=subprocess.DEVNULL)
        session = os.path.join(scratch, "kiosk-session")
        with open(os.path.join(root, "usr/libexec/videoplayer/kiosk-session")) as f:
            text = f.read().replace('player="/usr/bin/videoplayer"',
                                    f'player="{os.path.abspath(args.player)}"')
        with open(session, "w") as f:
            f.write(text)
        os.chmod(session, 0o755)
        server = os.path.join(scratch, "kiosk-service")
        with open(os.path.join(root, "usr/libexec/videoplayer/kiosk-service")) as f:
            text = f.read().replace('session="/usr/libexec/videoplayer/kiosk-session"',
                                    f'session="{session}"')
        with open(server, "w") as f:
            f.write(text)
        os.chmod(server, 0o755)

        home = os.path.join(scratch, "home")
        os.mkdir(home)
        x.copy_clips(args.media, ["clip.mpg", "clip.avi"], home)
        run = os.path.join(scratch, "run")
        os.mkdir(run, 0o700)
        conf = os.path.join(scratch, "xorg.conf")
        with open(conf, "w") as f:
            f.write(XORG_CONF)
        display = free_display()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=home, XDG_RUNTIME_DIR=run, XORGCONFIG=conf,
                   VIDEOPLAYER_KIOSK_DISPLAY=display, VIDEOPLAYER_HEARTBEAT_SECONDS="1",
                   # The session's pauses three times as long: time to look
                   # at the screen while it waits.
                   VIDEOPLAYER_KIOSK_SECOND="3000", XAUTHORITY=os.path.join(home, ".Xauthority"))
        status_path = os.path.join(run, "videoplayer", "status.json")

        def status():
            try:
                with open(status_path) as f:
                    return json.load(f)
            except (OSError, ValueError):
                return {}

        def show_up(after=None):
            s = status()
            return (s.get("state") == "show" and s.get("pictures_in_interval", 0) > 0 and
                    (after is None or s.get("started") != after))

        service = Service([server], env)
        x.wait_until(show_up, 40, "the show under the service's command")
        check(True, "the show comes up under Xorg through startx")
        xenv = dict(env, DISPLAY=display)

        # The player killed: the session waits 3 s (its first pause, scaled)
        # before the next, and the root window shows meanwhile.
        players = pids_of("videoplayer", f"XDG_RUNTIME_DIR={run}")
        for pid in players:
            os.kill(pid, signal.SIGKILL)
        deadline = time.time() + 2
        while time.time() < deadline and subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "."], env=xenv,
                capture_output=True).stdout.strip():
            time.sleep(0.05)
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=xenv,
                             capture_output=True).stdout
        shot = x.parse_ppm(ppm) if ppm else None
        lit = None
        if shot:
            lit = sum(1 for yy in range(0, shot.height, 8) for xx in range(0, shot.width, 8)
                      if max(shot.pixel(xx, yy)) > 16)
        check(players and shot is not None and lit == 0,
              f"while the session waits to start the player again the screen is black "
              f"({len(players)} player killed, {lit} lit samples)")
        x.wait_until(show_up, 20, "the show back after the player's kill")

        # The X server killed: the session ends with it, the service starts
        # the whole again a second later.
        before = status().get("started")
        servers = pids_of("Xorg", display)
        killed = time.time()
        for pid in servers:
            os.kill(pid, signal.SIGKILL)
        try:
            x.wait_until(lambda: show_up(before), 20, "the show after the X server's kill")
            back = time.time() - killed
        except AssertionError:
            back = None
        check(servers and back is not None and back < 5,
              f"after kill -9 of the X server the show is back within 5 s "
              f"({back if back is None else round(back, 1)} s, {service.starts} starts)")
    finally:
        if service:
            service.stop(lambda: [os.kill(pid, signal.SIGTERM) for pid in pids_of("Xorg", display)])


if __name__ == "__main__":
    main()
