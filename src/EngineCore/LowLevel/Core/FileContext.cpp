// FileContext: the file layer's view of the engine above it, and the confinement of content
// to the running game's folder.
#include "EngineCore/LowLevel/Core/FileContext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace
{
const char kFileScheme[] = "file://";
static_assert(FileContext::kLongestName == PATH_MAX - 1 + sizeof(kFileScheme) - 1,
              "a path the kernel takes, as a file URL");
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
    ForgetContentRoot();
    refusalLogCount = 0;
}

void FileContext::ReleaseContent(const void *owner)
{
    MutexHold hold(contentLock);
    if (contentOwner != owner)
        return;
    contentOwner = nullptr;
    ForgetContentRoot();
}

void FileContext::ForgetContentRoot()
{
    contentFolder.Clear();
    contentRoot.Clear();
    contentRootAsGiven.Clear();
    contentRootAsNamed.Clear();
    contentRootError = 0;
    contentRootRefused = false;
}

bool FileContext::IsContentConfined() const
{
    MutexHold hold(contentLock);
    return contentOwner != nullptr;
}

void FileContext::SetContentRoot(const String &folder)
{
    FilePlace held;
    const int error = folder.IsEmpty() || held.HoldFolder(folder.GetBuffer()) ? 0 : errno;
    SetContentRoot(folder, static_cast<FilePlace &&>(held), error, false);
}

void FileContext::SetContentRoot(const String &folder, FilePlace &&held, int error, bool refused)
{
    const String resolved = held.IsFolder() ? held.Describe() : String();
    // A relative folder stays known as given: names that begin with it name the folder.
    String given, named;
    if (!resolved.IsEmpty() && folder.GetBuffer()[0] != '/')
    {
        given = folder;
        if (!given.EndsWith(String("/")))
            given.AppendChar('/');
        if (char *working = getcwd(nullptr, 0))
        {
            named.AssignText(working);
            named.AppendChar('/');
            named.Append(folder);
            std::free(working);
        }
    }
    else if (!resolved.IsEmpty())
    {
        named = folder;
    }
    // The folder by the path that named it, links and all: names below it name the folder too.
    if (!FileUtils::NormalizePath(named, named) || named.Equals(resolved.GetBuffer()))
        named.Clear();
    MutexHold hold(contentLock);
    // Each game hears of its own refusals.
    if (!resolved.Equals(contentRoot.GetBuffer()))
        refusalLogCount = 0;
    ForgetContentRoot();
    if (!resolved.IsEmpty())
        contentFolder = static_cast<FilePlace &&>(held);
    contentRoot = resolved;
    contentRootAsGiven = given;
    contentRootAsNamed = named;
    if (!folder.IsEmpty() && resolved.IsEmpty())
    {
        contentRootError = error ? error : ENOENT;
        contentRootRefused = refused;
    }
}

String FileContext::GetContentRoot() const
{
    MutexHold hold(contentLock);
    return contentRoot;
}

bool FileContext::TakeRefusalToLog(const char *name) const
{
    // A name too long for a path is told apart by the bytes a path could hold.
    const u32 length = u32(strnlen(name, kLongestName + 1));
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

namespace
{
// What follows `root` in the absolute, normalised `path` when it lies there ("" for the root
// itself); null otherwise.
const char *Below(const String &path, const String &root)
{
    if (root.IsEmpty() || !FileUtils::IsPathWithin(path, root))
        return nullptr;
    return path.GetBuffer() + root.GetCharCount();
}

const char kOutside[] = "lies outside the game's folder: the game reaches only its own files";
const char kTooLong[] = "is longer than a path may be: the game reaches no such file";
} // namespace

bool FileContext::Refuse(const char *name, const String &why, String *refusal) const
{
    if (refusal)
        *refusal = String::ConcatCString(String("it "), why.GetBuffer());
    if (TakeRefusalToLog(name))
        Log::WarningF(kLogLoadSave, "'%s' %s",
                      std::strstr(name, "://") ? LogURL(name).GetText() : LogQuote(name).GetText(),
                      why.GetBuffer());
    errno = ENOENT;
    return false;
}

bool FileContext::ReachContent(const char *name, FilePlace &place, String *refusal, u32 options) const
{
    place.Clear();
    if (!name || !*name)
    {
        errno = ENOENT;
        return false;
    }
    FilePlace root;
    contentLock.Lock();
    const bool confined = contentOwner != nullptr;
    // A share of the folder's descriptor, taken with no system call under the lock.
    const bool held = confined && contentFolder.IsHeld() && contentFolder.Share(root);
    const int heldError = errno;
    const String rootText = contentRoot;
    const String rootAsGiven = contentRootAsGiven;
    const String rootAsNamed = contentRootAsNamed;
    const int rootError = contentRoot.IsEmpty() ? contentRootError : held ? 0 : heldError;
    const bool rootRefused = contentRootRefused;
    contentLock.Unlock();
    if (!confined)
        return FilePlace::ReachPath(name, options, place);
    // A name is judged as text before anything is looked at: one longer than the kernel takes
    // is refused at once, as a missing file, whatever its length.
    if (strnlen(name, kLongestName + 1) > kLongestName)
        return Refuse(name, String(kTooLong), refusal);
    String path(name);
    if (path.BeginsWith(String(kFileScheme)))
        FileUtils::ConvertURLToPath(path);
    if (path.GetCharCount() >= PATH_MAX)
        return Refuse(name, String(kTooLong), refusal);
    // Between games nothing is reachable, and nothing is said: the engine looks for files a
    // game may have beside its pack before the game's folder is known. A folder that could
    // not be held gives its reason.
    if (!held)
    {
        if (rootRefused && refusal)
            refusal->AssignText("the game's folder cannot be reached");
        errno = rootError && !rootRefused ? rootError : ENOENT;
        return false;
    }
    // A relative name starts from the game's folder, also one that begins with the folder
    // given as a relative path (the data path below a player's folder given so), which names
    // that folder. "." and ".." are then taken as text: where the name leads is known before
    // the disk is asked anything, and nothing outside the folder ever is.
    String absolute;
    const char *text = path.GetBuffer();
    if (text[0] != '/')
    {
        const char *rest = text;
        if (!rootAsGiven.IsEmpty() && path.BeginsWith(rootAsGiven))
            rest += rootAsGiven.GetCharCount();
        absolute = String::ConcatCString(rootText, "/");
        absolute.AppendText(rest);
    }
    else
    {
        absolute = path;
    }
    String normal;
    FileUtils::NormalizePath(absolute, normal);
    const char *below = Below(normal, rootText);
    if (!below)
        below = Below(normal, rootAsNamed);
    if (!below)
        return Refuse(name, String(kOutside), refusal);
    // Then the walk from the folder held open: the user's own links lead wherever the user
    // pointed them, another user's nowhere outside the folder.
    FilePlace::Rule rule;
    rule.inside = &root;
    rule.insideName = rootText;
    rule.insideOtherName = rootAsNamed;
    rule.options = options;
    String link;
    if (FilePlace::Walk(static_cast<FilePlace &&>(root), below, rule, place, &link))
        return true;
    if (link.IsEmpty())
        return false;
    String why("leads through '");
    why.AppendText(LogQuote(link).GetText());
    why.AppendText(
        (options & FilePlace::Rule::kOwnLinksOnly)
            ? "', a link of another user: the user's own files are reached through the user's own links only"
            : "', a link of another user, out of the game's folder: the game reaches only its own files");
    return Refuse(name, why, refusal);
}
