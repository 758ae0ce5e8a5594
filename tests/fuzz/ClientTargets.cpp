// Fuzz targets of the client's readers and the text conversions: cache entry files with
// the response headers they are checked against, the URL, HTML, number, UTF-8, path and
// decompression helpers on raw bytes, queued message records from peers as the game
// manager peeks, frames, forwards and hands them to native handlers, and users'
// environments as the environment server sends them and as local files (.qms) hold them.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/EnvironmentXML.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/UTF8.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// The text up to the first NUL, as the engine's Strings hold it.
String TextOf(const uint8_t *data, size_t size)
{
    String text;
    const void *nul = std::memchr(data, 0, size);
    text.AppendBytes(nul ? (u32)(static_cast<const uint8_t *>(nul) - data) : (u32)size, data);
    return text;
}
} // namespace

void RunCacheEntry(const uint8_t *data, size_t size)
{
    InitEngine();
    // The input is the entry file; the part behind its first line break doubles as the
    // response header it is checked against.
    const std::string path = WriteDataFile("Cache/fuzz.qmc", data, size);
    const uint8_t *lineEnd = static_cast<const uint8_t *>(std::memchr(data, '\n', size));
    const size_t headerStart = lineEnd ? (size_t)(lineEnd - data) + 1 : size;
    const String response = TextOf(data + headerStart, size - headerStart);
    CacheEntry entry;
    entry.path = path.c_str();
    // The seeds' entry name: a header written for another entry is refused before its fields.
    entry.name = "http://127.0.0.1/a.qmk";
    entry.HasDownloadedHeader();
    if (entry.LoadCacheHeader())
        entry.CheckCacheHeader(response);
    entry.IsStoredEntry();
    CacheEntry fresh;
    fresh.path = path.c_str();
    fresh.CheckCacheHeader(response);

    // The header the cache writes for the input's first line as the name and the rest as the
    // ETag, short or long form, reads back as that entry's whole.
    CacheEntry written;
    written.name = TextOf(data, headerStart);
    written.entityTag = response;
    written.contentLength = " 0";
    Buffer header;
    u32 lengthAt;
    bool nameKept = false;
    if (!written.BuildCacheHeader(1, header, lengthAt, &nameKept))
        return;
    written.path = WriteDataFile("Cache/written.qmc", header.GetData(), header.GetSize()).c_str();
    if (nameKept && (!written.LoadCacheHeader() || written.headerLength != header.GetSize()))
        __builtin_trap();
}

void RunText(const uint8_t *data, size_t size)
{
    const String text = TextOf(data, size);

    // URL encoding: what it encodes decodes back to the same text.
    String url(text);
    url.EncodeURL();
    url.DecodeURL();
    if (url.Compare(text, true) != 0)
        __builtin_trap();
    String decoded(text);
    decoded.DecodeURL();
    String html(text);
    html.EncodeHTML();
    html.DecodeHTML();
    html = text;
    html.DecodeHTML();

    float number;
    u32 unsignedNumber;
    s32 signedNumber;
    bool flag;
    text.ToFloat(&number);
    text.ToUInt(&unsignedNumber);
    text.ToInt(&signedNumber);
    text.ToBool(&flag);

    // UTF-8 one sequence at a time; a sequence never reaches past the NUL.
    const char *p = text.GetBuffer();
    const char *end = p + text.GetCharCount();
    while (p < end)
    {
        s32 codePoint;
        const u32 length = UTF8::Decode(p, codePoint);
        if (p + length > end)
            __builtin_trap();
        char encoded[8];
        UTF8::Encode((u32)codePoint, encoded);
        p += length ? length : 1;
    }

    String head, tail, normalized(text);
    text.SplitAtLastSlash(head, tail, true);
    text.GetDirectoryPart(false, true);
    PakFile::NormalizePath(normalized);

    // Raw streams into a destination of a size the caller would know.
    const u32 room = size ? data[0] * 257u : 0;
    std::vector<u8> out(room + 1);
    u32 produced = room;
    Compression::UncompressZlib(data, (u32)size, out.data(), &produced);
    produced = room;
    Compression::UncompressUCL(data, (u32)size, out.data(), &produced);
}
namespace
{
// What the scripts do with a user's environment once it is there: saved to the local file and
// read back whole, by wildcard and by name, merged, and written as the server's document.
void UseEnvironment(ClientSession &session)
{
    GamePlayer *user = session.User();
    if (!user)
        return;
    GameManager *manager = session.manager;
    const String name("fuzz");
    manager->SaveEnvironmentVariable(user, name, String("*"));
    manager->LoadEnvironment(user, name);
    manager->LoadEnvironmentVariable(user, name, String("s*"));
    manager->SaveEnvironmentVariable(user, name, String("score"));
    Buffer document;
    if (EnvironmentXML::WriteEnvironment(user, name, &document) && document.Append(1, ""))
    {
        // Every document written reads back.
        XMLObject check;
        if (!check.Parse(reinterpret_cast<const char *>(document.GetData())))
            __builtin_trap();
    }
    manager->SaveEnvironment(user, name);
    manager->LoadEnvironment(user, name);
    // The next input starts without a file.
    std::remove((std::string(manager->GetSaveFolder().GetBuffer()) + "/fuzz.qms").c_str());
}
} // namespace

ClientSession::ClientSession()
    : game((InitEngine(), Game::Create())), manager(new GameManager()), network(new NetworkManager())
{
    if (!game || !network->Init(Kernel::GetInstance(), manager))
        std::abort();
    manager->SetNetworkManager(network);
    manager->SetGame(game, String("file:///fuzz/QelMain.qmk"));
}

ClientSession::~ClientSession()
{
    delete manager;
    delete network;
    game->Release();
}

GamePlayer *ClientSession::User() const
{
    return game->GetUserCount() ? game->GetUserAt(0) : nullptr;
}

void RunEnvironmentReply(const uint8_t *data, size_t size)
{
    InitEngine();
    ClientSession session;
    // The reply arrives in pieces, as the HTTP client hands it over.
    const size_t piece = size > 3 ? size / 3 : size;
    for (size_t at = 0; at < size; at += piece)
    {
        const size_t length = size - at < piece ? size - at : piece;
        NetworkManager::OnEnvironmentResponse(data + at, s32(length), u32(size), false, nullptr, nullptr,
                                              session.network);
    }
    NetworkManager::OnEnvironmentResponse(nullptr, 0, u32(size), true, nullptr, nullptr, session.network);
    session.manager->Update();
    UseEnvironment(session);
}

void RunEnvironmentFile(const uint8_t *data, size_t size)
{
    InitEngine();
    ClientSession session;
    GamePlayer *user = session.User();
    if (!user)
        return;
    const std::string folder = session.manager->GetSaveFolder().GetBuffer();
    mkdir(folder.c_str(), 0755);
    if (!TestTempDir::WriteFile(folder + "/fuzz.qms",
                                std::string(reinterpret_cast<const char *>(data), size)))
        std::abort();
    session.manager->LoadEnvironment(user, String("fuzz"));
    UseEnvironment(session);
}

namespace
{
// Reads every argument a native handler is given, so that a pointer out of the record shows.
void ReadArguments(u8 count, QelX::AIVariable *args, void *)
{
    volatile size_t sum = 0;
    for (u32 i = 0; i < count; ++i)
        if (args[i].type == QelX::AIVariable::kTypeString)
            sum = sum + std::strlen(args[i].stringValue);
}
} // namespace

void RunQueueRecordFrames(const uint8_t *data, size_t size)
{
    InitEngine();
    const u32 length = size > 0xFFFFFFu ? 0xFFFFFFu : u32(size);
    Buffer records;
    records.Append(length, data);

    // The peeks and the frame builders at every record the size words lead to.
    QMBINConnectionManager frames;
    Buffer frame;
    for (u32 at = 0; at < length;)
    {
        u32 user = 0;
        u32 scene = 0;
        String key;
        u8 count = 0;
        PeekMessageTarget(records, at, &user, &scene);
        PeekUserEventHandler(records, at, key, &count);
        u32 position = at;
        frames.BuildMessageFrame(records, position, 1, 2, &frame);
        const u32 recordSize = MessageRecord::RecordSize(records, at);
        at += recordSize ? recordSize : 1;
    }
    frames.BuildStreamFrame(&records, 1, 0, 11025, records);

    // The game manager's hook on the same bytes, forwarding while authenticated: user 5 is
    // reached through a connection, and every record's handler has a native function.
    Kernel *kernel = Kernel::GetInstance();
    ClientSession session;
    Game *game = session.game;
    GameManager *manager = session.manager;
    NetworkManager *network = session.network;
    manager->AddNewGamePlayer(5, 4);
    QMBINConnectionManager *connections = network->GetQMBINConnectionManager();
    QMBINConnection *link = connections->CreateConnection();
    link->SetOpen(true);
    link->SetJoined(true);
    connections->SetMainConnection(link);
    connections->RegisterUser(link, 5);
    const u32 status = kernel->GetNetworkServerTable()->status;
    kernel->GetNetworkServerTable()->status = NetworkServerTable::kStatusAuthenticated;
    Buffer raw;
    raw.Append(length, data);
    for (u32 at = 0; at < length;)
    {
        String key;
        if (PeekUserEventHandler(raw, at, key, nullptr))
            manager->AddMessageHandler(key.GetBuffer(), "", ReadArguments, nullptr);
        const u32 recordSize = MessageRecord::RecordSize(raw, at);
        at += recordSize ? recordSize : 1;
    }
    MessageQueue *queue = game->GetMessageQueue();
    queue->GetRecords().Append(length, data);
    for (u32 at = 0; at < length;)
    {
        const u32 recordSize = MessageRecord::RecordSize(queue->GetRecords(), at);
        manager->OnQueuedMessage(queue, at);
        at += recordSize ? recordSize : 1;
    }
    kernel->GetNetworkServerTable()->status = status;
}

void RunQMBINFrames(const uint8_t *data, size_t size)
{
    InitEngine();
    // The same bytes as received by a client from its server and, in two pieces, by a
    // serving player from a client; each update processes what they hold.
    ClientSession session;
    session.manager->AddNewGamePlayer(5, 4);
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    const u32 length = size > 0xFFFFu ? 0xFFFFu : u32(size);
    QMBINConnection *client = connections->CreateConnection();
    client->TakeReceived(length, data);
    connections->Update();
    connections->Update();
    connections->CloseSessionConnections();
    connections->SetServing(true);
    QMBINConnection *accepted = connections->CreateConnection();
    if (accepted)
    {
        accepted->SetOutgoing(false);
        connections->RegisterUser(accepted, 5);
        accepted->TakeReceived(length / 2, data);
        connections->Update();
        // A connection that the first half had removed is gone now.
        bool kept = false;
        for (u32 i = 0; i < connections->GetConnectionCount(); ++i)
            kept = kept || connections->GetConnectionAt(i) == accepted;
        if (kept)
            accepted->TakeReceived(length - length / 2, data + length / 2);
        connections->Update();
        connections->Update();
    }
    connections->SetServing(false);
    connections->CloseSessionConnections();
}
} // namespace fuzz
