// FileContext: the file layer's view of the engine above it, and the confinement of content
// to the running game's folder.
#include "EngineCore/LowLevel/Core/FileContext.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace
{
const char kFileScheme[] = "file://";
} // namespace

FileContext &FileContext::Get()
{
    static FileContext context;
    return context;
}

void FileContext::SetDataPath(const String &path)
{
    dataPath.Assign(path);
    if (dataPath.IsEmpty())
        return;
    // Only '/' ends a folder: a '\\' at the end is the last character of its name.
    if (!dataPath.EndsWith(String("/")))
        dataPath.AppendChar('/');
}

void FileContext::NotifyCorruptedData() const
{
    if (corruptedDataCallback)
        corruptedDataCallback(corruptedDataUser);
}

void FileContext::ConfineContent(const void *owner)
{
    MutexHold hold(contentLock);
    contentOwner = owner;
    contentRoot.Clear();
    contentRootAsGiven.Clear();
    refusalLogCount = 0;
}

void FileContext::ReleaseContent(const void *owner)
{
    MutexHold hold(contentLock);
    if (contentOwner != owner)
        return;
    contentOwner = nullptr;
    contentRoot.Clear();
    contentRootAsGiven.Clear();
}

bool FileContext::IsContentConfined() const
{
    MutexHold hold(contentLock);
    return contentOwner != nullptr;
}

void FileContext::SetContentRoot(const String &folder)
{
    String resolved;
    if (!folder.IsEmpty() && !FileUtils::ResolvePathAsFar(folder, resolved))
        resolved.Clear();
    // A relative folder stays known as given: names that begin with it name the folder.
    String given;
    if (!resolved.IsEmpty() && folder.GetBuffer()[0] != '/')
    {
        given = folder;
        if (!given.EndsWith(String("/")))
            given.AppendChar('/');
    }
    MutexHold hold(contentLock);
    // Each game hears of its own refusals.
    if (!resolved.Equals(contentRoot.GetBuffer()))
        refusalLogCount = 0;
    contentRoot = resolved;
    contentRootAsGiven = given;
}

String FileContext::GetContentRoot() const
{
    MutexHold hold(contentLock);
    return contentRoot;
}

bool FileContext::TakeRefusalToLog(const char *name) const
{
    const u32 length = u32(std::strlen(name));
    const u32 sum = CRC32::Compute(length, name) ^ length;
    MutexHold hold(contentLock);
    for (u32 i = 0; i < refusalLogCount; ++i)
        if (refusalsLogged[i] == sum)
            return false;
    if (refusalLogCount == kMostRefusalsLogged)
        return false;
    refusalsLogged[refusalLogCount++] = sum;
    return true;
}

bool FileContext::ResolveContentPath(const char *name, String &out) const
{
    if (!name || !*name)
        return false;
    String path(name);
    contentLock.Lock();
    const bool confined = contentOwner != nullptr;
    const String root = contentRoot;
    const String rootAsGiven = contentRootAsGiven;
    contentLock.Unlock();
    if (!confined)
    {
        out = path;
        return true;
    }
    if (path.BeginsWith(String(kFileScheme)))
        FileUtils::ConvertURLToPath(path);
    // Between games nothing is reachable, and nothing is said: the engine looks for files a
    // game may have beside its pack before the game's folder is known.
    if (root.IsEmpty())
        return false;
    // A relative name starts from the game's folder, also one that begins with the folder
    // given as a relative path (the data path below a player's folder given so), which names
    // that folder.
    String absolute;
    const char *text = path.GetBuffer();
    if (text[0] != '/')
    {
        const char *rest = text;
        if (!rootAsGiven.IsEmpty() && path.BeginsWith(rootAsGiven))
            rest += rootAsGiven.GetCharCount();
        absolute = String::ConcatCString(root, "/");
        absolute.AppendText(rest);
    }
    else
    {
        absolute = path;
    }
    String reached;
    if (FileUtils::ResolvePathAsFar(absolute, reached) && FileUtils::IsPathWithin(reached, root))
    {
        out = reached;
        return true;
    }
    if (TakeRefusalToLog(name))
        Log::WarningF(kLogLoadSave,
                      "'%s' lies outside the game's folder: the game reaches only its own files",
                      std::strstr(name, "://") ? LogURL(name).GetText() : LogQuote(name).GetText());
    return false;
}
