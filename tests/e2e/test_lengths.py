"""Files without a length, or with a wrong one, end to end: in the show, a
length-less AVI, ASF and MPEG (written by ffmpeg to a pipe) and an AVI whose
header says 2241.9 s for its 4 s, one after another and round again, each
play to their real end, whatever came before; in the main window the
wrong-length AVI's bar moves with it, and a drag to three quarters of it
plays on from there to the end."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_seek import thumb_centre  # noqa: E402

# Each 4 s long; the show takes them in the order of their names.
KINDS = [("real/piped.avi", "1-piped.avi"), ("real/piped.asf", "2-piped.asf"),
         ("real/piped.mpg", "3-piped.mpg"), ("real/wrong-length.avi", "4-wrong-length.avi")]
REAL_S = 4.0
SLOW = 3 if os.environ.get("VIDEOPLAYER_SANITIZED") else 1


def read_state(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace").rstrip("\n")
    except OSError:
        return None


def show_table(args, check):
    """The show over the four kinds, round once and back at the first: how
    long each stayed on screen, by the state file that names the one
    playing."""
    folder = x.temp_folder()
    state_dir = tempfile.mkdtemp(prefix="vp-e2e-state-")
    state = os.path.join(state_dir, "show-state")
    for source, name in KINDS:
        src = os.path.join(args.media, source)
        if not os.path.exists(src):
            raise AssertionError(f"missing test clip {src}; run tools/make-clips.sh")
        shutil.copy(src, os.path.join(folder, name))
    session = x.XSession()
    proc = subprocess.Popen([os.path.abspath(args.player), "--show", folder], cwd="/",
                            env=dict(session.env, VIDEOPLAYER_SHOW_STATE=state),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    names = [name for _, name in KINDS]
    changes = []  # (when, file name) each time the state names another file
    try:
        # Round once, then the first and the second again: the AVI after the
        # wrong-length one, and the ASF after the AVI, a second time.
        deadline = time.time() + (len(names) + 2) * (REAL_S + 4) * SLOW + 15
        while time.time() < deadline and len(changes) < len(names) + 3:
            now = read_state(state)
            name = os.path.basename(now) if now else None
            if name and (not changes or changes[-1][1] != name):
                changes.append((time.monotonic(), name))
            time.sleep(0.02)
    finally:
        proc.kill()
        stderr = proc.communicate()[1].decode(errors="replace")
        session.close()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(state_dir, ignore_errors=True)

    seen = [name for _, name in changes]
    expected = (names + names)[:len(names) + 3]
    check(seen == expected, f"the show plays the kinds in turn and round again ({seen})")
    for i in range(len(changes) - 1):
        (when, name), after = changes[i], changes[i + 1][0]
        before = changes[i - 1][1] if i > 0 else "the start"
        stayed = after - when
        # Its real length, less what the state's writing and this poll may
        # take apart; at most the show's own margin over it.
        check(REAL_S - 0.3 <= stayed <= REAL_S + 2.5 * SLOW,
              f"{name} after {before} plays to its end: {stayed:.2f} s for {REAL_S:.0f} s")
    overrun = [line for line in stderr.splitlines() if "past its end" in line or "failed:" in line]
    check(not overrun, f"no file is given up on or left past its end ({overrun})")


def bar_of_the_wrong_length(args, check):
    """The main window: the wrong-length AVI played, then dragged."""
    with x.player_in(args, ["real/wrong-length.avi"]) as (session, _player):
        session.click(*x.file_row(0))
        session.click(*x.PLAY)
        # 4 s, not 2241.9: past a fifth of the bar within two seconds.
        moved = x.settle(lambda: (thumb_centre(session.screenshot()) or 0) > 0.2, 3 * SLOW)
        check(moved, f"the bar moves with the real length "
                     f"(thumb at {thumb_centre(session.screenshot())})")

        start = thumb_centre(session.screenshot()) or 0
        bx, by, bw, bh = x.BAR
        thumb_x = int(bx + start * bw)
        session.move(thumb_x, by + bh // 2)
        session.run("xdotool", "mousedown", "1")
        target = int(bx + 0.75 * bw)
        for step in range(1, 11):
            session.run("xdotool", "mousemove",
                        str(thumb_x + (target - thumb_x) * step // 10), str(by + bh // 2))
        session.run("xdotool", "mouseup", "1")
        where = x.settle(lambda: (lambda w: w if w is not None and 0.68 < w < 0.9 else None)(
            thumb_centre(session.screenshot())), 2 * SLOW)
        check(where, f"a drag to three quarters stays there ({thumb_centre(session.screenshot())})")
        # The last quarter, 1 s, plays on: the picture changes, and the
        # thumb reaches the end.
        a = session.screenshot().mean(*x.VIDEO)
        changed = x.settle(lambda: session.screenshot().mean(*x.VIDEO) != a, 2 * SLOW)
        check(changed, "the picture plays on from three quarters")
        ended = x.settle(lambda: (thumb_centre(session.screenshot()) or 0) > 0.9, 4 * SLOW)
        check(ended, f"and reaches the end ({thumb_centre(session.screenshot())})")


def main():
    args = x.parse_args()
    check = x.Check()
    show_table(args, check)
    bar_of_the_wrong_length(args, check)
    check.finish()


if __name__ == "__main__":
    main()
