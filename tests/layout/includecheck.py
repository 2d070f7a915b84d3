#!/usr/bin/env python3
"""Fails on an include of a header whose library the including file's library does not link, and on a
use of a name that a header declares and a library the user's library does not link defines.

A header belongs to the library that compiles the source of the same name beside it (font.h to the
library holding font.cpp); a file belongs to the library that compiles it, a header to the library of
its source. Every header is read besides: a header without a source of its own still declares globals
and functions that some library defines (a table of slots defined in the program's main loop), and a
file that names one of them (reads it, writes it, calls it) needs that library, whether or not the
header has a library of its own. Without this a lower library could fill a higher one's slot, a
library cycle the linker never sees, since the program links both."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# comments and literals are no uses
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# top-level declarations of a header: externs, and functions declared but not defined there
EXTERN = re.compile(r'^extern\s+(?!"C")([^;(]*?)\s*;', re.M)
EXTERNFN = re.compile(r'^extern\s+[^;]*?\(\s*\*\s*(\w+)\s*\)\s*\(', re.M)
FUNCTION = re.compile(r'^(?!(?:inline|static|template|typedef|using|return|extern|constexpr|friend)\b)'
                      r'[A-Za-z_][\w:<>,\s\*&]*?[\s\*&](\w+)\s*\([^;{]*\)\s*(?:const\s*)?;', re.M)
# a top-level statement of a source that may define something (declarations of types, namespaces and
# file-local names define nothing another library could use)
STATEMENT = re.compile(r'^(?!(?:static|extern|typedef|using|return|namespace|struct|class|enum|union|template|'
                       r'constexpr|inline)\b)[A-Za-z_]', re.M)
POINTER = re.compile(r'\(\s*\*\s*(\w+)\s*\)')
WORD = re.compile(r'(?<![\w.>:])(\w+)\b')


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


def code(path):
    with open(path, errors='replace') as f:
        return NOISE.sub(lambda m: '\n' * m.group(0).count('\n'), f.read())


def split(text, start, stops):
    """the text from start to the first of stops at nesting depth 0, and where it ends"""
    depth, i = 0, start
    while i < len(text):
        c = text[i]
        if c in '([{':
            if depth == 0 and c in stops:
                return text[start:i], i
            depth += 1
        elif c in ')]}':
            depth -= 1
            if depth < 0:
                return text[start:i], i
        elif depth == 0 and c in stops:
            return text[start:i], i
        i += 1
    return text[start:], i


def definednames(text):
    """the globals and functions a source defines at its top level"""
    names = set()
    for m in STATEMENT.finditer(text):
        head, end = split(text, m.start(), ';{')
        pointer = POINTER.search(head)
        if pointer:
            names.add(pointer.group(1))
            continue
        call = head.find('(')
        if end < len(text) and text[end] == '{' and call >= 0 and '=' not in head[:call]:
            # a function with its body (or a constructor of a global: "type name(args) {" is the body)
            n = re.search(r'(\w+)\s*$', head[:call])
            if n:
                names.add(n.group(1))
            continue
        # a global, or several: "int a = 1, b[2], c;"
        statement, _ = split(text, m.start(), ';')
        parts, at = [], 0
        while at < len(statement):
            part, at = split(statement, at, ',')
            parts.append(part)
            at += 1
        for part in parts:
            part, _ = split(part, 0, '=({[')
            n = re.search(r'(\w+)\s*$', part.strip())
            if n:
                names.add(n.group(1))
    return names


def declarednames(text):
    names = set(EXTERNFN.findall(text))
    for decl in EXTERN.findall(text):
        if '(' in decl:
            continue
        # "int a, b[3], *c": every declarator's name
        for part in decl.split(','):
            m = re.search(r'(\w+)\s*(?:\[[^\]]*\]\s*)*$', part.strip())
            if m:
                names.add(m.group(1))
    names.update(FUNCTION.findall(text))
    return names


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
    # where each name is defined: a name two libraries define is left to the linker
    definedin = {}
    for f, lib in owner.items():
        if f.endswith(('.cpp', '.c')):
            for n in definednames(code(os.path.join(root, f))):
                definedin.setdefault(n, set()).add(lib)
    declared = {}

    def namesof(header):
        if header not in declared:
            path = os.path.join(root, header)
            declared[header] = declarednames(code(path)) if os.path.exists(path) else set()
        return declared[header]

    faults = []
    headers = set()
    for f, lib in sorted(owner.items()):
        reach = closure(libs, lib)
        with open(os.path.join(root, f), errors='replace') as src:
            text = src.read()
        used = None
        for inc in INCLUDE.findall(text):
            inc = os.path.normpath(inc)
            target = owner.get(inc)
            if target and target not in reach:
                faults.append('%s (%s) includes %s of %s, which %s does not link' % (f, lib, inc, target, lib))
                continue
            names = namesof(inc)
            if names:
                headers.add(inc)
            if used is None:
                used = set(WORD.findall(NOISE.sub(' ', text)))
            for n in sorted(names & used):
                where = definedin.get(n, set())
                if len(where) == 1 and not where & reach:
                    faults.append('%s (%s) uses %s of %s (declared in %s), which %s does not link'
                                  % (f, lib, n, next(iter(where)), inc, lib))
    for line in faults:
        print(line)
    if faults:
        print('%d includes reach libraries that are not linked' % len(faults))
        return 1
    print('every include of a library header is an include of a linked library, and every name used from '
          'a header is defined in one (%d files in %d libraries, %d headers read)' % (len(owner), len(libs), len(headers)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
