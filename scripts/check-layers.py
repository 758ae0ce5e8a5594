#!/usr/bin/env python3
"""Checks the engine's libraries against their layers, as the configuration wrote them.

Each library links only the libraries below it: the link graph must have no cycle, and
no source or header may include a header of a library that its own library does not
link (directly or through the libraries it links). A header belongs to the library that
names it, else to the library of the source of the same name beside it, else to the
library that takes its folder whole, else to the lowest library with sources there.

Usage: scripts/check-layers.py <build>/qel-layers.txt <repository>/src
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_table(path):
    links, folders, owners = {}, {}, {}
    with open(path) as table:
        for line in table:
            words = line.split()
            if not words:
                continue
            if words[0] == 'library':
                links[words[1]] = words[2:]
            elif words[0] == 'folder':
                folders[words[2]] = words[1]
            elif words[0] == 'source':
                owners[words[2]] = words[1]
    return links, folders, owners


def find_cycle(links):
    """A list of libraries that link each other round, or None."""
    state = {}

    def visit(library, path):
        state[library] = 'open'
        for below in links.get(library, []):
            if state.get(below) == 'open':
                return path[path.index(below):] + [below]
            if below not in state:
                cycle = visit(below, path + [below])
                if cycle:
                    return cycle
        state[library] = 'done'
        return None

    for library in links:
        if library not in state:
            cycle = visit(library, [library])
            if cycle:
                return cycle
    return None


def reachable(links):
    """Each library with every library it links, itself included."""
    below = {}

    def walk(library):
        if library not in below:
            below[library] = {library}
            for linked in links.get(library, []):
                below[library] |= walk(linked)
        return below[library]

    for library in links:
        walk(library)
    return below


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    links, folders, owners = read_table(sys.argv[1])
    src = sys.argv[2]
    cycle = find_cycle(links)
    if cycle:
        sys.exit('check-layers: the libraries link in a circle: ' + ' -> '.join(cycle))
    order = {library: rank for rank, library in enumerate(links)}
    folder_owner = dict(folders)
    for source, library in owners.items():
        folder = os.path.dirname(source)
        # A header named by a library says nothing of the folder's other headers.
        if folder in folders or not source.endswith(('.cpp', '.c')):
            continue
        if folder not in folder_owner or order[library] < order[folder_owner[folder]]:
            folder_owner[folder] = library

    def owner(path):
        if path in owners:
            return owners[path]
        stem = os.path.splitext(path)[0]
        for extension in ('.cpp', '.c'):
            if stem + extension in owners:
                return owners[stem + extension]
        return folder_owner.get(os.path.dirname(path))

    below = reachable(links)
    faults = []
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(('.cpp', '.c', '.h', '.inc')):
                continue
            path = os.path.relpath(os.path.join(folder, name), src)
            library = owner(path)
            if library is None:
                continue
            with open(os.path.join(folder, name), errors='replace') as text:
                included = INCLUDE.findall(text.read())
            for header in included:
                if not os.path.exists(os.path.join(src, header)):
                    continue
                header_library = owner(header)
                if header_library and header_library not in below[library]:
                    faults.append('src/%s (%s) includes %s (%s)' % (path, library, header, header_library))
    if faults:
        print('check-layers: includes that reach a library the includer does not link:')
        for fault in faults:
            print('  ' + fault)
        sys.exit(1)
    print('check-layers: %d libraries, no circle, every include goes down' % len(links))


if __name__ == '__main__':
    main()
