#!/usr/bin/env python3
"""Prints the reference digests that MD5Test.cpp, SHA1Test.cpp and HMACSHA1Test.cpp check, from Python's hashlib and hmac.

The generated messages and keys are the byte patterns DigestTestData.h builds:
message byte i = (i * 7 + 3) % 251 + 1 and key byte i = (i * 13 + 5) % 250 + 1 (never 0).
"""
import hashlib
import hmac


def message(n):
    return bytes((i * 7 + 3) % 251 + 1 for i in range(n))


def key(n):
    return bytes((i * 13 + 5) % 250 + 1 for i in range(n))


print("// MD5 and SHA-1 of generated messages: {length, md5, sha1}")
for n in [55, 56, 63, 64, 65, 127, 128, 1000, 4031, 4032, 4033, 5000, 100000]:
    print('{%d, "%s", "%s"},' % (n, hashlib.md5(message(n)).hexdigest(), hashlib.sha1(message(n)).hexdigest()))

print("// HMAC-SHA1 of generated keys and messages: {key length, message length, hmac}")
for kn in [0, 1, 63, 64, 65, 200]:
    for mn in [0, 28, 4032, 4033, 10000]:
        print('{%d, %d, "%s"},' % (kn, mn, hmac.new(key(kn), message(mn), hashlib.sha1).hexdigest()))

print("// RFC 2202 test cases 1 to 7")
rfc2202 = [
    (b"\x0b" * 20, b"Hi There"),
    (b"Jefe", b"what do ya want for nothing?"),
    (b"\xaa" * 20, b"\xdd" * 50),
    (bytes(range(1, 26)), b"\xcd" * 50),
    (b"\x0c" * 20, b"Test With Truncation"),
    (b"\xaa" * 80, b"Test Using Larger Than Block-Size Key - Hash Key First"),
    (b"\xaa" * 80, b"Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
]
for k, m in rfc2202:
    print(hmac.new(k, m, hashlib.sha1).hexdigest())
