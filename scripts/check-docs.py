#!/usr/bin/env python3
"""Checks that what README.md and docs/*.md name exists.

It reads the code spans (`...`) and code blocks of each document, and its links:
- a repository path (its first part one of the repository's top folders, such as
  scripts/ or src/) exists, or is output the build makes (a path .gitignore covers, such
  as build/run/last-frame.tga); "..." stands for any folders between, "<name>" and "*"
  for any name; a path that starts with ".../" ends some path of the repository;
- a file name without folder, with a source extension (AIScriptAPI_Debug.cpp), is the
  name of a file of the repository;
- a link to a file ([text](docs/network.md)) reaches a file beside the document;
- a command that runs a repository script or the player passes only options that the
  script's text names, or that the player accepts; a script that hands its arguments to
  the player (scripts/run.sh) takes the player's options too; an option standing alone
  (`--headless`) is the player's; the player's options are read from its command-line
  parser (src/Platform/PlatformSettings.cpp);
- `scripts/bench.sh FILTER` names at least one benchmark (bench/*Bench.cpp);
- a CMake option -DQEL_... is one the CMake files declare.
Options of outside tools (cmake, ctest, python3 ...) are not checked, except the few
named in OUTSIDE_OPTIONS that the documents may write alone.

Usage: scripts/check-docs.py [repository] [document ...]
With no document, README.md and every docs/*.md file. Prints each finding as
"file:line: what" and ends with status 1 when there is one.
"""
import fnmatch
import glob
import os
import re
import sys

# Options of outside programs that a document may write on their own, with the program.
OUTSIDE_OPTIONS = {
    '--gtest_filter': 'GoogleTest',
    '--output-on-failure': 'CTest',
}
# Extensions of file names that are repository files when written without a folder (other
# names, such as QelClient.log or Sample.scn, are files the player reads or writes).
SOURCE_EXTENSIONS = ('.c', '.cpp', '.h', '.inc', '.inl', '.py', '.sh', '.cmake', '.md', '.supp')
# Where the player's command-line parser lives, and how it names an option.
PLAYER_PARSER = 'src/Platform/PlatformSettings.cpp'
PLAYER_OPTION = re.compile(r'strcmp\(arg,\s*"(-[^"]+)"\)')
SKIPPED_FOLDERS = {'.git', '__pycache__'}

CODE_SPAN = re.compile(r'(`+)(.+?)\1')
LINK = re.compile(r'\[[^\]]*\]\(([^)\s]+)\)')
COMMAND_SEPARATORS = re.compile(r'\s*(?:&&|\|\||[|;&])\s*')
LEADING = '([\'"`'
TRAILING = ')],;:.\'"!?`'


class Repository:
    def __init__(self, root):
        self.root = root
        self.files = []
        self.folders = set()
        for folder, subfolders, names in os.walk(root):
            relative = os.path.relpath(folder, root)
            subfolders[:] = [s for s in subfolders if s not in SKIPPED_FOLDERS and
                             not self._ignored(os.path.normpath(os.path.join(relative, s)), root)]
            if relative != '.':
                self.folders.add(relative.replace(os.sep, '/'))
            for name in names:
                self.files.append(os.path.normpath(os.path.join(relative, name)).replace(os.sep, '/'))
        self.tops = {p.split('/')[0] for p in self.files}
        self.ignored = self._read_ignored(root)
        self.player_options = self._read_player_options()
        self.benchmarks = [os.path.basename(p)[:-len('.cpp')] for p in self.files
                           if re.fullmatch(r'bench/[^/]+Bench\.cpp', p)]
        self.cmake_text = '\n'.join(self.read(p) for p in self.files
                                    if p.endswith('CMakeLists.txt') or p.endswith('.cmake'))

    @staticmethod
    def _ignored(relative, root):
        # The build folders hold thousands of files that no document names one by one.
        top = relative.split(os.sep)[0]
        return top == 'build' or top.startswith('build-')

    @staticmethod
    def _read_ignored(root):
        patterns = []
        try:
            with open(os.path.join(root, '.gitignore')) as ignore:
                for line in ignore:
                    line = line.strip()
                    if line and not line.startswith('#') and not line.startswith('!'):
                        patterns.append(line.strip('/'))
        except OSError:
            pass
        return patterns

    def _read_player_options(self):
        return set(PLAYER_OPTION.findall(self.read(PLAYER_PARSER)))

    def read(self, path):
        try:
            with open(os.path.join(self.root, path), encoding='utf-8', errors='replace') as f:
                return f.read()
        except OSError:
            return ''

    def exists(self, path):
        path = path.rstrip('/')
        if any(c in path for c in '*?['):
            return any(fnmatch.fnmatchcase(p, path) for p in self.files) or \
                any(fnmatch.fnmatchcase(p, path) for p in self.folders)
        return path in self.folders or os.path.isfile(os.path.join(self.root, path))

    def generated(self, path):
        """True for a path the build writes: .gitignore covers it or something below it."""
        path = path.rstrip('/')
        parts = path.split('/')
        for pattern in self.ignored:
            if fnmatch.fnmatchcase(path, pattern) or fnmatch.fnmatchcase(path, pattern + '/*'):
                return True
            if pattern.startswith(path + '/'):
                return True  # a folder that holds generated files (app/native)
            if '/' not in pattern and any(fnmatch.fnmatchcase(part, pattern) for part in parts):
                return True  # a pattern without folder covers a name at any depth
        return False

    def ends_some_path(self, tail):
        tail = tail.rstrip('/')
        return any(fnmatch.fnmatchcase(p, '*/' + tail) for p in self.files) or \
            any(fnmatch.fnmatchcase(p, '*/' + tail) for p in self.folders)

    def has_file_named(self, name):
        return any(fnmatch.fnmatchcase(os.path.basename(p), name) for p in self.files)


def trim(word):
    return word.lstrip(LEADING).rstrip(TRAILING)


def spans(text):
    """(line number, text) of every code span and code-block line of a Markdown text; a span
    that goes on over the next lines of its paragraph counts at its first line."""
    fenced = False
    # An indented line is code after a blank line or another code line (the continuation
    # lines of list items are indented by two).
    code_may_start = True
    pending, pending_line = '', 0
    for number, line in enumerate(text.split('\n'), 1):
        if line.lstrip().startswith('```'):
            fenced = not fenced
            continue
        if fenced or (line.startswith('    ') and code_may_start and not pending):
            yield number, line.strip()
            code_may_start = True
            continue
        code_may_start = not line.strip()
        if not line.strip():
            pending = ''
        text_so_far = (pending + ' ' + line.strip()) if pending else line
        if not pending:
            pending_line = number
        if text_so_far.count('`') % 2:
            pending = text_so_far  # an open span: the paragraph's next line closes it
            continue
        pending = ''
        for match in CODE_SPAN.finditer(text_so_far):
            yield pending_line, match.group(2).strip()


def anchors(text):
    """The anchors of a Markdown text's headings, as GitHub makes them."""
    found = set()
    for line in text.split('\n'):
        heading = re.match(r'#{1,6}\s+(.*)', line)
        if heading:
            slug = re.sub(r'[^\w\- ]', '', heading.group(1).strip().lower()).replace(' ', '-')
            found.add(slug)
    return found


def as_pattern(word):
    """A path word with "..." and "<name>" turned into wildcards."""
    word = re.sub(r'<[^>]*>', '*', word)
    return word.replace('/.../', '/**/').replace('...', '*')


def check_path(repo, word):
    """None when the path word names something that exists, else why not."""
    if '://' in word or word.startswith('$') or word.startswith('-'):
        return None
    if word.startswith('.../'):
        tail = as_pattern(word[4:])
        return None if repo.ends_some_path(tail) else 'no path of the repository ends in ' + word[4:]
    if '/' in word:
        top = word.split('/')[0]
        if top not in repo.tops and not (top in ('build',) or top.startswith('build-')):
            return None  # a path inside a pack or the data folder, not the repository's
        pattern = as_pattern(word)
        if '**' in pattern:
            head, tail = pattern.split('/**/', 1)
            found = any(fnmatch.fnmatchcase(p, head + '/*' + tail) for p in repo.files) or \
                any(fnmatch.fnmatchcase(p, head + '/*' + tail) for p in repo.folders)
        else:
            found = repo.exists(pattern)
        if found or repo.generated(pattern):
            return None
        return 'no such file or folder in the repository: ' + word
    if word.endswith(SOURCE_EXTENSIONS):
        return None if repo.has_file_named(as_pattern(word)) else 'no file of the repository is named ' + word
    return None


def command_words(text):
    """The words of each command of a span, without the placeholders in brackets of a usage
    line ("[name filter]"; an optional option, "[--frames N]", stays)."""
    for command in COMMAND_SEPARATORS.split(text):
        words = []
        placeholder = False
        for raw in command.split():
            if raw.startswith('[') and not raw.startswith('[-'):
                placeholder = True
            if not placeholder and trim(raw):
                words.append(trim(raw))
            if raw.endswith(']'):
                placeholder = False
        if words:
            yield words


def is_script(repo, word):
    return ('/' in word and not word.startswith('build') and repo.exists(word) and
            os.path.isfile(os.path.join(repo.root, word)) and
            (word.endswith(('.sh', '.py')) or os.access(os.path.join(repo.root, word), os.X_OK)))


def is_player(word):
    return os.path.basename(word) == 'qel-player'


def check_command(repo, words):
    """Findings about the options and arguments of one command."""
    findings = []
    program = None
    for i, word in enumerate(words):
        if is_script(repo, word) or is_player(word):
            program, arguments = word, words[i + 1:]
            break
    if program is None:
        if not words[0].startswith('-') or words[0].startswith('-D'):
            return findings
        # An option standing alone is the player's, or one of the few outside ones.
        if words[0].split('=')[0] in OUTSIDE_OPTIONS:
            return findings
        program, arguments = 'qel-player', words
    if is_player(program):
        accepted, owner = repo.player_options, 'the player'
    else:
        text = repo.read(program)
        accepted = set(re.findall(r'(?<![\w-])(--?[A-Za-z][\w-]*)', text))
        owner = program
        if 'qel-player' in text and '"$@"' in text:
            accepted |= repo.player_options
            owner = program + ' (or the player it hands its arguments to)'
    for word in arguments:
        option = word.split('=')[0]
        if not re.fullmatch(r'--?[A-Za-z][\w-]*', option) or option.startswith('-D'):
            continue
        if option not in accepted:
            findings.append('%s accepts no option %s (it accepts %s)' %
                            (owner, option, ', '.join(sorted(accepted)) or 'none'))
    if program == 'scripts/bench.sh':
        filters = [w for w in arguments if not w.startswith('-')]
        if filters and re.fullmatch(r'\w+', filters[0]) and \
                not any(filters[0] in name for name in repo.benchmarks):
            findings.append('scripts/bench.sh %s runs no benchmark (no bench/*Bench.cpp contains '
                            '"%s")' % (filters[0], filters[0]))
    return findings


def check_document(repo, path):
    findings = []
    text = repo.read(path)
    if not text:
        return ['%s: cannot be read' % path]
    for number, line in enumerate(text.split('\n'), 1):
        for target in LINK.findall(line):
            if re.match(r'[a-z]+:', target):
                continue
            target, _, anchor = target.partition('#')
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), target)) if target else path
            if not os.path.exists(os.path.join(repo.root, resolved)):
                findings.append('%s:%d: the link %s reaches no file' % (path, number, target))
            elif anchor and resolved.endswith('.md') and anchor not in anchors(repo.read(resolved)):
                findings.append('%s:%d: %s has no heading #%s' % (path, number, resolved, anchor))
    for number, span in spans(text):
        for words in command_words(span):
            for finding in check_command(repo, words):
                findings.append('%s:%d: %s' % (path, number, finding))
        for word in span.split():
            word = trim(word)
            if word.startswith('-DQEL_'):
                name = word[2:].split('=')[0]
                if name not in repo.cmake_text:
                    findings.append('%s:%d: no CMake file declares %s' % (path, number, name))
                continue
            why = check_path(repo, word)
            if why:
                findings.append('%s:%d: %s' % (path, number, why))
    return findings


def main(argv):
    root = os.path.abspath(argv[1]) if len(argv) > 1 else \
        os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    repo = Repository(root)
    if not repo.player_options:
        print('check-docs: found no option in %s (strcmp(arg, "--...")): where does the player '
              'parse its command line now?' % PLAYER_PARSER)
        return 1
    documents = argv[2:] or ['README.md'] + sorted(
        p for p in repo.files if p.startswith('docs/') and p.endswith('.md'))
    findings = []
    for document in documents:
        findings += check_document(repo, document)
    for finding in findings:
        print(finding)
    if findings:
        print('check-docs: %d name(s) in the documents do not exist (see above)' % len(findings))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
