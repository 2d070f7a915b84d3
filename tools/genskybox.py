#!/usr/bin/env python3
# Writes the sky box "skyboxes/quill" (packages/skyboxes/quill_lf.png .. quill_up.png) and the cloud layer
# packages/skyboxes/clouds.png. Each face is one distinct colour, lighter along its top edge (the v = 0
# side of the drawn quad), so that tests can tell the directions apart by pixel and a person can see the
# orientation; the cloud layer is white with a soft noise in its alpha. Run from the source root; the
# outputs are committed and a rerun writes the same bytes.
import os, struct, zlib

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

def clouds():
    # value noise on a 8x8 lattice that wraps, smoothly interpolated, from a fixed linear congruential seed
    n = 8
    seed = 12345
    lattice = []
    for i in range(n * n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        lattice.append((seed >> 16) / 32767.0)
    def smooth(t):
        return t * t * (3 - 2 * t)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            fx, fy = x * n / SIZE, y * n / SIZE
            ix, iy = int(fx), int(fy)
            tx, ty = smooth(fx - ix), smooth(fy - iy)
            def at(a, b):
                return lattice[(b % n) * n + (a % n)]
            top = at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx
            bottom = at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx
            v = top * (1 - ty) + bottom * ty
            alpha = max(0, min(255, int(round((v - 0.35) * 2 * 255))))
            row.extend((255, 255, 255, alpha))
        rows.append(row)
    return rows

folder = os.path.join("packages", "skyboxes")
os.makedirs(folder, exist_ok=True)
for side, colour in FACES.items():
    writepng(os.path.join(folder, "quill_%s.png" % side), SIZE, SIZE, face(colour), 3)
writepng(os.path.join(folder, "clouds.png"), SIZE, SIZE, clouds(), 4)
