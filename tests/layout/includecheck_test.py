#!/usr/bin/env python3
"""The include check on small trees of its own: two libraries, "low" and "high" (high links low), where
a file of one names what a header declares. Each case says whether the check must refuse the tree."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'includecheck.py')

# the high library's main loop defines a table of slots in a header without a source of its own
HEADER = 'struct stagehooks\n{\n    void (*tick)();\n};\nextern stagehooks stage;\nvoid runstages();\n'
HIGH = ('#include "high/stages.h"\n#include "low/gui.h"\n'
        'static void none() {}\nstagehooks stage = { none };\nvoid runstages() { stage.tick(); }\n')
LOWHEADER = 'void guitick();\n'

CASES = [
    # what the low library's file says, and whether the check refuses it
    ('writes the high library\'s slot', '#include "high/stages.h"\nstatic int w = (stage.tick = guitick, 0);\n', True),
    ('calls the high library\'s function', '#include "high/stages.h"\nvoid guitick() { runstages(); }\n', True),
    ('takes only the header\'s record', '#include "high/stages.h"\nvoid guitick() { stagehooks s; (void)s; }\n', False),
    ('names the slot only in a comment', '#include "high/stages.h"\n// the shell\'s stage runs guitick\nvoid guitick() {}\n',
     False),
    ('includes a header the high library owns', '#include "high/main.h"\nvoid guitick() {}\n', True),
    ('keeps to its own', '#include "low/gui.h"\nvoid guitick() {}\n', False),
]


def write(root, path, text):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), 'w') as f:
        f.write(text)


class includecheck(unittest.TestCase):
    def test_a_lower_library_naming_a_higher_ones_definitions_is_refused(self):
        for name, low, refused in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write(root, 'high/stages.h', HEADER)
                write(root, 'high/main.h', 'void runhigh();\n')
                write(root, 'high/main.cpp', HIGH)
                write(root, 'low/gui.h', LOWHEADER)
                write(root, 'low/gui.cpp', low)
                write(root, 'libraries.txt', 'low|low|gui.cpp|\nhigh|high|main.cpp|low\n')
                run = subprocess.run([sys.executable, CHECK, root, os.path.join(root, 'libraries.txt')],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode != 0, refused, run.stdout + run.stderr)
                if refused:
                    self.assertIn('low/gui.cpp (low)', run.stdout)


if __name__ == '__main__':
    unittest.main()
