#!/usr/bin/env python3
"""Draws the program's four image strips (tool strips, folder bars, file-list and host-tree icons)
as Windows bitmaps in Sources/Resource. Each strip is a row of equal cells; the colour of pixel
(0, 0) is the key colour that the program makes transparent.

The 64-pixel tool cells are drawn with smooth edges that blend toward the window grey, never
toward the key colour, so no coloured fringe shows; the 16-pixel icons are drawn on whole pixels.
Only the standard library is used. Run it again after changing a picture and commit its output."""
import math
import os
import struct
import sys

KEY = (255, 0, 255)
GREY = (236, 236, 236)


class Canvas:
    """A cell being drawn: colour and coverage per pixel; uncovered pixels become the key colour."""

    def __init__(self, size, samples):
        self.size = size
        self.samples = samples
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def fill(self, inside, box, colour, opacity=1.0):
        x0, y0, x1, y1 = box
        n = self.samples
        offsets = [(i + 0.5) / n for i in range(n)]
        for py in range(max(0, int(y0) - 1), min(self.size, int(math.ceil(y1)) + 1)):
            row = self.pixels[py]
            for px in range(max(0, int(x0) - 1), min(self.size, int(math.ceil(x1)) + 1)):
                hits = sum(1 for oy in offsets for ox in offsets if inside(px + ox, py + oy))
                if not hits:
                    continue
                a = opacity * hits / (n * n)
                r, g, b, old = row[px]
                row[px] = (colour[0] * a + r * (1 - a), colour[1] * a + g * (1 - a),
                           colour[2] * a + b * (1 - a), a + old * (1 - a))

    def rows(self):
        """Pixels composited over the window grey; untouched pixels get the key colour."""
        result = []
        for row in self.pixels:
            out = []
            for r, g, b, a in row:
                if a <= 0:
                    out.append(KEY)
                else:
                    out.append(tuple(int(round(c + k * (1 - a))) for c, k in zip((r, g, b), GREY)))
            result.append(out)
        return result


# Shapes: each returns (inside(x, y), bounding box), in cell units scaled by `s`.

def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def rect(x, y, w, h, radius=0.0):
    def inside(px, py):
        if not (x <= px <= x + w and y <= py <= y + h):
            return False
        if radius <= 0:
            return True
        cx = min(max(px, x + radius), x + w - radius)
        cy = min(max(py, y + radius), y + h - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2
    return inside, (x, y, x + w, y + h)


def circle(cx, cy, r):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r), (cx - r, cy - r, cx + r, cy + r)


def ring(cx, cy, r, width, start=0.0, end=360.0):
    """A stroked circle, or the arc from `start` to `end` degrees (clockwise from east, y down)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (angle - start) % 360 <= (end - start) % 360 or end - start >= 360
    m = r + width
    return inside, (cx - m, cy - m, cx + m, cy + m)


def line(x0, y0, x1, y1, width):
    """A stroke with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
    w = width
    return inside, (min(x0, x1) - w, min(y0, y1) - w, max(x0, x1) + w, max(y0, y1) + w)


def union(*shapes):
    return (lambda x, y: any(f(x, y) for f, _ in shapes)), (
        min(b[0] for _, b in shapes), min(b[1] for _, b in shapes),
        max(b[2] for _, b in shapes), max(b[3] for _, b in shapes))


def polyline(points, width):
    return union(*[line(*points[i], *points[i + 1], width) for i in range(len(points) - 1)])


# Colours.
BLUE = (38, 110, 200)
DARK_BLUE = (24, 70, 140)
GREEN = (40, 150, 70)
DARK_GREEN = (25, 105, 50)
RED = (205, 50, 45)
ORANGE = (232, 140, 30)
YELLOW = (245, 190, 40)
FOLDER = (236, 178, 60)
FOLDER_DARK = (190, 130, 30)
PAPER = (252, 252, 250)
INK = (70, 70, 78)
STEEL = (110, 120, 135)
PURPLE = (125, 80, 175)
TEAL = (30, 140, 150)
WHITE = (255, 255, 255)


class Painter:
    """Draws in a 16-unit design grid onto a cell of any size."""

    def __init__(self, canvas):
        self.c = canvas
        self.k = canvas.size / 16.0

    def _scale(self, shape):
        inside, box = shape
        k = self.k
        return (lambda x, y: inside(x / k, y / k)), tuple(v * k for v in box)

    def fill(self, shape, colour, opacity=1.0):
        inside, box = self._scale(shape)
        self.c.fill(inside, box, colour, opacity)

    # Parts shared by several pictures.
    def folder(self, x=1.5, y=3.5, w=13, h=10, colour=FOLDER, edge=FOLDER_DARK):
        self.fill(rect(x, y, w * 0.45, 2.5, 0.8), edge)
        self.fill(rect(x, y + 1.5, w, h - 1.5, 1.0), edge)
        self.fill(rect(x + 0.6, y + 2.3, w - 1.2, h - 2.9, 0.6), colour)

    def document(self, x=3, y=1.5, w=10, h=13):
        fold = 3
        self.fill(polygon([(x, y), (x + w - fold, y), (x + w, y + fold), (x + w, y + h), (x, y + h)]), STEEL)
        self.fill(polygon([(x + 0.7, y + 0.7), (x + w - fold - 0.2, y + 0.7), (x + w - 0.7, y + fold + 0.2),
                           (x + w - 0.7, y + h - 0.7), (x + 0.7, y + h - 0.7)]), PAPER)
        self.fill(polygon([(x + w - fold, y), (x + w - fold, y + fold), (x + w, y + fold)]), STEEL)

    def server(self, x=2, y=2, w=9, h=12):
        self.fill(rect(x, y, w, h, 1.2), STEEL)
        for row in range(3):
            self.fill(rect(x + 1.2, y + 1.3 + row * 3.6, w - 2.4, 2.4, 0.5), (200, 206, 214))
            self.fill(circle(x + w - 2.3, y + 2.5 + row * 3.6, 0.6), GREEN)

    def arrow(self, x, y0, y1, colour, width=2.2, head=3.2):
        """A vertical arrow from y0 to y1 at x; the head at y1."""
        down = y1 > y0
        tip = y1
        base = y1 - head if down else y1 + head
        self.fill(line(x, y0, x, base, width), colour)
        self.fill(polygon([(x - head, base), (x + head, base), (x, tip)]), colour)

    def badge(self, colour):
        self.fill(rect(1, 2, 14, 12, 2.5), colour)


# Stroke letters on the 16-unit grid, inside the box (x, y, w, h).
def glyph(p, letter, x, y, w, h, colour, width=1.8):
    r = w / 2
    if letter == "S":
        p.fill(ring(x + r, y + h * 0.27, min(r, h * 0.27), width, 180, 60), colour)
        p.fill(ring(x + r, y + h * 0.73, min(r, h * 0.27), width, 0, 240), colour)
        p.fill(line(x + r * 0.35, y + h * 0.4, x + w - r * 0.35, y + h * 0.6, width), colour)
    elif letter == "E":
        p.fill(polyline([(x + w, y), (x, y), (x, y + h), (x + w, y + h)], width), colour)
        p.fill(line(x, y + h / 2, x + w * 0.8, y + h / 2, width), colour)
    elif letter == "J":
        p.fill(line(x + w, y, x + w, y + h - r, width), colour)
        p.fill(ring(x + r, y + h - r, r, width, 0, 180), colour)
    elif letter == "U":
        p.fill(line(x, y, x, y + h - r, width), colour)
        p.fill(line(x + w, y, x + w, y + h - r, width), colour)
        p.fill(ring(x + r, y + h - r, r, width, 0, 180), colour)
    elif letter == "8":
        p.fill(ring(x + r, y + h * 0.25, min(r * 0.85, h * 0.25), width), colour)
        p.fill(ring(x + r, y + h * 0.72, min(r, h * 0.28), width), colour)
    elif letter == "0":
        p.fill(ring(x + r, y + h / 2, r, width), colour)
        p.fill(line(x, y + r, x, y + h - r, width), colour)
        p.fill(line(x + w, y + r, x + w, y + h - r, width), colour)
    elif letter == "1":
        p.fill(polyline([(x + r * 0.3, y + h * 0.2), (x + r, y), (x + r, y + h)], width), colour)
    elif letter == "A":
        p.fill(polyline([(x, y + h), (x + r, y), (x + w, y + h)], width), colour)
        p.fill(line(x + r * 0.5, y + h * 0.62, x + w - r * 0.5, y + h * 0.62, width), colour)


def code_badge(p, colour, letters, mark=False):
    p.badge(colour)
    n = len(letters)
    lw = 3.4 if n > 1 else 5.0
    gap = 1.6
    total = n * lw + (n - 1) * gap
    x = 8 - total / 2
    for letter in letters:
        glyph(p, letter, x, 4.5, lw, 7, WHITE, 1.5)
        x += lw + gap
    if mark:
        p.fill(circle(13.3, 3.3, 2.1), ORANGE)


def picture(name):
    """The drawing function of one tool picture."""
    def connect(p):
        p.server()
        p.fill(circle(11.5, 11.5, 4), GREEN)
        p.fill(polyline([(9.6, 11.6), (11.1, 13.1), (13.6, 10)], 1.4), WHITE)

    def quick(p):
        p.fill(polygon([(9.5, 0.8), (3, 9.2), (7.6, 9.2), (6, 15.2), (13, 6.2), (8.4, 6.2)]), ORANGE)
        p.fill(polygon([(9.2, 2.3), (4.4, 8.4), (8.6, 8.4), (7.5, 12.8), (12, 7)]), YELLOW, 0.8)

    def disconnect(p):
        p.server()
        p.fill(circle(11.5, 11.5, 4), RED)
        p.fill(line(10, 10, 13, 13, 1.4), WHITE)
        p.fill(line(13, 10, 10, 13, 1.4), WHITE)

    def download(p):
        p.fill(rect(2, 12, 12, 2.5, 0.8), STEEL)
        p.arrow(8, 1.5, 11.5, BLUE, 2.6, 3.6)

    def upload(p):
        p.fill(rect(2, 12, 12, 2.5, 0.8), STEEL)
        p.arrow(8, 11, 1.2, GREEN, 2.6, 3.6)

    def mirror_upload(p):
        p.folder(0.8, 6.5, 8, 8)
        p.folder(7.2, 6.5, 8, 8, (250, 210, 120))
        p.arrow(8, 6.2, 0.8, GREEN, 2.0, 2.8)

    def delete(p):
        p.fill(line(3.5, 3.5, 12.5, 12.5, 2.8), RED)
        p.fill(line(12.5, 3.5, 3.5, 12.5, 2.8), RED)

    def rename(p):
        p.fill(rect(1.5, 11.5, 13, 2.5, 0.6), (200, 206, 214))
        p.fill(polygon([(11, 1.5), (14.5, 5), (6.5, 13), (3, 13.5), (3, 9.5)]), ORANGE)
        p.fill(polygon([(3, 9.5), (6.5, 13), (3, 13.5)]), INK)
        p.fill(polygon([(11, 1.5), (14.5, 5), (13.2, 6.3), (9.7, 2.8)]), RED)

    def mkdir(p):
        p.folder(1, 4, 12, 10)
        p.fill(circle(12, 5, 3.6), GREEN)
        p.fill(line(12, 3.2, 12, 6.8, 1.3), WHITE)
        p.fill(line(10.2, 5, 13.8, 5, 1.3), WHITE)

    def text_mode(p):
        p.document()
        for i, w in enumerate([6.5, 5, 6.5, 4.5]):
            p.fill(line(4.8, 6 + i * 2.2, 4.8 + w, 6 + i * 2.2, 1.1), INK)

    def binary_mode(p):
        p.document()
        glyph(p, "0", 4.6, 6, 2.8, 6.5, BLUE, 1.3)
        glyph(p, "1", 8.8, 6, 2.8, 6.5, BLUE, 1.3)

    def auto_mode(p):
        p.document()
        glyph(p, "A", 4.5, 5.5, 7, 7.5, GREEN, 1.6)

    def none_code(p):
        p.badge((150, 155, 165))
        p.fill(ring(8, 8, 3.8, 1.5), WHITE)
        p.fill(line(5, 11, 11, 5, 1.5), WHITE)

    def kana(p):
        p.fill(rect(1, 5, 5, 7, 1), TEAL)
        p.fill(rect(8, 2, 7, 12, 1.2), TEAL)
        p.fill(line(9.6, 6.5, 13.4, 6.5, 1.4), WHITE)
        p.fill(polyline([(13.4, 6.5), (13.4, 10), (11.8, 11.6)], 1.4), WHITE)
        p.fill(line(11.5, 4.2, 10.2, 11.2, 1.4), WHITE)
        p.fill(line(2.4, 8.5, 4.6, 8.5, 1.2), WHITE)

    def refresh(p):
        p.fill(ring(8, 8.5, 5, 2.2, 300, 210), GREEN)
        p.fill(polygon([(11.2, 1.6), (14.6, 5.8), (9.4, 6.4)]), GREEN)

    def list_view(p):
        for column in range(2):
            for row in range(4):
                x = 1.5 + column * 7
                y = 2 + row * 3.3
                p.fill(rect(x, y, 2.2, 2.2, 0.4), BLUE)
                p.fill(line(x + 3.4, y + 1.1, x + 5.8, y + 1.1, 1.1), INK)

    def report_view(p):
        p.fill(rect(1.5, 1.8, 13, 2.4, 0.5), STEEL)
        for row in range(4):
            y = 6 + row * 2.5
            p.fill(rect(1.5, y - 0.8, 1.6, 1.6, 0.3), BLUE)
            p.fill(line(4.2, y, 9, y, 1.1), INK)
            p.fill(line(10.5, y, 14, y, 1.1), INK)

    def sync(p):
        p.folder(0.5, 5.5, 7, 7)
        p.folder(8.5, 5.5, 7, 7)
        p.fill(ring(8, 9, 5.2, 1.5, 200, 340), BLUE)
        p.fill(polygon([(11.6, 2.4), (14.2, 5.6), (10.4, 5.8)]), BLUE)

    def abort(p):
        r = 6.6
        points = [(8 + r * math.cos(math.radians(22.5 + 45 * i)), 8 + r * math.sin(math.radians(22.5 + 45 * i)))
                  for i in range(8)]
        p.fill(polygon(points), RED)
        p.fill(line(5, 8, 11, 8, 2), WHITE)

    def up_folder(p):
        p.folder(1, 4, 13, 10)
        p.arrow(7.5, 12, 5.5, DARK_GREEN, 2.0, 2.8)

    def change_folder(p):
        p.folder(1, 4, 13, 10)
        p.fill(polyline([(4.5, 10.5), (9, 10.5)], 1.8), DARK_BLUE)
        p.fill(polygon([(8.6, 7.7), (12, 10.5), (8.6, 13.3)]), DARK_BLUE)

    return {
        "connect": connect, "quick": quick, "disconnect": disconnect, "download": download, "upload": upload,
        "mirror_upload": mirror_upload, "delete": delete, "rename": rename, "mkdir": mkdir,
        "text": text_mode, "binary": binary_mode, "auto": auto_mode, "none": none_code, "kana": kana,
        "refresh": refresh, "list": list_view, "report": report_view, "sync": sync, "abort": abort,
        "sjis": lambda p: code_badge(p, BLUE, "S"), "euc": lambda p: code_badge(p, TEAL, "E"),
        "jis": lambda p: code_badge(p, PURPLE, "J"), "utf8": lambda p: code_badge(p, GREEN, "U8"),
        "utf8bom": lambda p: code_badge(p, DARK_GREEN, "U8", True),
        "up_folder": up_folder, "change_folder": change_folder,
    }[name]


# The cells the program's tool strips use, by index; unused cells stay empty.
TOOLBAR = {0: "connect", 1: "disconnect", 2: "download", 3: "upload", 4: "delete", 5: "rename", 6: "mkdir",
           7: "text", 8: "binary", 15: "refresh", 16: "quick", 17: "auto", 18: "list", 19: "report",
           20: "euc", 21: "jis", 22: "none", 23: "kana", 24: "mirror_upload", 25: "sync", 26: "abort",
           27: "sjis", 28: "utf8", 29: "utf8bom"}
BAR = {0: "up_folder", 1: "change_folder"}


def draw_cell(draw, size, samples):
    canvas = Canvas(size, samples)
    if draw:
        draw(Painter(canvas))
    return canvas.rows()


def small(draw):
    """A 16-pixel icon drawn on whole pixels: one sample per pixel, at its centre."""
    return draw_cell(draw, 16, 1)


# The 16-pixel icons, shapes on whole-pixel edges.
def icon_folder(p, open_folder=False):
    p.fill(rect(1, 3, 6, 2), FOLDER_DARK)
    p.fill(rect(1, 4, 14, 10), FOLDER_DARK)
    p.fill(rect(2, 6, 12, 7), FOLDER)
    if open_folder:
        p.fill(polygon([(3, 8), (16, 8), (14, 14), (1, 14)]), (250, 210, 120))
        p.fill(polygon([(3, 8), (16, 8), (15.2, 9), (2.8, 9)]), FOLDER_DARK)


def icon_text(p):
    p.fill(rect(3, 1, 10, 14), STEEL)
    p.fill(rect(4, 2, 8, 12), PAPER)
    for y in (4, 6, 8, 10, 12):
        p.fill(rect(5, y, 6 if y != 12 else 4, 1), INK)


def icon_file(p):
    p.fill(polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)]), STEEL)
    p.fill(polygon([(4, 2), (9, 2), (9, 5), (12, 5), (12, 14), (4, 14)]), PAPER)


def icon_drive(p):
    p.fill(rect(1, 5, 14, 7), STEEL)
    p.fill(rect(2, 6, 12, 5), (200, 206, 214))
    p.fill(rect(11, 8, 2, 1), GREEN)


def icon_link(p):
    icon_file(p)
    p.fill(rect(5, 8, 6, 6), BLUE)
    p.fill(polygon([(6, 13), (6, 11), (8, 11), (8, 10), (10, 11.5), (8, 13), (8, 12), (7, 12), (7, 13)]), WHITE)


def icon_host(p):
    p.fill(rect(1, 2, 14, 10), STEEL)
    p.fill(rect(2, 3, 12, 8), (120, 170, 225))
    p.fill(rect(6, 12, 4, 2), STEEL)
    p.fill(rect(4, 14, 8, 1), STEEL)


def write_bmp(path, cells):
    """A 24-bit bottom-up Windows bitmap of the cells side by side."""
    height = len(cells[0])
    width = sum(len(cell[0]) for cell in cells)
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for cell in cells:
            for r, g, b in cell[y]:
                row += bytes((b, g, r))
        row += bytes(stride - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + data)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "Sources", "Resource")
    tool_samples = 4
    write_bmp(os.path.join(folder, "toolbar1.bmp"),
              [draw_cell(picture(TOOLBAR[i]) if i in TOOLBAR else None, 64, tool_samples) for i in range(30)])
    write_bmp(os.path.join(folder, "main_too.bmp"), [draw_cell(picture(BAR[i]), 64, tool_samples) for i in range(2)])
    write_bmp(os.path.join(folder, "list_16.bmp"),
              [small(icon_folder), small(icon_text), small(icon_drive), small(icon_file), small(icon_link)])
    write_bmp(os.path.join(folder, "bitmap1.bmp"),
              [small(icon_folder), small(lambda p: icon_folder(p, True)), small(icon_host)])


if __name__ == "__main__":
    main()
