#!/usr/bin/env python3
"""Makes a corpus of corrupt media files from the sample clips.

    tools/make-corpus.py SRC_DIR OUT_DIR [--count 300] [--seed N]

Every file of SRC_DIR (not its subfolders) that the player lists and whose
header is one of the formats below is a source. From them come COUNT corrupt
files, spread over these kinds:

    trunc      the first N bytes only, from a few bytes to most of the file
    flip       one bit flipped (half of them inside the header)
    manyflips  many bits flipped all over the file
    noise      runs of random bytes written over parts of it
    zeros      regions zero-filled (at the start, right after the header, anywhere)
    swap       the header of one file on the body of another (across formats
               and between files of one format); named after the body's file
    junk       a valid header followed by random bytes

Names say what was done and to what: `trunc-0012-clip.avi`,
`swap-0231-clip.asf-on-clip.mpg`. The kinds start with different letters and
the numbers have a fixed width, so every ordering of names (plain, natural,
case-blind) lists the corpus the same way. OUT_DIR/manifest.tsv holds one line
per file: name, kind, source, recipe (what exactly was done, in bytes).

The same sources, count and seed always give the same bytes. Files an earlier
run listed in OUT_DIR's manifest are removed first.
"""

import argparse
import math
import os
import random
import struct
import sys

MASK = (".mpg", ".mpeg", ".dat", ".avi", ".asf")
MANIFEST = "manifest.tsv"

# Shares of the corpus, in the order the kinds are made.
KINDS = (
    ("trunc", 22),
    ("flip", 10),
    ("manyflips", 12),
    ("noise", 14),
    ("zeros", 12),
    ("swap", 15),
    ("junk", 15),
)

ASF_GUID = bytes.fromhex("3026b2758e66cf11a6d900aa0062ce6c")


def header_length(data):
    """Where the body starts: the end of what a demuxer reads before any
    stream data. None for a format we do not know."""
    if data[:4] == b"RIFF" and data[8:12] == b"AVI ":
        # Up to the 'movi' list's own header; the chunks after it are the body.
        movi = data.find(b"LIST", 12)
        while movi >= 0 and data[movi + 8:movi + 12] != b"movi":
            movi = data.find(b"LIST", movi + 4)
        return movi + 12 if movi >= 0 else None
    if data[:16] == ASF_GUID:
        # The header object carries its size; the data object follows it.
        return struct.unpack_from("<Q", data, 16)[0]
    if data[:4] == b"\x00\x00\x01\xba":
        # The first pack header (MPEG-1: 12 bytes; MPEG-2: 14 plus stuffing)
        # and the system header after it, if any.
        if data[4] >> 6 == 1:
            pos = 14 + (data[13] & 7)
        else:
            pos = 12
        if data[pos:pos + 4] == b"\x00\x00\x01\xbb":
            pos += 6 + struct.unpack_from(">H", data, pos + 4)[0]
        return pos
    return None


def load_sources(src_dir):
    sources = []
    for name in sorted(os.listdir(src_dir)):
        path = os.path.join(src_dir, name)
        if not name.lower().endswith(MASK) or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        head = header_length(data)
        if head is None or not 0 < head < len(data):
            print(f"make-corpus: skipping {name}: not a format it knows", file=sys.stderr)
            continue
        sources.append((name, data, head))
    return sources


def shares(count):
    """How many files of each kind: proportional, every kind at least one
    when there are enough files, summing to `count` exactly."""
    total = sum(w for _, w in KINDS)
    exact = [count * w / total for _, w in KINDS]
    n = [int(e) for e in exact]
    if count >= len(KINDS):
        n = [max(1, v) for v in n]
    # Largest remainders first; take from the largest kinds when over.
    order = sorted(range(len(KINDS)), key=lambda i: exact[i] - int(exact[i]), reverse=True)
    i = 0
    while sum(n) < count:
        n[order[i % len(order)]] += 1
        i += 1
    while sum(n) > count:
        n[max(range(len(n)), key=lambda k: n[k])] -= 1
    return n


def log_uniform(rng, lo, hi):
    return int(round(math.exp(rng.uniform(math.log(lo), math.log(hi)))))


def trunc(rng, src, k, n):
    _, data, _ = src
    # Geometric spread over the kind, a little jitter so that sources of
    # different sizes do not all break at the same kind of boundary.
    lo, hi = 3, 0.95 * len(data)
    t = k / (n - 1) if n > 1 else 0.5
    size = lo * (hi / lo) ** t * rng.uniform(0.9, 1.1)
    size = max(1, min(int(size), int(0.97 * len(data))))
    return data[:size], f"first {size} of {len(data)} bytes"


def flip(rng, src, k, n):
    _, data, head = src
    out = bytearray(data)
    where = rng.randrange(head) if k % 2 == 0 else rng.randrange(len(data))
    bit = rng.randrange(8)
    out[where] ^= 1 << bit
    return bytes(out), f"bit {bit} of byte {where}"


def manyflips(rng, src, k, n):
    _, data, _ = src
    out = bytearray(data)
    count = log_uniform(rng, 16, max(32, len(data) // 40))
    for _ in range(count):
        out[rng.randrange(len(out))] ^= 1 << rng.randrange(8)
    return bytes(out), f"{count} random bits"


def overwrite(rng, src, runs, make):
    """Writes `make(length)` at each (offset, length) of `runs`."""
    _, data, _ = src
    out = bytearray(data)
    done = []
    for offset, length in runs:
        length = min(length, len(out) - offset)
        out[offset:offset + length] = make(length)
        done.append(f"{length}@{offset}")
    return bytes(out), done


def noise(rng, src, k, n):
    _, data, _ = src
    runs = []
    for r in range(rng.randint(1, 6)):
        length = log_uniform(rng, 16, min(16384, len(data) // 4))
        # Now and then the first run takes the header with it.
        offset = 0 if r == 0 and k % 4 == 0 else rng.randrange(len(data) - 1)
        runs.append((offset, length))
    out, done = overwrite(rng, src, runs, rng.randbytes)
    return out, "random bytes " + " ".join(done)


def zeros(rng, src, k, n):
    _, data, head = src
    runs = []
    for r in range(rng.randint(1, 4)):
        length = log_uniform(rng, 64, min(32768, len(data) // 3))
        if r == 0:
            offset = (0, head, rng.randrange(len(data) - 1))[k % 3]
        else:
            offset = rng.randrange(len(data) - 1)
        runs.append((offset, length))
    out, done = overwrite(rng, src, runs, lambda length: bytes(length))
    return out, "zeros " + " ".join(done)


def junk(rng, src, k, n):
    _, data, head = src
    size = rng.randint(head + 512, max(head + 512, len(data)))
    recipe = f"header ({head} bytes) then {size - head} random bytes"
    return data[:head] + rng.randbytes(size - head), recipe


def swap_pairs(rng, sources):
    """Every (header, body) pair of different files, formats crossed or
    not, in a fixed shuffled order."""
    pairs = [(a, b) for a in range(len(sources)) for b in range(len(sources)) if a != b]
    rng.shuffle(pairs)
    return pairs


def make(src_dir, out_dir, count, seed):
    sources = load_sources(src_dir)
    if not sources:
        raise SystemExit(f"make-corpus: no sample clips in {src_dir}; run tools/make-clips.sh")
    os.makedirs(out_dir, exist_ok=True)
    manifest = os.path.join(out_dir, MANIFEST)
    if os.path.exists(manifest):
        with open(manifest) as f:
            for line in f:
                old = line.split("\t")[0]
                if old and not old.startswith("#") and "/" not in old:
                    try:
                        os.remove(os.path.join(out_dir, old))
                    except FileNotFoundError:
                        pass

    rng = random.Random(seed)
    makers = {"trunc": trunc, "flip": flip, "manyflips": manyflips, "noise": noise,
              "zeros": zeros, "junk": junk}
    pairs = swap_pairs(rng, sources) if len(sources) > 1 else []
    rows = []
    serial = 0
    for (kind, _), n in zip(KINDS, shares(count)):
        if kind == "swap" and not pairs:
            print("make-corpus: one source only; making junk instead of swaps", file=sys.stderr)
            kind = "junk"
        for k in range(n):
            serial += 1
            if kind == "swap":
                a, b = pairs[k % len(pairs)]
                (ha, da, la), (hb, db, lb) = sources[a], sources[b]
                if k >= len(pairs):
                    # Round again: the body taken from a point inside it, not
                    # at its start, so that no two swaps are the same bytes.
                    lb = rng.randrange(lb + 1, len(db) // 2)
                out = da[:la] + db[lb:]
                name = f"swap-{serial:04d}-{ha}-on-{hb}"
                source = f"{ha}+{hb}"
                recipe = f"header of {ha} ({la} bytes) on body of {hb} (from byte {lb})"
            else:
                src = sources[(serial - 1) % len(sources)]
                out, recipe = makers[kind](rng, src, k, n)
                name = f"{kind}-{serial:04d}-{src[0]}"
                source = src[0]
            with open(os.path.join(out_dir, name), "wb") as f:
                f.write(out)
            rows.append((name, kind, source, recipe))
    with open(manifest, "w") as f:
        f.write("#name\tkind\tsource\trecipe\n")
        for row in rows:
            f.write("\t".join(row) + "\n")
    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("src_dir")
    p.add_argument("out_dir")
    p.add_argument("--count", type=int, default=300)
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()
    if args.count < 1:
        p.error("--count must be at least 1")
    rows = make(args.src_dir, args.out_dir, args.count, args.seed)
    kinds = {}
    for _, kind, _, _ in rows:
        kinds[kind] = kinds.get(kind, 0) + 1
    print(f"make-corpus: {len(rows)} files in {args.out_dir}: " +
          ", ".join(f"{k} {v}" for k, v in kinds.items()))


if __name__ == "__main__":
    main()
