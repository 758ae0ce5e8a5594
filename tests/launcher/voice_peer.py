#!/usr/bin/env python3
"""A multiplayer peer that talks to a real player and sends it voice.

As a server ("serve"): it listens on 127.0.0.1 (prints "port N" once it does), answers the
player's join with user 7 and the session "Default", announces user 9 and sends 'N' frames of
IMA ADPCM from user 9. As a client ("join PORT"): it joins the player's own server, takes the
user ID the server gives, puts the server's user in its diffusion list and sends 'N' frames
from its user.

The voice is a tone coded in blocks of a 4-byte header (0x55, step index, predictor) and
256 data bytes (512 samples), sent at PACE times the pace of real time, at RATE Hz and
CHANNELS (the format word of each frame), for SECONDS of wall time (0: until killed), its
samples at most AMPLITUDE (0: silence). Each 20 ms the frames due since the start go out, of
FRAME_BLOCKS blocks each. It answers hellos and reads everything the player sends, so that
the player never drops it as a peer that does not read; with --stay it keeps the link after
the voice until it is killed or the player ends it. Lines printed: "port N" (serve), "game
ID" (serve: the player's game identifier), "joined USER", "listener USER" (join), "voice
from USER", "sent N blocks", "done". PORT 0 serves on a free port.

Usage: voice_peer.py serve|join PORT [--rate R] [--channels C] [--pace P] [--seconds S]
                     [--amplitude A] [--game ID] [--frame-blocks N] [--stay]
"""
import argparse
import math
import socket
import struct
import sys
import threading
import time
import zlib

MAGIC = b"SMN3"
HEADER = 17
# The most a wait on the player lasts (seconds of real time), as player_support.sh's
# wait_seconds: the player answers at once on a quiet machine, but may take minutes on one
# loaded many times over, in the sanitizer build the more.
WAIT_SECONDS = 300.0
USER_ANNOUNCE, GAME_JOIN, SCENE_JOIN, DIFFUSION_LIST = 1, 4, 16, 64
HELLO, HELLO_ANSWER, CREATE_CONNECTION = 256, 512, 4096
SAMPLES_PER_BLOCK = 512

STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80,
    88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544,
    598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749,
    3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635,
    13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767]
INDEX_STEPS = [-1, -1, -1, -1, 2, 4, 6, 8]


def frame(letter, id1, id2, payload=b""):
    return MAGIC + letter + struct.pack("<III", len(payload), id1, id2) + payload


def encode_blocks(rate, frequency=440.0, amplitude=12000, seconds=1.0):
    """One second (at least one block) of a tone, as independent ADPCM blocks."""
    count = max(1, int(rate * seconds) // SAMPLES_PER_BLOCK)
    blocks = []
    predictor, index = 0, 0
    n = 0
    for _ in range(count):
        block = bytearray(b"\x55" + bytes([index]) + struct.pack("<h", predictor))
        byte = 0
        for j in range(SAMPLES_PER_BLOCK):
            sample = int(amplitude * math.sin(2 * math.pi * frequency * n / rate))
            n += 1
            step = STEPS[index]
            difference = sample - predictor
            code = min(7, (4 * abs(difference)) // step)
            change = (step >> 3) + ((step * code) >> 2)
            if difference < 0:
                code |= 8
                predictor -= change
            else:
                predictor += change
            predictor = max(-32768, min(32767, predictor))
            index = max(0, min(88, index + INDEX_STEPS[code & 7]))
            if j % 2 == 0:
                byte = code << 4
            else:
                block.append(byte | code)
        blocks.append(bytes(block))
    return blocks


class Link:
    """The socket to the player, read on a thread of its own."""

    def __init__(self, sock, serving):
        self.sock = sock
        self.serving = serving
        self.send_lock = threading.Lock()
        self.cond = threading.Condition()
        self.frames = []
        self.closed = False
        threading.Thread(target=self.read, daemon=True).start()

    def send(self, data):
        # Hellos are answered from the reading thread: whole frames only.
        with self.send_lock:
            self.sock.sendall(data)

    def read(self):
        data = b""
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self.cond:
                    self.closed = True
                    self.cond.notify_all()
                return
            data += chunk
            at = 0
            while at + HEADER <= len(data):
                letter = data[at + 4:at + 5]
                length, id1, id2 = struct.unpack_from("<III", data, at + 5)
                if at + HEADER + length > len(data):
                    break
                payload = data[at + HEADER:at + HEADER + length]
                at += HEADER + length
                if letter in (b"S", b"T", b"Y") and id2 == HELLO:
                    # Answered at once, as a player does.
                    try:
                        self.send(frame(b"Y" if self.serving else b"S", id1, HELLO_ANSWER))
                    except OSError:
                        pass
                    continue
                with self.cond:
                    self.frames.append((letter, id1, id2, payload))
                    self.cond.notify_all()
            data = data[at:]

    def wait_for(self, test, seconds=WAIT_SECONDS):
        end = time.time() + seconds
        with self.cond:
            while True:
                for f in self.frames:
                    if test(f):
                        return f
                left = end - time.time()
                if left <= 0 or self.closed:
                    return None
                self.cond.wait(left)


def serve(port, args):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    print("port %d" % listener.getsockname()[1], flush=True)
    sock, _ = listener.accept()
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    link = Link(sock, True)
    create = link.wait_for(lambda f: f[2] == CREATE_CONNECTION)
    if not create:
        print("FAIL no create-connection request", flush=True)
        return None, 0
    game = struct.unpack_from("<I", create[3], 1)[0] if len(create[3]) >= 5 else 0
    print("game %08x" % game, flush=True)
    old = create[1]
    link.send(frame(b"Y", 7, CREATE_CONNECTION, b"\x02U" + struct.pack("<II", old, 7)))
    link.send(frame(b"Y", 7, GAME_JOIN,
                    struct.pack("<I", 1) + struct.pack("<I", 8) + b"Default\0" + struct.pack("<I", 2)))
    if not link.wait_for(lambda f: f[2] == USER_ANNOUNCE and f[1] == 7):
        print("FAIL the player did not announce user 7", flush=True)
        return None, 0
    link.send(frame(b"Y", 9, USER_ANNOUNCE))
    link.send(frame(b"Y", 9, SCENE_JOIN, struct.pack("<I", 0)))
    print("joined 7", flush=True)
    return link, 9


def join(port, args):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    link = Link(sock, False)
    game = int(args.game, 16) if args.game else (zlib.crc32(b"QelSample") ^ 0x203C)
    link.send(frame(b"S", 0, GAME_JOIN, struct.pack("<I", game)))
    answer = link.wait_for(lambda f: f[2] == GAME_JOIN)
    if not answer:
        print("FAIL no game join answer", flush=True)
        return None, 0
    given = answer[1]
    link.send(frame(b"S", given, USER_ANNOUNCE))
    # The server answers the first announce with every user of its game.
    other = link.wait_for(lambda f: f[2] == USER_ANNOUNCE and f[1] != given)
    if not other:
        print("FAIL the server announced no user of its own", flush=True)
        return None, 0
    link.send(frame(b"S", given, SCENE_JOIN, struct.pack("<I", 0)))
    link.send(frame(b"S", given, DIFFUSION_LIST, struct.pack("<III", 0, 1, other[1])))
    print("joined %d" % given, flush=True)
    print("listener %d" % other[1], flush=True)
    return link, given


def send_voice(link, sender, args):
    blocks = encode_blocks(args.rate, amplitude=args.amplitude)
    block_seconds = SAMPLES_PER_BLOCK / float(args.rate)
    fmt = args.rate | (args.channels << 16)
    print("voice from %d" % sender, flush=True)
    start = time.time()
    sent = 0
    while not link.closed:
        now = time.time()
        if args.seconds and now - start >= args.seconds:
            break
        due = int((now - start) * args.pace / block_seconds)
        while sent + args.frame_blocks <= due:
            data = b"".join(blocks[(sent + k) % len(blocks)] for k in range(args.frame_blocks))
            payload = struct.pack("<II", len(data), fmt) + data
            try:
                link.send(frame(b"N", sender, 0, payload))
            except OSError:
                link.closed = True
                break
            sent += args.frame_blocks
        time.sleep(0.02)
    print("sent %d blocks" % sent, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("role", choices=["serve", "join"])
    parser.add_argument("port", type=int)
    parser.add_argument("--rate", type=int, default=8000)
    parser.add_argument("--channels", type=int, default=1)
    parser.add_argument("--pace", type=float, default=2.0)
    parser.add_argument("--seconds", type=float, default=0.0)
    parser.add_argument("--game", default="")
    parser.add_argument("--frame-blocks", type=int, default=1)
    parser.add_argument("--amplitude", type=int, default=12000)
    parser.add_argument("--stay", action="store_true")
    args = parser.parse_args()
    link, sender = (serve if args.role == "serve" else join)(args.port, args)
    if not link:
        sys.exit(1)
    send_voice(link, sender, args)
    print("done", flush=True)
    with link.cond:
        while args.stay and not link.closed:
            link.cond.wait(1.0)


if __name__ == "__main__":
    main()
