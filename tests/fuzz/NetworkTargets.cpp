// Fuzz targets of the network's readers of outside bytes: the network environment document
// the authentication server answers (URL-decoded, logged without its session tokens,
// parsed and applied to the environment and the game), HTTP response header blocks as the
// HTTP client splits and reads them, whole HTTP responses through a request's socket
// reader, and the multiplayer connection's whole processing of what a peer sends (system
// messages, message records relayed to other peers, voice forwarded and decoded).
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/HTTP/HTTPURL.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "ClientCore/Network/QMBIN/QMBINFrame.h"
#include "ClientCore/Network/QMBIN/QMBINFrameBytes.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
void RunEnvironmentDocument(const uint8_t *data, size_t size)
{
    InitEngine();
    Game *game = Game::Create();
    GameManager *manager = new GameManager();
    NetworkManager *network = new NetworkManager();
    if (!game || !network->Init(Kernel::GetInstance(), manager))
        std::abort();
    manager->SetNetworkManager(network);
    manager->SetGame(game, String("file:///fuzz/QelMain.qmk"));
    network->GetEnvironment()->status = NetworkEnvironment::kStatusPending;
    // The whole answer at once, then the same bytes as a second answer over the first.
    for (int pass = 0; pass < 2; ++pass)
        NetworkManager::OnEnvironmentResponse(data, (s32)size, (u32)size, true, "", nullptr, network);
    delete manager;
    delete network;
    game->Release();
}

void RunHTTPResponse(const uint8_t *data, size_t size)
{
    u32 headerSize = 0;
    const bool complete = HTTPRequest::SplitResponse(data, (u32)size, headerSize);
    if (complete && (headerSize > size || headerSize == 0))
        __builtin_trap();
    String headers;
    headers.AppendBytes(complete ? headerSize : (u32)size, data);
    String text;
    u32 number = 0;
    for (u32 kind :
         {HTTPRequest::kHeaderStatus, HTTPRequest::kHeaderCookies, HTTPRequest::kHeaderContentLength,
          HTTPRequest::kHeaderLastModified, HTTPRequest::kHeaderETag, HTTPRequest::kHeaderTransferCoding})
        HTTPRequest::ParseResponseHeader(headers, kind, &text, &number);
    // A redirect's Location as the client follows it.
    String location, host;
    u32 port = 0;
    bool https = false;
    if (HTTPRequest::FindHeaderValue(headers, "Location", location))
        HTTPURL::Split(location, host, port, https);
    // Every value read stops before a line end: nothing read can start a header line.
    if (std::strpbrk(text.GetBuffer(), "\r\n") || std::strpbrk(location.GetBuffer(), "\r\n"))
        __builtin_trap();
}

namespace
{
// The remote users of the multiplayer target: the one whose link receives the bytes, and
// another reached through a link of its own.
constexpr u32 kSpeaker = 5;
constexpr u32 kListener = 6;

using qmbinbytes::Frame;
using qmbinbytes::PutU32;

std::string VoiceFrame(u32 sender, u32 format, const std::string &data)
{
    std::string payload;
    PutU32(payload, u32(data.size()));
    PutU32(payload, format);
    return Frame('N', sender, 0, payload + data);
}

// The most any stream keeps waiting: a few seconds of stereo PCM at the highest rate (a
// stream set up again at another rate may still hold what came at the first).
constexpr u64 kMostWaiting = 65535ull * SNDStream::kMaxPendingSeconds * 2 * 2;

// The converter's passes on this thread: the voice streams decode what they hold and the
// mix takes it. What waits in a stream stays within its bounds.
void RunConverter(SNDConverterThread &converter, QMBINConnectionManager *connections)
{
    for (int pass = 0; pass < 8; ++pass)
        converter.RunPass(0.05);
    for (u32 i = 0; i < connections->GetConnectionCount(); ++i)
    {
        SNDStream *stream = connections->GetConnectionAt(i)->GetVoiceStream();
        if (!stream)
            continue;
        stream->LockInput();
        const u32 waiting = stream->GetInput().GetSize() - stream->GetReadPosition();
        stream->UnlockInput();
        if (waiting > kMostWaiting || stream->GetOutput()->data.GetSize() > 2 * kMostWaiting)
            __builtin_trap();
    }
}

// What a connection may keep for its peer stays within its bound.
void CheckQueues(QMBINConnectionManager *connections)
{
    Buffer queued, streams;
    for (u32 i = 0; i < connections->GetConnectionCount(); ++i)
    {
        connections->GetConnectionAt(i)->CopySendQueue(queued);
        connections->GetConnectionAt(i)->CopyStreamSendQueue(streams);
        if (u64(queued.GetSize()) + streams.GetSize() > QMBINConnection::kMaxQueuedBytes)
            __builtin_trap();
    }
}

QMBINConnection *Accepted(QMBINConnectionManager *connections, u32 user)
{
    QMBINConnection *link = connections->CreateConnection();
    if (!link)
        std::abort();
    link->SetOutgoing(false);
    connections->RegisterUser(link, user);
    return link;
}

bool Listed(QMBINConnectionManager *connections, const QMBINConnection *link)
{
    for (u32 i = 0; i < connections->GetConnectionCount(); ++i)
        if (connections->GetConnectionAt(i) == link)
            return true;
    return false;
}
} // namespace

void RunQMBINConnection(const uint8_t *data, size_t size)
{
    InitEngine();
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    if (!sound)
        std::abort();
    // The decoder's steps run on this thread, between the updates.
    SNDConverterThread &converter = sound->GetConverterThread();
    converter.SetManualPasses(true);
    ClientSession session;
    session.manager->AddNewGamePlayer(kSpeaker, 4);
    session.manager->AddNewGamePlayer(kListener, 4);
    GamePlayer *speaker = session.game->GetPlayer(kSpeaker);
    speaker->AddUserToDiffusionList(kListener);
    speaker->AddUserToDiffusionList(session.game->GetDefaultUserID());
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    const u32 length = size > 0xFFFFu ? 0xFFFFu : u32(size);

    // As a client receives them from its server: each update processes its system frames,
    // its message records and its voice, which the converter then decodes.
    QMBINConnection *server =
        connections->CreateConnection(QMBINConnection::kRoleSystem | QMBINConnection::kRoleMessages);
    if (!server)
        std::abort();
    server->TakeReceived(length, data);
    connections->Update();
    connections->Update();
    RunConverter(converter, connections);
    connections->CloseSessionConnections();

    // As a serving player receives them, in two pieces, from a client that speaks for one
    // user: scene and broadcast messages are relayed, and voice forwarded, to the other
    // client; what this player's users hear plays here.
    connections->SetServing(true);
    QMBINConnection *client = Accepted(connections, kSpeaker);
    Accepted(connections, kListener);
    client->TakeReceived(length / 2, data);
    connections->Update();
    // A link that the first half had removed is gone now.
    if (Listed(connections, client))
        client->TakeReceived(length - length / 2, data + length / 2);
    connections->Update();
    connections->Update();
    RunConverter(converter, connections);
    CheckQueues(connections);
    connections->SetServing(false);
    connections->CloseSessionConnections();

    // The bytes as the voice a peer sends (ADPCM blocks, or raw bytes that are not),
    // at the rate and channels of the first word when the device can play them: they must
    // reach the stream's decoder.
    u32 format = 8000 | 1u << 16;
    if (length >= 4)
    {
        const u32 word = u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16 | u32(data[3]) << 24;
        const u32 channels = (word >> 16) & 0xFF;
        if ((word & 0xFFFF) >= 1000 && (channels == 1 || channels == 2))
            format = word;
    }
    const std::string voice(reinterpret_cast<const char *>(data), length < 16384 ? length : 16384);
    if (!voice.empty())
    {
        // The frames above may have sent the speaker away.
        session.manager->AddNewGamePlayer(kSpeaker, 4);
        QMBINConnection *peer = connections->CreateConnection();
        const std::string frame = VoiceFrame(kSpeaker, format, voice);
        peer->TakeReceived(u32(frame.size()), frame.data());
        connections->Update();
        SNDStream *stream = peer->GetVoiceStream();
        if (!stream || !converter.IsListed(stream))
            __builtin_trap();
        stream->LockInput();
        const bool reached = stream->GetInput().GetSize() != 0;
        stream->UnlockInput();
        if (!reached)
            __builtin_trap();
        RunConverter(converter, connections);
        // Another format sets the stream up again.
        const std::string again = VoiceFrame(kSpeaker, 11025 | 1u << 16, voice);
        peer->TakeReceived(u32(again.size()), again.data());
        connections->Update();
        RunConverter(converter, connections);
        connections->CloseSessionConnections();
    }
}

void RunHTTPTransfer(const uint8_t *data, size_t size)
{
    // Byte 0: how many bytes each write carries (16 to 64 Ki); byte 1: whether the request
    // resumes a body (asking for a range); the rest is the response as the server sends it,
    // then closes.
    if (size < 2)
        return;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        std::abort();
    const size_t piece = size_t(16) << (data[0] % 13);
    HTTPRequest request;
    request.kind = HTTPRequest::kKindGet;
    request.socket = pair[0];
    request.rangeStart = data[1] & 1 ? 1000 : 0;
    // The transport's reads while bytes wait, and the main thread taking a held body.
    const auto receive = [&]
    {
        int waiting = 0;
        while (!request.done && ::ioctl(pair[0], FIONREAD, &waiting) == 0 && waiting > 0)
        {
            if (request.IsBodyHeld())
                request.responseBody.Empty(false);
            request.Receive();
        }
    };
    for (size_t at = 2; at < size && !request.done;)
    {
        const ssize_t n = ::send(pair[1], data + at, piece < size - at ? piece : size - at, MSG_DONTWAIT);
        if (n > 0)
            at += size_t(n);
        receive();
    }
    // The server closes: the reader takes what is left, then the end.
    ::shutdown(pair[1], SHUT_WR);
    for (int read = 0; read < 64 && !request.done; ++read)
    {
        if (request.IsBodyHeld())
            request.responseBody.Empty(false);
        request.Receive();
    }
    ::close(pair[1]);
    // The promises of the reader: a bounded header block, no body past its length, and
    // a body reported whole only when it is.
    if (request.responseHeaders.GetCharCount() > HTTPConnectionManager::kMaxHeaderBytes)
        __builtin_trap();
    if (!request.noContentLength && request.transferred > request.contentLength)
        __builtin_trap();
    if (request.done && request.statusOk && !request.noContentLength && !request.responseHeaders.IsEmpty() &&
        request.transferred != request.contentLength)
        __builtin_trap();
}

void NetworkSeeds(SeedWriter seed)
{
    seed("EnvironmentDocument", "login.txt",
         "%3CR%3E%3CN%3E%3CSS+n%3D%22game%22+u%3D%22127.0.0.1%3A5354%22+s%3D%22room%22%2F%3E"
         "%3CES+u%3D%22http%3A%2F%2F127.0.0.1%2Fenv%22+m%3D%22POST%22+s%3D%22k%3D1%22%2F%3E"
         "%3CAS+u%3D%22http%3A%2F%2F127.0.0.1%2Fauth%22%2F%3E%3CDS+u%3D%22LOCAL%22%2F%3E%3C%2FN%3E"
         "%3CU%3E%3CL+idu%3D%2242%22%2F%3E%3C%2FU%3E%3CVE+i%3D%220%22+n%3D%22Cfg%22%3E%3CV+t%3D%221%22+"
         "n%3D%22lives%22%3E3%3C%2FV%3E%3C%2FVE%3E%3C%2FR%3E");
    seed("EnvironmentDocument", "plain.xml",
         "<Network><Network><QelServer name='a' url='h' session=\"x\" ids=y /><EnvServer url=LOCAL />"
         "</Network><Users><Local userId=\"INVALID\"/><Local userId=\"-1\"/></Users></Network>");
    seed("HTTPResponse", "ok.txt",
         "HTTP/1.0 200 OK\r\nContent-Length: 12\r\nLast-Modified: Tue, 01 Jan 2030 00:00:00 GMT\r\n"
         "ETag: \"abc\"\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n\r\nhello world!");
    seed("HTTPResponse", "redirect.txt",
         "HTTP/1.0 302 Found\nLocation: http://127.0.0.1:8080/next?x=1\ntransfer-coding: chunked\n\n");
    seed("HTTPTransfer", "whole.txt",
         std::string("\x05\x00", 2) +
             "HTTP/1.0 200 OK\r\nContent-Length: 12\r\nSet-Cookie: a=1\r\n\r\nhello world!");
    seed("HTTPTransfer", "range.txt",
         std::string("\x00\x01", 2) + "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes "
                                      "1000-1004/1005\r\nContent-Length: 5\r\n\r\nabcde");
    seed("HTTPTransfer", "nolength.txt",
         std::string("\x40\x00", 2) + "HTTP/1.0 200 OK\n\n" + std::string(3000, 'x'));

    // A client's session as a serving player receives it: the handshake, an announce, a
    // scene join, a diffusion list, a hello, a scene message, and voice (one ADPCM block).
    std::string sessionFrames;
    const auto word = [](u32 value)
    {
        std::string out;
        PutU32(out, value);
        return out;
    };
    sessionFrames += Frame('T', 42, 4096, std::string(1, '\2') + word(0));
    sessionFrames += Frame('S', kSpeaker, 4, word(0));
    sessionFrames += Frame('T', kSpeaker, 1, word(0) + word(8) + std::string("Default", 8));
    sessionFrames += Frame('T', kSpeaker, 16, word(3));
    sessionFrames += Frame('T', kSpeaker, 64, word(0) + word(2) + word(kListener) + word(kSpeaker));
    sessionFrames += Frame('T', kSpeaker, 256, "");
    const std::string record = std::string("\x0d\x00\x22", 3) + word(4) + word(4) + std::string("Box", 4);
    sessionFrames += Frame('B', kSpeaker, 4, record);
    std::string block = "U";
    block += std::string("\x10\x00\x00", 3);
    for (int i = 0; i < 256; ++i)
        block.push_back(char(0x17 + i));
    sessionFrames += VoiceFrame(kSpeaker, 8000 | 1u << 16, block);
    seed("QMBINConnection", "session.bin", sessionFrames);
    // A server's answers to a client: the session list with a given user ID, a remote user's
    // announce and scene, its voice in stereo at 11025 Hz, and its leave.
    std::string answers = word(11025 | 2u << 16);
    answers += Frame('Y', 7, 4, word(1) + word(8) + std::string("Default", 8) + word(3) + "U" + word(7));
    answers += Frame('Y', kSpeaker, 1, word(0) + word(8) + std::string("Default", 8));
    answers += Frame('Y', kSpeaker, 16, word(4));
    answers += VoiceFrame(kSpeaker, 11025 | 2u << 16, block + block);
    answers += Frame('Y', kSpeaker, 2, "");
    seed("QMBINConnection", "answers.bin", answers);
}
} // namespace fuzz
