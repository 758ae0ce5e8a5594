// DataFolders: game folders named by origin and name, and the confinement of content to them.
#include "ClientCore/Engine/DataFolders.h"

#include <cerrno>
#include <cstring>

#include "ClientCore/Network/HTTP/HTTPURL.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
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
    FileContext::Get().ReleaseContent(this);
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
    // An origin with a line feed (a local pack's path may hold one) would make the plain
    // joining ambiguous: its identity names its length first. It begins with a line feed,
    // which no origin does, so it never equals the identity of an origin without one.
    const String origin = GetOrigin(packURL);
    String identity;
    if (origin.FindFirstOf("\n", 0, String::kEndOfText, true) >= 0)
    {
        identity.Format("\n%u\n", origin.GetCharCount());
        identity.Append(origin);
    }
    else
    {
        identity = origin;
        identity.AppendChar('\n');
    }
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

void DataFolders::Install()
{
    FileContext::Get().ConfineContent(this);
}

void DataFolders::SetGameFolder(const String &gameFolder)
{
    FilePlace held;
    bool refused = false;
    const int error = gameFolder.IsEmpty() || HoldGameFolder(gameFolder, held, &refused) ? 0 : errno;
    FileContext::Get().SetContentRoot(gameFolder, static_cast<FilePlace &&>(held), error, refused);
}

bool DataFolders::HoldGameFolder(const String &gameFolder, FilePlace &held, bool *refused)
{
    // "<data folder>/GameData/<game>/": the data folder is the user's to place, through any
    // link; below it only the user's own links lead on, as the kernel follows links in folders
    // that others may write only for their owner (fs.protected_symlinks). Missing folders are
    // made on the way: the folder is held from now on.
    String folder(gameFolder);
    while (folder.GetCharCount() > 1 && folder.EndsWith(String("/")))
        folder.Erase(folder.GetCharCount() - 1, 1);
    const s32 gameSlash = folder.FindLast("/", 0, String::kEndOfText, true, false);
    const String games = gameSlash > 0 ? String::Left(folder, u32(gameSlash)) : String();
    const s32 gamesSlash = games.FindLast("/", 0, String::kEndOfText, true, false);
    const char *gamesName = games.GetBuffer() + (gamesSlash >= 0 ? gamesSlash + 1 : 0);
    if (gameSlash <= 0 || std::strcmp(gamesName, kGamesFolder) != 0)
    {
        if (held.HoldFolder(folder.GetBuffer()))
            return true;
        return errno == ENOENT && FileUtils::CreateDirectory(folder) && held.HoldFolder(folder.GetBuffer());
    }
    String base;
    if (gamesSlash > 0)
        base = String::Left(games, u32(gamesSlash));
    else
        base.AssignText(gamesSlash == 0 ? "/" : ".");
    FilePlace dataFolder;
    if (!dataFolder.HoldFolder(base.GetBuffer()))
        return false;
    FilePlace::Rule rule;
    rule.options = FilePlace::Rule::kMakeFolders;
    String link;
    if (FilePlace::Walk(dataFolder, folder.GetBuffer() + games.GetCharCount() - std::strlen(kGamesFolder),
                        rule, held, &link))
        return true;
    if (link.IsEmpty())
        return false;
    if (refused)
        *refused = true;
    Log::ErrorF(kLogApplication,
                "The game's folder '%s' is reached through '%s', a link of another user: the game reaches "
                "no file",
                LogQuote(gameFolder).GetText(), LogQuote(link).GetText());
    errno = EACCES;
    return false;
}
