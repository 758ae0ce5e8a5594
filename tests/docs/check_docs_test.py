#!/usr/bin/env python3
"""scripts/check-docs.py finds every kind of wrong name it checks, one finding on the line
that holds it, and nothing in a document whose names all exist.

Usage: tests/docs/check_docs_test.py <repository>
"""
import os
import runpy
import sys
import tempfile
import types
import unittest

ROOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else \
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
check_docs = types.SimpleNamespace(**runpy.run_path(os.path.join(ROOT, 'scripts', 'check-docs.py')))

# Names that exist, each kind the check knows.
RIGHT = '''# Right

## A heading

    scripts/run.sh --size 800x480
    build/run/launcher/qel-player [--headless] [--frames N] [PACK]
    python3 -m http.server 8000 --directory app/native &

- `--headless`, `--save-sound FILE.wav`, `-h`, `--gtest_filter`
- `scripts/test.sh --release`, `scripts/check-format.sh --fix`, `scripts/bench.sh [name filter]`
- `scripts/bench.sh CRC32Bench`, `scripts/bench.sh
  PakBench` over two lines
- `src/Platform/PlatformSettings.cpp`, `src/.../PlatformSettings.cpp`, `.../Platform/PlatformSettings.cpp`
- `AIScriptAPI_Debug.cpp`, `AIScriptAPI_Shape*.cpp`, `tests/fuzz/regressions/<target>/`
- `build/run/last-frame.tga`, `app/native/QelMain.qmk`, `Resources/Meshes/<name>.msh`, `QelClient.log`
- `cmake -S . -B build/test -DQEL_SANITIZE=ON`
- [a link](wrong.md), [an anchor](#a-heading), [another](wrong.md#wrong)
'''

# One wrong name a line, and what the finding says of it.
WRONG = [
    ('`scripts/runn.sh`', 'no such file or folder in the repository: scripts/runn.sh'),
    ('`--frame 3`', 'the player accepts no option --frame'),
    ('`scripts/run.sh --fullscreen`', 'accepts no option --fullscreen'),
    ('`scripts/test.sh --fast`', 'scripts/test.sh accepts no option --fast'),
    ('`src/Nowhere/File.cpp`', 'no such file or folder in the repository: src/Nowhere/File.cpp'),
    ('`.../Nowhere/PlatformSettings.cpp`', 'no path of the repository ends in Nowhere/PlatformSettings.cpp'),
    ('`NoSuchFile.cpp`', 'no file of the repository is named NoSuchFile.cpp'),
    ('`scripts/bench.sh NoSuchBench`', 'scripts/bench.sh NoSuchBench runs no benchmark'),
    ('`cmake -DQEL_NO_SUCH=ON`', 'no CMake file declares QEL_NO_SUCH'),
    ('[a link](missing.md)', 'the link missing.md reaches no file'),
    ('[an anchor](wrong.md#nowhere)', 'has no heading #nowhere'),
    # A span over two lines counts at its first.
    ('`scripts/bench.sh\n  NoSuchTwo`', 'scripts/bench.sh NoSuchTwo runs no benchmark'),
]


class CheckDocsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.repo = check_docs.Repository(ROOT)
        cls.folder = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, 'w') as f:
            f.write(text)
        return path

    def test_the_player_options_come_from_its_parser(self):
        for option in ('--headless', '--size', '--frames', '--save-frame', '--save-sound', '--help', '-h'):
            self.assertIn(option, self.repo.player_options)

    def test_names_that_exist_give_no_finding(self):
        self.write('wrong.md', '# Wrong\n\n## Wrong\n')
        self.assertEqual(check_docs.check_document(self.repo, self.write('right.md', RIGHT)), [])

    def test_each_wrong_name_gives_one_finding_on_its_line(self):
        self.write('wrong.md', '# Wrong\n')
        text = '# Wrong names\n\n' + ''.join('- %s\n' % name for name, _ in WRONG)
        path = self.write('names.md', text)
        findings = check_docs.check_document(self.repo, path)
        self.assertEqual(len(findings), len(WRONG), '\n'.join(findings))
        for line, (name, expected) in enumerate(WRONG, 3):
            on_line = [f for f in findings if f.startswith('%s:%d: ' % (path, line))]
            self.assertEqual(len(on_line), 1, '%s: %s' % (name, findings))
            self.assertIn(expected, on_line[0])


if __name__ == '__main__':
    unittest.main()
