#!/usr/bin/env python3
"""A file server of the cache tests' own, whose answers a test shapes file by file.

Usage: cache_server.py SITE RULES
Serves the files of the folder SITE on a free port of 127.0.0.1 (it prints "port N" first),
threaded, in HTTP/1.1 as servers answer: a whole file with 200, its Content-Length, an ETag
(the MD5 of its bytes, quoted) and a Last-Modified (its modification time); "Range: bytes=N-"
with 206, Content-Range and the rest, unless an If-Range names other validators than the
file's, which gets the whole file with 200. Each answer reads the file as it is then, so a
file the test replaces is served anew.

RULES is a file of lines "NAME WORD [ARGUMENT]", read again for each request, so a test
changes them between runs: each line shapes the answers for the file NAME.
  hold GATE       a request without Range gets the first half of the body, then 64 bytes a
                  second (the client does not time out) until the file GATE exists, then
                  the rest.
  staggered       with hold: the server's odd requests for NAME stop at a third of the body
                  instead, the even ones at two thirds.
  resume-changed  a request with Range gets 206 and the rest of the file as it is now, with
                  its validators, whatever its If-Range says.
  resume-bare     the same without ETag and Last-Modified.
  chunked         a request without Range gets the body in chunks of 64 kB, without
                  Content-Length.
  chunked-cut     the same, and the connection closes in the middle of the chunk that holds
                  the body's half.
  unbounded GATE  a request without Range gets the body with neither Content-Length nor
                  chunks, the end of the connection its end: the first half, then 64 bytes a
                  second until the file GATE exists, then the rest.
  cut             a request without Range gets the first half of the body, then the
                  connection closes.
  partial-whole   a request without Range gets "206 Partial Content" with Content-Range
                  bytes 0-LAST/LENGTH and the whole file.
  tag LENGTH      the file's ETag is LENGTH characters long (its MD5 repeated, quoted), as a
                  signed link's may be; it prints "tag NAME LENGTH" when it sends one.
Each request prints a line "request NAME range R if-range I" (R and I "-" when absent), and
the rules print what they did: "half NAME" once the part before the hold is out (hold,
unbounded),
"cut NAME" and "sent NAME" at the end of the body, "gone NAME" when the client left first.
"""
import email.utils
import hashlib
import http.server
import os
import re
import sys
import threading
import time

site, rules_path = sys.argv[1], sys.argv[2]
# The count of requests for each name so far.
requests = {}
requests_lock = threading.Lock()
output_lock = threading.Lock()


def say(text):
    with output_lock:
        print(text, flush=True)


def read_rules(name):
    rules = {}
    try:
        lines = open(rules_path).read().splitlines()
    except FileNotFoundError:
        lines = []
    for line in lines:
        words = line.split()
        if len(words) >= 2 and words[0] == name:
            rules[words[1]] = words[2] if len(words) > 2 else ''
    return rules


def long_tag(data, length):
    digest = hashlib.md5(data).hexdigest()
    return '"%s"' % (digest * (length // len(digest) + 1))[:length - 2]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        name = os.path.basename(self.path.split('?')[0])
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, 'rb').read()
        stamp = os.path.getmtime(path)
        tag = '"%s"' % hashlib.md5(data).hexdigest()
        modified = email.utils.formatdate(stamp, usegmt=True)
        asked = self.headers.get('Range')
        if_range = self.headers.get('If-Range')
        with requests_lock:
            requests[name] = requests.get(name, 0) + 1
            number = requests[name]
        say('request %s range %s if-range %s' % (name, asked or '-', if_range or '-'))
        rules = read_rules(name)
        if 'tag' in rules:
            tag = long_tag(data, int(rules['tag']))
            say('tag %s %d' % (name, len(tag)))
        first = None
        match = re.fullmatch(r'bytes=(\d+)-', asked or '')
        if match and int(match.group(1)) < len(data):
            changed_ok = 'resume-changed' in rules or 'resume-bare' in rules
            if changed_ok or not if_range or if_range in (tag, modified):
                first = int(match.group(1))
        validators = not (first is not None and 'resume-bare' in rules)
        if first is not None:
            self.send_response(206)
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (first, len(data) - 1, len(data)))
            body = data[first:]
        elif 'partial-whole' in rules and not asked:
            self.send_response(206)
            self.send_header('Content-Range', 'bytes 0-%d/%d' % (len(data) - 1, len(data)))
            body = data
        else:
            self.send_response(200)
            body = data
        if validators:
            self.send_header('ETag', tag)
            self.send_header('Last-Modified', modified)
        chunked = first is None and ('chunked' in rules or 'chunked-cut' in rules)
        unbounded = first is None and 'unbounded' in rules
        if chunked:
            self.send_header('Transfer-Encoding', 'chunked')
        elif unbounded:
            self.send_header('Connection', 'close')
            self.close_connection = True
        else:
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        try:
            self.send_body(name, number, body, rules, first is None, chunked, unbounded)
        except (BrokenPipeError, ConnectionResetError):
            say('gone %s' % name)
            self.close_connection = True

    def send_body(self, name, number, body, rules, whole, chunked, unbounded):
        half = len(body) // 2
        if chunked:
            self.send_chunks(name, body, 'chunked-cut' in rules)
            return
        if unbounded or (whole and 'hold' in rules):
            gate = rules['unbounded' if unbounded else 'hold']
            if 'staggered' in rules:
                half = len(body) * (2 - number % 2) // 3
            self.wfile.write(body[:half])
            self.wfile.flush()
            say('half %s' % name)
            at = half
            while not os.path.exists(gate) and at < len(body):
                time.sleep(1)
                self.wfile.write(body[at:at + 64])
                self.wfile.flush()
                at += 64
            self.wfile.write(body[at:])
        elif whole and 'cut' in rules:
            self.wfile.write(body[:half])
            self.wfile.flush()
            self.close_connection = True
            say('cut %s' % name)
            return
        else:
            self.wfile.write(body)
        self.wfile.flush()
        say('sent %s' % name)

    def send_chunks(self, name, body, cut):
        step = 65536
        for at in range(0, len(body), step):
            piece = body[at:at + step]
            if cut and at + len(piece) > len(body) // 2:
                self.wfile.write(b'%x\r\n' % len(piece) + piece[:len(piece) // 2])
                self.wfile.flush()
                self.close_connection = True
                say('cut %s' % name)
                return
            self.wfile.write(b'%x\r\n' % len(piece) + piece + b'\r\n')
        self.wfile.write(b'0\r\n\r\n')
        self.wfile.flush()
        say('sent %s' % name)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
say('port %d' % server.server_address[1])
server.serve_forever()
