// DataFolders: game folders named by origin and name, and the paths kept from content.
#include "ClientCore/Engine/DataFolders.h"

#include <cstring>

#include "ClientCore/Network/HTTP/HTTPURL.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/SHA256.h"

namespace
{
const char kFileScheme[] = "file://";
// Characters of the game's name that its folder shows; the digest tells games apart.
constexpr u32 kShownNameLength = 32;
constexpr u32 kShownDigestLength = 32;

char LowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

String LowerCased(const char *text, u32 length)
{
    String out;
    for (u32 i = 0; i < length; ++i)
        out.AppendChar(LowerCase(text[i]));
    return out;
}

u32 DefaultPort(const String &scheme)
{
    if (scheme.Equals("https"))
        return 443;
    if (scheme.Equals("ftp"))
        return 21;
    return 80;
}

bool IsShownCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// The first entry of a path below the data folder: the name of one of the player's own
// files or folders.
bool IsPlayerEntry(const char *name, u32 length)
{
    static const char *const kEntries[] = {"Cache", "Saves", DataFolders::kGamesFolder, "DeviceProperties"};
    for (const char *entry : kEntries)
        if (std::strlen(entry) == length && std::memcmp(entry, name, length) == 0)
            return true;
    // The logs of every player on the folder ("QelClient.log", "QelClient-2.log"), their
    // temporary files, and the configuration file.
    return length >= 9 && std::memcmp(name, "QelClient", 9) == 0;
}

// The path resolved, or as given when nothing of it can be resolved.
String Resolved(const String &path)
{
    String resolved;
    if (!FileUtils::ResolvePathAsFar(path, resolved))
        return path;
    return resolved;
}
} // namespace

DataFolders::~DataFolders()
{
    FileContext &files = FileContext::Get();
    if (files.reservedPathUser == this)
    {
        files.reservedPathTest = nullptr;
        files.reservedPathUser = nullptr;
    }
}

String DataFolders::GetOrigin(const String &packURL)
{
    const char *text = packURL.GetBuffer();
    const char *separator = std::strstr(text, "://");
    const String scheme = separator ? LowerCased(text, u32(separator - text)) : String("file");
    if (scheme.Equals("file"))
    {
        String path(packURL);
        if (separator)
            FileUtils::ConvertURLToPath(path);
        return String::ConcatCString(String(kFileScheme), Resolved(path).GetBuffer());
    }
    String host;
    u32 port = 0;
    bool https = false;
    HTTPURL::Split(packURL, host, port, https, DefaultPort(scheme));
    String origin(scheme);
    origin.AppendText("://");
    origin.Append(LowerCased(host.GetBuffer(), host.GetCharCount()));
    String portText;
    portText.Format(":%u", port);
    origin.Append(portText);
    return origin;
}

String DataFolders::GetGameFolder(const String &packURL, const String &gameName)
{
    // A line feed cannot end an origin's text, so no two (origin, name) pairs join alike.
    String identity = GetOrigin(packURL);
    identity.AppendChar('\n');
    identity.Append(gameName);
    const String digest = SHA256::ComputeHexDigest(identity);

    String folder(kGamesFolder);
    folder.AppendChar('/');
    const char *name = gameName.GetBuffer();
    for (u32 i = 0; i < gameName.GetCharCount() && i < kShownNameLength; ++i)
        folder.AppendChar(IsShownCharacter(name[i]) ? name[i] : '_');
    folder.AppendChar('-');
    folder.AppendBytes(kShownDigestLength, digest.GetBuffer());
    folder.AppendChar('/');
    return folder;
}

void DataFolders::Install(const String &playerFolder)
{
    lock.Lock();
    playerRoot = playerFolder.IsEmpty() ? String() : Resolved(playerFolder);
    gameRoot.Clear();
    lock.Unlock();
    FileContext &files = FileContext::Get();
    files.reservedPathTest = IsReservedTest;
    files.reservedPathUser = this;
}

void DataFolders::SetGameFolder(const String &gameFolder)
{
    const String resolved = gameFolder.IsEmpty() ? String() : Resolved(gameFolder);
    MutexHold hold(lock);
    gameRoot = resolved;
}

bool DataFolders::IsReserved(const String &resolvedPath)
{
    MutexHold hold(lock);
    if (playerRoot.IsEmpty() || !FileUtils::IsPathWithin(resolvedPath, playerRoot))
        return false;
    if (!gameRoot.IsEmpty() && FileUtils::IsPathWithin(resolvedPath, gameRoot))
        return false;
    const char *rest = resolvedPath.GetBuffer() + playerRoot.GetCharCount();
    while (*rest == '/')
        ++rest;
    const char *end = std::strchr(rest, '/');
    return IsPlayerEntry(rest, end ? u32(end - rest) : u32(std::strlen(rest)));
}

bool DataFolders::IsReservedTest(const String &resolvedPath, void *user)
{
    return static_cast<DataFolders *>(user)->IsReserved(resolvedPath);
}
