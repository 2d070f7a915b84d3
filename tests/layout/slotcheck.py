#!/usr/bin/env python3
"""Fails on a slot the wiring check (engine/core/wiring.h) does not know of: every global function pointer
and every global table of function pointers that a header declares is registered with wiretable or
wirepointer, or its header says, in the comment above it, that it is "not in the wiring check" and why.
A slot nobody registers can stay at its default in the running program without any test seeing it."""
import os
import re
import sys

LONE = re.compile(r'^extern\s+[^;]*?\(\s*(?:APIENTRY\s*)?\*\s*(\w+)\s*\)\s*\(', re.M)
GLOBAL = re.compile(r'^extern\s+(?:const\s+)?(\w+)\s+(\w+)\s*;', re.M)
STRUCT = re.compile(r'^struct\s+(\w+)\s*(?::[^{;]*)?\{(.*?)^\};', re.M | re.S)
MEMBER = re.compile(r'\(\s*(?:APIENTRY\s*)?\*\s*\w+\s*\)\s*\(')
REGISTERED = re.compile(r'\bwire(?:table|pointer)\s*\(\s*"[^"]*"\s*,\s*&\s*(\w+)\b')
NOTE = 'not in the wiring check'


def files(root, folders, ending):
    for folder in folders:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for n in sorted(names):
                if n.endswith(ending):
                    yield os.path.join(dirpath, n)


def noted(lines, at):
    """whether the comments just above line at (through the declarations they share) say why"""
    i = at - 1
    while i >= 0 and (lines[i].lstrip().startswith('//') or lines[i].startswith('extern ')):
        if NOTE in lines[i].lower():
            return True
        i -= 1
    return NOTE in lines[at].lower()


def main():
    root = os.path.abspath(sys.argv[1])
    folders = sys.argv[2:] or ['common', 'engine', 'fps', 'rpg']
    headers = {p: open(p, errors='replace').read() for p in files(root, folders, '.h')}
    tables = set()
    for text in headers.values():
        for name, body in STRUCT.findall(text):
            if MEMBER.search(body) and 'virtual' not in body:
                tables.add(name)
    registered = set()
    for p in files(root, folders, '.cpp'):
        with open(p, errors='replace') as f:
            registered.update(REGISTERED.findall(f.read()))
    faults, slots = [], 0
    for path, text in sorted(headers.items()):
        lines = text.split('\n')
        found = [(m.start(), m.group(1)) for m in LONE.finditer(text)]
        found += [(m.start(), m.group(2)) for m in GLOBAL.finditer(text) if m.group(1) in tables]
        for start, name in sorted(found):
            slots += 1
            at = text.count('\n', 0, start)
            if name not in registered and not noted(lines, at):
                faults.append('%s:%d: %s is neither registered with the wiring check nor says why not'
                              % (os.path.relpath(path, root), at + 1, name))
    for line in faults:
        print(line)
    if faults:
        print('%d slots unknown to the wiring check' % len(faults))
        return 1
    print('every slot is registered with the wiring check or says why not (%d slots)' % slots)
    return 0


if __name__ == '__main__':
    sys.exit(main())
