"""Corrupt media end to end: the real player over a corpus of damaged files
(truncated, bit-flipped, overwritten, zero-filled, with swapped or lone
headers). Each file must either play or give a failure box with a message,
and the player must neither crash nor stop answering input for more than a
second.

By default a fixed slice of the corpus, spread over every kind of damage;
--all runs all of it. The corpus is made from --media by
tools/make-corpus.py, or taken as it is from --corpus.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

MAKE_CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                           "make-corpus.py")
SEED, COUNT, SLICE = 1, 300, 30
# Files per player run: the list shows 39 rows without scrolling, and the
# test clicks rows where it knows them to be.
BATCH = 36
# Under a sanitizer (VIDEOPLAYER_SANITIZED, set by the build) the player runs
# several times slower, so these two bounds are three times as long: still
# well short of the device's 10 s bound on an open, which is what a window
# deaf during an open would show.
SLOWER = 3.0 if os.environ.get("VIDEOPLAYER_SANITIZED") else 1.0
WATCH = 2.0 * SLOWER   # how long Play may take to show its outcome
ANSWER = 1.0 * SLOWER  # how long the window may take to answer input
RECOVER = 15.0  # how long to wait for a window that did not answer, before giving up on it
TEXT = 15       # dark pixels that make a message (the shortest one has about 180)
# Files of the whole corpus that once found a fault, kept in the slice: a
# few bytes past an MPEG header, where the open waited its whole bound for a
# length that never came, deaf to input meanwhile.
PINNED = ("trunc-0021-video-only.mpeg",)


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--player", required=True)
    p.add_argument("--media", required=True)
    p.add_argument("--keep", action="store_true",
                   help="keep the corpus, and a picture of each size of failure box in /tmp")
    p.add_argument("--all", action="store_true", help="the whole corpus, not a slice")
    p.add_argument("--corpus", help="a corpus made by make-corpus.py, instead of making one")
    p.add_argument("--results", help="write one tab-separated line per file here")
    return p.parse_args()


def read_manifest(folder):
    with open(os.path.join(folder, "manifest.tsv")) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")]
    return [dict(name=r[0], kind=r[1], source=r[2], recipe=r[3]) for r in rows if len(r) >= 4]


def pick_slice(rows, n):
    """About n files, evenly spaced within each kind, every kind at least 3,
    and the pinned ones."""
    kinds = {}
    for row in rows:
        kinds.setdefault(row["kind"], []).append(row)
    picked = []
    for files in kinds.values():
        k = min(len(files), max(3, round(n * len(files) / len(rows))))
        picked += [files[int((j + 0.5) * len(files) / k)] for j in range(k)]
    return picked + [r for r in rows if r["name"] in PINNED and r not in picked]


# --- What the screen says ---------------------------------------------------

def stop_enabled(shot):
    """The Stop button's picture is green when it is enabled, grey when not."""
    left, top = x.STOP[0] - 32, x.STOP[1] - 20
    green = 0
    for yy in range(top, top + 41, 2):
        for xx in range(left, left + 65, 2):
            r, g, b = shot.pixel(xx, yy)
            green += g > 150 and r < 100 and b < 100
    return green > 20


def highlighted_rows(shot, count):
    """The rows of the file list drawn with the selection's background (the
    list's own is black); sampled right of the names."""
    rows = []
    for i in range(count):
        _, y = x.file_row(i)
        if max(shot.pixel(300, y)) > 60:
            rows.append(i)
    return rows


def picture_shown(shot):
    return sum(shot.mean(*x.VIDEO)) > 10


def box_geometry(session, wid):
    out = session.run("xdotool", "getwindowgeometry", "--shell", wid).stdout
    g = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def box_text_pixels(shot, geometry):
    """Dark pixels where the failure box's message goes: right of its icon,
    above its button row, on the box's light face. An empty message leaves
    that area blank; an area mostly dark is not the box's face at all."""
    bx, by, bw, bh = geometry
    dark = total = 0
    for yy in range(by + 4, by + bh - 44):
        for xx in range(bx + 56, bx + bw - 4):
            dark += max(shot.pixel(xx, yy)) < 80
            total += 1
    return dark if dark < total / 2 else 0


# --- The player -------------------------------------------------------------

class Run:
    """One X session; a player per batch, started again after a crash or a
    window that never answers again."""

    def __init__(self, args, session):
        self.args, self.session = args, session
        self.player = None
        self.output = bytearray()
        self.box_sizes_kept = set()

    def start(self, folder):
        self.session.wait_window("Видео плеер", timeout=10, gone=True)
        self.folder = folder
        self.player = x.Player(self.session, self.args.player, folder)
        self.output = bytearray()
        # The pipe is drained all the time: a player whose output nobody reads
        # would block on a full pipe and look hung.
        proc = self.player.proc
        threading.Thread(target=lambda: [self.output.extend(chunk) for chunk in
                                         iter(lambda: proc.stdout.read1(4096), b"")],
                         daemon=True).start()

    def restart(self):
        self.player.kill()
        self.start(self.folder)

    def close(self):
        """Ends the player through the skull and Yes; the exit status, or None
        when it did not end that way."""
        if not self.player.alive():
            return None
        try:
            self.session.click(*x.SKULL)
            self.session.wait_window("Confirm", timeout=5)
            self.session.key("Return")
            return self.player.wait_exit(15)
        except (AssertionError, subprocess.TimeoutExpired):
            self.player.kill()
            return None

    def tail(self, lines=15):
        text = self.output.decode(errors="replace").splitlines()
        return "\n".join(text[-lines:])

    def ui_thread_state(self):
        """What the player's UI thread is doing (its state, where the kernel
        has it waiting, its threads' states), for a report of a window that
        does not answer."""
        pid = self.player.proc.pid
        try:
            with open(f"/proc/{pid}/task/{pid}/wchan") as f:
                wchan = f.read().strip() or "-"
            with open(f"/proc/{pid}/task/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            busy = 0
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/stat") as f:
                    busy += f.read().rsplit(")", 1)[1].split()[0] == "R"
            return f"UI thread {state} in {wchan}, {busy} thread(s) running"
        except OSError as e:
            return f"no thread state ({e})"

    def select(self, row, count):
        """Clicks a row of the list; seconds until its highlight shows, None
        when it never did within RECOVER. A late answer leaves what the UI
        thread was doing meanwhile in self.late_state."""
        self.session.move(*x.file_row(row))
        t0 = time.time()
        self.session.run("xdotool", "click", "1")
        self.late_state = None
        while time.time() - t0 < RECOVER and self.player.alive():
            if highlighted_rows(self.session.screenshot(), count) == [row]:
                return time.time() - t0
            if self.late_state is None and time.time() - t0 > ANSWER:
                self.late_state = self.ui_thread_state()
        return None

    def play(self, probe_row, count):
        """Presses Play and watches for its outcome: 'box' (with the box's
        window), 'played', or 'none' when nothing came within RECOVER or the
        player died. While Play takes longer than WATCH, the window cannot
        answer either: one click on `probe_row` then measures how long it
        stays deaf. Returns (outcome, seconds, box window, seconds until the
        probe was answered: None when there was no probe, inf when never)."""
        self.session.move(*x.PLAY)
        t0 = time.time()
        self.session.run("xdotool", "click", "1")
        probe_at = answer = None
        outcome, wid = "none", None
        while time.time() - t0 < RECOVER and self.player.alive():
            boxes = self.session.windows("Videoplayer")
            shot = None if boxes else self.session.screenshot()
            played = shot is not None and stop_enabled(shot)
            if probe_at is not None and answer is None and (
                    boxes or played or highlighted_rows(shot, count) == [probe_row]):
                answer = time.time() - probe_at
            if boxes or played:
                outcome, wid = ("box", boxes[0]) if boxes else ("played", None)
                break
            if probe_at is None and time.time() - t0 > WATCH:
                self.session.move(*x.file_row(probe_row))
                probe_at = time.time()
                self.session.run("xdotool", "click", "1")
        seconds = time.time() - t0
        if probe_at is not None and answer is None:
            answer = math.inf
        return outcome, seconds, wid, answer

    def dismiss(self, wid):
        """Reads the failure box, presses Return; (text pixels, its size as
        "WxH", seconds until it went or None if it stayed). The size tells
        the messages apart, which the test cannot read as text."""
        shot = self.session.screenshot()
        geometry = box_geometry(self.session, wid)
        text = box_text_pixels(shot, geometry)
        size = f"{geometry[2]}x{geometry[3]}"
        if self.args.keep and size not in self.box_sizes_kept:
            self.box_sizes_kept.add(size)
            self.session.screenshot(f"/tmp/vp-corrupt-box-{size}.png")
        t0 = time.time()
        self.session.key("Return")
        while time.time() - t0 < RECOVER:
            if not self.session.windows("Videoplayer"):
                return text, size, time.time() - t0
            time.sleep(0.05)
        return text, size, None

    def stop(self):
        """Presses Stop; seconds until its picture greys, None if it stayed."""
        self.session.move(*x.STOP)
        t0 = time.time()
        self.session.run("xdotool", "click", "1")
        while time.time() - t0 < RECOVER and self.player.alive():
            if not stop_enabled(self.session.screenshot()):
                return time.time() - t0
            if self.session.windows("Videoplayer"):
                return None
        return None


def run_file(run, row, count, entry, check):
    """One file: Play, its outcome, the window answering after it. Returns the
    file's record."""
    rec = dict(entry, outcome="none", picture=False, open=None, answer=0.0, crash=False,
               hang=False, extra_boxes=0, text=0, box="", note="")
    slow = []

    def answered(what, seconds):
        if seconds is None:
            rec["hang"] = True
            slow.append(f"{what} never answered")
            return
        rec["answer"] = max(rec["answer"], seconds)
        if seconds > ANSWER:
            rec["hang"] = True
            slow.append(f"{what} answered after {seconds:.2f} s")

    # Selecting another row is both the test of the window answering and the
    # choice of the next file.
    other = row + 1 if row + 1 < count else 0
    outcome, seconds, wid, probe = run.play(other, count)
    rec["open"] = seconds
    if seconds > WATCH:
        slow.append(f"Play's outcome came after {seconds:.2f} s")
    if probe is not None:
        answered("the window, while Play had no outcome yet,", None if probe == math.inf else probe)
    if outcome == "box":
        rec["outcome"] = "box"
        rec["text"], rec["box"], gone = run.dismiss(wid)
        answered("the failure box", gone)
    elif outcome == "played":
        rec["outcome"] = "played"
        deadline = time.time() + 0.5
        while time.time() < deadline and not rec["picture"]:
            rec["picture"] = picture_shown(run.session.screenshot())
        answered("Stop", run.stop())

    # Whatever else came up (a box from Stop, a late one) is counted and gone.
    while run.player.alive() and run.session.windows("Videoplayer"):
        rec["extra_boxes"] += 1
        wid = run.session.windows("Videoplayer")[0]
        _, _, gone = run.dismiss(wid)
        if gone is None:
            answered("an extra failure box", None)
            break

    if run.player.alive() and not rec["hang"]:
        answered("the file list", run.select(other, count))
        if run.late_state:
            slow.append(run.late_state)

    if not run.player.alive():
        rec["crash"] = True
        rec["note"] = f"exit status {run.player.proc.returncode}"
        print(f"     the player died on {entry['name']}; its last output:\n{run.tail()}",
              flush=True)
        run.restart()
        run.select(other, count)
    elif rec["hang"] and run.select(other, count) is None:
        rec["note"] = "never answered again; restarted"
        run.restart()
        run.select(other, count)

    clear = (rec["outcome"] == "played" or (rec["outcome"] == "box" and rec["text"] > TEXT)) \
        and seconds <= WATCH
    what = {"played": "played" + (" with a picture" if rec["picture"] else ", no picture"),
            "box": f"failure box {rec['box']} ({rec['text']} text pixels)",
            "none": "neither played nor gave a failure box"}[rec["outcome"]]
    detail = f"{what} after {seconds:.2f} s, answered within {rec['answer']:.2f} s"
    if rec["extra_boxes"]:
        detail += f", {rec['extra_boxes']} more failure box(es)"
    if slow:
        detail += "; " + "; ".join(slow)
    if rec["crash"]:
        detail += "; CRASHED (" + rec["note"] + ")"
    check(clear and not rec["hang"] and not rec["crash"] and not rec["extra_boxes"],
          f"{entry['name']}: {detail}")
    return rec


def summary(records, check, exits):
    played = [r for r in records if r["outcome"] == "played"]
    boxed = [r for r in records if r["outcome"] == "box"]
    unclear = [r for r in records if r["outcome"] == "none" or
               (r["outcome"] == "box" and r["text"] <= TEXT) or r["open"] > WATCH]
    hangs = [r for r in records if r["hang"]]
    crashes = [r for r in records if r["crash"]]
    extra = sum(r["extra_boxes"] for r in records)
    slowest = max(records, key=lambda r: r["answer"])
    slowest_open = max(records, key=lambda r: r["open"])
    print(f"files {len(records)}: played {len(played)} "
          f"({sum(r['picture'] for r in played)} with a picture), "
          f"failed with a box {len(boxed)}, unclear {len(unclear)}, hangs {len(hangs)}, "
          f"crashes {len(crashes)}, extra boxes {extra}")
    print(f"slowest response {slowest['answer']:.2f} s ({slowest['name']}); "
          f"slowest outcome of Play {slowest_open['open']:.2f} s ({slowest_open['name']})")
    kinds = {}
    for r in records:
        k = kinds.setdefault(r["kind"], [0, 0, 0])
        k[{"played": 0, "box": 1, "none": 2}[r["outcome"]]] += 1
    for kind, (p, b, n) in kinds.items():
        print(f"  {kind:10} played {p:3}  box {b:3}  neither {n:3}")
    sizes = {}
    for r in boxed:
        sizes[r["box"]] = sizes.get(r["box"], 0) + 1
    print("failure boxes by size: " + ", ".join(f"{k} {v}" for k, v in sorted(sizes.items())))
    check(not crashes, "the player never crashed" +
          "".join(f"\n       {r['name']}: {r['recipe']}" for r in crashes))
    check(not hangs, f"the window always answered within {ANSWER:.0f} s" +
          "".join(f"\n       {r['name']}: {r['recipe']}" for r in hangs))
    check(not unclear, f"every file played or gave a failure box with a message within {WATCH} s" +
          "".join(f"\n       {r['name']}: {r['recipe']}" for r in unclear))
    check(all(e == 0 for e in exits),
          f"the skull and Yes end every player run with status 0 ({exits})")


def main():
    args = parse_args()
    check = x.Check()
    work = tempfile.mkdtemp(prefix="vp-corrupt-")
    corpus = args.corpus
    if not corpus:
        corpus = os.path.join(work, "corpus")
        subprocess.run([sys.executable, MAKE_CORPUS, args.media, corpus, "--count", str(COUNT),
                        "--seed", str(SEED)], check=True, stdout=subprocess.DEVNULL)
    entries = read_manifest(corpus)
    if not args.all:
        entries = pick_slice(entries, SLICE)
    entries.sort(key=lambda e: e["name"])
    print(f"{len(entries)} corrupt files from {corpus}", flush=True)

    session = x.XSession()
    run = Run(args, session)
    records, exits = [], []
    started = time.time()
    try:
        for first in range(0, len(entries), BATCH):
            batch = entries[first:first + BATCH]
            folder = os.path.join(work, f"batch-{first // BATCH:02d}")
            os.makedirs(folder)
            for e in batch:
                os.link(os.path.join(corpus, e["name"]), os.path.join(folder, e["name"]))
            run.start(folder)
            seconds = run.select(0, len(batch))
            check(seconds is not None and seconds <= ANSWER,
                  "the list takes a click on its first row" +
                  (f" ({seconds:.2f} s)" if seconds is not None else " (never)"))
            for row, entry in enumerate(batch):
                records.append(run_file(run, row, len(batch), entry, check))
            exits.append(run.close())
    finally:
        if run.player:
            run.player.kill()
        session.close()
    print(f"{time.time() - started:.0f} s for {len(records)} files")
    if args.results:
        with open(args.results, "w") as f:
            f.write("#name\tkind\toutcome\tpicture\topen_s\tanswer_s\thang\tcrash\tbox\trecipe\n")
            for r in records:
                f.write(f"{r['name']}\t{r['kind']}\t{r['outcome']}\t{int(r['picture'])}\t"
                        f"{r['open']:.3f}\t{r['answer']:.3f}\t{int(r['hang'])}\t"
                        f"{int(r['crash'])}\t{r['box']}\t{r['recipe']}\n")
    summary(records, check, exits)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
