#!/usr/bin/env python3
"""Fails on an include of a header whose library the including file's library does not link.

A header belongs to the library that compiles the source of the same name beside it (font.h to the
library holding font.cpp); a header without such a source declares no unit of its own and is not
checked. A file belongs to the library that compiles it, a header to the library of its source."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def readlibraries(path, root):
    libs = {}
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            name, folder, sources, links = line.split('|')
            files = []
            for s in sources.split(';'):
                if not s or s.startswith('$<'):
                    continue
                if not os.path.isabs(s):
                    s = os.path.join(root, folder, s)
                s = os.path.normpath(s)
                if s.endswith(('.cpp', '.c')) and s.startswith(root + os.sep):
                    files.append(os.path.relpath(s, root))
            libs[name] = (files, [l for l in links.split(';') if l])
    return libs


def closure(libs, name):
    seen, todo = set(), [name]
    while todo:
        n = todo.pop()
        if n in seen or n not in libs:
            continue
        seen.add(n)
        todo.extend(libs[n][1])
    return seen


def main():
    root, table = os.path.abspath(sys.argv[1]), sys.argv[2]
    libs = readlibraries(table, root)
    owner = {}
    for name, (files, _) in libs.items():
        for f in files:
            owner.setdefault(f, name)
            header = os.path.splitext(f)[0] + '.h'
            if os.path.exists(os.path.join(root, header)):
                owner.setdefault(header, name)
    faults = []
    for f, lib in sorted(owner.items()):
        reach = closure(libs, lib)
        with open(os.path.join(root, f), errors='replace') as src:
            text = src.read()
        for inc in INCLUDE.findall(text):
            target = owner.get(os.path.normpath(inc))
            if target and target not in reach:
                faults.append('%s (%s) includes %s of %s, which %s does not link' % (f, lib, inc, target, lib))
    for line in faults:
        print(line)
    if faults:
        print('%d includes reach libraries that are not linked' % len(faults))
        return 1
    print('every include of a library header is an include of a linked library (%d files in %d libraries)'
          % (len(owner), len(libs)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
