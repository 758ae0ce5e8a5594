#!/usr/bin/env python3
"""Prints the folder the player gives a game's data below its data folder.

Usage: game_folder.py DATA_FOLDER PACK_URL GAME_NAME
The game is its pack's origin ("scheme://host:port" for a server, "file://" and the pack's
resolved path for a local pack) and its name: the folder is DATA_FOLDER/GameData/, the name's
plain characters (at most 32), '-' and the first 32 hexadecimal digits of the SHA-256 of the
origin, a line feed and the name (of a line feed, the origin's length in decimal, a line feed,
the origin and the name, for an origin that holds a line feed).
"""
import hashlib
import os
import re
import sys
from urllib.parse import urlsplit

DEFAULT_PORTS = {'http': 80, 'https': 443, 'ftp': 21}


def origin(url):
    if '://' not in url or url.lower().startswith('file://'):
        path = url[len('file://'):] if url.lower().startswith('file://') else url
        return 'file://' + os.path.realpath(path)
    parts = urlsplit(url)
    scheme = parts.scheme.lower()
    port = parts.port or DEFAULT_PORTS.get(scheme, 80)
    return '%s://%s:%d' % (scheme, (parts.hostname or '').lower(), port)


def main():
    data, url, name = sys.argv[1:4]
    game = origin(url).encode()
    if b'\n' in game:
        identity = b'\n%d\n' % len(game) + game + name.encode()
    else:
        identity = game + b'\n' + name.encode()
    digest = hashlib.sha256(identity).hexdigest()[:32]
    shown = re.sub(r'[^A-Za-z0-9_.-]', '_', name[:32])
    print(os.path.join(data, 'GameData', shown + '-' + digest))


if __name__ == '__main__':
    main()
