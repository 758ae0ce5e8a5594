#!/usr/bin/env python3
"""Checks that the plug-in SDK stands alone: each file given includes only the SDK's own
headers (by their path below src/) and standard headers, so that a plug-in compiled
against the SDK needs nothing else of the engine. The users (a plug-in's sources) may
also include each other by their bare names.

Usage: scripts/check-plugin-sdk.py <repository>/src --sdk <SDK headers below src/>...
                                   [--users <other files that may include only the SDK>...]
"""
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)
# The C headers a C++ program may include by their C names.
C_HEADERS = {'assert.h', 'ctype.h', 'errno.h', 'float.h', 'limits.h', 'math.h', 'stdarg.h', 'stddef.h',
             'stdint.h', 'stdio.h', 'stdlib.h', 'string.h'}


def standard(header):
    return header in C_HEADERS or re.fullmatch(r'[a-z_]+', header) is not None


def main():
    arguments = sys.argv[1:]
    if len(arguments) < 3 or arguments[1] != '--sdk':
        sys.exit(__doc__)
    src = arguments[0]
    rest = arguments[2:]
    users = []
    if '--users' in rest:
        at = rest.index('--users')
        rest, users = rest[:at], rest[at + 1:]
    sdk = set(rest)
    own = {user.rsplit('/', 1)[-1] for user in users}
    faults = []
    for path in sorted(sdk) + users:
        full = path if path in users else src + '/' + path
        with open(full, errors='replace') as text:
            for kind, header in INCLUDE.findall(text.read()):
                if kind == '"' and (header in sdk or (path in users and header in own)):
                    continue
                if kind == '<' and standard(header):
                    continue
                faults.append('%s includes %s%s' % (path, kind, header))
    if faults:
        print('check-plugin-sdk: includes outside the SDK and the standard library:')
        for fault in faults:
            print('  ' + fault)
        sys.exit(1)
    print('check-plugin-sdk: %d SDK headers and %d users include only the SDK' % (len(sdk), len(users)))


if __name__ == '__main__':
    main()
