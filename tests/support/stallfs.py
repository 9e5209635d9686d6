#!/usr/bin/env python3
"""A file system that stops answering: a FUSE server of the tests' own, on
the kernel's FUSE protocol itself (no library), so that a test can put a file
on a mount whose requests never come back, as a dead network share does.

    stallfs.py MOUNTPOINT NAME=SOURCE[:HOW] ...

serves one flat folder: each NAME has the contents and size of SOURCE. HOW
says which request for that file is never answered:

    ok          every request is answered (the default)
    read        reads hang from the first byte on
    read@N      reads within the first N bytes are answered, any that reaches
                past them hangs
    read@N-M    reads that touch bytes N to M (not M) hang, all others are
                answered: a file that opens, then stops somewhere inside
    open        opening the file hangs (its name and size are answered)
    stat        looking the name up hangs, once the folder has been listed

Everything else (the folder, its listing, the file system's statistics) is
always answered, so that tools and other tests that walk the mounts never
stop on it. Needs root (it mounts) and /dev/fuse.

STALLFS_LOG=1 in the environment prints each read on standard error.

Prints "ready" once the mount answers. Ends, taking the mount away with it,
when its standard input closes (the test ended or died) or on SIGTERM; the
kernel then fails every request that was left hanging, which frees the
threads that wait on them.
"""

import ctypes
import errno
import os
import select
import signal
import stat
import struct
import sys
import threading

FUSE_LOOKUP, FUSE_FORGET, FUSE_GETATTR = 1, 2, 3
FUSE_OPEN, FUSE_READ, FUSE_STATFS, FUSE_RELEASE = 14, 15, 17, 18
FUSE_GETXATTR, FUSE_LISTXATTR, FUSE_FLUSH, FUSE_INIT = 22, 23, 25, 26
FUSE_OPENDIR, FUSE_READDIR, FUSE_RELEASEDIR, FUSE_ACCESS = 27, 28, 29, 34
FUSE_INTERRUPT, FUSE_DESTROY, FUSE_BATCH_FORGET = 36, 38, 42
NO_REPLY = {FUSE_FORGET, FUSE_BATCH_FORGET, FUSE_INTERRUPT}

IN_HEADER = struct.Struct("=IIQQIIII")  # len opcode unique nodeid uid gid pid pad
OUT_HEADER = struct.Struct("=IiQ")  # len error unique
ROOT = 1
MS_NOSUID, MS_NODEV, MNT_DETACH = 2, 4, 2


def attr(ino, size, mode):
    # ino size blocks atime mtime ctime (ns x3) mode nlink uid gid rdev
    # blksize flags
    return struct.pack("=QQQQQQIIIIIIIIII", ino, size, (size + 511) // 512, 0, 0, 0, 0, 0, 0,
                       mode, 1 if mode & stat.S_IFREG else 2, 0, 0, 0, 4096, 0)


class File:
    def __init__(self, ino, name, source, how):
        self.ino, self.name, self.how = ino, name, how
        with open(source, "rb") as f:
            self.data = f.read()
        # Reads that touch [hole_from, hole_to) hang.
        self.hole_from, self.hole_to = len(self.data) + 1, len(self.data) + 1
        if how == "read":
            self.hole_from = 0
        elif how.startswith("read@"):
            first, _, last = how[5:].partition("-")
            self.hole_from = int(first)
            if last:
                self.hole_to = int(last)
        elif how not in ("ok", "open", "stat"):
            raise SystemExit(f"unknown way to hang: {how}")

    def touches_hole(self, offset, size):
        end = min(offset + size, len(self.data))
        if end <= offset:  # at or past the end: answered, as the end
            return False
        return offset < self.hole_to and end > self.hole_from

    def attr(self):
        return attr(self.ino, len(self.data), stat.S_IFREG | 0o644)


class Server:
    def __init__(self, mountpoint, files):
        self.mountpoint = mountpoint
        self.files = {f.ino: f for f in files}
        self.by_name = {f.name.encode(): f for f in files}
        self.listed = False
        self.fd = os.open("/dev/fuse", os.O_RDWR | os.O_CLOEXEC)
        libc = ctypes.CDLL(None, use_errno=True)
        self.libc = libc
        options = f"fd={self.fd},rootmode=40000,user_id=0,group_id=0,allow_other".encode()
        if libc.mount(b"stallfs", mountpoint.encode(), b"fuse.stallfs", MS_NOSUID | MS_NODEV,
                      options) != 0:
            e = ctypes.get_errno()
            raise SystemExit(f"mount {mountpoint}: {os.strerror(e)}")

    def unmount(self):
        self.libc.umount2(self.mountpoint.encode(), MNT_DETACH)

    def reply(self, unique, error=0, payload=b""):
        try:
            os.write(self.fd, OUT_HEADER.pack(OUT_HEADER.size + len(payload), -error, unique) +
                     payload)
        except OSError as e:
            # The caller gave up (its request was interrupted): nothing to do.
            if e.errno != errno.ENOENT:
                raise

    def hang(self):
        """The request stays unanswered until the server ends (an interrupt
        the kernel sends for it is ignored, as a dead server would)."""

    def entry(self, f):
        # Names and sizes are never cached, so each look-up asks again.
        return struct.pack("=QQQQII", f.ino, 0, 0, 0, 0, 0) + f.attr()

    def handle(self, opcode, unique, node, body):
        if opcode in NO_REPLY:
            return
        if opcode == FUSE_INIT:
            _, minor, readahead, _ = struct.unpack_from("=IIII", body)
            # major minor max_readahead flags max_background congestion
            # max_write time_gran max_pages map_alignment flags2 unused[7]
            out = struct.pack("=IIIIHHIIHHI7I", 7, min(minor, 31), readahead, 0, 16, 12, 65536,
                              1, 32, 0, 0, *([0] * 7))
            self.reply(unique, 0, out)
            return
        if opcode == FUSE_DESTROY:
            self.reply(unique)
            return
        f = self.files.get(node)
        if opcode == FUSE_LOOKUP:
            name = body.split(b"\0", 1)[0]
            f = self.by_name.get(name) if node == ROOT else None
            if f is None:
                self.reply(unique, errno.ENOENT)
            elif f.how == "stat" and self.listed:
                self.hang()
            else:
                self.reply(unique, 0, self.entry(f))
        elif opcode == FUSE_GETATTR:
            if node == ROOT:
                self.reply(unique, 0, struct.pack("=QII", 0, 0, 0) +
                           attr(ROOT, 0, stat.S_IFDIR | 0o755))
            elif f is None:
                self.reply(unique, errno.ENOENT)
            elif f.how == "stat" and self.listed:
                self.hang()
            else:
                self.reply(unique, 0, struct.pack("=QII", 0, 0, 0) + f.attr())
        elif opcode in (FUSE_OPEN, FUSE_OPENDIR):
            if f is not None and f.how == "open":
                self.hang()
            else:
                # fh, open_flags (FOPEN_DIRECT_IO: every read comes here, none
                # is served from the page cache), padding
                self.reply(unique, 0, struct.pack("=QII", 0, 1 if f else 0, 0))
        elif opcode == FUSE_READ:
            _, offset, size = struct.unpack_from("=QQI", body)
            if os.environ.get("STALLFS_LOG"):
                print(f"read {f and f.name} {offset} {size}", file=sys.stderr, flush=True)
            if f is None:
                self.reply(unique, errno.EISDIR)
            elif f.touches_hole(offset, size):
                self.hang()
            else:
                self.reply(unique, 0, f.data[offset:offset + size])
        elif opcode == FUSE_READDIR:
            _, offset, size = struct.unpack_from("=QQI", body)
            self.reply(unique, 0, self.listing(offset, size))
            self.listed = True
        elif opcode == FUSE_STATFS:
            self.reply(unique, 0, struct.pack("=QQQQQIIII6I", 1024, 0, 0, 16, 0, 4096, 255,
                                              4096, 0, *([0] * 6)))
        elif opcode in (FUSE_RELEASE, FUSE_RELEASEDIR, FUSE_FLUSH, FUSE_ACCESS):
            self.reply(unique)
        elif opcode in (FUSE_GETXATTR, FUSE_LISTXATTR):
            self.reply(unique, errno.ENODATA if opcode == FUSE_GETXATTR else 0,
                       b"" if opcode == FUSE_GETXATTR else struct.pack("=II", 0, 0))
        else:
            self.reply(unique, errno.ENOSYS)

    def listing(self, offset, size):
        entries = [(ROOT, b".", stat.S_IFDIR), (ROOT, b"..", stat.S_IFDIR)]
        entries += [(f.ino, f.name.encode(), stat.S_IFREG) for f in self.files.values()]
        out = b""
        for index in range(offset, len(entries)):
            ino, name, mode = entries[index]
            # ino, offset of the next entry, name length, type; padded to 8
            record = struct.pack("=QQII", ino, index + 1, len(name), mode >> 12) + name
            record += b"\0" * (-len(record) % 8)
            if len(out) + len(record) > size:
                break
            out += record
        return out

    def serve(self, stop_fd):
        buffer_size = 65536 + 4096 * 2
        while True:
            readable, _, _ = select.select([self.fd, stop_fd], [], [])
            if stop_fd in readable:
                return
            if self.fd in readable:
                try:
                    request = os.read(self.fd, buffer_size)
                except OSError as e:
                    if e.errno in (errno.EINTR, errno.EAGAIN, errno.ENOENT):
                        continue
                    if e.errno == errno.ENODEV:  # unmounted
                        return
                    raise
                length, opcode, unique, node, _, _, _, _ = IN_HEADER.unpack_from(request)
                self.handle(opcode, unique, node, request[IN_HEADER.size:length])


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    mountpoint = sys.argv[1]
    files = []
    for i, spec in enumerate(sys.argv[2:]):
        name, _, rest = spec.partition("=")
        source, _, how = rest.partition(":")
        files.append(File(ROOT + 1 + i, name, source, how or "ok"))
    server = Server(mountpoint, files)
    stop_r, stop_w = os.pipe()
    signal.signal(signal.SIGTERM, lambda *_: os.write(stop_w, b"x"))
    # The mount answers as soon as it is made: the kernel queues what comes
    # before the loop runs.
    print("ready", flush=True)
    stdin = sys.stdin.fileno()

    # Standard input closing ends the server, as SIGTERM does.
    def watch():
        while os.read(stdin, 4096):
            pass
        os.write(stop_w, b"x")

    threading.Thread(target=watch, daemon=True).start()
    try:
        server.serve(stop_r)
    finally:
        server.unmount()
        os.close(server.fd)


if __name__ == "__main__":
    main()
