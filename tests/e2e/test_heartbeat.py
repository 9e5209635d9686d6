"""The heartbeat of the real player in the show, with 1 s beats: the status
file is replaced and its picture count rises; `videoplayer --status` says 0,
then 2 once the player is stopped with SIGSTOP, and 3 where there is no
status; the node exporter (Debian's, on 127.0.0.1 with its textfile
collector on the test's folder) serves videoplayer_pictures_drawn_total
rising between two scrapes; and, as root, a clip whose reads stop halfway
(a mount that stops answering) freezes the picture: the show then draws
nothing, and the check says so."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

STALLFS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "stallfs.py")
EXPORTER = "/usr/bin/prometheus-node-exporter"


def read_status(path):
    try:
        with open(path) as f:
            return json.load(f), os.stat(path).st_ino
    except (OSError, ValueError):
        return None, None


def status_check(player, env, *extra):
    r = subprocess.run([player, "--status", *extra], env=env, capture_output=True, text=True,
                       timeout=10)
    return r.returncode, r.stdout


def start_show(args, session, folder, scratch, extra_env=None):
    env = dict(XDG_RUNTIME_DIR=os.path.join(scratch, "run"), VIDEOPLAYER_HEARTBEAT_SECONDS="1",
               VIDEOPLAYER_CONFIG=os.path.join(scratch, "videoplayer.conf"),
               VIDEOPLAYER_SESSION_RESTARTS="2", **(extra_env or {}))
    proc = subprocess.Popen([os.path.abspath(args.player), "--kiosk", "--show", folder],
                            env=dict(session.env, **env), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    return proc, dict(os.environ, **env)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scrape(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as r:
        for line in r.read().decode().splitlines():
            if line.startswith("videoplayer_pictures_drawn_total "):
                return float(line.split()[1])
    return None


def exporter_case(check, port, textfiles):
    exporter = subprocess.Popen([EXPORTER, f"--web.listen-address=127.0.0.1:{port}",
                                 "--collector.disable-defaults", "--collector.textfile",
                                 f"--collector.textfile.directory={textfiles}"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        first = None
        deadline = time.time() + 15
        while time.time() < deadline and first is None:
            try:
                first = scrape(port)
            except OSError:
                pass
            time.sleep(0.2)
        time.sleep(2.5)  # two beats
        second = scrape(port)
        check(first is not None and second is not None and second > first,
              f"the node exporter serves videoplayer_pictures_drawn_total rising ({first} -> "
              f"{second})")
    finally:
        exporter.terminate()
        exporter.wait(10)


def main_case(args, check, scratch):
    folder = os.path.join(scratch, "videos")
    os.mkdir(folder)
    x.copy_clips(args.media, ["clip.mpg", "clip.avi"], folder)
    textfiles = os.path.join(scratch, "textfiles")
    os.mkdir(textfiles)
    with open(os.path.join(scratch, "videoplayer.conf"), "w") as f:
        f.write(f"metrics-dir={textfiles}\n")
    status_path = os.path.join(scratch, "run", "videoplayer", "status.json")
    session = x.XSession()
    proc, env = start_show(args, session, folder, scratch)
    try:
        x.wait_until(lambda: (read_status(status_path)[0] or {}).get("pictures_in_interval", 0) > 0,
                     20, "a beat of the show with pictures drawn")
        first, inode1 = read_status(status_path)
        x.wait_until(lambda: read_status(status_path)[0]["heartbeat"] != first["heartbeat"], 5,
                     "the next beat")
        second, inode2 = read_status(status_path)
        check(first["state"] == "show" and second["state"] == "show",
              f"the status says show ({first['state']}, {second['state']})")
        check(inode1 != inode2, "the status file is replaced, not written over")
        check(second["pictures_drawn"] > first["pictures_drawn"] > 0,
              f"its picture count rises ({first['pictures_drawn']} -> "
              f"{second['pictures_drawn']})")
        check(second["session_restarts"] == 2 and second["file"].startswith(folder),
              f"it names the file and the session's restarts ({second['file']}, "
              f"{second['session_restarts']})")
        code, out = status_check(args.player, env)
        check(code == 0 and out.startswith("VIDEOPLAYER OK"),
              f"--status exits 0 while the show draws ({code}: {out.splitlines()[:1]})")
        if os.path.exists(EXPORTER):
            exporter_case(check, free_port(), textfiles)
        else:
            print(f"skip: the node exporter case: no {EXPORTER} (tools/setup-deps.sh installs it)")

        proc.send_signal(signal.SIGSTOP)
        stopped = time.time()
        code = None
        while time.time() - stopped < 40:
            code, out = status_check(args.player, env)
            if code == 2:
                break
            time.sleep(0.5)
        check(code == 2 and "stale" in out,
              f"a stopped player makes --status exit 2 within 40 s ({code} after "
              f"{time.time() - stopped:.1f} s)")
        proc.send_signal(signal.SIGCONT)
    finally:
        proc.kill()
        proc.wait()
        session.close()
    empty = os.path.join(scratch, "empty")
    os.mkdir(empty)
    code, out = status_check(args.player, dict(os.environ, XDG_RUNTIME_DIR=empty))
    check(code == 3 and out.startswith("VIDEOPLAYER UNKNOWN"),
          f"no status file gives 3 ({code}: {out.splitlines()[:1]})")


def frozen_case(args, check, scratch):
    """The show's only clip stops being read a third of the way in: its
    picture stands still, and the beats say so."""
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        print("skip: the frozen picture: a mount that stops answering needs root and /dev/fuse")
        return
    mount = os.path.join(scratch, "mnt")
    os.mkdir(mount)
    clip = os.path.join(args.media, "long/long.avi")
    size = os.path.getsize(clip)
    # The index at the file's end stays readable: the open reads it.
    hole = f"{size // 3}-{size - 400000}"
    server = subprocess.Popen(["python3", STALLFS, mount, f"long.avi={clip}:read@{hole}"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if server.stdout.readline().strip() != b"ready":
        check(False, "stallfs.py mounts the test's file system")
        server.wait(10)
        return
    status_path = os.path.join(scratch, "run", "videoplayer", "status.json")
    session = x.XSession()
    proc, env = start_show(args, session, mount, scratch)
    try:
        x.wait_until(lambda: (read_status(status_path)[0] or {}).get("pictures_in_interval", 0) > 0,
                     20, "the clip's first pictures")
        seen = []

        def frozen():
            status = read_status(status_path)[0] or {}
            seen.append(status.get("pictures_in_interval"))
            return status.get("state") == "show" and status.get("pictures_in_interval") == 0

        try:
            x.wait_until(frozen, 60, "a beat of the show with no picture drawn")
            code, out = status_check(args.player, env)
        except AssertionError:
            code, out = None, ""
        check(code == 2 and "draws no pictures" in out,
              f"a frozen picture: no pictures drawn, --status exits 2 ({code}: "
              f"{out.splitlines()[:1]}; pictures per beat {seen[-8:]})")
    finally:
        proc.kill()
        server.stdin.close()
        server.wait(10)
        proc.wait()
        session.close()


def main():
    args = x.parse_args()
    check = x.Check()
    scratch = x.temp_folder("vp-heartbeat-")
    try:
        main_case(args, check, scratch)
        shutil.rmtree(os.path.join(scratch, "run"), ignore_errors=True)
        frozen_case(args, check, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    check.finish()


if __name__ == "__main__":
    main()
