"""Files that block whoever reads them, in the real player: a listed clip
that has become a pipe (held open by a writer that never writes), and
a clip on a mount that stops answering. Play gives the failure box in time
with a clear text, the window goes on painting while the open waits, and
after the box another clip plays and the window answers clicks."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

STALLFS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "stallfs.py")
KEEP = False  # --keep: the screenshots around the covering window stay in /tmp
BOX_WITHIN = 12.0  # seconds from Play to the failure box
# The rows: natural order puts the red clip first.
RED_ROW, BLOCKING_ROW = 0, 1
# Where a window is put over the player while an open waits: over the
# transport buttons, whose picture has colours the cover has not.
COVER = (360, 330, 300, 90)


def is_red(c):
    return c[0] > 150 and c[1] < 90 and c[2] < 90


def stop_enabled(shot):
    """The Stop button's picture is green when it is enabled, grey when not."""
    left, top = x.STOP[0] - 32, x.STOP[1] - 20
    green = 0
    for yy in range(top, top + 41, 2):
        for xx in range(left, left + 65, 2):
            r, g, b = shot.pixel(xx, yy)
            green += g > 150 and r < 100 and b < 100
    return green > 20


def region(shot, rect):
    left, top, w, h = rect
    return [shot.pixel(xx, yy) for yy in range(top, top + h, 2) for xx in range(left, left + w, 2)]


def box_text(session, wid):
    """The failure box's message as the screen shows it, read by OCR: the
    area right of the box's icon and above its button, scaled up."""
    if not shutil.which("tesseract"):
        return "(no tesseract to read it with: tools/setup-deps.sh installs it)"
    out = session.run("xdotool", "getwindowgeometry", "--shell", wid).stdout
    g = dict(line.split("=", 1) for line in out.split() if "=" in line)
    bx, by, bw, bh = int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
    crop = f"{bw - 60}x{bh - 44}+{bx + 56}+{by + 4}"
    time.sleep(0.5)  # the box is mapped before it is painted
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=session.env,
                         check=True, capture_output=True).stdout
    png = subprocess.run(["convert", "ppm:-", "-crop", crop, "+repage", "-scale", "300%", "png:-"],
                         input=ppm, check=True, capture_output=True).stdout
    r = subprocess.run(["tesseract", "-", "-", "--psm", "6"], input=png, capture_output=True,
                       timeout=30)
    return " ".join(r.stdout.decode(errors="replace").split())


def play_blocking(session, check, what, expected, cover=None):
    """Plays the blocking row; returns once its failure box is dismissed."""
    x.choose_row(session, BLOCKING_ROW)
    session.click(*x.PLAY)
    start = time.time()
    if cover:
        cover(start)
    boxes = session.wait_window("Videoplayer", timeout=BOX_WITHIN + 5)
    took = time.time() - start
    check(bool(boxes) and took <= BOX_WITHIN, f"{what}: the failure box comes in {took:.1f} s")
    text = box_text(session, boxes[0]) if boxes else ""
    check(text == expected, f"{what}: the box says {expected!r} (read: {text!r})")
    session.key("Return")
    session.wait_window("Videoplayer", timeout=5, gone=True)


def play_red_and_stop(session, check, what):
    """Another clip plays (its picture shows) and the window answers clicks."""
    x.choose_row(session, RED_ROW)
    session.click(*x.PLAY)
    vx, vy, vw, vh = x.VIDEO
    shot = x.settle(lambda: (lambda s: s if is_red(s.mean(vx + 40, vy + 40, vw - 80, vh - 80))
                             and stop_enabled(s) else None)(session.screenshot()))
    shot = shot or session.screenshot()
    playing = check(is_red(shot.mean(vx + 40, vy + 40, vw - 80, vh - 80)),
                    f"{what}: another clip plays after the box, its picture shown")
    enabled = check(stop_enabled(shot), f"{what}: Stop is enabled while it plays")
    if not playing:
        # An engine that is still stuck fails this open too: its box goes
        # before the next step.
        try:
            session.wait_window("Videoplayer", timeout=BOX_WITHIN + 5)
            session.key("Return")
            session.wait_window("Videoplayer", timeout=5, gone=True)
        except AssertionError:
            pass
    session.click(*x.STOP)
    stopped = x.settle(lambda: not stop_enabled(session.screenshot()))
    check(enabled and stopped,
          f"{what}: a click on Stop is answered")


def pipe_case(args, check):
    folder = x.temp_folder()
    elsewhere = x.temp_folder()
    x.copy_clips(args.media, ["colors/1-red.mpg"], folder)
    x.copy_clips(args.media, ["colors/3-blue.avi"], elsewhere)
    os.symlink(os.path.join(elsewhere, "3-blue.avi"), os.path.join(folder, "x.avi"))
    session = x.XSession()
    player = writer = None
    try:
        player = x.Player(session, args.player, folder)
        # The list was read with x.avi a clip; now a pipe takes its place.
        # The link's target, in another folder, becomes the pipe: a pipe put
        # in the list's own folder would leave the list, which follows it.
        pipe = os.path.join(elsewhere, "3-blue.avi")
        os.remove(pipe)
        os.mkfifo(pipe)
        writer = os.open(pipe, os.O_RDWR | os.O_NONBLOCK)
        play_blocking(session, check, "a pipe in a listed clip's place", "Not a media file.")
        check(player.alive(), "the player goes on after the pipe")
        play_red_and_stop(session, check, "after the pipe")
    finally:
        if writer is not None:
            os.close(writer)
        if player:
            player.kill()
        session.close()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(elsewhere, ignore_errors=True)


def cover_and_uncover(session, check, start):
    """While the open waits: a window over the player, then gone again; the
    player's pixels must be back."""
    time.sleep(1.0)
    before = session.screenshot("/tmp/vp-block-before.png" if KEEP else None)
    left, top, w, h = COVER
    cover = subprocess.Popen(["xmessage", "-geometry", f"{w}x{h}+{left}+{top}", "-bg", "yellow",
                              "a window over the player"], env=session.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    inner = (left + 10, top + 10, w - 20, h - 20)
    x.settle(lambda: region(session.screenshot(), inner) != region(before, inner))
    covered = session.screenshot("/tmp/vp-block-covered.png" if KEEP else None)
    cover.terminate()
    cover.wait(5)
    x.settle(lambda: region(session.screenshot(), inner) == region(before, inner))
    after = session.screenshot("/tmp/vp-block-after.png" if KEEP else None)
    waited = time.time() - start
    still = not session.windows("Videoplayer")
    check(region(covered, inner) != region(before, inner),
          "the cover window shows over the player")
    check(still and region(after, inner) == region(before, inner),
          f"the player paints itself again while the open waits ({waited:.1f} s in)")


def mount_case(args, check, render):
    folder = x.temp_folder()
    mount = os.path.join(folder, "mnt")
    os.mkdir(mount)
    red = os.path.join(args.media, "colors/1-red.mpg")
    blue = os.path.join(args.media, "colors/3-blue.avi")
    # Every read of x.avi hangs: the engine's opening of it never ends.
    server = subprocess.Popen(["python3", STALLFS, mount, f"1-red.mpg={red}",
                               f"x.avi={blue}:read"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if server.stdout.readline().strip() != b"ready":
        check(False, "stallfs.py mounts the test's file system")
        server.wait(10)
        shutil.rmtree(folder, ignore_errors=True)
        return
    session = x.XSession()
    player = None
    try:
        player = x.Player(session, args.player, mount, env=render)
        play_blocking(session, check, "a clip on a mount that stops answering",
                      "Timed out opening the file.",
                      cover=lambda start: cover_and_uncover(session, check, start))
        check(player.alive(), "the player goes on after the timeout")
        play_red_and_stop(session, check, "after the timeout")
        # The mount goes, and with it the read the old core waits in: the
        # player ends as usual. (While the mount still hangs, its window goes
        # at once, but the process itself can end only once that read does.)
        server.stdin.close()
        server.wait(10)
        session.click(*x.SKULL)
        try:
            session.wait_window("Confirm", timeout=5)
            session.key("Return")
            status = player.wait_exit(15)
        except (AssertionError, subprocess.TimeoutExpired) as e:
            status = e
        check(status == 0, f"the player exits with status 0 (got {status})")
        if render:
            log = player.output()
            check("picture: OpenGL on" in log and "replaced by a new one" in log,
                  "the picture was OpenGL's and the stuck core was replaced")
    finally:
        if server.poll() is None:
            server.stdin.close()
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()
        if player:
            player.kill()
        session.close()
        # Only now that the mount is gone.
        shutil.rmtree(folder, ignore_errors=True)


def main():
    global KEEP
    args = x.parse_args()
    KEEP = args.keep
    check = x.Check()
    pipe_case(args, check)
    if os.geteuid() == 0 and os.access("/dev/fuse", os.R_OK | os.W_OK):
        # The stuck core is replaced under either renderer; the OpenGL one's
        # render context goes with the old core, and is freed, with its GL
        # context, when the read comes back (here on Mesa's software GL).
        for render in ({}, x.FORCED_GL):
            print("renderer:", render.get("VIDEOPLAYER_RENDER", "auto"), flush=True)
            mount_case(args, check, render)
    else:
        print("skip the mount case: mounting a test file system needs root and /dev/fuse")
    check.finish()


if __name__ == "__main__":
    main()
