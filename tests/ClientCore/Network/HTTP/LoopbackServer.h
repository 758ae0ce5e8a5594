// Test servers on 127.0.0.1, started as python3 child processes on free ports:
// - python3's http.server over a folder;
// - a small raw HTTP server that records every request's bytes to files and answers by
//   path (redirects, cookies, no length, stalls, dated bodies, gated bodies, 404, ranges
//   and hostile answers to them, files that change between requests with the validators
//   of their bytes, canned answers, uploads, endless and dripping bodies, a length no cache
//   entry holds);
// - a SOCKS4 relay that grants (and forwards to a fixed server) or refuses;
// - a listener whose full accept queue drops every further connection attempt.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Types.h"

namespace loopback
{
// Runs throwaway servers on loopback ports for tests of an HTTP client, and makes the files and
// bytes they serve. Script writes one of the Python sources to disk, and Process runs a command
// line and learns the port from the first line the child prints, which is why each source flushes
// a "port N" line. The raw server's handler threads share one request counter under a lock; beyond
// HTTP, that server and a test talk through files, namely the recorded requests, the gates and the
// marks that tell bytes went out. FullListener needs no child, as the kernel alone plays the host
// that never answers.
inline const char *kRawServer = R"PY(
import email.utils, hashlib, os, socket, socketserver, sys, threading, time, urllib.parse
root, log = sys.argv[1], sys.argv[2]
count = [0]
lock = threading.Lock()

def slowly(s, payload, gate=''):
    # 4096 bytes every 20 ms; False once the client has gone. With a gate, the file
    # "<gate>.sent" tells the whole payload went out.
    for i in range(0, len(payload), 4096):
        if gate and i == 16384:
            for _ in range(3000):
                if os.path.exists(os.path.join(root, gate)):
                    break
                time.sleep(0.01)
        try:
            s.sendall(payload[i:i + 4096])
        except OSError:
            return False
        time.sleep(0.02)
    if gate:
        open(os.path.join(root, gate + '.sent'), 'wb').close()
    return True

def version_tag(payload):
    # The strong ETag a server gives the file's bytes: a resume joins only a rest of the
    # version its first answer named.
    return 'ETag: "%s"' % hashlib.sha1(payload).hexdigest()[:16]

def until_closed(s):
    # Silent until the client closes the connection (60 s at most): the client's own time
    # limit ends it, whatever the time the test takes to reach it.
    s.settimeout(60)
    try:
        while s.recv(65536):
            pass
    except OSError:
        pass

class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        s = self.request
        data = b''
        end = -1
        # Lines end in CRLF or a bare LF; the header block ends at the first empty line.
        while end < 0:
            chunk = s.recv(65536)
            if not chunk:
                return
            data += chunk
            at = 0
            while True:
                nl = data.find(b'\n', at)
                if nl < 0:
                    break
                if data[at:nl] in (b'', b'\r'):
                    end = nl + 1
                    break
                at = nl + 1
        head = data[:end].decode('latin-1')
        body = data[end:]
        length = 0
        rng = None
        ifrange = None
        for line in head.replace('\r', '').split('\n')[1:]:
            if line.lower().startswith('content-length:'):
                length = int(line.split(':', 1)[1])
            if line.lower().startswith('range: bytes='):
                rng = int(line.split('=', 1)[1].rstrip('-'))
            if line.lower().startswith('if-range:'):
                ifrange = line.split(':', 1)[1].strip()
        while len(body) < length:
            chunk = s.recv(65536)
            if not chunk:
                break
            body += chunk
        with lock:
            n = count[0]
            count[0] += 1
        # Written aside and renamed, so that a test polling for the file never reads it half
        # written.
        name = os.path.join(log, 'req-%03d.bin' % n)
        with open(name + '.part', 'wb') as f:
            f.write(data[:end] + body)
        os.replace(name + '.part', name)
        # "?gate=NAME" holds the rest of a first answer of /slow/ or /resume/ after its first
        # 16384 bytes until the file NAME appears beside the served one (30 s at most): a
        # test then knows the body is not over before it says so.
        path, _, query = head.split(' ')[1].partition('?')
        gate = query[5:] if query.startswith('gate=') and rng is None else ''
        def send(status, payload=b'', headers=(), length=True):
            text = 'HTTP/1.0 ' + status + '\r\n'
            for h in headers:
                text += h + '\r\n'
            if length:
                text += 'Content-Length: %d\r\n' % len(payload)
            s.sendall(text.encode() + b'\r\n' + payload)
        if path.startswith('/file/'):
            payload = open(os.path.join(root, path[6:]), 'rb').read()
            if rng is not None:
                send('206 Partial Content', payload[rng:],
                     [version_tag(payload), 'Content-Range: bytes %d-%d/%d' % (rng, len(payload) - 1, len(payload))])
            else:
                send('200 OK', payload, [version_tag(payload)])
        elif path.startswith('/slow/') or path.startswith('/dated/'):
            # /dated/ also names a fixed date and entity tag, as a cache's second request sees them.
            payload = open(os.path.join(root, path.split('/', 2)[2]), 'rb').read()
            dated = b'Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nETag: "v1"\r\n' \
                if path.startswith('/dated/') else version_tag(payload).encode() + b'\r\n'
            if rng is not None:
                s.sendall(b'HTTP/1.0 206 Partial Content\r\nContent-Range: bytes %d-%d/%d\r\n'
                          % (rng, len(payload) - 1, len(payload)) + dated +
                          b'Content-Length: %d\r\n\r\n' % (len(payload) - rng))
                payload = payload[rng:]
            else:
                s.sendall(b'HTTP/1.0 200 OK\r\n' + dated + b'Content-Length: %d\r\n\r\n' % len(payload))
            # The body, or the rest a range asks for, comes slowly.
            slowly(s, payload, gate)
        elif path.startswith('/gate/'):
            # 16384 bytes at once, the next 16384 once the file "open" appears beside the
            # served one ("sent" tells they went out), the rest when "open2" appears; a range
            # gets its rest at once.
            payload = open(os.path.join(root, path[6:]), 'rb').read()
            if rng is not None:
                send('206 Partial Content', payload[rng:],
                     [version_tag(payload), 'Content-Range: bytes %d-%d/%d' % (rng, len(payload) - 1, len(payload))])
                return
            s.sendall(b'HTTP/1.0 200 OK\r\n' + version_tag(payload).encode() +
                      b'\r\nContent-Length: %d\r\n\r\n' % len(payload) + payload[:16384])
            for gate, piece, mark in (('open', payload[16384:32768], 'sent'), ('open2', payload[32768:], '')):
                for _ in range(1000):
                    if os.path.exists(os.path.join(root, gate)):
                        break
                    time.sleep(0.01)
                try:
                    s.sendall(piece)
                except OSError:
                    return
                if mark:
                    open(os.path.join(root, mark), 'wb').close()
        elif path.startswith('/endless'):
            # As fast as the socket takes it until the client goes (60 s at most): without a
            # length, chunked, or announcing 4,000,000,000 bytes.
            kind = path[len('/endless'):]
            head = b'HTTP/1.0 200 OK\r\n'
            block = bytes(range(256)) * 256
            if kind == '-chunked':
                head += b'Transfer-Encoding: chunked\r\n'
                block = b'10000\r\n' + block + b'\r\n'
            elif kind == '-long':
                head += b'Content-Length: 4000000000\r\n'
            end = time.time() + 60
            try:
                s.sendall(head + b'\r\n')
                while time.time() < end:
                    s.sendall(block)
            except OSError:
                return
        elif path == '/announced':
            # A length just below 32 bits' last value, which no entry file can hold, and a few bytes.
            try:
                s.sendall(b'HTTP/1.0 200 OK\r\nContent-Length: 4294967294\r\n\r\n' + b'x' * 4096)
            except OSError:
                return
            time.sleep(3)
        elif path.startswith('/say/'):
            # A canned answer: the exact bytes of the file the test wrote under "say".
            try:
                s.sendall(open(os.path.join(root, 'say', path[5:]), 'rb').read())
            except OSError:
                return
        elif path.startswith('/resume/'):
            # The file slowly, as /slow/ sends it; a range request gets the answer its kind
            # names, built around the range asked for.
            kind, name = path[8:].split('/', 1)
            payload = open(os.path.join(root, name), 'rb').read()
            other = bytes(255 - b for b in payload)
            tag = version_tag(payload).encode() + b'\r\n'
            if rng is None:
                s.sendall(b'HTTP/1.0 200 OK\r\n' + tag + b'Content-Length: %d\r\n\r\n' % len(payload))
                slowly(s, payload, gate)
                return
            n, rest = len(payload), payload[rng:]
            def partial(status, first, last, total, body, extra=b''):
                s.sendall(b'HTTP/1.0 ' + status + b'\r\nContent-Range: bytes %d-%d/%d\r\n' % (first, last, total)
                          + tag + extra + b'Content-Length: %d\r\n\r\n' % len(body) + body)
            if kind == 'good':
                partial(b'206 Partial Content', rng, n - 1, n, rest)
            elif kind == '206ok':
                partial(b'206 OK', rng, n - 1, n, rest)
            elif kind == 'nolength':
                s.sendall(b'HTTP/1.0 206 Partial Content\r\nContent-Range: bytes %d-%d/%d\r\n'
                          % (rng, n - 1, n) + tag + b'\r\n' + rest)
            elif kind == 'chunked':
                s.sendall(b'HTTP/1.1 206 Partial Content\r\nContent-Range: bytes %d-%d/%d\r\n'
                          % (rng, n - 1, n) + tag + b'Transfer-Encoding: chunked\r\n\r\n' +
                          b'%x\r\n' % len(rest) + rest + b'\r\n0\r\n\r\n')
            elif kind == 'other200':
                send('200 OK', other, [version_tag(other)])
            elif kind == 'short200':
                send('200 OK', other[:n // 2], [version_tag(other[:n // 2])])
            elif kind == 'note206':
                send('200 OK', rest, [version_tag(rest), 'X-Note: 206 Partial Content'])
            elif kind == 'shortrange':
                partial(b'206 Partial Content', rng, rng + 999, n, rest[:1000])
            elif kind == 'bigtotal':
                bigger = rest + other[:100000]
                partial(b'206 Partial Content', rng, n + 100000 - 1, n + 100000, bigger)
            elif kind == 'elsewhere':
                partial(b'206 Partial Content', rng + 1, n - 1, n, rest[1:])
            elif kind == 'redirect':
                send('302 Found', b'', ['Location: /resume/good/' + name])
            elif kind == 'interim':
                # What an HTTP/1.1 server may send first: an interim answer, then the final one.
                s.sendall(b'HTTP/1.1 100 Continue\r\n\r\n')
                partial(b'206 Partial Content', rng, n - 1, n, rest)
            elif kind == '416':
                send('416 Range Not Satisfiable', b'', ['Content-Range: bytes */%d' % n])
            elif kind == '204':
                send('204 No Content', b'')
        elif path.startswith('/version/'):
            # The file as it is at this request, with validators of its bytes; its whole body
            # comes slowly, held at the gate as a first answer of /slow/ is, also when it
            # answers a range. The kind is "<validators>-<ranges>[-every][-whole206]": validators
            # "etag" (a strong ETag and Last-Modified), "weak" (a weak ETag and Last-Modified),
            # "date" (Last-Modified alone) or "none"; ranges "ifrange" (a 206 only when If-Range,
            # if any, names the file as it is, else the whole file), "ignore" (a 206 of the file
            # as it is, whatever If-Range says) or "bare" (the same 206 without validators);
            # "every" changes the bytes at every request; "whole206" answers a request without
            # a range with a 206 of the whole file.
            kind, name = path[9:].split('/', 1)
            flags = kind.split('-')
            payload = open(os.path.join(root, name), 'rb').read()
            if 'every' in flags:
                payload = payload.translate(bytes((i + n + 1) & 255 for i in range(256)))
            size = len(payload)
            digest = hashlib.sha1(payload).hexdigest()
            etag = '"%s"' % digest[:16]
            date = email.utils.formatdate(1500000000 + int(digest[:7], 16), usegmt=True)
            validators = {'etag': ['ETag: ' + etag, 'Last-Modified: ' + date],
                          'weak': ['ETag: W/' + etag, 'Last-Modified: ' + date],
                          'date': ['Last-Modified: ' + date], 'none': []}[flags[0]]
            named = ifrange is None or (flags[0] == 'etag' and ifrange == etag) or \
                (flags[0] != 'none' and ifrange == date)
            if rng is not None and (flags[1] != 'ifrange' or named):
                send('206 Partial Content', payload[rng:], ([] if flags[1] == 'bare' else validators) +
                     ['Content-Range: bytes %d-%d/%d' % (rng, size - 1, size)])
                return
            whole = 'whole206' in flags and rng is None
            status = '206 Partial Content' if whole else '200 OK'
            lines = validators + (['Content-Range: bytes 0-%d/%d' % (size - 1, size)] if whole else [])
            s.sendall(('HTTP/1.0 %s\r\n%sContent-Length: %d\r\n\r\n'
                       % (status, ''.join(line + '\r\n' for line in lines), size)).encode())
            slowly(s, payload, query[5:] if query.startswith('gate=') else '')
        elif path.startswith('/drip'):
            # Headers, then one byte every 50 ms for 60 s; "/drip" announces 100,000 bytes.
            # The file "dripping" in the log folder tells the headers went out.
            try:
                s.sendall(b'HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n')
                open(os.path.join(log, 'dripping'), 'wb').close()
                for _ in range(1200):
                    s.sendall(b'x')
                    time.sleep(0.05)
            except OSError:
                return
        elif path == '/302':
            send('302 Found', b'', ['Location: /file/small.bin'])
        elif path.startswith('/to/'):
            # "~" stands for "/" and "!" for "#", which a request line never carries; escapes
            # are decoded.
            target = urllib.parse.unquote(path[4:].replace('~', '/').replace('!', '#'))
            send('301 Moved Permanently', b'', ['Location: ' + target])
        elif path == '/loop':
            send('302 Found', b'', ['Location: /loop'])
        elif path == '/cookie':
            send('200 OK', b'ok', ['Set-Cookie: a=1; Path=/', 'Set-Cookie: b=2'])
        elif path == '/cookie2':
            send('200 OK', b'ok', ['Set-Cookie: a=3'])
        elif path == '/upload':
            send('200 OK', b'stored')
        elif path == '/nolength':
            send('200 OK', b'x' * 5000, [], False)
        elif path == '/stall':
            s.sendall(b'HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789')
            until_closed(s)
        elif path == '/silent':
            until_closed(s)
        else:
            send('404 Not Found', b'no')

class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True

server = Server(('127.0.0.1', 0), Handler)
print('port %d' % server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Reads exactly nine bytes: the eight fixed ones of a SOCKS4 request and the zero that ends an
// empty user id. A client must therefore send no user id, or its remaining bytes would be
// forwarded as payload. The address asked for is only echoed in the grant, since the connection
// goes to the fixed port. One pump runs per direction, and each passes an end of stream on as a
// half close, so that a reply can still flow after the request side has finished. The join keeps
// the handler from returning, which would close the client's socket, while the reply is still
// being copied.
inline const char *kSocksRelay = R"PY(
import socket, socketserver, sys, threading
target_port, grant = int(sys.argv[1]), sys.argv[2] == 'grant'

def pump(a, b):
    try:
        while True:
            d = a.recv(65536)
            if not d:
                break
            b.sendall(d)
    except OSError:
        pass
    try:
        b.shutdown(socket.SHUT_WR)
    except OSError:
        pass

class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        s = self.request
        req = b''
        while len(req) < 9:
            d = s.recv(9 - len(req))
            if not d:
                return
            req += d
        if req[0] != 4 or req[1] != 1 or not grant:
            s.sendall(bytes([0, 91, 0, 0, 0, 0, 0, 0]))
            return
        out = socket.create_connection(('127.0.0.1', target_port))
        s.sendall(bytes([0, 90]) + req[2:8])
        t = threading.Thread(target=pump, args=(out, s))
        t.start()
        pump(s, out)
        t.join()

class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True

server = Server(('127.0.0.1', 0), Handler)
print('port %d' % server.server_address[1], flush=True)
server.serve_forever()
)PY";

// lighttpd serving a folder on a free port of 127.0.0.1 (its configuration and error log
// beside the launcher); the launcher prints the port once lighttpd accepts connections.
inline const char *kLighttpd = R"PY(
import ctypes, os, shutil, signal, socket, subprocess, sys, time
root, folder = sys.argv[1], sys.argv[2]

def die_with_launcher():
    # PR_SET_PDEATHSIG: lighttpd goes when its launcher goes, however that ends.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)

program = shutil.which('lighttpd') or '/usr/sbin/lighttpd'
probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
conf = os.path.join(folder, 'lighttpd.conf')
with open(conf, 'w') as f:
    # Files get a content type, as in Debian's own configuration, and with it their ETag and
    # Last-Modified (without one lighttpd names no version of a file).
    f.write('server.document-root = "%s"\nserver.bind = "127.0.0.1"\nserver.port = %d\n'
            'server.errorlog = "%s"\nmimetype.assign = ("" => "application/octet-stream")\n'
            % (root, port, os.path.join(folder, 'lighttpd.log')))
server = subprocess.Popen([program, '-D', '-f', conf], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          preexec_fn=die_with_launcher)
for _ in range(200):
    try:
        socket.create_connection(('127.0.0.1', port), 0.1).close()
        break
    except OSError:
        if server.poll() is not None:
            sys.exit(1)
        time.sleep(0.05)
print('port %d' % port, flush=True)
server.wait()
)PY";

// Whether lighttpd is installed (scripts/install-deps.sh installs it; tests that need it
// say so and go on without it elsewhere).
inline bool HasLighttpd()
{
    // The shell's exit status is 0 when either test succeeds. The second path is the one the
    // launcher falls back to, for users whose PATH leaves out /usr/sbin.
    return std::system("command -v lighttpd >/dev/null 2>&1 || test -x /usr/sbin/lighttpd") == 0;
}

// A python3 child process whose first output line ends with its port. It never outlives the
// test: it is killed with its process group when the object goes, and by the kernel when the
// test program dies first (PR_SET_PDEATHSIG). It holds none of the test's descriptors, so
// the output pipe of whoever runs the test closes when the test ends: its standard error goes
// to a file of its own, shown when the test has failed.
class Process
{
  public:
    // `command` is a shell command line; its first word is exec'd in place of the shell, so
    // that the server itself is the child the kernel kills with the test.
    bool Start(const std::string &command)
    {
        // A writable array and not a pointer to a literal, because mkstemp replaces the six X
        // characters in place.
        char errorName[] = "/tmp/qel-server-err-XXXXXX";
        errors = mkstemp(errorName);
        if (errors < 0)
            return false;
        // With its name gone at once, the file lives only as long as a descriptor to it is open,
        // so nothing is left in /tmp however the test ends. The destructor reads it back through
        // the descriptor.
        unlink(errorName);
        int fds[2];
        // On this failure pid is still -1, so the destructor closes the error file and kills
        // nothing.
        if (pipe(fds) != 0)
            return false;
        // Made before the fork: the child of a threaded program may not allocate.
        const std::string line = "exec " + command;
        // Taken before the fork, so that the child can compare it with the parent it finds later.
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0)
        {
            // Parent and child both make this call, so the group exists whichever of them runs
            // first. Processes the server starts itself, such as lighttpd under its launcher,
            // inherit the group and are killed with it.
            setpgid(0, 0);
            // Linux sends this signal when the thread that forked ends, not only when the whole
            // process does. Call Start from a thread that lives as long as the server is needed.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the test died between fork and prctl, the death signal was armed too late and
            // would never come. A changed parent id reveals that, and the child leaves by itself.
            if (getppid() != parent)
                _exit(127);
            // An empty standard input keeps the server from reading the terminal or pipe of
            // whoever runs the test.
            const int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, 0);
            // The copies on 0, 1 and 2 survive the loop below, which closes the originals, the
            // read end of the pipe among them.
            dup2(fds[1], 1);
            dup2(errors, 2);
            // Every other descriptor the test holds (the test runner's pipes among them) stays
            // with the test.
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            // The shell splits the command line into words, then its "exec" puts the server in its
            // place under the same process id. The line after this runs only when sh could not be
            // started; _exit is used there because exit would run the test program's exit handlers
            // and flush its copied output buffers a second time.
            execl("/bin/sh", "sh", "-c", line.c_str(), (char *)nullptr);
            _exit(127);
        }
        // The parent must drop its copy of the write end. Otherwise a child that dies without
        // printing would never produce an end of file, and the fgets below would wait forever.
        close(fds[1]);
        // Tested only after the write end is closed, so that a failed fork leaves neither end of
        // the pipe open.
        if (pid < 0)
        {
            close(fds[0]);
            return false;
        }
        // Fails once the child has already run exec, but by then the child has made its group
        // itself, so the result is not looked at.
        setpgid(pid, pid);
        // From here the stream owns the read end, and fclose closes both.
        FILE *out = fdopen(fds[0], "r");
        char first[512] = {};
        // Blocks, with no time limit, until the child prints a full line or closes its output.
        // This wait is what makes the port usable on return, since the Python servers listen
        // before they print. Python buffers output that goes to a pipe, so a command that does not
        // flush its first line would hang the test here.
        const bool read = out && fgets(first, sizeof(first), out);
        // The rest of the output is not read: the server's own log goes to stderr.
        if (out)
            fclose(out);
        // The child may still be running at this point; pid is set, so the destructor kills and
        // reaps it.
        if (!read)
            return false;
        // "port N" (our servers) or "Serving HTTP on 127.0.0.1 port N (...)" (http.server).
        const char *at = strstr(first, "port ");
        port = at ? atoi(at + 5) : 0;
        return port > 0;
    }
    // The order matters: the child is killed and reaped first, so its error output is complete
    // when it is read, and the descriptor is closed last.
    ~Process()
    {
        // The guard also protects other processes: with pid still at -1, the negated value below
        // would be 1 and would name the init process.
        if (pid > 0)
        {
            // A negative id addresses the whole process group, which Start gave the same number as
            // the child.
            kill(-pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait is short. It removes the zombie that would
            // otherwise stay until the test program ends.
            waitpid(pid, nullptr, 0);
        }
        if (errors >= 0)
        {
            // What the server said, for a test that failed.
            char text[4096];
            // Only the first 4095 bytes are shown, leaving room for the terminator. The child's
            // standard error shares its file offset with this descriptor, so a plain read would
            // begin where the child stopped writing and find nothing; pread starts at 0 and
            // ignores that offset. HasFailure looks at the test now running, so the object must go
            // out of scope before that test is over.
            const ssize_t length =
                ::testing::Test::HasFailure() ? pread(errors, text, sizeof(text) - 1, 0) : 0;
            // Skips three cases alike: no failure, a server that wrote nothing, and a pread that
            // returned -1.
            if (length > 0)
            {
                text[length] = '\0';
                std::fprintf(stderr, "A test server's standard error:\n%s\n", text);
            }
            close(errors);
        }
    }
    // Stays 0 until Start has read the child's first line, and is meaningful only after Start
    // returned true.
    int port = 0;

  private:
    // One object holds one server: a second Start would overwrite this id and the descriptor
    // below, and the first server would no longer be killed by the destructor.
    pid_t pid = -1;
    int errors = -1;
};

// Returns an empty string on failure. Callers should check for it, because a name appended to an
// empty folder becomes a path in the file system's root. The folder is not removed here.
inline std::string MakeTempDir()
{
    char pattern[] = "/tmp/qel-http-XXXXXX";
    const char *made = mkdtemp(pattern);
    return made ? made : "";
}

// Replaces an existing file and reports no error; the folder must already exist. The length comes
// from the string, so zero bytes in the middle are written too.
inline void WriteFile(const std::string &path, const std::string &bytes)
{
    // The stream is a temporary that is flushed and closed at the end of this statement, so a
    // server asked for the file right after the call finds all of its bytes.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file and an empty one both give an empty string. RecordedRequest relies on this, so a
// test can poll until the result is no longer empty.
inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The raw bytes of the n-th request the raw server recorded ("" when none).
inline std::string RecordedRequest(const std::string &log, int n)
{
    // Must match the name the raw server builds: requests count from 0 over all connections, and n
    // = 7 gives "/req-007.bin". Numbers are given once a request's body has been read, so parallel
    // requests are numbered in the order they were completed, not the order they connected. Even
    // the longest int fits in the 32 characters.
    char name[32];
    snprintf(name, sizeof(name), "/req-%03d.bin", n);
    return ReadFile(log + name);
}

// Returns the path to put into a command for Process. That command is split by a shell, so a
// folder with spaces in its name would need quoting there.
inline std::string Script(const std::string &folder, const char *name, const char *source)
{
    const std::string path = folder + "/" + name;
    WriteFile(path, source);
    return path;
}

// A listening socket on 127.0.0.1 with its port; -1 when it cannot be made.
inline int Listen(u16 &port, int backlog = 16)
{
    // A failure here is caught by the combined test below, which checks the descriptor before
    // using it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed address asks for port 0, so bind lets the kernel pick a free one, and getsockname
    // then overwrites the address with the real port. The calls depend on each other in this
    // order, and the first failure stops the chain, leaving the caller's port unchanged.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // The address holds the port in network byte order: on a little-endian machine port 8080
    // (0x1F90) would read as 0x901F without the conversion.
    port = ntohs(address.sin_port);
    return fd;
}

// A listener on 127.0.0.1 whose accept queue is full: the kernel drops every further SYN,
// as a host that drops connection attempts does, so a connect to its port stays under way
// until its own time limit (a blocking one for about two minutes).
class FullListener
{
  public:
    bool Open()
    {
        // Even with a backlog of 0, Linux queues a connection, so Open fills the queue by trying
        // and does not count on an exact size.
        listener = Listen(port, 0);
        if (listener < 0)
            return false;
        sockaddr_in address;
        std::memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connections that are never accepted fill the queue; the first one left pending
        // shows SYNs are dropped from now on.
        for (int i = 0; i < 16; ++i)
        {
            // Non-blocking, so that connect returns at once and the poll below, not the kernel's
            // long connect timeout, decides how long to wait.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Stored before the outcome is known, so the destructor closes it on every path. The
            // sockets must stay open because they are what occupies the queue.
            fillers.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
                continue;
            pollfd entry = {fd, POLLOUT, 0};
            // A poll result of 0 means the handshake did not finish in 200 ms, although on
            // loopback it normally takes far less: the queue is full. A nonzero result means this
            // connection is settled, so the loop tries another. The errno test comes first because
            // poll may change errno.
            if (errno == EINPROGRESS && ::poll(&entry, 1, 200) == 0)
                return true;
        }
        // None of the 16 attempts was left pending, so the listener cannot stand in for a silent
        // host and the test should not go on with it.
        return false;
    }
    ~FullListener()
    {
        for (int fd : fillers)
            ::close(fd);
        if (listener >= 0)
            ::close(listener);
    }
    // Set as soon as the listener exists, so a nonzero value alone does not show that the queue is
    // full; the result of Open does.
    u16 port = 0;

  private:
    int listener = -1;
    // Holds the queued connections and the one left pending, for as long as the object lives.
    std::vector<int> fillers;
};

// Deterministic bytes of every value.
inline std::string Pattern(size_t size, unsigned seed)
{
    // The same size and seed give the same bytes on every run, so a test can rebuild the expected
    // content and need not keep it. A longer pattern begins with the shorter one of the same seed.
    std::string bytes(size, '\0');
    unsigned state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        // Unsigned arithmetic wraps by definition, so overflow is part of the sequence. With seed
        // 1 the first state is 1103527590; shifted right by 16 that is 16838, whose low byte,
        // 0xC6, is the first byte.
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of such a generator repeat quickly: the lowest
        // eight have a cycle of 256 steps, and a range served from an offset wrong by a multiple
        // of 256 would then look correct.
        bytes[i] = char(state >> 16);
    }
    return bytes;
}
} // namespace loopback
