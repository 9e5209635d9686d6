"""The real player started under a resource limit, for the full-screen show
of a clip with sound (the show goes round the one clip): first without a
limit, counting the descriptors the show uses; then with a descriptor limit
(soft and hard) of that many and of one and two fewer, where the picture
must move or the player must exit non-zero with its one line saying what ran
out, within a few seconds; under a bound on threads (the user's, so the
player runs as an ordinary user: one made for the run when the test runs as
root, which nothing else runs as) of as many as the show uses and fewer, where the picture must move, the player
must exit non-zero with its line, or the show must go on from failure to
failure with each failure's line saying the threads ran out; and under a
1 GiB address-space limit, where the picture must move."""

import argparse
import contextlib
import os
import pwd
import re
import resource
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402

# From entering the show: the player's watch gives up on a window that has
# not answered for 6 s (24 s in a build under a sanitizer); the picture must
# still move after that.
WATCH_SECONDS = 30.0 if os.environ.get("VIDEOPLAYER_SANITIZED") else 9.0
# Far from the main window's controls: black there, the picture in the show.
PICTURE = (800, 100, 200, 500)
LINE = re.compile(r"^videoplayer: \d{4}-\d\d-\d\dT\S+ (.*)$", re.M)


def open_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def threads(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            return int(re.search(r"^Threads:\s+(\d+)", status.read(), re.M).group(1))
    except (OSError, AttributeError):
        return 0


def user_tasks(uid):
    """The threads of all of `uid`'s processes, as the bound counts them."""
    count = 0
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit() and os.stat(f"/proc/{pid}").st_uid == uid:
                count += len(os.listdir(f"/proc/{pid}/task"))
        except OSError:
            pass
    return count


USER_PREFIX = "vp-limits-"


def made_user_gone(name):
    subprocess.run(["userdel", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@contextlib.contextmanager
def user_of_our_own():
    """(uid, gid) of a user made for this run and removed after it, as root;
    as another user, that user's own. The bound on threads counts the user's
    tasks, so the user must be one that nothing else runs as: with other
    work running as an existing user (nobody), its count changed between
    the test's look and the player's exec, and the exec itself failed. None
    where no user can be made."""
    if os.getuid() != 0:
        yield os.getuid(), os.getgid()
        return
    # Users an earlier run left behind when it was killed: their runs'
    # processes have gone.
    for entry in pwd.getpwall():
        rest = entry.pw_name[len(USER_PREFIX):]
        if entry.pw_name.startswith(USER_PREFIX) and rest.isdigit() and \
                not os.path.exists(f"/proc/{rest}"):
            made_user_gone(entry.pw_name)
    name = f"{USER_PREFIX}{os.getpid()}"
    made = None
    if shutil.which("useradd"):
        # Another useradd beside ours holds the password file's lock a moment.
        for _ in range(20):
            r = subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                                "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                                name], capture_output=True, text=True)
            if r.returncode == 0:
                made = pwd.getpwnam(name)
                break
            time.sleep(0.25)
    try:
        yield (made.pw_uid, made.pw_gid) if made else None
    finally:
        if made:
            made_user_gone(name)


def show(args, session, folder, limits=(), seconds=WATCH_SECONDS, user=None):
    """Starts the player under `limits` ((resource, value) pairs, soft and
    hard), as `user` ((uid, gid), or as we are), enters the show and
    watches it for `seconds`. Returns the process's status (None when it
    was still running and was stopped), the times at which the full-screen
    picture changed, the most descriptors and the most threads seen, and
    its output."""
    def apply():
        for which, value in limits:
            resource.setrlimit(which, (value, value))
        if user and os.geteuid() == 0:
            os.setgid(user[1])
            os.setgroups([])
            os.setuid(user[0])

    proc = subprocess.Popen([os.path.abspath(args.player)], cwd=folder, env=session.env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=apply)
    changes, most, most_threads = [], 0, 0
    try:
        x.settle(lambda: proc.poll() is not None or session.windows("Видео плеер"), 15)
        if proc.poll() is None:
            # Under a limit the player may not paint, or not answer at all:
            # each wait ends with it.
            x.settle(lambda: proc.poll() is not None or x.painted(session.screenshot()))
            x.choose_row(session, 0)
            session.click(*x.PLAY)
            x.settle(lambda: proc.poll() is not None or x.picture_shows(session.screenshot()))
            session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)
        start = time.time()
        last = None
        while proc.poll() is None and time.time() - start < seconds:
            most = max(most, open_fds(proc.pid))
            most_threads = max(most_threads, threads(proc.pid))
            shot = session.screenshot()
            lit = sum(shot.mean(*PICTURE)) / 3 > 40
            if lit and last is not None and shot.data != last:
                changes.append(time.time() - start)
            last = shot.data if lit else None
            time.sleep(0.1)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
            killed = True
        else:
            killed = False
    out = proc.stdout.read().decode(errors="replace")
    return (None if killed else proc.returncode), changes, most, most_threads, out


def moving(changes, seconds=WATCH_SECONDS):
    """The picture changed early in the watch and still near its end."""
    return any(t < seconds / 2 for t in changes) and any(t > seconds - 2.5 for t in changes)


def thread_rows(args, session, folder, check):
    with user_of_our_own() as user:
        if user is None:
            print("skip: the thread rows: no user could be made to run the player as")
            return
        thread_rows_as(args, session, folder, check, user)


def thread_rows_as(args, session, folder, check, user):
    if os.environ.get("VIDEOPLAYER_SANITIZED"):
        # A sanitizer's runtime has threads of its own, and its options name
        # files in the checkout, which may be private.
        print("skip: the thread rows under a sanitizer")
        return
    # The player's user must reach the player, the clip and its folder: the
    # checkout may be private.
    os.chmod(folder, 0o755)
    for name in os.listdir(folder):
        os.chmod(os.path.join(folder, name), 0o644)
    player = os.path.join(folder, "videoplayer")
    shutil.copy(args.player, player)
    os.chmod(player, 0o755)
    args = argparse.Namespace(**dict(vars(args), player=player))
    status, changes, _, used, out = show(args, session, folder, user=user)
    print(f"no bound: {used} threads at most in the show", flush=True)
    if not check(status is None and moving(changes) and used > 2,
                 f"without a bound on threads the show's picture moves ({len(changes)} changes)"):
        print(out[-3000:])
        return
    # As many as it uses, a few fewer (the decoder gets fewer threads), and
    # so few that the window cannot come up; beside what the user has
    # running already (none for the user made for the run; this test and
    # whatever else runs as its user when it is not run as root).
    others = user_tasks(user[0])
    for limit in (others + used, others + used - 3, others + 4):
        status, changes, _, _, out = show(args, session, folder,
                                          [(resource.RLIMIT_NPROC, limit)], user=user)
        lines = LINE.findall(out)
        said = [line for line in lines if line.startswith("ran out of threads")]
        failures = [line for line in lines if line.startswith("failed:")]
        if status is None and moving(changes):
            ok, what = True, f"plays ({len(changes)} picture changes)"
        elif status is None:
            ok = bool(failures) and all("(ran out of threads" in line for line in failures)
            what = f"goes on from failure to failure, saying {failures or lines}"
        else:
            ok = status > 0 and len(said) == 1
            what = f"exits with status {status}, saying {said or lines}"
        if not check(ok, f"threads {limit}: the picture moves, or the player exits non-zero "
                         f"with its line, or each failure says the threads ran out: {what}"):
            print(out[-3000:])


def main():
    args = x.parse_args()
    check = x.Check()
    folder = x.temp_folder()
    x.copy_clips(args.media, ["clip.avi"], folder)
    session = x.XSession()
    try:
        status, changes, used, _, out = show(args, session, folder)
        print(f"no limit: {used} descriptors open at most in the show", flush=True)
        if not check(status is None and moving(changes) and used > 3,
                     f"without a limit the show's picture moves ({len(changes)} changes, "
                     f"{used} descriptors)"):
            print(out)
            return check.finish()

        # A sanitizer's runtime makes descriptors of its own (UBSan's checks
        # of an object's type make a pipe), and ends the process when it
        # finds none: that is not the player's doing.
        limits = () if os.environ.get("VIDEOPLAYER_SANITIZED") else (used, used - 1, used - 2)
        if not limits:
            print("skip: the descriptor rows under a sanitizer")
        for limit in limits:
            status, changes, _, _, out = show(args, session, folder,
                                              [(resource.RLIMIT_NOFILE, limit)])
            lines = LINE.findall(out)
            said = [line for line in lines if line.startswith("ran out of file descriptors")]
            if status is None:
                ok = moving(changes)
                what = f"plays ({len(changes)} picture changes)"
            else:
                ok = status > 0 and len(said) == 1
                what = f"exits with status {status}, saying {said or lines}"
            if not check(ok, f"descriptors {limit}:{limit}: the picture moves or the player "
                             f"exits non-zero with its line: {what}"):
                print(out[-3000:])

        thread_rows(args, session, folder, check)

        if os.environ.get("VIDEOPLAYER_SANITIZED"):
            # A sanitizer's shadow memory alone is terabytes of address space.
            print("skip: the address-space row under a sanitizer")
        else:
            status, changes, _, _, out = show(args, session, folder,
                                              [(resource.RLIMIT_AS, 1 << 30)])
            if not check(status is None and moving(changes),
                         f"under a 1 GiB address-space limit the picture moves "
                         f"(status {status}, {len(changes)} changes)"):
                print(out[-3000:])
    finally:
        session.close()
    check.finish()


if __name__ == "__main__":
    main()
