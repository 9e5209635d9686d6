"""The picture under either renderer, in the real player: the software one
and the OpenGL one (forced, on Mesa's software GL where there is no GPU)
draw the same still colour bars, fitted with their aspect kept and black
around them, in the panel and in full screen; the picture goes from the
panel to full screen and back by clicks on it, again and again; and the
full-screen show moves through clips of other codecs and sizes. Left to
itself (auto), a machine without a GPU device takes the software picture
without ever loading an OpenGL driver, and says so; where a render node is
there but OpenGL is Mesa's software one, the player looks at it without the
driver staying in its own process."""

import glob
import math
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

# The folder, in its list's order: three solid colours (MPEG-1, MPEG-2,
# MPEG-4, 320 x 240), the bars (MPEG-4, 640 x 360) and the moving test
# pattern (WMV2, 320 x 240).
CLIPS = ["colors/1-red.mpg", "colors/2-green.mpeg", "colors/3-blue.avi", "bars.avi", "clip.asf"]
BARS_ROW = 3
RENDERERS = [("software", {"VIDEOPLAYER_RENDER": "software"}), ("gl", x.FORCED_GL)]
# The two renderers scale and convert colours each their own way, but the
# same frame comes out alike: measured 31 dB apart in the panel and 38 dB in
# full screen, on llvmpipe.
MIN_PSNR = 24.0
ROUNDS = 3  # from the panel to full screen and back
# The bars (16:9) drawn in the 368 x 268 panel: 207 rows, 30 black above.
BAR_TOP = 30
LOG_LINE = re.compile(r"^videoplayer: \d{4}-\d\d-\d\dT\S+ ")


# Under a sanitizer (VIDEOPLAYER_SANITIZED, set by the build) the player,
# and the OpenGL picture on llvmpipe most of all, runs several times slower:
# a switch there took longer than 5 s on two cores under ThreadSanitizer.
SLOW = 3 if os.environ.get("VIDEOPLAYER_SANITIZED") else 1


def colour(c):
    for name, ref in {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255)}.items():
        if all(abs(a - b) < 90 for a, b in zip(c, ref)):
            return name
    return "black" if max(c) < 30 else None


def crop(shot, left, top, width, height):
    rows = []
    for y in range(top, top + height):
        start = (y * shot.width + left) * 3
        rows.append(shot.data[start:start + width * 3])
    return x.Image(width, height, b"".join(rows))


def psnr(a, b):
    error = sum((p - q) ** 2 for p, q in zip(a.data, b.data)) / len(a.data)
    return math.inf if error == 0 else 10 * math.log10(255 ** 2 / error)


def bars_framed(shot, what, check):
    """Bars in the middle, black above and below them: the aspect kept."""
    middle = shot.distinct_colours(shot.width // 8, shot.height * 3 // 8, shot.width * 3 // 4,
                                   shot.height // 4, step=8)
    band = max(1, shot.height * BAR_TOP // x.VIDEO[3] - 4)
    above = shot.mean(0, 0, shot.width, band)
    below = shot.mean(0, shot.height - band, shot.width, band)
    return check(middle >= 5 and max(above) < 30 and max(below) < 30,
                 f"{what}: the bars fill the width, black above and below them "
                 f"({middle} colours; {above}, {below})")


def show_colours(session, seconds):
    """The solid colours that fill the whole screen in turn during `seconds`."""
    seen = []
    deadline = time.time() + seconds
    while time.time() < deadline and seen[:3] != ["red", "green", "blue"]:
        shot = session.screenshot()
        w, h = shot.width, shot.height
        names = {colour(shot.mean(px - 20, py - 20, 40, 40))
                 for px, py in [(w // 2, h // 2), (w // 8, h // 8), (7 * w // 8, h // 8),
                                (w // 8, 7 * h // 8), (7 * w // 8, 7 * h // 8)]}
        c = names.pop() if len(names) == 1 else None
        if c in ("red", "green", "blue") and (not seen or seen[-1] != c):
            seen.append(c)
        time.sleep(0.15)
    return seen


def renderer_case(args, check, name, env):
    """Screenshots of the bars in the panel and in full screen."""
    with x.player_in(args, CLIPS, env=env) as (session, player):
        x.choose_row(session, BARS_ROW)
        session.click(*x.PLAY)
        x.settle(lambda: bars_framed(crop(session.screenshot(), *x.VIDEO), "",
                                     lambda ok, what: ok))
        session.click(*x.PAUSE)
        x.still(session)
        panel = crop(session.screenshot(), *x.VIDEO)
        bars_framed(panel, f"{name}: panel", check)
        fulls = []
        for n in range(ROUNDS):
            session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)
            full = x.settle(lambda: (lambda s: s if s.distinct_colours(
                0, s.height // 3, s.width, s.height // 3, step=16) >= 5 else None)(
                    session.screenshot()), timeout=5 * SLOW)
            check(full is not None and bars_framed(full, f"{name}: full screen {n + 1}",
                                                   lambda ok, what: ok),
                  f"{name}: a click on the panel's picture fills the screen with it ({n + 1})")
            if full:
                fulls.append(full)
            session.click(x.SCREEN_W // 2, x.SCREEN_H // 2)
            back = x.settle(lambda: bars_framed(crop(session.screenshot(), *x.VIDEO), "",
                                                lambda ok, what: ok), timeout=5 * SLOW)
            check(back, f"{name}: a click on the full-screen picture brings the panel back "
                        f"with the picture in it ({n + 1})")
        # The show, from the bars: the test pattern, then each colour in turn.
        session.click(*x.PAUSE)
        time.sleep(0.3)
        session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)
        pattern = x.settle(lambda: session.screenshot().distinct_colours(
            0, 0, x.SCREEN_W, x.SCREEN_H, step=16) > 40, timeout=8 * SLOW)
        check(pattern, f"{name}: the show moves on to the WMV2 test pattern")
        seen = show_colours(session, 15)
        check(seen[:3] == ["red", "green", "blue"],
              f"{name}: the show goes on through MPEG-1, MPEG-2 and MPEG-4 (saw {seen})")
        check(player.alive(), f"{name}: the player is still running")
        player.kill()
        log = player.output()
        said = "picture: OpenGL on" if name == "gl" else "picture: software"
        check(said in log, f"{name}: the log says which picture was used ('{said}')")
        # Nothing but the log's lines: no library that looked for a hardware
        # decoder's device and found none says so.
        stray = [line for line in log.splitlines() if not LOG_LINE.match(line)]
        check(not stray, f"{name}: nothing but the log's lines on stderr ({stray[:5]})")
        return panel, fulls[0] if fulls else None


def auto_case(args, check):
    if glob.glob("/dev/dri/renderD*"):
        print("skip the auto case: this machine has a GPU device")
        return
    with x.player_in(args, CLIPS[:1]) as (session, player):
        x.choose_row(session, 0)
        session.click(*x.PLAY)
        red = x.settle(lambda: colour(session.screenshot().mean(
            x.VIDEO[0] + 40, x.VIDEO[1] + 40, 80, 80)) == "red")
        check(red, "auto: the picture shows")
        drivers = drivers_in(player.proc.pid)
        check(not drivers, f"auto: no OpenGL driver was loaded to decide ({drivers or 'none'})")
        player.kill()
        log = player.output()
        check("picture: software (no GPU device)" in log,
              "auto: the log says the picture is software's, as there is no GPU device")


# In a mount namespace of its own: a /dev with a render node (of no device)
# over the real one, the rest of it bound through; then the command.
FAKE_RENDER_NODE = """set -e
r=$1; shift
mount -t tmpfs none "$r"
mkdir -p "$r/old" "$r/up/dri" "$r/work"
mknod -m 666 "$r/up/dri/renderD128" c 226 128
mount --rbind /dev "$r/old"
mount -t overlay overlay -o "lowerdir=$r/old,upperdir=$r/up,workdir=$r/work" /dev
mount --rbind "$r/old/shm" /dev/shm
mount --rbind "$r/old/pts" /dev/pts
exec "$@"
"""


def fake_node_works():
    """Whether the mount namespace with its render node can be made here."""
    scratch = x.temp_folder("vp-node-")
    try:
        return subprocess.run([shutil.which("unshare"), "-m", "sh", "-c", FAKE_RENDER_NODE, "sh",
                               scratch, "test", "-c", "/dev/dri/renderD128"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=20).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False
    finally:
        os.rmdir(scratch)


def drivers_in(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {line.split()[-1] for line in f
                if "_dri.so" in line or "libgallium" in line or "libEGL_mesa" in line
                or "libGLX_mesa" in line}


def usage(pid):
    """The fewest descriptors and threads over three seconds: threads of a
    moment (a file's check, with the file open) left out, also on a loaded
    machine where such a check takes longer. Qt's pool threads and their
    wakeup descriptors are not counted: the pool keeps a thread for 30 s
    after its last task, so how many are left from the start depends on how
    the machine's load spread those tasks."""
    samples = []
    for _ in range(15):
        tasks = os.listdir(f"/proc/{pid}/task")
        names = []
        for t in tasks:
            with open(f"/proc/{pid}/task/{t}/comm") as comm:
                names.append(comm.read().strip())
        fds = []
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                fds.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
            except OSError:
                pass
        pooled = names.count("Thread (pooled)")
        samples.append((len(fds) - min(pooled, fds.count("anon_inode:[eventfd]")),
                        len(names) - pooled))
        time.sleep(0.2)
    return min(fds for fds, _ in samples), min(threads for _, threads in samples)


def render_node_case(args, check):
    """auto where a render node is there but OpenGL is Mesa's software one (a
    VM, a container given /dev/dri): the player's own process never loads
    the driver it looked at, and holds no more descriptors or threads than
    under the software picture asked for."""
    if os.geteuid() != 0 or not shutil.which("unshare") or glob.glob("/dev/dri/renderD*"):
        print("skip the render node case: it needs root, unshare, and no GPU device")
        return
    if not fake_node_works():
        print("skip the render node case: this machine lets no mount namespace be made "
              "(a container without the right to mount)")
        return
    seen = {}
    for name, env in (("software", {"VIDEOPLAYER_RENDER": "software"}), ("auto", {})):
        scratch = x.temp_folder("vp-node-")
        folder = x.temp_folder()
        x.copy_clips(args.media, CLIPS[:1], folder)
        session = x.XSession()
        player = None
        try:
            player = x.Player(session, shutil.which("unshare"), folder, env=env, args=[
                "-m", "sh", "-c", FAKE_RENDER_NODE, "sh", scratch, os.path.abspath(args.player)])
            x.choose_row(session, 0)
            session.click(*x.PLAY)
            red = x.settle(lambda: colour(session.screenshot().mean(
                x.VIDEO[0] + 40, x.VIDEO[1] + 40, 80, 80)) == "red")
            check(red, f"render node, {name}: the picture shows")
            time.sleep(1.0)
            seen[name] = drivers_in(player.proc.pid), usage(player.proc.pid)
            player.kill()
            log = player.output()
        finally:
            if player:
                player.kill()
            session.close()
            os.rmdir(scratch)
        if name == "auto":
            check("picture: software (OpenGL is llvmpipe" in log,
                  f"render node, auto: the log says OpenGL is llvmpipe, so the picture is "
                  f"software's ({[line for line in log.splitlines() if 'picture:' in line]})")
    (_, (fds, threads)), (drivers, (auto_fds, auto_threads)) = seen["software"], seen["auto"]
    check(not drivers, f"render node, auto: no OpenGL driver in the player ({drivers or 'none'})")
    check(auto_fds <= fds and auto_threads <= threads,
          f"render node, auto: {auto_fds} descriptors and {auto_threads} threads, as under "
          f"software ({fds} and {threads})")


def main():
    args = x.parse_args()
    check = x.Check()
    shots = {name: renderer_case(args, check, name, env) for name, env in RENDERERS}
    for where, i in (("panel", 0), ("full screen", 1)):
        a, b = shots["software"][i], shots["gl"][i]
        if a is None or b is None:
            check(False, f"{where}: both renderers' bars were seen")
            continue
        value = psnr(a, b)
        check(value >= MIN_PSNR, f"{where}: the two renderers' bars are {value:.1f} dB apart "
                                 f"(at least {MIN_PSNR} dB)")
    auto_case(args, check)
    render_node_case(args, check)
    check.finish()


if __name__ == "__main__":
    main()
