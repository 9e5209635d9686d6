"""sway on its X11 backend inside a private Xvfb, for the Wayland tests: xdotool
gives it the mouse and the keyboard, swaymsg tells what it made of the
windows. sway refuses to run as root, so as root the compositor, the player
and every client run as an ordinary user that already exists (`nobody`),
from copies of the player and its clips in a folder that user can read (the
checkout may be private)."""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time

import xharness as x

# Users an unprivileged client may run as; none is created for the test.
USERS = ["nobody"]


def missing_tools():
    return [t for t in ("sway", "swaymsg", "swayidle", "setpriv") if not shutil.which(t)]


def ordinary_user():
    """(uid, gid) to run the compositor as, or None where nobody fits: the
    test's own when it is not root."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid()
    for name in USERS:
        try:
            entry = pwd.getpwnam(name)
        except KeyError:
            continue
        if entry.pw_uid != 0:
            return entry.pw_uid, entry.pw_gid
    return None


class Sway:
    """sway in a private Xvfb, with a staging folder holding the player and
    the clips; `run` and `start` run clients under it as its user."""

    def readable_options(self, name, options):
        out = []
        for option in options.split():
            key, _, value = option.partition("=")
            if key == "suppressions" and value:
                copy = os.path.join(self.stage, f"{name.lower()}.supp")
                shutil.copy(value, copy)
                os.chmod(copy, 0o644)
                option = f"suppressions={copy}"
            out.append(option)
        return " ".join(out)

    def __init__(self, player, media, clips, user):
        self.uid, self.gid = user
        self.stage = tempfile.mkdtemp(prefix="vp-e2e-sway-")
        os.chmod(self.stage, 0o755)
        self.player = os.path.join(self.stage, "videoplayer")
        shutil.copy(player, self.player)
        os.chmod(self.player, 0o755)
        x.copy_clips(media, clips, self.stage)
        for name in clips:
            os.chmod(os.path.join(self.stage, os.path.basename(name)), 0o644)
        self.runtime = tempfile.mkdtemp(prefix="vp-e2e-runtime-")
        os.chown(self.runtime, self.uid, self.gid)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.stage, "sway.config")
        with open(config, "w") as f:
            f.write("xwayland disable\n"
                    f"output * mode {x.SCREEN_W}x{x.SCREEN_H} bg #000000 solid_color\n")
        self.session = x.XSession()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.stage,
                    "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8"}
        # A sanitizer build's options go along; a suppressions file named in
        # them is copied to the stage, since the checkout may be a private
        # folder that sway's user cannot read.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = self.readable_options(name, os.environ[name])
        self.log = open(os.path.join(self.stage, "sway.log"), "w+")
        self.sway = subprocess.Popen(
            self.command(["sway", "-c", config]),
            env=dict(self.env, DISPLAY=self.session.display, WLR_BACKENDS="x11",
                     WLR_RENDERER="pixman", WLR_X11_OUTPUTS="1"),
            stdout=self.log, stderr=subprocess.STDOUT)
        try:
            socket = x.wait_until(lambda: self.sway.poll() is not None or self.sockets(), 20,
                                  "sway's sockets")
            if self.sway.poll() is not None:
                raise AssertionError(f"sway ended at once (status {self.sway.returncode}): "
                                     f"{self.output()[-2000:]}")
            self.env["WAYLAND_DISPLAY"], self.env["SWAYSOCK"] = socket
            # The output's X window covers Xvfb's screen: the pointer is over it.
            x.wait_until(lambda: self.outputs(), 10, "sway's output")
            self.session.move(x.SCREEN_W - 5, x.SCREEN_H - 5)
        except BaseException:
            self.close()
            raise

    def command(self, argv):
        if os.getuid() == self.uid:
            return argv
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                *argv]

    def sockets(self):
        names = os.listdir(self.runtime)
        wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [n for n in names if n.startswith("sway-ipc.")]
        if wayland and ipc:
            return wayland[0], os.path.join(self.runtime, ipc[0])
        return None

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def start(self, argv, **kwargs):
        return subprocess.Popen(self.command(argv), env=dict(self.env, **kwargs.pop("env", {})),
                                cwd=self.stage, **kwargs)

    def msg(self, *args):
        r = subprocess.run(self.command(["swaymsg", "-r", *args]), env=self.env,
                           capture_output=True, text=True)
        return json.loads(r.stdout) if r.returncode == 0 and r.stdout.strip() else None

    def outputs(self):
        return self.msg("-t", "get_outputs") or []

    def views(self):
        """The windows sway shows: dicts with name, focused, fullscreen_mode,
        inhibit_idle, floating (a dialog), rect."""
        found = []

        def walk(node, floating):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(dict(node, floating=floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)

        walk(self.msg("-t", "get_tree") or {}, False)
        return found

    def close(self):
        if self.sway.poll() is None:
            self.sway.terminate()
            try:
                self.sway.wait(10)
            except subprocess.TimeoutExpired:
                self.sway.kill()
                self.sway.wait()
        self.session.close()
        self.log.close()
        shutil.rmtree(self.stage, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


def start_player(sway, args, log_name="player.log"):
    """The player under sway on Qt's wayland platform, in the staging folder."""
    log = open(os.path.join(sway.stage, log_name), "w+")
    player = sway.start([sway.player, *args], env={"QT_QPA_PLATFORM": "wayland"},
                        stdout=log, stderr=subprocess.STDOUT)
    player.log = log
    x.wait_until(lambda: player.poll() is not None or any(
        v.get("app_id") == "videoplayer" for v in sway.views()), 20, "the player's window")
    time.sleep(1.0)
    return player


def player_output(player):
    player.log.seek(0)
    return player.log.read()


def stop_player(player):
    if player.poll() is None:
        player.kill()
        player.wait()
    player.log.close()
