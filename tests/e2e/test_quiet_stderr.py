"""An ordinary start says nothing on stderr but the player's own lines: the
real player started as over ssh or from xinit (no XDG_RUNTIME_DIR, no sound
server, no session bus) plays a clip with sound to its end and is ended with
the skull, and every line it wrote on stderr is one of its own."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

# The player's own lines: "videoplayer: words", or the operator's log line
# "videoplayer: <time> words".
OWN_LINE = re.compile(r"^videoplayer: \S")

# Where a sound server's client library looks for one, and the session bus.
UNSET = ("XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE", "PULSE_SERVER",
         "PULSE_RUNTIME_PATH", "DBUS_SESSION_BUS_ADDRESS")


def run_player(args, check, what, play, extra_env=None):
    """Starts the player in a folder holding clip.avi, plays the clip if
    `play`, ends it with the skull; returns its stderr's lines."""
    folder = x.temp_folder()
    # A home of its own: a sound server's client settings in the real one
    # would make this another start than the one tested.
    home = x.temp_folder("vp-quiet-home-")
    x.copy_clips(args.media, ["clip.avi"], folder)
    session = x.XSession()
    env = {k: v for k, v in session.env.items() if k not in UNSET}
    env.update(HOME=home, **(extra_env or {}))
    try:
        with tempfile.TemporaryFile() as err:
            proc = subprocess.Popen([os.path.abspath(args.player)], cwd=folder, env=env,
                                    stdout=subprocess.DEVNULL, stderr=err)
            try:
                session.wait_window("Видео плеер")
                if play:
                    session.double_click(*x.file_row(0))
                    played = x.settle(
                        lambda: session.screenshot().distinct_colours(*x.VIDEO, step=8) > 8, 20)
                    check(played, f"{what}: the clip plays in the panel")
                    # The clip's two seconds, sound and all, to their end.
                    time.sleep(3)
                session.click(*x.SKULL)
                session.wait_window("Confirm", timeout=5)
                session.key("Return")
                status = proc.wait(15)
            except (AssertionError, subprocess.TimeoutExpired) as e:
                status = e
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            check(status == 0, f"{what}: the skull ends the player with status 0 (got {status})")
            err.seek(0)
            lines = err.read().decode(errors="replace").splitlines()
    finally:
        session.close()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    print(f"{what}: stderr" + "".join(f"\n  {line}" for line in lines))
    return lines


def main():
    args = x.parse_args()
    check = x.Check()

    lines = run_player(args, check, "ordinary start", play=True)
    foreign = [line for line in lines if not OWN_LINE.match(line)]
    check(not foreign, f"ordinary start: stderr holds only the player's own lines "
                       f"({len(foreign)} others)")

    # The user's own logging rules still reach stderr, before the window is
    # made and after; the runtime folder's note stays out.
    lines = run_player(args, check, "QT_LOGGING_RULES", play=False,
                       extra_env={"QT_LOGGING_RULES": "qt.qpa.xcb.debug=true"})
    xcb = [line for line in lines if line.startswith("qt.qpa.xcb: ")]
    # The connection's lines come while Qt starts, the shared memory's as
    # the windows are painted.
    check(any("shared memory" not in line for line in xcb) and
          any("creating shared memory" in line for line in xcb),
          "QT_LOGGING_RULES: the category it turns on prints, at start and later")
    check(not any("XDG_RUNTIME_DIR" in line for line in lines),
          "QT_LOGGING_RULES: the runtime folder's note stays out")
    check.finish()


if __name__ == "__main__":
    main()
