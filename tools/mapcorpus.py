#!/usr/bin/env python3
"""Writes the seed maps of the map-file fuzzer (decompressed map images) to tests/fuzz/corpus/mapfile/."""
import os
import struct
import sys

def header(version, span=1024, ents=0, pvs=0, lms=0):
    h = b"OCTA" + struct.pack("<9i", version, 196, span, ents, pvs, lms, 32, 8, 0)
    h += bytes([25, 0, 0, 0, 0, 44, 2, 4, 3]) + bytes(9) + bytes(10)
    h += b"Seed Map".ljust(128, b"\0")
    return h

def game(version, extra=0, data=b""):
    if version < 16:
        return b""
    return bytes([3]) + b"fps\0" + struct.pack("<HH", extra, len(data)) + data

def textures(version, slots=()):
    if version >= 14:
        return struct.pack("<H", len(slots)) + b"".join(struct.pack("<H", s) for s in slots)
    return bytes(256)

def body(version, tex=1, mask=0, extra=b""):
    b = bytes([tex] * 6) if version < 14 else struct.pack("<6H", *([tex] * 6))
    if version < 7:
        return b + bytes(3)
    return b + bytes([mask]) + extra

def entity(x, y, z, kind, *attrs):
    a = list(attrs) + [0] * (5 - len(attrs))
    return struct.pack("<3f5hBB", x, y, z, *a, kind, 0)

def root(version, solid=4):
    return b"".join(bytes([2 if i < solid else 1]) + body(version) for i in range(8))

def write(folder, name, data):
    # a temporary beside the target renamed over it: a failed run leaves the committed file whole
    path = os.path.join(folder, name)
    with open(path + ".new", "wb") as f:
        f.write(data)
    os.replace(path + ".new", path)

def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "tests/fuzz/corpus/mapfile"
    os.makedirs(folder, exist_ok=True)
    write(folder, "v27_plain", header(27) + game(27) + textures(27) + root(27))
    ents = entity(100, 100, 100, 1, 64, 255) + entity(200, 200, 520, 3, 90) + entity(300, 300, 520, 2, 0, 0, 5, 3)
    # a parent with children, a shaped leaf, a cell with material, surfaces, normals and a merge
    tree = bytes([0]) + b"".join(bytes([2]) + body(27) for _ in range(8))
    tree += bytes([3]) + bytes([0x80] * 11 + [0x40]) + body(27)
    surf = bytes(8) + bytes([4, 2]) + struct.pack("<3H", 8, 0, 2)
    tree += bytes([2 | 0x80]) + body(27, 1, 0x80 | 0x40 | 0x20, bytes([1]) + surf + bytes([128] * 12)) + bytes([0xA0, 0x20]) + struct.pack("<4H", 1, 2, 3, 4)
    tree += b"".join(bytes([1]) + body(27) for _ in range(5))
    write(folder, "v27_features", header(27, ents=3) + game(27) + textures(27, (5, 300)) + ents + tree)
    pvs = struct.pack("<i", 9) + struct.pack("<H", 9) + bytes([0xFF] + [0] * 8) + bytes([0xFF]) + struct.pack("<8i", 0, -1, -1, -1, -1, -1, -1, -1)
    write(folder, "v27_pvs", header(27, pvs=1) + game(27) + textures(27) + root(27) + pvs)
    write(folder, "v20_material", header(20, ents=1) + game(20) + textures(20) + entity(5, 5, 5, 4) +
          bytes([2]) + body(20, 1, 0x80, bytes([5])) + b"".join(bytes([1]) + body(20) for _ in range(7)))
    write(folder, "v14_old", header(14, ents=1) + textures(14) + entity(5, 5, 5, 16, 0, 0, 3, 1) + root(14))
    write(folder, "v5_shapes", header(5, span=16384) + textures(5) + bytes([3]) + bytes([0x80] * 12) + body(5) + root(5)[len(bytes([2]) + body(5)):])

main()
