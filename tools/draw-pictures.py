#!/usr/bin/env python3
"""Draws the button pictures and the application icon as XPM text files.

The pictures are small and kept in the repository as generated text, so the
drawing lives here as code rather than in a binary editor. Run without options
to rewrite src/program/res/*.xpm. The output is deterministic: running the
script twice gives the same bytes.

  --out DIR      write the XPM files to DIR instead of src/program/res
  --preview DIR  also write every picture as a PNG scaled up 4x (nearest
                 neighbour) to DIR, for looking at them
  --icons DIR    write the icon as DIR/<n>x<n>/apps/videoplayer.png for
                 n = 32, 48, 64, 128, 256 (a hicolor theme tree),
                 nearest-neighbour scaled so the pixel look survives; used at
                 install time

The PNG steps call ImageMagick's `convert`. Only the standard library is used.
"""

import argparse
import math
import pathlib
import subprocess
import sys
import tempfile

# The standard 16-colour palette; nothing else may appear in a picture.
PALETTE = {
    "black": "#000000",
    "maroon": "#800000",
    "green": "#008000",
    "olive": "#808000",
    "navy": "#000080",
    "purple": "#800080",
    "teal": "#008080",
    "silver": "#C0C0C0",
    "grey": "#808080",
    "red": "#FF0000",
    "lime": "#00FF00",
    "yellow": "#FFFF00",
    "blue": "#0000FF",
    "fuchsia": "#FF00FF",
    "aqua": "#00FFFF",
    "white": "#FFFFFF",
}

# One XPM character per colour, chosen to keep the text readable.
CODES = {
    "black": ".",
    "maroon": "m",
    "green": "g",
    "olive": "o",
    "navy": "n",
    "purple": "p",
    "teal": "t",
    "silver": "s",
    "grey": "e",
    "red": "r",
    "lime": "l",
    "yellow": "y",
    "blue": "b",
    "fuchsia": "f",
    "aqua": "a",
    "white": "w",
}

# Pixels outside the icon's rounded tile: a mask, like the one a 16-colour
# icon carries, so the corners really look rounded on any background.
CLEAR = "none"
CLEAR_CODE = " "

ICON_SIZES = (32, 48, 64, 128, 256)


class Canvas:
    """A grid of palette colour names with a few drawing primitives.

    Coordinates are pixel indices; a filled shape covers the pixels whose
    centre lies inside it, which keeps the edges crisp at these sizes.
    """

    def __init__(self, width, height, background="black"):
        self.width = width
        self.height = height
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        return self.pixels[y][x]

    def fill(self, inside, colour):
        """Paints every pixel whose centre satisfies inside(x, y)."""
        for y in range(self.height):
            for x in range(self.width):
                if inside(x, y):
                    self.pixels[y][x] = colour

    def outline(self, inside, colour):
        """Paints the one-pixel inner boundary of a region: the pixels that
        are inside while one of their four neighbours is not."""
        edge = []
        for y in range(self.height):
            for x in range(self.width):
                if not inside(x, y):
                    continue
                if any(not inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    edge.append((x, y))
        for x, y in edge:
            self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        """A one-pixel line between integer end points (Bresenham)."""
        x0, y0, x1, y1 = round(x0), round(y0), round(x1), round(y1)
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx = 1 if x0 < x1 else -1
        sy = 1 if y0 < y1 else -1
        err = dx + dy
        while True:
            self.put(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polyline(self, points, colour):
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            self.line(x0, y0, x1, y1, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.polyline([(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)], colour)


# Region tests: functions (x, y) -> bool, built from shapes and combined.


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def disc(cx, cy, r):
    return ellipse(cx, cy, r, r)


def rounded_rect(x0, y0, x1, y1, r):
    """Pixels x0..x1, y0..y1 inclusive, with corners of radius r."""

    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        qx = min(max(x, x0 + r), x1 - r)
        qy = min(max(y, y0 + r), y1 - r)
        return (x - qx) ** 2 + (y - qy) ** 2 <= r * r + 0.5

    return inside


def capsule(ax, ay, bx, by, r):
    """The points within r of the segment a-b."""
    vx, vy = bx - ax, by - ay
    length2 = vx * vx + vy * vy

    def inside(x, y):
        t = ((x - ax) * vx + (y - ay) * vy) / length2
        t = min(max(t, 0.0), 1.0)
        px, py = ax + t * vx, ay + t * vy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r

    return inside


def polygon(points):
    """Even-odd point-in-polygon test at the pixel centre."""

    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y):
                cross = xa + (y - ya) * (xb - xa) / (yb - ya)
                if x < cross:
                    result = not result
        return result

    return inside


def union(*regions):
    return lambda x, y: any(r(x, y) for r in regions)


def minus(region, *holes):
    return lambda x, y: region(x, y) and not any(h(x, y) for h in holes)


# The pictures.


def draw_skull():
    c = Canvas(100, 100)
    red = "red"

    # Head: a round cranium over narrower cheeks, outlined as one shape so
    # the two meet without a seam. Everything is mirrored about x = 49.5,
    # the middle of the 100-pixel width.
    def mirrored(points):
        return [(99 - x, y) for x, y in points]

    cranium = ellipse(49.5, 31, 27.3, 25.3)
    cheeks = rounded_rect(32, 38, 67, 60, 8)
    head = union(cranium, cheeks)
    c.outline(head, red)

    # Big rounded eye sockets, deeper towards the nose.
    eye = [(33, 35), (38, 33), (44, 34), (47, 37), (46, 43), (42, 46), (36, 45), (33, 41)]
    c.outline(polygon(eye), red)
    c.outline(polygon(mirrored(eye)), red)

    # Nose: an upside-down V with a notch in the middle.
    nose = [(49, 46), (45, 53), (48, 53), (49, 51)]
    c.polyline(nose, red)
    c.polyline(mirrored(nose), red)

    # Teeth: a row of short upright strokes between the cheek lines, under
    # the line of the upper jaw.
    c.line(38, 56, 61, 56, red)
    for x in (40, 44, 48, 51, 55, 59):
        c.line(x, 56, x, 60, red)

    # Crossed bones: each is a shaft with a knuckle of two knobs at both
    # ends. The second bone is blanked out before it is outlined so that it
    # lies over the first one.
    def bone(ax, ay, bx, by):
        length = math.hypot(bx - ax, by - ay)
        nx, ny = -(by - ay) / length, (bx - ax) / length  # unit normal
        knob = 3.2
        spread = 2.6
        parts = [capsule(ax, ay, bx, by, 2.0)]
        for px, py in ((ax, ay), (bx, by)):
            parts.append(disc(px + nx * spread, py + ny * spread, knob))
            parts.append(disc(px - nx * spread, py - ny * spread, knob))
        return union(*parts)

    first = bone(19, 67, 80, 93)
    second = bone(80, 67, 19, 93)
    # Keep the bones off the jaw: the upper knobs stay clear of the head.
    c.outline(minus(first, head), red)
    c.fill(minus(second, head), "black")
    c.outline(minus(second, head), red)
    return c


def button_frame():
    """The 60 x 40 black ground with the thin red frame all three share."""
    c = Canvas(60, 40)
    c.frame(2, 2, 57, 37, "red")
    return c


# Strokes of the small capitals, on a 5 x 7 grid (x 0..4, y 0..6).
LETTERS = {
    "И": [[(0, 0), (0, 6)], [(0, 6), (4, 0)], [(4, 0), (4, 6)]],
    "Г": [[(0, 6), (0, 0), (4, 0)]],
    "Р": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "А": [[(0, 6), (2, 0), (4, 6)], [(1, 4), (3, 4)]],
    "Т": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "Ь": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)]],
}


def lettering(c, text, x, y, colour):
    """Writes text in small one-pixel strokes. Each letter gets its own small
    lift and lean so the word looks written by hand rather than typeset."""
    lifts = [0, 1, 0, -1, 1, 0]
    leans = [0, 1, -1, 0, 1, -1]
    for i, ch in enumerate(text):
        lift, lean = lifts[i % len(lifts)], leans[i % len(leans)]
        for stroke in LETTERS[ch]:
            # Lean moves the top of the letter sideways by one pixel.
            pts = [(x + px + (lean if py <= 2 else 0), y + py + lift) for px, py in stroke]
            c.polyline(pts, colour)
        x += 7


def draw_play():
    c = button_frame()
    lime = "lime"
    # Thick arrow: a fat shaft and a wide head, pointing right.
    arrow = polygon([(15, 9), (31, 9), (31, 4), (45, 13), (31, 22), (31, 17), (15, 17)])
    c.fill(arrow, lime)
    lettering(c, "ИГРАТЬ", 10, 26, lime)
    return c


def draw_stop():
    c = button_frame()
    lime, dark = "lime", "black"

    # Small disc with three upright strokes.
    c.fill(disc(16, 20, 7.5), lime)
    for x in (13, 16, 19):
        c.line(x, 15, x, 25, dark)

    # Larger rounded oblong crossed by four slanted strokes, clipped to it.
    oblong = rounded_rect(27, 10, 52, 30, 8)
    c.fill(oblong, lime)
    for x in (30, 36, 42, 48):
        for t in range(0, 23):
            px, py = x + t / 4, 31 - t
            if oblong(round(px), py):
                c.put(round(px), py, dark)
    return c


def draw_pause():
    c = button_frame()
    lime = "lime"
    # A thin stem leaning right, from the bottom up.
    top, bottom = (37, 6), (31, 34)

    def stem_x(y):
        return bottom[0] + (top[0] - bottom[0]) * (bottom[1] - y) / (bottom[1] - top[1])

    c.line(*bottom, *top, lime)
    for cy in (12, 27):
        c.fill(disc(20, cy, 5.2), lime)
        # A short stroke from the disc's right side to the stem.
        c.line(25, cy, round(stem_x(cy)), cy, lime)
    return c


def draw_icon():
    c = Canvas(32, 32, background=CLEAR)
    tile = rounded_rect(0, 0, 31, 31, 6)
    c.fill(tile, "purple")

    # A film camera in side view: two reels on top, the body, and the lens
    # widening to the right.
    black = "black"
    reels = union(disc(10.5, 10.5, 5.3), disc(20.5, 9.5, 4.6))
    body = rounded_rect(5, 15, 21, 25, 1)
    lens = polygon([(21.5, 18.5), (27.5, 15), (27.5, 25.5), (21.5, 21.5)])
    c.fill(union(reels, body, lens), black)
    # Hubs of the reels stay purple, which is what makes them read as reels.
    c.fill(union(disc(10.5, 10.5, 1.0), disc(20.5, 9.5, 1.0)), "purple")
    return c


PICTURES = {
    "skull": draw_skull,
    "play": draw_play,
    "stop": draw_stop,
    "pause": draw_pause,
    "icon": draw_icon,
}

BUTTONS = ("skull", "play", "stop", "pause")


def to_xpm(name, canvas):
    used = sorted({p for row in canvas.pixels for p in row})
    lines = ["/* XPM */", f"static const char *const {name}_xpm[] = {{"]
    lines.append(f'"{canvas.width} {canvas.height} {len(used)} 1",')
    for colour in used:
        if colour == CLEAR:
            lines.append(f'"{CLEAR_CODE} c None",')
        else:
            lines.append(f'"{CODES[colour]} c {PALETTE[colour]}",')
    rows = [
        '"' + "".join(CLEAR_CODE if p == CLEAR else CODES[p] for p in row) + '"'
        for row in canvas.pixels
    ]
    lines.append(",\n".join(rows))
    lines.append("};")
    return "\n".join(lines) + "\n"


def check(name, canvas):
    """Refuses to write a picture that breaks the rules the program relies on."""
    for row in canvas.pixels:
        for p in row:
            if p not in PALETTE and not (name == "icon" and p == CLEAR):
                sys.exit(f"{name}: colour {p!r} is not in the 16-colour palette")
    # The bottom-left pixel of a button picture is its transparent colour.
    if name in BUTTONS and canvas.get(0, canvas.height - 1) != "black":
        sys.exit(f"{name}: the bottom-left pixel must be black")


def convert(args):
    try:
        subprocess.run(["convert", *args], check=True)
    except FileNotFoundError:
        sys.exit("ImageMagick's convert is needed for PNG output")


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=root / "src/program/res")
    parser.add_argument("--preview", type=pathlib.Path)
    parser.add_argument("--icons", type=pathlib.Path)
    args = parser.parse_args()

    args.out.mkdir(parents=True, exist_ok=True)
    for name, draw in PICTURES.items():
        canvas = draw()
        check(name, canvas)
        path = args.out / f"{name}.xpm"
        path.write_text(to_xpm(name, canvas), encoding="ascii")
        if args.preview:
            args.preview.mkdir(parents=True, exist_ok=True)
            w, h = canvas.width * 4, canvas.height * 4
            convert([str(path), "-sample", f"{w}x{h}", str(args.preview / f"{name}.png")])

    if args.icons:
        with tempfile.TemporaryDirectory() as tmp:
            # Read from a fresh copy so --icons works with any --out.
            icon = pathlib.Path(tmp) / "icon.xpm"
            icon.write_text(to_xpm("icon", draw_icon()), encoding="ascii")
            for n in ICON_SIZES:
                target = args.icons / f"{n}x{n}" / "apps"
                target.mkdir(parents=True, exist_ok=True)
                convert([str(icon), "-sample", f"{n}x{n}", str(target / "videoplayer.png")])


if __name__ == "__main__":
    main()
