#!/usr/bin/env python3
"""Prints a cache entry name that CRC-32 cannot tell from another text's.

Older players named an entry's file by the CRC-32 of the first half of the entry's name and
of the rest. CRC-32 is affine in its input, so four bytes placed in each half can give that
half any CRC-32: this builds a name PREFIX + ... + SUFFIX whose halves have the CRC-32 values
of TARGET's halves. A game's script that may choose entry names could thus reach the file of
any entry, such as a pack's, whose name (its URL) it knows.

Usage: forge_cache_name.py TARGET PREFIX SUFFIX
Prints the name as a Lua string literal (every byte but ASCII letters and digits as a
three-digit decimal escape). PREFIX is the part of the entry's name the
script does not give (such as "Resources/Textures/"), SUFFIX its end (such as ".tga"): the
literal holds the name without PREFIX.
"""
import sys
import zlib

# Bytes the forced four may not take: a name holding them is refused, or means another path.
FORBIDDEN = set(b'/\\\x00.:')


def solve(prefix, suffix, target):
    """Four bytes X with crc32(prefix + X + suffix) == target, or None."""
    base = zlib.crc32(prefix + bytes(4) + suffix)
    columns = []
    for bit in range(32):
        x = bytearray(4)
        x[bit // 8] |= 1 << (bit % 8)
        columns.append(zlib.crc32(prefix + bytes(x) + suffix) ^ base)
    # Gaussian elimination over GF(2): find bits whose columns XOR to target ^ base.
    rows = [(columns[bit], 1 << bit) for bit in range(32)]
    want = target ^ base
    basis = []
    for value, mask in rows:
        for b_value, b_mask in basis:
            if value ^ b_value < value:
                value, mask = value ^ b_value, mask ^ b_mask
        if value:
            basis.append((value, mask))
            basis.sort(reverse=True)
    chosen = 0
    for b_value, b_mask in basis:
        if want ^ b_value < want:
            want ^= b_value
            chosen ^= b_mask
    if want:
        return None
    return bytes((chosen >> (8 * i)) & 0xFF for i in range(4))


def forge(target, prefix, suffix):
    half = len(target) // 2
    first, second = zlib.crc32(target[:half]), zlib.crc32(target[half:])
    for filler in range(1, 100000):
        pad = b'x' * (filler % 13)
        tag = str(filler).encode()
        # First half: prefix, a tag, the forced bytes; second half: the forced bytes, then pad
        # to the length that puts the split between them, then the suffix.
        head = prefix + tag
        x1 = solve(head, b'', first)
        if x1 is None or FORBIDDEN & set(x1):
            continue
        h = len(head) + 4
        # The whole name is 2 * h long (or 2 * h + 1): its second half takes h or h + 1 bytes.
        tail_length = h - len(suffix) - 4
        if tail_length < 0:
            continue
        tail = (pad * 20 + b'y' * h)[:tail_length]
        x2 = solve(b'', tail + suffix, second)
        if x2 is None or FORBIDDEN & set(x2):
            continue
        name = head + x1 + x2 + tail + suffix
        assert len(name) // 2 == h
        assert zlib.crc32(name[:h]) == first and zlib.crc32(name[h:]) == second
        return name
    raise SystemExit('no name found')


def main():
    target, prefix, suffix = (a.encode() for a in sys.argv[1:4])
    name = forge(target, prefix, suffix)
    given = name[len(prefix):]
    # Three digits each, so that no digit after an escape is read as part of it.
    literal = ''.join(chr(b) if chr(b).isalnum() and b < 128 else '\\%03d' % b for b in given)
    print('"%s"' % literal)


if __name__ == '__main__':
    main()
