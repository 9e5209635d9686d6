"""The show follows its folder's path, not the folder that first stood
there: replaced at once, replaced after a pause, renamed away and back,
made unreadable and readable again, the folder's new files play, and a
gone folder's old picture never stays on the screen; the show says once
that it waits. A show in which nothing played takes a good file that sorts
after every broken one at once, with no second round of boxes; a file a
writer still holds open is not played, and is once it is closed."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402
from test_fullscreen import screen_colour  # noqa: E402
from test_show import log_words  # noqa: E402

SLOW = bool(os.environ.get("VIDEOPLAYER_SANITIZED"))
WAIT = 60 if SLOW else 25
# How long a gone folder's last picture may stay: the lists take in what
# the path holds within 3 s, and the show then goes black.
GONE_MS = 6000 if SLOW else 4000


def watch(session, seconds, until):
    """The screen's colours in the order they come (black included), with
    the time each was first seen; stops once `until(seen)` holds."""
    seen = []
    deadline = time.time() + seconds
    while time.time() < deadline:
        colour = screen_colour(session.screenshot())
        if colour and (not seen or seen[-1][0] != colour):
            seen.append((colour, time.time()))
        if until([c for c, _ in seen]):
            break
        time.sleep(0.1)
    return seen


def start(session, argv, folder):
    # Root reads any folder: the player runs without the capabilities that
    # let it, so that an unreadable folder is one for it too.
    prefix = ["setpriv", "--bounding-set=-dac_override,-dac_read_search"] \
        if os.geteuid() == 0 and shutil.which("setpriv") else []
    return subprocess.Popen(prefix + [os.path.abspath(argv[0]), *argv[1:]], cwd="/",
                            env=session.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def stop(proc, session):
    if proc.poll() is None:
        proc.kill()
    stderr = proc.communicate()[1].decode(errors="replace")
    session.close()
    return log_words(stderr)[0]


def fates(args, check, only=None):
    colors = os.path.join(args.media, "colors")

    def replace(folder, gone):
        shutil.rmtree(folder)
        if gone:
            gone()
        os.mkdir(folder)
        shutil.copy(os.path.join(colors, "2-green.mpeg"), folder)

    def rename(folder, gone):
        os.rename(folder, folder + ".away")
        gone()
        os.rename(folder + ".away", folder)

    def unreadable(folder, gone):
        os.chmod(folder, 0)
        gone()
        os.chmod(folder, 0o755)

    # The fate, whether the show waits on a black screen in between, and
    # what plays afterwards: the new file, or, when the files are back, the
    # one after the last played, and on.
    rows = [
        ("replaced at once", lambda f, g: replace(f, None), False, "new"),
        ("replaced after a pause", replace, True, "new"),
        ("renamed away and back", rename, True, "next"),
        ("unreadable and readable", unreadable, True, "next"),
    ]
    for name, fate, waits, after in rows:
        if only and name != only:
            continue
        folder = x.temp_folder()
        x.copy_clips(args.media, ["colors/1-red.mpg", "colors/3-blue.avi"], folder)
        session = x.XSession()
        proc = start(session, [args.player, "--show", folder], folder)
        last = []
        try:
            # The fate comes as red begins, so that no other file opens
            # while it happens.
            seen = watch(session, WAIT, lambda s: len(s) >= 2 and s[-1] == "red")
            check(seen and seen[-1][0] == "red", f"{name}: the show plays red")
            gone_at = time.time()

            def gone():
                seen = watch(session, WAIT, lambda s: bool(s) and s[-1] == "black")
                colours = [c for c, _ in seen]
                # The last file that played, as the show went black.
                last.extend(c for c in colours if c in ("red", "blue"))
                black = seen[-1][1] - gone_at if colours and colours[-1] == "black" else None
                check(black is not None and black < GONE_MS / 1000,
                      f"{name}: the screen goes black while the folder is gone "
                      f"(colours {colours}, after {black} s)")
                # Black, and it stays so: no picture of a gone file.
                seen = watch(session, 3, lambda s: False)
                check([c for c, _ in seen] == ["black"],
                      f"{name}: black while the folder is gone ({seen})")

            fate(folder, gone)
            last = last or ["red"]
            back_at = time.time()
            expected = ["green"] if after == "new" else \
                (["blue", "red"] if last[-1] == "red" else ["red", "blue"])
            seen = watch(session, WAIT, lambda s: s[-len(expected):] == expected
                         if len(s) >= len(expected) else False)
            colours = [c for c, _ in seen]
            shown = [c for c in colours if c != "black"]
            if not waits:
                # The file that played when the folder was replaced may
                # play on to its end from the file it opened.
                while shown and shown[0] == "red":
                    shown.pop(0)
            check(shown[:len(expected)] == expected,
                  f"{name}: then the folder's files play: {expected} (colours {colours})")
            if not waits:
                # The old file may end its play from its open file; then the
                # new one comes, with no still picture for long.
                first_new = next((t for c, t in seen if c == "green"), None)
                check(first_new is not None and first_new - back_at < GONE_MS / 1000 + 2,
                      f"{name}: the new file comes soon ({colours})")
        finally:
            if os.path.isdir(folder + ".away"):
                os.rename(folder + ".away", folder)
            if os.path.isdir(folder):
                os.chmod(folder, 0o755)
            words = stop(proc, session)
            shutil.rmtree(folder, ignore_errors=True)
        print(f"{name}: log {words}")
        waited = [w for w in words if w.endswith("is gone; the show waits for it")]
        # A folder made again at once may or may not be seen gone first.
        check(len(waited) == 1 and folder in waited[0] if waits else len(waited) <= 1,
              f"{name}: the log says the show waits for the folder "
              f"{'once' if waits else 'once at most'} ({waited})")


def broken_then_good(args, check):
    folder = x.temp_folder()
    for n in ("a", "b"):
        shutil.copy(os.path.join(args.media, "broken.avi"), os.path.join(folder, f"{n}.avi"))
    session = x.XSession()
    proc = start(session, [args.player, "--show", folder], folder)
    try:
        # Each broken file is reported once, by a box that goes by itself.
        boxes = set()
        deadline = time.time() + WAIT
        while time.time() < deadline and len(boxes) < 2:
            boxes.update(session.windows("Videoplayer"))
            time.sleep(0.1)
        x.wait_until(lambda: not session.windows("Videoplayer"), WAIT, "the last box to go")
        time.sleep(1)
        check(len(boxes) == 2 and not session.windows("Videoplayer"),
              f"an all-broken folder: one box for each file, then none ({len(boxes)})")
        shutil.copy(os.path.join(args.media, "colors", "3-blue.avi"), os.path.join(folder, ".c"))
        os.rename(os.path.join(folder, ".c"), os.path.join(folder, "c.avi"))
        came = time.time()
        more = set()
        blue = None
        while time.time() < came + WAIT:
            more.update(session.windows("Videoplayer"))
            if screen_colour(session.screenshot()) == "blue":
                blue = time.time() - came
                break
            time.sleep(0.1)
        check(blue is not None and not more,
              f"then a good file that sorts last plays, with no box first "
              f"(after {blue} s, {len(more)} boxes)")
    finally:
        stop(proc, session)
        shutil.rmtree(folder, ignore_errors=True)


def writer_holds_open(args, check):
    folder = x.temp_folder()
    x.copy_clips(args.media, ["colors/1-red.mpg"], folder)
    session = x.XSession()
    proc = start(session, [args.player, "--show", folder], folder)
    held = os.path.join(folder, "2-green.mpeg")
    try:
        watch(session, WAIT, lambda s: "red" in s)
        with open(os.path.join(args.media, "colors", "2-green.mpeg"), "rb") as f:
            data = f.read()
        writer = open(held, "wb")
        # The whole file written, flushed, and still held open: only the
        # kernel knows that somebody may write more.
        writer.write(data)
        writer.flush()
        # Well past the time a file that stays the same counts as complete.
        seen = watch(session, 8, lambda s: "green" in s)
        colours = [c for c, _ in seen]
        check("green" not in colours and "red" in colours,
              f"a file held open by its writer is not played ({colours})")
        writer.close()
        seen = watch(session, WAIT, lambda s: "green" in s)
        colours = [c for c, _ in seen]
        check("green" in colours, f"once closed it is ({colours})")
    finally:
        words = stop(proc, session)
        shutil.rmtree(folder, ignore_errors=True)
    skipped = [w for w in words if "still being written" in w]
    check(len(skipped) == 1 and held in skipped[0],
          f"the file held open is logged once ({skipped})")


def main():
    args = x.parse_args()
    check = x.Check()
    fates(args, check)
    broken_then_good(args, check)
    writer_holds_open(args, check)
    check.finish()


if __name__ == "__main__":
    main()
