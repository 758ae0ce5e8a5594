// Two players on this machine, each a whole engine in its own process: the client joins the
// server's game, both see each other's users, an AI event crosses and the server hears the
// client's voice in the WAV file of OpenAL Soft's wave driver. A python3 peer that
// knows only the frame tables checks the wire format from both sides.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Network/QMBIN/QMBINPlayerProcess.h"
#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

using qmbintest::Child;
using qmbintest::FreePort;
using qmbintest::PlayerPack;

namespace
{
// The frame tables as a peer of another make reads them: little-endian, a 17-byte header.
const char *const kPeerScript = R"PY(
import socket, struct, sys, time

MAGICS = (b"SMN3", b"SMS3")

def frame(letter, id1, kind, payload=b""):
    return b"SMN3" + letter + struct.pack("<III", len(payload), id1, kind) + payload

def frames(sock, seconds):
    sock.settimeout(0.2)
    data = b""
    end = time.time() + seconds
    while time.time() < end:
        try:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
        except socket.timeout:
            pass
    out = []
    at = 0
    while at + 17 <= len(data):
        if data[at:at + 4] not in MAGICS:
            print("FAIL garbage at %d" % at)
            return out
        letter = data[at + 4:at + 5]
        length, id1, id2 = struct.unpack_from("<III", data, at + 5)
        out.append((letter, id1, id2, data[at + 17:at + 17 + length]))
        at += 17 + length
    if at != len(data):
        print("FAIL %d bytes after the last frame" % (len(data) - at))
    return out

def sessions(payload):
    count, = struct.unpack_from("<I", payload, 0)
    at, found = 4, []
    for _ in range(count):
        n, = struct.unpack_from("<I", payload, at)
        name = payload[at + 4:at + 4 + n]
        users, = struct.unpack_from("<I", payload, at + 4 + n)
        found.append((name, users))
        at += 8 + n
    return found, payload[at:]

def check(what, condition):
    print(("OK " if condition else "FAIL ") + what)

def client(port, game):
    # A first-level client: 'S' frames, a placeholder user ID.
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall(frame(b"S", 0, 4, struct.pack("<I", game)))
    got = frames(sock, 1.0)
    joins = [f for f in got if f[2] == 4]
    check("one game join answer", len(joins) == 1)
    check("no create-connection answer", not [f for f in got if f[2] == 4096])
    letter, id1, kind, payload = joins[0]
    check("answered at the first level", letter == b"S")
    found, rest = sessions(payload)
    check("the session Default", found and found[0][0] == b"Default\0")
    check("the given ID after U", len(rest) == 5 and rest[:1] == b"U")
    given, = struct.unpack_from("<I", rest, 1)
    check("the join is about the given ID", id1 == given)
    sock.sendall(frame(b"S", given, 256))
    answers = [f for f in frames(sock, 1.0) if f[2] == 512]
    check("a hello answer about the user", answers and answers[0][1] == given and answers[0][3] == b"")
    print("GIVEN %d" % given)
    sock.close()

def server(port, game):
    # Serves one player at the second level and gives it user 77.
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    print("LISTENING")
    sys.stdout.flush()
    sock, _ = listener.accept()
    got = frames(sock, 1.0)
    check("the handshake first", len(got) >= 2 and got[0][2] == 4096 and got[1][2] == 4)
    letter, old, kind, payload = got[0]
    check("create connection 'T', version 2 and the game", letter == b"T" and payload == b"\x02" + struct.pack("<I", game))
    letter, id1, kind, payload = got[1]
    check("game join 'S' with the game", letter == b"S" and id1 == old and payload == struct.pack("<I", game))
    sock.sendall(frame(b"Y", 77, 4096, b"\x02U" + struct.pack("<II", old, 77)))
    sock.sendall(frame(b"Y", 77, 4, struct.pack("<I", 1) + struct.pack("<I", 8) + b"Default\0" + struct.pack("<I", 2)))
    got = frames(sock, 2.0)
    announces = [f for f in got if f[2] == 1]
    check("the user announce about 77", announces and announces[0][1] == 77 and announces[0][0] == b"T")
    if announces:
        payload = announces[0][3]
        game_id, n = struct.unpack_from("<II", payload, 0)
        check("the announce names the game and session", game_id == game and payload[8:] == b"Default\0" and n == 8)
    scenes = [f for f in got if f[2] == 16]
    check("the scene join about 77", scenes and scenes[0][1] == 77 and scenes[0][3] == struct.pack("<I", 3))
    sock.close()

if sys.argv[1] == "client":
    client(int(sys.argv[2]), int(sys.argv[3], 16))
else:
    server(int(sys.argv[2]), int(sys.argv[3], 16))
)PY";

class QMBINTwoPlayersTest : public ::testing::Test
{
  protected:
    std::string Path(const char *name) const { return dir.Path() + "/" + name; }
    std::string PeerScript()
    {
        const std::string path = Path("peer.py");
        TestTempDir::WriteFile(path, kPeerScript);
        return path;
    }
    std::string GamePack() { return PlayerPack(dir.Path()); }
    static std::string Identifier(const Child &player)
    {
        const std::string text = player.Text();
        const size_t at = text.find("game identifier ");
        return at == std::string::npos ? "0" : text.substr(at + 16, 8);
    }
    static size_t Count(const std::string &text, const std::string &part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
    TestTempDir dir;
};
} // namespace

TEST_F(QMBINTwoPlayersTest, AClientJoinsTheServersGameAndAnAIEventCrosses)
{
    const std::string port = std::to_string(FreePort());
    Child server;
    Child client;
    // The server plays into a WAV file.
    const std::string wav = Path("server.wav");
    TestTempDir::WriteFile(Path("alsoft.conf"),
                           "drivers = wave\n[general]\nchannels = mono\nfrequency = 44100\n"
                           "sample-type = int16\n[wave]\nfile = " +
                               wav + "\n");
    server.Start({QEL_QMBIN_PLAYER, "server", port, "6", GamePack()}, Path("server.log"),
                 {"ALSOFT_CONF=" + Path("alsoft.conf"), "ALSOFT_DRIVERS"});
    ASSERT_TRUE(server.WaitFor("Server created on port " + port));
    client.Start({QEL_QMBIN_PLAYER, "client", port, "3", GamePack()}, Path("client.log"));
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_EQ(server.Wait(), 0);
    const std::string serverLog = server.Text();
    const std::string clientLog = client.Text();
    // The client named the server and the session in its kernel's table, as scripts do:
    // the synchronisation connected, joined, and shows both states connected and the
    // session with the server's user count when it answered the join.
    EXPECT_NE(clientLog.find("----- BuildHostName 127.0.0.1:" + port + " - \n"), std::string::npos)
        << clientLog;
    EXPECT_NE(clientLog.find("network status 2 server state 2 session state 2\n"), std::string::npos)
        << clientLog;
    EXPECT_NE(clientLog.find("session 'Default' users 1\n"), std::string::npos) << clientLog;
    EXPECT_NE(serverLog.find("network status 2 server state 2 session state 2\n"), std::string::npos)
        << serverLog;
    // Both play the pack's game.
    EXPECT_NE(serverLog.find("game 'Duel' from " + GamePack()), std::string::npos) << serverLog;
    EXPECT_NE(clientLog.find("game 'Duel' from " + GamePack()), std::string::npos) << clientLog;

    // The server's own user takes the counter's first ID (6), the client the next.
    EXPECT_NE(serverLog.find("to 0x00000006"), std::string::npos) << serverLog;
    EXPECT_NE(clientLog.find("Changed default user ID from 00000000 to 0x00000007"), std::string::npos)
        << clientLog;
    EXPECT_NE(serverLog.find("GameManager::AddNewGamePlayer 7, 0"), std::string::npos);
    EXPECT_NE(clientLog.find("GameManager::AddNewGamePlayer 6, 0"), std::string::npos);
    // Each sees the other's user as a remote player; the client's is in scene 3. The client
    // stops first: its user leaves the server's game as its link closes.
    EXPECT_NE(serverLog.find("users: 6 local 0, 7 remote 3\n"), std::string::npos) << serverLog;
    EXPECT_NE(clientLog.find("user 6 remote 1 scene 0"), std::string::npos) << clientLog;
    EXPECT_NE(serverLog.rfind("users: 6 local 0\n"), std::string::npos) << serverLog;
    EXPECT_GT(serverLog.rfind("users: 6 local 0\n"), serverLog.find("users: 6 local 0, 7 remote 3\n"))
        << serverLog;
    EXPECT_NE(serverLog.find("user 6 remote 0 scene 0\n"), std::string::npos) << serverLog;
    EXPECT_EQ(serverLog.find("user 7 remote"), std::string::npos) << serverLog;
    EXPECT_EQ(Count(serverLog, "onHit received: 1 argument(s), first 7"), 1u) << serverLog;
    EXPECT_EQ(Count(clientLog, "onHit received"), 0u);

    // The client's 440 Hz voice: some half second of the server's output holds it (the whole
    // output: on a loaded machine the client joins late, and the server waits for it to leave).
    // The pitch is taken from the tone's cycles: live voice plays from an empty queue, and the
    // dithered gaps where its slot ran dry would count as crossings.
    int voiced = 0;
    std::string figures;
    const std::vector<s16> samples = SoundTest::WaveSamples(wav);
    s32 peak = 0;
    SoundTest::Onset(samples, peak);
    const double seconds = double(samples.size()) / 44100.0;
    for (double start = 0.5; start + 0.5 <= seconds; start += 0.5)
    {
        const double amplitude = SoundTest::SoxStat(wav, "Maximum amplitude", start, 0.5);
        const size_t from = (size_t)(start * 44100.0);
        const double frequency = SoundTest::TonePitch(samples, from, from + 22050, peak);
        figures +=
            std::to_string(start) + ": " + std::to_string(amplitude) + " " + std::to_string(frequency) + "\n";
        if (amplitude > 0.05 && frequency > 420.0 && frequency < 460.0)
            ++voiced;
    }
    EXPECT_GE(voiced, 1) << figures;
}

TEST_F(QMBINTwoPlayersTest, APeerWrittenFromTheFrameTablesAgreesWithThePlayer)
{
    const std::string script = PeerScript();
    // The peer as a first-level client of the player's server.
    {
        const std::string port = std::to_string(FreePort());
        Child player;
        player.Start({QEL_QMBIN_PLAYER, "server", port, "3", GamePack()}, Path("served.log"));
        ASSERT_TRUE(player.WaitFor("Server created on port " + port));
        Child peer;
        peer.Start({"/usr/bin/python3", script, "client", port, Identifier(player)}, Path("peer-client.log"));
        EXPECT_EQ(peer.Wait(), 0);
        EXPECT_EQ(player.Wait(), 0);
        const std::string checks = peer.Text();
        EXPECT_EQ(Count(checks, "OK "), 7u) << checks;
        EXPECT_EQ(Count(checks, "FAIL"), 0u) << checks;
        // The player's own user had 6: the peer's placeholder became 7.
        EXPECT_NE(checks.find("GIVEN 7"), std::string::npos) << checks;
    }
    // The peer as the server of a second-level player.
    {
        const std::string port = std::to_string(FreePort());
        Child peer;
        Child player;
        // The peer needs the game identifier first: a player that only prints it.
        player.Start({QEL_QMBIN_PLAYER, "client", "1", "0", GamePack()}, Path("identifier.log"));
        EXPECT_EQ(player.Wait(), 0);
        peer.Start({"/usr/bin/python3", script, "server", port, Identifier(player)}, Path("peer-server.log"));
        ASSERT_TRUE(peer.WaitFor("LISTENING"));
        player.Start({QEL_QMBIN_PLAYER, "client", port, "3", GamePack()}, Path("joined.log"));
        EXPECT_EQ(peer.Wait(), 0);
        EXPECT_EQ(player.Wait(), 0);
        const std::string checks = peer.Text();
        EXPECT_EQ(Count(checks, "OK "), 6u) << checks;
        EXPECT_EQ(Count(checks, "FAIL"), 0u) << checks;
        EXPECT_NE(player.Text().find("to 0x0000004d"), std::string::npos) << player.Text();
    }
}

TEST_F(QMBINTwoPlayersTest, APlayerLeavesNoDataFolderBehind)
{
    const auto folderOf = [](const Child &player)
    {
        const std::string text = player.Text();
        const size_t at = text.find("data folder ");
        return at == std::string::npos ? std::string() : text.substr(at + 12, text.find('\n', at) - at - 12);
    };
    // A server stopped by SIGTERM while it plays, as tests stop one.
    const std::string port = std::to_string(FreePort());
    Child server;
    server.Start({QEL_QMBIN_PLAYER, "server", port, "30", GamePack()}, Path("stopped.log"));
    ASSERT_TRUE(server.WaitFor("Server created on port " + port)) << server.Text();
    const std::string stopped = folderOf(server);
    ASSERT_FALSE(stopped.empty()) << server.Text();
    EXPECT_EQ(::access(stopped.c_str(), F_OK), 0);
    server.Stop();
    EXPECT_NE(::access(stopped.c_str(), F_OK), 0) << stopped;
    // A player that fails: its pack is missing.
    Child failed;
    failed.Start({QEL_QMBIN_PLAYER, "client", port, "1", Path("missing.qmk")}, Path("failed.log"));
    EXPECT_EQ(failed.Wait(), 1) << failed.Text();
    const std::string left = folderOf(failed);
    ASSERT_FALSE(left.empty()) << failed.Text();
    EXPECT_NE(::access(left.c_str(), F_OK), 0) << left;
}
