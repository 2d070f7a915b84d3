#!/usr/bin/env python3
# Writes the game's sky box "skyboxes/day" (packages/skyboxes/day_lf.png .. day_up.png) and its cloud layer
# packages/skyboxes/dayclouds.png, and the test sky box "skyboxes/quill" with its layer clouds.png. The day sky is coloured by the
# elevation of each pixel's direction (pale at the horizon, deep blue at the zenith, a grey haze below
# the horizon), so the faces meet without seams whichever way each is turned. Each face of the test box
# is one distinct colour, lighter along its top edge (the v = 0 side of the drawn quad), so that tests
# can tell the directions apart by pixel; the day's cloud layer is white with soft, tiling noise in its
# alpha (several octaves), which the maps scroll; the test layer has one octave. Run from the source root; the outputs are committed and a
# rerun writes the same bytes.
import math, os, struct, zlib

SIZE = 128
FACES = {
    "lf": (200, 40, 40),    # red
    "rt": (40, 200, 40),    # green
    "ft": (40, 40, 200),    # blue
    "bk": (200, 200, 40),   # yellow
    "dn": (200, 40, 200),   # magenta
    "up": (40, 200, 200),   # cyan
}

def writepng(path, w, h, rows, channels):
    colourtype = 6 if channels == 4 else 2
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colourtype, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    # a temporary beside the target renamed over it: a failed run leaves the committed file whole
    with open(path + ".new", "wb") as f:
        f.write(data)
    os.replace(path + ".new", path)

def face(colour):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = colour
            if y < SIZE // 8:
                c = tuple(min(255, v + 50) for v in colour)
            elif (x // 16 + y // 16) % 2:
                c = tuple(max(0, v - 12) for v in colour)
            row.extend(c)
        rows.append(row)
    return rows

def lcglattice(n, seed):
    # n x n values in 0..1 from a linear congruential sequence; the seed list carries it on
    values = []
    for i in range(n * n):
        seed[0] = (seed[0] * 1103515245 + 12345) & 0x7FFFFFFF
        values.append((seed[0] >> 16) / 32767.0)
    return values

def valuenoise(values, n, x, y, size):
    # the wrapping lattice of n x n values at pixel (x, y) of an image of size, smoothly interpolated
    def smooth(t):
        return t * t * (3 - 2 * t)
    fx, fy = x * n / size, y * n / size
    ix, iy = int(fx), int(fy)
    tx, ty = smooth(fx - ix), smooth(fy - iy)
    def at(a, b):
        return values[(b % n) * n + (a % n)]
    top = at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx
    bottom = at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx
    return top * (1 - ty) + bottom * ty

def clouds():
    # the test layer: value noise on a 8x8 lattice that wraps, from a fixed seed
    n = 8
    lattice = lcglattice(n, [12345])
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            v = valuenoise(lattice, n, x, y, SIZE)
            alpha = max(0, min(255, int(round((v - 0.35) * 2 * 255))))
            row.extend((255, 255, 255, alpha))
        rows.append(row)
    return rows

def dayface(side):
    rows = []
    for y in range(DAYSIZE):
        row = []
        v = (y + 0.5) / DAYSIZE * 2 - 1      # -1 at the top edge, 1 at the bottom
        for x in range(DAYSIZE):
            u = (x + 0.5) / DAYSIZE * 2 - 1
            if side == "up":
                elevation = math.atan2(1, math.hypot(u, v))
            elif side == "dn":
                elevation = -math.atan2(1, math.hypot(u, v))
            else:
                elevation = math.atan2(-v, math.hypot(1, u))
            row.extend(skycolour(elevation))
        rows.append(row)
    return rows

def skycolour(elevation):
    horizon, zenith, haze = (205, 218, 232), (48, 98, 182), (96, 102, 110)
    if elevation >= 0:
        t = min(1.0, elevation / (math.pi / 2)) ** 0.55
        return tuple(int(round(h + (z - h) * t)) for h, z in zip(horizon, zenith))
    t = min(1.0, -elevation / (math.pi / 2)) ** 0.4
    return tuple(int(round(h + (g - h) * t)) for h, g in zip(horizon, haze))

def dayclouds():
    # value noise on lattices of 4, 8, 16 and 32 that wrap, summed with halving weights, from a
    # fixed seed
    seed = [12345]
    octaves = [(n, lcglattice(n, seed), w) for n, w in ((4, 0.5), (8, 0.27), (16, 0.15), (32, 0.08))]
    rows = []
    for y in range(CLOUDSIZE):
        row = []
        for x in range(CLOUDSIZE):
            v = sum(valuenoise(values, n, x, y, CLOUDSIZE) * weight for n, values, weight in octaves)
            alpha = max(0, min(255, int(round((v - 0.45) * 3.2 * 255))))
            shade = 255 - alpha // 10
            row.extend((shade, shade, min(255, shade + 4), alpha))
        rows.append(row)
    return rows

DAYSIZE = 256
CLOUDSIZE = 256
folder = os.path.join("packages", "skyboxes")
os.makedirs(folder, exist_ok=True)
for side, colour in FACES.items():
    writepng(os.path.join(folder, "quill_%s.png" % side), SIZE, SIZE, face(colour), 3)
for side in FACES:
    writepng(os.path.join(folder, "day_%s.png" % side), DAYSIZE, DAYSIZE, dayface(side), 3)
writepng(os.path.join(folder, "clouds.png"), SIZE, SIZE, clouds(), 4)
writepng(os.path.join(folder, "dayclouds.png"), CLOUDSIZE, CLOUDSIZE, dayclouds(), 4)
