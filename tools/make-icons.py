#!/usr/bin/env python3
"""Draws the product mark (three hexagons) into the committed icon files.

  icons/icon.png   512x512 RGBA, the mark on a light rounded tile
  icons/icon.icns  the same drawing at 128, 256, 512 and 1024 pixels
  icons/tray.png   88x88 RGBA, black only, the shape in the alpha channel
  frontend-fallback/splash-logo.png, splash-logo@2x.png
                   the splash page's logo, 90x90 and 180x180, opaque on the
                   page's background: the page shows these pixels as they are,
                   and the window paints the same ones before the page is up
  frontend-fallback/splash-logo-dark.png, splash-logo-dark@2x.png
                   the same in light ink on the page's dark background, for a
                   desktop in a dark appearance

Run it again after changing the drawing; the build reads the outputs.
`--tray-only` redraws just the tray glyph, which takes a second instead of
the minute and a half that the large bundle icons need; `--splash-only` just
the splash logo.
Pure standard library, so it runs wherever python3 does.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

# The mark, in a 32x32 view box: (vertices, fill opacity, stroke opacity).
HEXAGONS = [
    ([(16, 3), (22, 6.5), (22, 13.5), (16, 17), (10, 13.5), (10, 6.5)], 1.0, 0.0),
    ([(10, 13.5), (16, 17), (16, 24), (10, 27.5), (4, 24), (4, 17)], 0.1, 0.85),
    ([(22, 13.5), (28, 17), (28, 24), (22, 27.5), (16, 24), (16, 17)], 0.4, 0.85),
]
STROKE_WIDTH = 0.55
INK = (0x0F, 0x17, 0x2A)
TILE = (0xFF, 0xFF, 0xFF)
TILE_EDGE = (0xE2, 0xE8, 0xF0)
# The splash page's background (QUILLON_SPLASH_BACKGROUND, cmake/splash.cmake).
SPLASH_BACKGROUND = (0xFF, 0xFF, 0xFF)
# Its background and the mark's ink in a dark appearance
# (QUILLON_SPLASH_BACKGROUND_DARK, and the page's dark word mark).
SPLASH_BACKGROUND_DARK = (0x0F, 0x17, 0x2A)
INK_DARK = (0xE2, 0xE8, 0xF0)
# The logo's size on the splash page (QUILLON_SPLASH_LOGO), in CSS pixels.
SPLASH_LOGO = 90


def inside(poly, x, y):
    hit = False
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            hit = not hit
    return hit


def edge_distance(poly, x, y):
    best = 1e9
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - x1 - t * dx, y - y1 - t * dy))
    return best


def mark_alpha(x, y):
    """Opacity of the ink at one view-box point (shapes composited in order)."""
    a = 0.0
    for poly, fill, stroke in HEXAGONS:
        if fill and inside(poly, x, y):
            a = fill + a * (1 - fill)
        if stroke and edge_distance(poly, x, y) <= STROKE_WIDTH / 2:
            a = stroke + a * (1 - stroke)
    return a


def render_mark(size, box):
    """size x size coverage grid of the mark drawn into box = (x0, y0, scale)."""
    x0, y0, scale = box
    grid = [[0.0] * size for _ in range(size)]
    samples = 4
    near = 1.5 / scale  # within this many view-box units of an edge, supersample
    for py in range(size):
        for px in range(size):
            cx, cy = (px + 0.5 - x0) / scale, (py + 0.5 - y0) / scale
            if not (2 <= cx <= 30 and 2 <= cy <= 29):
                continue
            close = any(edge_distance(p, cx, cy) < near + STROKE_WIDTH for p, _, _ in HEXAGONS)
            if not close:
                grid[py][px] = mark_alpha(cx, cy)
                continue
            total = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    total += mark_alpha((px + (sx + 0.5) / samples - x0) / scale,
                                        (py + (sy + 0.5) / samples - y0) / scale)
            grid[py][px] = total / (samples * samples)
    return grid


def rounded_tile_alpha(px, py, size, margin, radius):
    """Coverage of a rounded square tile at one pixel (4x4 samples at the corners)."""
    lo, hi = margin, size - margin

    def cover(x, y):
        if x < lo or x > hi or y < lo or y > hi:
            return 0.0
        cx = min(max(x, lo + radius), hi - radius)
        cy = min(max(y, lo + radius), hi - radius)
        return 1.0 if math.hypot(x - cx, y - cy) <= radius else 0.0

    n = 4
    return sum(cover(px + (i + 0.5) / n, py + (j + 0.5) / n) for i in range(n) for j in range(n)) / (n * n)


def app_icon(size):
    margin = size * 0.08
    radius = size * 0.2
    scale = size * 0.62 / 32
    offset = (size - 32 * scale) / 2
    mark = render_mark(size, (offset, offset + size * 0.01, scale))
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            tile = rounded_tile_alpha(px, py, size, margin, radius)
            ink = mark[py][px]
            # tile colour, a hairline edge tone near the border, then the ink
            r, g, b = TILE
            if tile < 1.0:
                r, g, b = TILE_EDGE
            r = round(r * (1 - ink) + INK[0] * ink)
            g = round(g * (1 - ink) + INK[1] * ink)
            b = round(b * (1 - ink) + INK[2] * ink)
            row += bytes((r, g, b, round(255 * tile)))
        rows.append(bytes(row))
    return rows


def splash_logo(size, background=SPLASH_BACKGROUND, ink_colour=INK):
    """The mark filling its view box at size x size, on the splash background.
    Opaque, so that the engine and the window's own painting copy the pixels
    rather than blend them, each with its own rounding."""
    mark = render_mark(size, (0, 0, size / 32))
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            ink = min(1.0, mark[py][px])
            row += bytes(round(bg * (1 - ink) + c * ink) for bg, c in zip(background, ink_colour)) + b"\xff"
        rows.append(bytes(row))
    return rows


# The tray glyph's anti-aliasing is snapped to this many steps of opacity. The
# menu bar shows the glyph at a fraction of its size, where finer steps cannot
# be seen, and the coarser ramp keeps the file near one kilobyte.
TRAY_ALPHA_STEPS = 8


def tray_alpha_levels():
    """Opacity levels the glyph may use: the even steps plus each hexagon's
    own interior opacity, so that the flat faces keep their exact tone."""
    levels = {round(k * 255 / TRAY_ALPHA_STEPS) for k in range(TRAY_ALPHA_STEPS + 1)}
    for poly, _, _ in HEXAGONS:
        cx = sum(x for x, _ in poly) / len(poly)
        cy = sum(y for _, y in poly) / len(poly)
        levels.add(round(255 * min(1.0, mark_alpha(cx, cy))))
    return sorted(levels)


def tray_glyph(size):
    scale = size / 28.0
    mark = render_mark(size, (-2 * scale, -1.8 * scale, scale))
    levels = tray_alpha_levels()
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            a = round(255 * min(1.0, mark[py][px]))
            a = min(levels, key=lambda level: abs(level - a))
            # Black wherever anything shows: the shape lies in the alpha alone.
            row += bytes((0, 0, 0, a))
        rows.append(bytes(row))
    return rows


def png(rows, width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    def paeth(a, b, c):
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        return a if pa <= pb and pa <= pc else (b if pb <= pc else c)

    raw = bytearray()
    prev = bytes(width * 4)
    for row in rows:
        # Pick the filter that gives the smallest sum of residuals (the usual heuristic).
        best = None
        for ftype in range(5):
            out = bytearray()
            for i, v in enumerate(row):
                a = row[i - 4] if i >= 4 else 0
                b = prev[i]
                c = prev[i - 4] if i >= 4 else 0
                pred = (0, a, b, (a + b) // 2, paeth(a, b, c))[ftype]
                out.append((v - pred) & 0xFF)
            score = sum(x if x < 128 else 256 - x for x in out)
            if best is None or score < best[0]:
                best = (score, ftype, out)
        raw.append(best[1])
        raw += best[2]
        prev = row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    args = sys.argv[1:]
    only = {a for a in args if a in ("--tray-only", "--splash-only")}
    args = [a for a in args if a not in only]
    root = Path(__file__).resolve().parent.parent
    out = Path(args[0]) if args else root / "icons"
    splash = Path(args[0]) if args else root / "frontend-fallback"
    out.mkdir(parents=True, exist_ok=True)
    written = []
    if not only:
        sizes = {}
        for size in (128, 256, 512, 1024):
            sizes[size] = png(app_icon(size), size, size)
        (out / "icon.png").write_bytes(sizes[512])
        (out / "icon.icns").write_bytes(icns([(b"ic07", sizes[128]), (b"ic08", sizes[256]),
                                              (b"ic09", sizes[512]), (b"ic10", sizes[1024])]))
        written += [out / "icon.png", out / "icon.icns"]
    if not only or "--tray-only" in only:
        (out / "tray.png").write_bytes(png(tray_glyph(88), 88, 88))
        written.append(out / "tray.png")
    if not only or "--splash-only" in only:
        for scale, suffix, look in ((1, "", ()), (2, "@2x", ()), (1, "-dark", (SPLASH_BACKGROUND_DARK, INK_DARK)),
                                    (2, "-dark@2x", (SPLASH_BACKGROUND_DARK, INK_DARK))):
            size = SPLASH_LOGO * scale
            name = f"splash-logo{suffix}.png"
            (splash / name).write_bytes(png(splash_logo(size, *look), size, size))
            written.append(splash / name)
    for path in written:
        print(f"{path.name}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
