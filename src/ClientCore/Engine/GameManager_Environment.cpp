// GameManager: users' environments in local player environment files (.qms) or on the
// environment server, the environment cache, and the users' own files.
#include "ClientCore/Engine/GameManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "ClientCore/Network/EnvironmentXML.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"

namespace
{
constexpr u8 kFormatXML = 1;
constexpr u8 kFormatBinary = 2;
// The format byte and the body's size in front of the packed body.
constexpr u32 kFileHeaderSize = 5;
// A stated body size above this is no environment: the file counts as corrupt.
constexpr u32 kMaxBodySize = 64u << 20;
// deflate never packs tighter than this, so a larger stated size is a lie.
constexpr u64 kMaxDeflateRatio = 1032;
// The smallest variable record: a name length of 0 and the type byte.
constexpr u32 kMinRecordSize = 5;
const char kExtension[] = ".qms";

typedef SortedHashTable<String, AIVariable, kMemAI> VariableTable;

// Names that content or scripts give become file names in the save folder: one path
// component, no "..", nothing that could end a header line or a quoted header value.
bool IsStorageName(const String &name)
{
    const char *text = name.GetBuffer();
    return FileUtils::IsPlainName(text, name.GetCharCount()) && !std::strstr(text, "..") &&
           !std::strpbrk(text, "\r\n\"");
}

bool CheckStorageName(const String &name, const char *what)
{
    if (IsStorageName(name))
        return true;
    Log::WarningF(kLogLoading, "Refused the %s name '%s'.", what, LogQuote(name).GetText());
    return false;
}

const char *kEnvironmentWhat = "local player environment";
const char *kUserFileWhat = "user file";

// Sets `status` on the player's variables that `filter` selects (all without one) and
// that have the status `from` (any with -1).
void SetStatuses(GamePlayer *player, const String *filter, s32 from, u16 status)
{
    for (u32 i = 0; i < player->GetEnvironmentVariableCount(); ++i)
    {
        AIVariable *value = player->GetEnvironmentVariableAt(i);
        if ((from < 0 || value->reserved2 == from) &&
            (!filter || EnvironmentXML::IsSelected(player->GetEnvironmentVariableNameAt(i), *filter)))
            value->reserved2 = status;
    }
}

String FormEncoded(const String &text)
{
    Buffer encoded;
    String result;
    if (HTTPConnectionManager::AppendFormEncoded(encoded, text.GetCharCount(), text.GetBuffer()))
        result.AppendBytes(encoded.GetSize(), encoded.GetData());
    return result;
}

// Binary body: u32 count, then per variable the u32 length of the name with its NUL, the
// name and its NUL, the type byte and the payload (number f32, string u32 length with the
// NUL and the characters with the NUL, boolean one byte; nothing for the other types).
u32 GetStringLength(const AIVariable &value)
{
    return value.stringLength ? value.stringLength - 1 : 0;
}

u64 GetRecordSize(const String &name, const AIVariable &value)
{
    u64 size = 4 + (u64)name.GetCharCount() + 1 + 1;
    if (value.type == AIVariable::kTypeNumber)
        size += 4;
    else if (value.type == AIVariable::kTypeString)
        size += 4 + (u64)GetStringLength(value) + 1;
    else if (value.type == AIVariable::kTypeBoolean)
        size += 1;
    return size;
}

u8 *WriteText(u8 *p, const char *text, u32 count)
{
    ByteOrder::StoreU32LE(p, count + 1);
    std::memcpy(p + 4, text, count);
    p[4 + count] = 0;
    return p + 4 + count + 1;
}

u8 *WriteRecord(u8 *p, const String &name, const AIVariable &value)
{
    p = WriteText(p, name.GetBuffer(), name.GetCharCount());
    *p++ = value.type;
    if (value.type == AIVariable::kTypeNumber)
    {
        u32 bits;
        std::memcpy(&bits, &value.number, 4);
        ByteOrder::StoreU32LE(p, bits);
        p += 4;
    }
    else if (value.type == AIVariable::kTypeString)
    {
        p = WriteText(p, value.stringBuffer ? value.stringBuffer : "", GetStringLength(value));
    }
    else if (value.type == AIVariable::kTypeBoolean)
    {
        *p++ = value.boolean ? 1 : 0;
    }
    return p;
}

// The body of `count` variables, names[i] holding values[i]. No variables give an empty
// body unless `countAlways`. False when memory runs out.
bool BuildBody(Buffer &body, u32 count, const String *names, const AIVariable *values, bool countAlways)
{
    body.Empty(false);
    if (count == 0 && !countAlways)
        return true;
    u64 size = 4;
    for (u32 i = 0; i < count; ++i)
        size += GetRecordSize(names[i], values[i]);
    if (size > kMaxBodySize || !body.Reserve((u32)size))
        return false;
    body.SetSize((u32)size);
    u8 *p = body.GetData();
    ByteOrder::StoreU32LE(p, count);
    p += 4;
    for (u32 i = 0; i < count; ++i)
        p = WriteRecord(p, names[i], values[i]);
    return true;
}

// Walks a binary body of `size` bytes. Without a table it only checks that every count and
// length stays inside the bytes; with one it adds each variable (a repeated name keeps its
// first value; an unknown type reads as nil). False when the body runs short.
bool ReadBody(const u8 *data, u32 size, VariableTable *table)
{
    if (size < 4)
        return false;
    const u32 count = ByteOrder::LoadU32LE(data);
    if (count > (size - 4) / kMinRecordSize)
        return false;
    u32 at = 4;
    for (u32 i = 0; i < count; ++i)
    {
        if (size - at < 4)
            return false;
        const u32 nameLength = ByteOrder::LoadU32LE(data + at);
        at += 4;
        // The name, then at least the type byte.
        if (nameLength >= size - at)
            return false;
        const char *nameBytes = (const char *)data + at;
        at += nameLength;
        const u8 type = data[at++];
        const u8 *payload = data + at;
        u32 payloadSize = 0;
        if (type == AIVariable::kTypeNumber)
            payloadSize = 4;
        else if (type == AIVariable::kTypeBoolean)
            payloadSize = 1;
        else if (type == AIVariable::kTypeString)
            payloadSize = size - at < 4 || ByteOrder::LoadU32LE(payload) > size - at - 4
                              ? 0xFFFFFFFFu
                              : 4 + ByteOrder::LoadU32LE(payload);
        if (payloadSize > size - at)
            return false;
        at += payloadSize;
        if (!table)
            continue;
        String name;
        name.AppendBytes((u32)strnlen(nameBytes, nameLength), nameBytes);
        if (!table->AddKey(name))
            continue;
        AIVariable *value = table->FindValue(name);
        if (!value)
            continue;
        if (type == AIVariable::kTypeNumber)
        {
            const u32 bits = ByteOrder::LoadU32LE(payload);
            value->SetType(AIVariable::kTypeNumber);
            std::memcpy(&value->number, &bits, 4);
        }
        else if (type == AIVariable::kTypeBoolean)
        {
            value->SetType(AIVariable::kTypeBoolean);
            value->boolean = payload[0] ? 1 : 0;
        }
        else if (type == AIVariable::kTypeString)
        {
            String text;
            text.AppendBytes((u32)strnlen((const char *)payload + 4, payloadSize - 4), payload + 4);
            value->SetString(text);
        }
    }
    return true;
}

// An environment XML document: the values of the root's first "VE" (or "Environnement")
// child, or of the root itself when it has that name. Elements without a name are left out.
void ReadXMLBody(Buffer &body, VariableTable &table)
{
    XMLObject document;
    if (!body.Append(1, "") || !document.Parse((const char *)body.GetData()))
        return;
    const XMLNode *root = document.GetRootElement();
    if (!root)
        return;
    const XMLNode *values = root->FindChild("VE");
    if (!values)
        values = root->FindChild("Environnement");
    if (!values && (root->GetName().Equals("VE") || root->GetName().Equals("Environnement")))
        values = root;
    for (u32 i = 0; values && i < values->GetChildCount(); ++i)
    {
        AIVariable value;
        const String name = EnvironmentXML::ReadVariable(value, values->GetChildAt(i));
        if (!name.IsEmpty())
            table.Add(name, value);
    }
}

// How the read of one place ended: the file read whole, nothing there, or a read that
// failed otherwise (`reason` says why).
enum PlaceRead
{
    kPlaceRead,
    kPlaceMissing,
    kPlaceUnreadable,
};

// Why a save is not read or written in a folder, or as a file, that is another user's (neither
// the user's nor root's): in a folder that others may write (a game's folder made 0777), that
// user may have put its own folder or file in the save's way, and the user's save may lie
// elsewhere. As OpenSSH takes nothing of another user's in ~/.ssh (StrictModes), such a save is
// neither read nor written in the run.
const char kOthersFolderRead[] = "missing from a folder of another user";
const char kOthersFolderFound[] = "it lies in a folder of another user";
const char kOthersFolderWrite[] = "it would lie in a folder of another user";
const char kOthersFile[] = "it is a file of another user";

// The place a save's path reaches: the saves lie in the game's folder, or where the user's own
// links there lead; another user's link is never followed, even one that stays in the game's
// folder (it may lead the save into another folder of the game's, or into itself). Anything
// else reaches nothing (errno ENOENT or EACCES, the reason in `refusal`), and a walk that could
// not be taken gives its own errno. Messages keep naming the save by its path.
bool ReachSave(const String &path, FilePlace &host, String *refusal = nullptr, u32 options = 0)
{
    return FileContext::Get().ReachContent(path.GetBuffer(), host, refusal,
                                           options | FilePlace::Rule::kOwnLinksOnly);
}

// The path's folder: all before its last '/'; empty when there is none but the root's.
String FolderOfPath(const String &path)
{
    const char *text = path.GetBuffer();
    const char *slash = std::strrchr(text, '/');
    return slash && slash != text ? String::Left(path, u32(slash - text)) : String();
}

// A reach that failed (errno, or a refusal) is no missing file: `reason` says why.
PlaceRead Unreached(const String &refusal, String &reason)
{
    if (refusal.IsEmpty())
        reason.AssignText(FileUtils::DescribeError(errno));
    else
        reason = refusal;
    return kPlaceUnreadable;
}

// Nothing at a reached place: a missing file only in a folder of this user's or root's.
PlaceRead JudgeMissing(const FilePlace &place, String &reason)
{
    if (!place.IsHeld() || FileUtils::IsOwnFolder(place))
        return kPlaceMissing;
    reason.AssignText(kOthersFolderRead);
    return kPlaceUnreadable;
}

// The whole file at a reached place, read only when it and its folder are this user's or
// root's: the folder is judged whether or not the file is there. An empty file reads as no
// bytes, and is then a damaged save, which the run's next save replaces: it is what a kill
// leaves when it comes between the exclusive create that takes a missing save's name and the
// rename of the save over it (FileReplacement::kKeepExisting), and then no earlier save was
// there to lose.
PlaceRead ReadPlace(const FilePlace &place, Buffer &file, String &reason)
{
    file.Empty(false);
    const int descriptor = FileUtils::OpenFile(place, O_RDONLY, 0, true);
    if (descriptor < 0)
    {
        const int error = errno == ENOTDIR ? ENOENT : errno;
        if (FileUtils::IsMissing(error))
            return JudgeMissing(place, reason);
        reason.AssignText(FileUtils::DescribeError(error));
        return kPlaceUnreadable;
    }
    const char *refused = nullptr;
    if (place.IsHeld() && !FileUtils::IsOwnFolder(place))
        refused = kOthersFolderFound;
    else if (!FileUtils::IsOwnDescriptor(descriptor))
        refused = kOthersFile;
    else if (!FileUtils::ReadDescriptor(descriptor, 0, 0, file))
        refused = FileUtils::DescribeError(errno);
    close(descriptor);
    if (!refused)
        return kPlaceRead;
    file.Empty(false);
    reason.AssignText(refused);
    return kPlaceUnreadable;
}

// Whether a save may be written at its reached place: not in a folder of another user's, nor
// over a file of another user's (which the write would leave to that user).
bool MayWriteSave(const FilePlace &place, String &refusal)
{
    if (place.IsHeld() && !FileUtils::IsOwnFolder(place))
    {
        refusal.AssignText(kOthersFolderWrite);
        return false;
    }
    const int descriptor = FileUtils::OpenFile(place, O_RDONLY, 0, true);
    if (descriptor < 0)
        return true;
    const bool own = FileUtils::IsOwnDescriptor(descriptor);
    close(descriptor);
    if (!own)
        refusal.AssignText(kOthersFile);
    return own;
}

// Something on the way to `path` is missing: the file is missing when the deepest folder of
// the path that is there is this user's or root's (or none is there). One above it that is
// refused, or cannot be walked, leaves that unknown: no missing file either.
PlaceRead JudgeMissingFolder(const String &path, String &reason)
{
    for (String folder = FolderOfPath(path); !folder.IsEmpty(); folder = FolderOfPath(folder))
    {
        FilePlace place;
        String refusal;
        if (ReachSave(folder, place, &refusal))
            return JudgeMissing(place, reason);
        if (!refusal.IsEmpty() || !FileUtils::IsMissing(errno))
            return Unreached(refusal, reason);
    }
    return kPlaceMissing;
}

// The whole file that `path` reaches, as ReadPlace reads it. A name refused (it leads
// through another user's link out of the game's folder) or a walk that failed otherwise (a
// link that could not be read, a folder that could not be opened) is no missing file.
PlaceRead ReadWholeFile(const String &path, Buffer &file, String &reason)
{
    FilePlace place;
    String refusal;
    if (ReachSave(path, place, &refusal))
        return ReadPlace(place, file, reason);
    if (!refusal.IsEmpty() || !FileUtils::IsMissing(errno))
        return Unreached(refusal, reason);
    return JudgeMissingFolder(path, reason);
}

// The place of the file `name` in a save's folder, held or, where content is not confined,
// a path (then `path`). The user's own link there is followed wherever it leads; another
// user's is not (errno EACCES, the reason in `refusal`).
bool ReachInFolder(const FilePlace &folder, const String &name, const String &path, FilePlace &place,
                   String &refusal)
{
    if (!folder.IsHeld())
    {
        place.SetPath(path.GetBuffer());
        return true;
    }
    String link;
    if (FilePlace::Walk(folder, name.GetBuffer(), FilePlace::Rule(), place, &link))
        return true;
    if (!link.IsEmpty())
    {
        refusal = String::ConcatCString(String("it leads through '"), LogQuote(link).GetText());
        refusal.AppendText("', a link of another user");
    }
    return false;
}

// A save that did not reach the disk, logged by the caller, is said on standard error too:
// the user hears of it also when no log could be written.
void SayFailedSave(const String &path, const char *reason)
{
    std::fprintf(stderr, "Cannot save '%s': %s\n", path.GetBuffer(), reason);
}

// A save found missing, not yet written (or deleted since) by the run, meets a file at its name:
// it is left as it is.
void SayFileAppeared(const String &path, const char *what)
{
    Log::WarningF(
        kLogLoading,
        "Local player environment %s not %s: a file appeared at its name after the read found none.",
        path.GetBuffer(), what);
    SayFailedSave(path, "a file appeared at its name after the read found none, and stays as it is");
}

// The reason of a failed write: the file layer's refusal of the save's path, or the system's
// error.
const char *DescribeWriteFailure(const String &refusal, int error)
{
    if (!refusal.IsEmpty())
        return refusal.GetBuffer();
    return error ? FileUtils::DescribeError(error) : "the write failed";
}

// The body of a whole file: false when the file is too short, states a size no
// environment has, or does not unpack.
bool UnpackBody(const Buffer &file, Buffer &body)
{
    if (file.GetSize() <= kFileHeaderSize)
        return false;
    const u32 stated = ByteOrder::LoadU32LE(file.GetData() + 1);
    const u64 packed = file.GetSize() - kFileHeaderSize;
    if (stated > kMaxBodySize || stated > packed * kMaxDeflateRatio || !body.Reserve(stated + 1))
        return false;
    u32 produced = stated + 1;
    if (!Compression::UncompressZlib(file.GetData() + kFileHeaderSize, (u32)packed, body.GetData(),
                                     &produced))
        return false;
    return body.SetSize(produced);
}
} // namespace

bool GameManager::GetSavePath(const String &name, const char *extension, String &path)
{
    if (!CheckStorageName(name, *extension ? kEnvironmentWhat : kUserFileWhat))
        return false;
    if (saveFolder.IsEmpty())
    {
        Log::WarningF(kLogLoading, "No save folder for '%s'.", name.GetBuffer());
        return false;
    }
    FilePlace folder;
    if (!saveFolderCreated && ReachSave(saveFolder, folder, nullptr, FilePlace::Rule::kMakeFolders))
        saveFolderCreated = 1;
    path = saveFolder;
    path.AppendChar('/');
    path.Append(name);
    path.AppendText(extension);
    return true;
}

void GameManager::ClearEnvironmentCache()
{
    // Clearing destroys the values, which frees their payloads.
    environmentCache.Clear(false);
}

void GameManager::CopyCachedValues(GamePlayer *player, const String *filter)
{
    for (u32 i = 0; i < environmentCache.keys.count; ++i)
    {
        const String &name = environmentCache.keys.items[i];
        if (filter && !EnvironmentXML::IsSelected(name, *filter))
            continue;
        if (AIVariable *stored = player->SetEnvironmentVariable(name, environmentCache.values.items[i]))
            stored->reserved2 = GamePlayer::kStatusReady;
    }
}

void GameManager::KeepSaveUnread(const String &savePath, const String &readPath, const String &reason)
{
    if (readPath.Compare(savePath, true) == 0)
    {
        Log::WarningF(kLogLoading,
                      "Cannot read local player environment %s (%s): it is not written in this run.",
                      readPath.GetBuffer(), reason.GetBuffer());
        std::fprintf(stderr, "Cannot read the saved environment '%s' (%s): it is not written in this run\n",
                     readPath.GetBuffer(), reason.GetBuffer());
    }
    else
    {
        Log::WarningF(kLogLoading,
                      "Cannot read local player environment %s (%s): %s is not written in this run.",
                      readPath.GetBuffer(), reason.GetBuffer(), savePath.GetBuffer());
        std::fprintf(stderr, "Cannot read the saved environment '%s' (%s): '%s' is not written in this run\n",
                     readPath.GetBuffer(), reason.GetBuffer(), savePath.GetBuffer());
    }
    for (u32 i = 0; i < unreadSaves.count; ++i)
        if (unreadSaves.items[i].Compare(savePath, true) == 0)
            return;
    unreadSaves.Add(savePath);
}

GameManager::HeldSave *GameManager::FindHeldSave(const String &path)
{
    for (u32 i = 0; i < heldSaves.count; ++i)
        if (heldSaves.items[i].path.Compare(path, true) == 0)
            return &heldSaves.items[i];
    return nullptr;
}

bool GameManager::HoldSaveFolder(HeldSave &save, FilePlace &&folder)
{
    // The saves of a folder share one descriptor: a game may name many.
    for (u32 i = 0; i < heldSaveFolders.count; ++i)
    {
        if (FileUtils::IsSameFolder(heldSaveFolders.items[i], folder))
        {
            save.folder = i;
            return true;
        }
    }
    const u32 index = heldSaveFolders.AddEmpty(true);
    if (index == kNoIndex)
        return false;
    heldSaveFolders.items[index] = static_cast<FilePlace &&>(folder);
    save.folder = index;
    return true;
}

bool GameManager::HoldSave(const String &path, const String &name, FilePlace &&folder, bool known)
{
    HeldSave *save = FindHeldSave(path);
    if (!save)
    {
        HeldSave added;
        added.path = path;
        added.name = name;
        added.folder = kNoIndex;
        added.known = 0;
        const u32 index = heldSaves.Add(added);
        if (index == kNoIndex)
            return false;
        save = &heldSaves.items[index];
    }
    save->known = known ? 1 : 0;
    return save->folder != kNoIndex || folder.IsEmpty() ||
           HoldSaveFolder(*save, static_cast<FilePlace &&>(folder));
}

bool GameManager::ReachHeldSave(HeldSave &save, FilePlace &place, String &refusal)
{
    if (save.folder == kNoIndex)
    {
        // The read found no folder: the save's is reached (made, as GetSavePath makes it)
        // now, and held from then on.
        FilePlace folder;
        if (!ReachSave(FolderOfPath(save.path), folder, &refusal, FilePlace::Rule::kMakeFolders))
            return false;
        if (folder.IsHeld() && !FileUtils::IsOwnFolder(folder))
        {
            refusal.AssignText(kOthersFolderWrite);
            return false;
        }
        if (!HoldSaveFolder(save, static_cast<FilePlace &&>(folder)))
        {
            errno = ENOMEM;
            return false;
        }
    }
    return ReachInFolder(heldSaveFolders.items[save.folder], save.name, save.path, place, refusal);
}

bool GameManager::DeleteEnvironmentFile(const String &path)
{
    FilePlace host;
    FileDateTime time;
    HeldSave *save = FindHeldSave(path);
    if (!save)
    {
        // True only when nothing is left at the path.
        return ReachSave(path, host) &&
               (FileUtils::DeleteFile(host) || !FileUtils::GetModificationTime(host, time));
    }
    String refusal;
    if (!ReachHeldSave(*save, host, refusal))
        return false;
    if (save->known)
    {
        if (!FileUtils::DeleteFile(host) && FileUtils::GetModificationTime(host, time))
            return false;
        save->known = 0;
        return true;
    }
    if (!FileUtils::GetModificationTime(host, time))
        return true;
    SayFileAppeared(path, "deleted");
    return false;
}

bool GameManager::WriteEnvironmentFile(const String &environmentName, const Buffer &body)
{
    String path;
    if (!GetSavePath(environmentName, kExtension, path))
        return false;
    for (u32 i = 0; i < unreadSaves.count; ++i)
    {
        if (unreadSaves.items[i].Compare(path, true) != 0)
            continue;
        Log::WarningF(kLogLoading,
                      "Local player environment %s not written: it could not be read in this run.",
                      path.GetBuffer());
        SayFailedSave(path, "it could not be read in this run, and stays as it was");
        return false;
    }
    if (body.GetSize() == 0)
        return DeleteEnvironmentFile(path);
    Buffer file;
    const u64 bound = Compression::GetZlibBound(body.GetSize());
    u32 packed = (u32)bound;
    if (bound + kFileHeaderSize > 0xFFFFFFFFull || !file.Reserve((u32)bound + kFileHeaderSize) ||
        !Compression::CompressZlib(body.GetData(), body.GetSize(), file.GetData() + kFileHeaderSize, &packed))
    {
        Log::WarningF(kLogLoading, "Failed to compress local player environment %s.", path.GetBuffer());
        SayFailedSave(path, "out of memory");
        return false;
    }
    file.SetSize(kFileHeaderSize + packed);
    file.GetData()[0] = kFormatBinary;
    ByteOrder::StoreU32LE(file.GetData() + 1, body.GetSize());
    errno = 0;
    FilePlace host;
    String refusal;
    HeldSave *save = FindHeldSave(path);
    const bool reached = save ? ReachHeldSave(*save, host, refusal) : ReachSave(path, host, &refusal);
    // A save found missing replaces no file but one the run wrote or read at its name.
    const u32 options = save && !save->known ? FileReplacement::kKeepExisting : 0;
    FileReplacement replacement;
    if (!reached || !MayWriteSave(host, refusal) || !replacement.Begin(host, options) ||
        !replacement.Write(file.GetData(), file.GetSize()) || !replacement.Commit())
    {
        const int error = errno;
        // The run made the name: the file there is its own, though a later step (the flush of
        // its folder) failed, and its later saves replace it.
        if (save && replacement.IsNamed())
            save->known = 1;
        if (options && error == EEXIST)
        {
            SayFileAppeared(path, "written");
            return false;
        }
        Log::WarningF(kLogLoading, "Failed to write local player environment %s.", path.GetBuffer());
        SayFailedSave(path, DescribeWriteFailure(refusal, error));
        return false;
    }
    if (save)
        save->known = 1;
    Log::MessageF(kLogLoading, "Wrote local player environment %s.", path.GetBuffer());
    return true;
}

bool GameManager::ReadSaveFolderFile(const String &path, const String &fileName, Buffer &file, bool &missing,
                                     String &reason)
{
    HeldSave *save = FindHeldSave(path);
    FilePlace folder;
    FilePlace place;
    String refusal;
    PlaceRead read;
    if (save && save->folder != kNoIndex)
    {
        // Where the run read it or found it missing, whatever the path names since.
        read = ReachInFolder(heldSaveFolders.items[save->folder], save->name, path, place, refusal)
                   ? ReadPlace(place, file, reason)
                   : Unreached(refusal, reason);
    }
    else if (!ReachSave(FolderOfPath(path), folder, &refusal))
    {
        read = !refusal.IsEmpty() || !FileUtils::IsMissing(errno)
                   ? Unreached(refusal, reason)
                   : JudgeMissingFolder(FolderOfPath(path), reason);
    }
    else if (folder.IsHeld() && !folder.IsFolder())
    {
        // A file where the folder should be.
        read = JudgeMissing(folder, reason);
        folder.Clear();
    }
    else
    {
        read = ReachInFolder(folder, fileName, path, place, refusal) ? ReadPlace(place, file, reason)
                                                                     : Unreached(refusal, reason);
    }
    if (read != kPlaceUnreadable &&
        !HoldSave(path, fileName, static_cast<FilePlace &&>(folder), read == kPlaceRead))
    {
        reason.AssignText("out of memory");
        read = kPlaceUnreadable;
    }
    missing = read == kPlaceMissing;
    return read == kPlaceRead;
}

bool GameManager::ReadEnvironmentFile(const String &environmentName)
{
    String path;
    if (!GetSavePath(environmentName, kExtension, path))
        return false;
    const String savePath = path;
    const String fileName = String::ConcatCString(environmentName, kExtension);
    Buffer file;
    String reason;
    bool missing = false;
    PlaceRead read = kPlaceRead;
    if (!ReadSaveFolderFile(path, fileName, file, missing, reason))
        read = missing ? kPlaceMissing : kPlaceUnreadable;
    if (read == kPlaceMissing)
    {
        // Older players kept environments here: they are read, never moved or written. They
        // lie in the game's own folder, as they lay in the application's own folder of each
        // game on the tablet: a folder that every game shares (the working directory) would
        // hand one game's environments to any game that claims its identifier.
        String folder = Kernel::GetInstance()->GetDataPath();
        if (!folder.EndsWith(String("/")))
            folder.AppendChar('/');
        String fallbacks[2];
        fallbacks[0] = String::ConcatCString(folder, ".saves/");
        fallbacks[0].Append(gameIdentifierText);
        fallbacks[0].AppendChar('/');
        fallbacks[1] = String::ConcatCString(folder, ".save/");
        fallbacks[1].Append(packName);
        fallbacks[1].AppendText("0/");
        for (u32 i = 0; i < 2 && read == kPlaceMissing; ++i)
        {
            path = String::Concat(fallbacks[i], fileName);
            read = ReadWholeFile(path, file, reason);
        }
        if (read == kPlaceMissing)
        {
            Log::WarningF(kLogLoading, "Failed to load local player environment %s.", path.GetBuffer());
            return false;
        }
    }
    // The game goes on without these values; a save of them would replace what the file
    // holds, which the next run may read again.
    if (read == kPlaceUnreadable)
    {
        KeepSaveUnread(savePath, path, reason);
        return false;
    }
    Buffer body;
    const u8 format = file.GetSize() ? file.GetData()[0] : 0;
    if (!UnpackBody(file, body) ||
        (format != kFormatXML && !ReadBody(body.GetData(), body.GetSize(), nullptr)))
    {
        Log::WarningF(kLogLoading, "Corrupted local player environment %s.", path.GetBuffer());
        return false;
    }
    ClearEnvironmentCache();
    if (format == kFormatXML)
        ReadXMLBody(body, environmentCache);
    else
        ReadBody(body.GetData(), body.GetSize(), &environmentCache);
    Log::MessageF(kLogLoading, "Loaded local player environment %s.", path.GetBuffer());
    return true;
}

NetworkHost *GameManager::FindEnvironmentServer()
{
    if (!network)
        return nullptr;
    network->SyncServerTable();
    NetworkEnvironment *environment = network->GetEnvironment();
    return environment ? environment->GetEnvironmentServerHost() : nullptr;
}

HTTPConnectionManager *GameManager::StartEnvironmentPost()
{
    HTTPConnectionManager *http = network->GetHTTPConnectionManager();
    if (!http)
    {
        Log::Warning(kLogNetwork, "Failed to create HTTP Post Request.");
        return nullptr;
    }
    http->ClearFormData();
    return http;
}

bool GameManager::FinishEnvironmentPost(HTTPConnectionManager *http, bool added, HTTPDataCallback onReply)
{
    if (!added)
    {
        http->ClearFormData();
        Log::Warning(kLogNetwork, "Failed to create HTTP Post Request.");
        return false;
    }
    return http->CreatePostRequest(network->GetEnvironment()->GetEnvironmentServerHost()->host, String(),
                                   onReply, nullptr, onReply ? network : nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
}

bool GameManager::PostEnvironment(GamePlayer *player, const String &environmentName, const String *filter)
{
    if (environmentUploadMode > kUploadFormFields)
        return true;
    HTTPConnectionManager *http = StartEnvironmentPost();
    if (!http)
        return false;
    bool added = true;
    if (environmentUploadMode == kUploadXMLField)
    {
        Buffer xml;
        Buffer field;
        const bool built =
            filter ? EnvironmentXML::WriteEnvironmentFiltered(player, environmentName, *filter, &xml)
                   : EnvironmentXML::WriteEnvironment(player, environmentName, &xml);
        if (!built || !HTTPConnectionManager::AppendFormEncoded(field, xml.GetSize(), xml.GetData()))
        {
            Log::Warning(kLogLoading, "fail to build XML Player Environment");
            return false;
        }
        added = http->AddFormField(String("qmm"), field, 0);
    }
    else
    {
        const u32 count = player->GetEnvironmentVariableCount();
        const u64 reserve = (u64)count * 100 + 50;
        added = http->AddFormField(String("SAVE_ENVNAME"), FormEncoded(environmentName),
                                   reserve > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)reserve) &&
                http->AddFormField(String("SAVE_PLAYER"), String::FromUInt(player->GetUserID()), 0);
        for (u32 i = 0; added && i < count; ++i)
        {
            const String &name = player->GetEnvironmentVariableNameAt(i);
            if (!filter || EnvironmentXML::IsSelected(name, *filter))
                added = http->AddFormField(
                    FormEncoded(name),
                    FormEncoded(EnvironmentXML::GetValueText(*player->GetEnvironmentVariableAt(i))), 0);
        }
    }
    return FinishEnvironmentPost(http, added, nullptr);
}

bool GameManager::RequestEnvironment(GamePlayer *player, const String &environmentName,
                                     const String *variableName)
{
    HTTPConnectionManager *http = StartEnvironmentPost();
    if (!http)
        return false;
    const bool added = http->AddFormField(String("ENVNAME"), FormEncoded(environmentName), 0) &&
                       http->AddFormField(String("PLAYER"), String::FromUInt(player->GetUserID()), 0) &&
                       (!variableName || http->AddFormField(String("VAR"), FormEncoded(*variableName), 0));
    return FinishEnvironmentPost(http, added, NetworkManager::OnEnvironmentResponse);
}

bool GameManager::SaveEnvironment(GamePlayer *player, const String &environmentName)
{
    if (!player || !CheckStorageName(environmentName, kEnvironmentWhat))
        return false;
    const NetworkHost *server = FindEnvironmentServer();
    if (server && !server->host.IsEmpty())
        return PostEnvironment(player, environmentName, nullptr);
    const u32 count = player->GetEnvironmentVariableCount();
    Buffer body;
    if (!BuildBody(body, count, count ? &player->GetEnvironmentVariableNameAt(0) : nullptr,
                   count ? player->GetEnvironmentVariableAt(0) : nullptr, false))
    {
        Log::WarningF(kLogLoading, "Failed to write local player environment %s.",
                      environmentName.GetBuffer());
        SayFailedSave(environmentName, "out of memory");
        return false;
    }
    return WriteEnvironmentFile(environmentName, body);
}

bool GameManager::LoadEnvironment(GamePlayer *player, const String &environmentName)
{
    if (!player || !CheckStorageName(environmentName, kEnvironmentWhat))
        return false;
    player->ClearEnvironment();
    const NetworkHost *server = FindEnvironmentServer();
    if (server && !server->host.IsEmpty())
        return RequestEnvironment(player, environmentName, nullptr);
    // A server entry without a host: there is nothing to load.
    if (server)
        return true;
    const bool read = ReadEnvironmentFile(environmentName);
    if (read)
    {
        player->environmentName = environmentName;
        if (environmentCache.keys.count == 0)
            player->SetEnvironmentVariable(String(GamePlayer::kEmptyEnvironmentVariable), AIVariable());
        CopyCachedValues(player, nullptr);
    }
    SetStatuses(player, nullptr, GamePlayer::kStatusLoading, GamePlayer::kStatusNone);
    return read;
}

bool GameManager::LoadEnvironmentVariable(GamePlayer *player, const String &environmentName,
                                          const String &variableName)
{
    if (!player || !CheckStorageName(environmentName, kEnvironmentWhat))
        return false;
    SetStatuses(player, &variableName, -1, GamePlayer::kStatusLoading);
    const NetworkHost *server = FindEnvironmentServer();
    if (server && !server->host.IsEmpty())
        return RequestEnvironment(player, environmentName, &variableName);
    const bool read = ReadEnvironmentFile(environmentName);
    if (read)
    {
        player->environmentName = environmentName;
        CopyCachedValues(player, &variableName);
    }
    SetStatuses(player, &variableName, GamePlayer::kStatusLoading, GamePlayer::kStatusNone);
    return read;
}

bool GameManager::SaveEnvironmentVariable(GamePlayer *player, const String &environmentName,
                                          const String &variableName)
{
    if (!player || !CheckStorageName(environmentName, kEnvironmentWhat))
        return false;
    SetStatuses(player, &variableName, -1, GamePlayer::kStatusSaving);
    const NetworkHost *server = FindEnvironmentServer();
    if (server && !server->host.IsEmpty())
        return PostEnvironment(player, environmentName, &variableName);
    ClearEnvironmentCache();
    // Without a file (or with a damaged one) the selected variables start a new one; a file
    // that is there but could not be read is not written (ReadEnvironmentFile).
    ReadEnvironmentFile(environmentName);
    for (u32 i = 0; i < player->GetEnvironmentVariableCount(); ++i)
    {
        const String &name = player->GetEnvironmentVariableNameAt(i);
        if (!EnvironmentXML::IsSelected(name, variableName))
            continue;
        AIVariable *value = player->GetEnvironmentVariableAt(i);
        if (AIVariable *cached = environmentCache.FindValue(name))
            cached->Copy(*value);
        else
            environmentCache.Add(name, *value);
        value->reserved2 = GamePlayer::kStatusReady;
    }
    Buffer body;
    if (!BuildBody(body, environmentCache.keys.count, environmentCache.keys.items,
                   environmentCache.values.items, true))
    {
        Log::WarningF(kLogLoading, "Failed to write local player environment %s.",
                      environmentName.GetBuffer());
        SayFailedSave(environmentName, "out of memory");
        return false;
    }
    return WriteEnvironmentFile(environmentName, body);
}

bool GameManager::WriteUserFile(GamePlayer *, const String &fileName, Buffer &data)
{
    if (!CheckStorageName(fileName, kUserFileWhat))
        return false;
    NetworkEnvironment *environment = network ? network->GetEnvironment() : nullptr;
    const NetworkHost *files = environment ? environment->GetDataServerHost() : nullptr;
    if (files && !files->host.IsEmpty())
    {
        HTTPConnectionManager *http = network->GetHTTPConnectionManager();
        if (!http)
        {
            Log::Warning(kLogNetwork, "Failed to create HTTP File Post Request.");
            return false;
        }
        return http->CreateFilePostRequest(files->host, String(), data, fileName, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    String path;
    FilePlace host;
    if (!GetSavePath(fileName, "", path))
        return false;
    errno = 0;
    String refusal;
    if (!ReachSave(path, host, &refusal) || !MayWriteSave(host, refusal) || !data.SaveFile(host))
    {
        const int error = errno;
        Log::WarningF(kLogLoading, "Failed to write local GamePlayerFile %s.", path.GetBuffer());
        SayFailedSave(path, DescribeWriteFailure(refusal, error));
        return false;
    }
    Log::MessageF(kLogLoading, "Write local GamePlayerFile %s.", path.GetBuffer());
    return true;
}
