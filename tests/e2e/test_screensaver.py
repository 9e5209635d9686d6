"""The screen stays on while a medium plays and may blank again once it is
paused: on a bare X server the server's idle time stays low during play and
grows after the pause, and no session bus is launched for the player; with
a session bus, the screen saver service holds one inhibit during play and
none after the pause."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402


def idle_ms(session):
    return int(session.run("xprintidle").stdout.strip())


def play_then_pause(session, observe_playing, observe_paused):
    session.click(*x.file_row(0))
    session.click(*x.PLAY)
    observe_playing()
    session.click(*x.PAUSE)
    observe_paused()


def processes_on(display, names):
    """Processes called one of `names` whose environment names `display`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                comm = f.read().strip()
            if comm not in names:
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if f"DISPLAY={display}".encode() in env:
            found.append(f"{comm}[{pid}]")
    return found


def bare_x(args, check):
    runtime = tempfile.mkdtemp(prefix="vp-runtime-")  # holds no bus socket
    env = {"XDG_RUNTIME_DIR": runtime}
    # No bus address at all, as on a start over ssh or from xinit: where
    # dbus-x11 is installed, libdbus would launch one for whoever asks.
    saved = os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
    try:
        run_bare(args, check, env)
    finally:
        if saved is not None:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved


def run_bare(args, check, env):
    check(shutil.which("dbus-launch") is not None,
          "dbus-launch is installed (tools/setup-deps.sh), so a bus launched for the player shows")
    with x.player_in(args, ["long/long.avi"], env=env) as (session, player):
        def playing():
            # Long enough after the clicks (input) for the idle time to have
            # grown past the bound if nothing reset it.
            time.sleep(4)
            seen = []
            for _ in range(8):
                seen.append(idle_ms(session))
                time.sleep(0.5)
            check(max(seen) < 2000, f"idle time stays under 2 s while playing (saw {seen} ms)")

        def paused():
            time.sleep(3.5)
            idle = idle_ms(session)
            check(idle > 3000, f"idle time grows again once paused (saw {idle} ms)")
        play_then_pause(session, playing, paused)
        # A launched bus outlives the player: look once it has ended, while
        # the display it holds is still there.
        player.proc.terminate()
        player.proc.wait(15)
        launched = processes_on(session.display, {"dbus-launch", "dbus-daemon"})
        check(not launched, f"no session bus is launched for the player (saw {launched})")


def session_bus(args, check):
    tools = os.environ.get("VIDEOPLAYER_TEST_TOOLS")
    service_bin = os.path.join(tools or "", "fake_screensaver")
    if not tools or not os.path.exists(service_bin):
        print("skip session bus case: no fake_screensaver (VIDEOPLAYER_TEST_TOOLS)")
        return
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--print-address=1"], stdout=subprocess.PIPE, text=True)
    service = None
    try:
        address = bus.stdout.readline().strip()
        env = {"DBUS_SESSION_BUS_ADDRESS": address}
        service = subprocess.Popen([service_bin], env=dict(os.environ, **env),
                                   stdout=subprocess.PIPE, text=True)
        check(service.stdout.readline().strip() == "ready", "the test service took its name")
        lines = []
        threading.Thread(target=lambda: [lines.append(line.split()) for line in service.stdout],
                         daemon=True).start()

        def active():
            """Inhibits the service holds: made and not yet undone."""
            made = {w[1] for w in lines if w[0] == "inhibit"}
            undone = {w[1] for w in lines if w[0] == "uninhibit"}
            return made - undone

        with x.player_in(args, ["long/long.avi"], env=env) as (session, player):
            def playing():
                held = x.settle(lambda: len(active()) == 1)
                check(held, f"one inhibit is held while playing (calls {lines})")
                # A Pause clicked within a few tens of milliseconds of the
                # inhibit can be lost to the start of play; a viewer's is not.
                time.sleep(1)

            def paused():
                released = x.settle(lambda: not active())
                check(released, f"the inhibit is released once paused (calls {lines})")
            play_then_pause(session, playing, paused)
    finally:
        for p in (service, bus):
            if p:
                p.kill()
                p.wait()


def main():
    args = x.parse_args()
    check = x.Check()
    bare_x(args, check)
    session_bus(args, check)
    check.finish()


if __name__ == "__main__":
    main()
