// Resource: construction, naming, the file paths of a resource and its 8-byte file header.
#include "EngineCore/Kernel/Resource.h"

#include <cstring>

#include "EngineCore/HighLevel/Rendering/EditionData.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

namespace
{
const u32 kSaveCapacity = 1048576;
// GetWrittenName cuts this many characters off a name that begins with kImportPrefix, so the two
// must change together.
const u32 kImportPrefixLength = 10;
// By kind, from kSignatureNcP.
const char *const kSignatures[3] = {"NcP", "NcI", "NcX"};

ResourceFactory *GetFactory()
{
    return ResourceContext::Get().factory;
}

// Folder and first extension of a type; a type without a row (or no factory) gets the
// unknown ones.
void GetTypeFolderAndExtension(u32 type, String &folder, String &extension)
{
    ResourceFactory *factory = GetFactory();
    if (factory && type >= 1 && type <= ResourceFactory::kLastType)
    {
        folder.Assign(factory->GetTypeFolder(type));
        extension.Assign(factory->GetTypeExtension(type, 0));
        return;
    }
    // Callers get no failure for an unknown type: they go on to build a path with this folder and
    // extension.
    Log::Warning(kLogNone, "Unknown resource type");
    folder = "Unknown/";
    extension = "xxx";
}

// Names come from packs and scripts: one that is absolute or climbs with ".." would reach
// host files outside the resource folders.
bool IsSafeName(const String &name)
{
    if (FileUtils::IsSafeRelativePath(name.GetBuffer()))
        return true;
    Log::WarningF(kLogLoadSave, "Invalid resource file name '%s'", name.GetBuffer());
    return false;
}
} // namespace

// Entries are equal when type and name bytes both match, so one name under two types gives two
// entries. The lengths are compared first, which keeps memcmp inside both buffers. The scan is
// linear, and false means the reference was already listed.
bool ResourceReferenceList::AddUnique(const ResourceReference &reference)
{
    for (u32 i = 0; i < count; ++i)
    {
        const ResourceReference &entry = items[i];
        if (entry.type == reference.type && entry.name.GetLength() == reference.name.GetLength() &&
            std::memcmp(entry.name.GetBuffer(), reference.name.GetBuffer(), reference.name.GetCharCount()) ==
                0)
            return false;
    }
    Add(reference);
    return true;
}

// False has two meanings here: the resource was skipped as unmodified, or it was already in the
// list.
bool ResourceReferenceList::AddResource(const Resource &resource, bool onlyModified)
{
    if (onlyModified && !resource.IsModified())
        return false;
    ResourceReference reference;
    reference.type = (u8)resource.GetType();
    reference.name.Assign(resource.GetName());
    return AddUnique(reference);
}

// With no flags set, a new resource counts as unnamed and unmodified, and CheckSavable refuses it
// until kFlagSavable is set. The header kind starts as the context's default, and ReadHeader
// replaces it with the kind found in the file.
Resource::Resource(u32 typeID)
    : type(typeID), flags(0), editionData(nullptr), headerKind((u8)ResourceContext::Get().defaultHeaderKind)
{
}

Resource::~Resource()
{
    // The factory is told while type and name are still intact, so this must stay ahead of the
    // cleanup below. kFlagNamed decides which of the two registrations is undone.
    if (ResourceFactory *factory = GetFactory())
    {
        factory->NotifyResourceFreed(this);
        if (flags & kFlagNamed)
            factory->UnregisterNamedResource(this);
        else
            factory->UnregisterTemporaryResource(this);
    }
    QEL_DELETE(editionData);
    editionData = nullptr;
    name.Clear();
}

bool Resource::GetReferencedResources(u32, ResourceReferenceList &, bool)
{
    return false;
}

// Changes the text only: neither kFlagNamed nor the factory's registration is updated here.
void Resource::SetName(const String &newName)
{
    name.Assign(newName);
}

void Resource::SetModified(bool modified)
{
    if (!modified)
    {
        flags &= ~kFlagModified;
        return;
    }
    flags |= kFlagModified;
    // The factory is notified on every call that sets the flag, even when it was already set;
    // clearing it is silent.
    if (ResourceFactory *factory = GetFactory())
        factory->NotifyResourceModified(type, name);
}

void Resource::SetEditionData(EditionData *data)
{
    // The resource owns its edition data. Without this test, setting the same pointer again would
    // delete the object and then keep it.
    if (data == editionData)
        return;
    QEL_DELETE(editionData);
    editionData = data;
}

String Resource::GetWrittenName(const String &name)
{
    if (name.BeginsWith(String(kImportPrefix)))
        return String(name.GetBuffer() + kImportPrefixLength);
    return name;
}

// The import prefix is removed before the check, so the check sees the text that really enters the
// path: a prefix followed by "/x" becomes the absolute "/x" only once it is cut. The stem is
// filled in even when the result is false.
bool Resource::GetSaveStem(String &stem) const
{
    stem = GetWrittenName(name);
    return IsSafeName(stem);
}

// Puts the whole name below the type's folder: "a/b" becomes data path, "Resources/", type folder,
// "a/b", '.' and extension. BuildFileSavePath places the same name differently, with "a/" ahead of
// "Resources/".
bool Resource::BuildSavePath(String &path, const char *extension) const
{
    String stem;
    if (!GetSaveStem(stem))
        return false;
    String folder, typeExtension;
    GetTypeFolderAndExtension(type, folder, typeExtension);
    path.Assign(FileContext::Get().dataPath);
    path.AppendText("Resources/");
    path.Append(folder);
    path.Append(stem);
    path.AppendChar('.');
    if (extension)
        path.AppendText(extension);
    else
        path.Append(typeExtension);
    return true;
}

// Where a resource of `name` lies below a root: `head` is the folder part of the name (up
// to its last '/', or empty), `suffix` "Resources/", the type's folder, the rest of the name,
// '.' and the extension (null: the type's first one).
void Resource::SplitFilePath(const String &fileName, const char *extension, String &head,
                             String &suffix) const
{
    String tail;
    // Callers append the suffix directly after the head, so the head has to carry its own trailing
    // '/'. A name without a slash is all tail.
    if (!fileName.SplitAtLastSlash(head, tail, false))
    {
        head.Clear();
        tail.Assign(fileName);
    }
    String folder, typeExtension;
    GetTypeFolderAndExtension(type, folder, typeExtension);
    suffix.Assign("Resources/");
    suffix.Append(folder);
    suffix.Append(tail);
    suffix.AppendChar('.');
    if (extension)
        suffix.AppendText(extension);
    else
        suffix.Append(typeExtension);
}

// For the name "a/b" the path is data path, "a/", "Resources/", type folder, "b", '.' and the
// type's first extension. GetLoadPath splits names the same way, so a file saved here is found
// again under the data path.
bool Resource::BuildFileSavePath(String &path) const
{
    String stem;
    if (!GetSaveStem(stem))
        return false;
    String head, suffix;
    SplitFilePath(stem, nullptr, head, suffix);
    path.Assign(FileContext::Get().dataPath);
    path.Append(head);
    path.Append(suffix);
    return true;
}

bool Resource::CheckSavable() const
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to save a resource with no file name");
        return false;
    }
    if (!(flags & kFlagSavable))
    {
        Log::Warning(kLogLoadSave, "Trying to save a resource that cannot be saved");
        return false;
    }
    return true;
}

// The name, the savable flag and the path are all checked before the file is opened, so a refused
// save leaves the disk alone.
bool Resource::OpenFileForSave(File &file, bool binary)
{
    if (!CheckSavable())
        return false;
    String path;
    if (!BuildFileSavePath(path))
        return false;
    return file.OpenForWrite(path.GetBuffer(), binary, kSaveCapacity);
}

// Tries the extra search path first, unless the caller wants the data path only, and falls back to
// the data path. Only the extra path is tested for existence, so true means a path was built, not
// that a file is there. An empty or unsafe name fails.
bool Resource::GetLoadPath(String &path, const char *extension, bool dataPathOnly) const
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to load a resource file with an empty name");
        return false;
    }
    if (!IsSafeName(name))
        return false;
    String head, suffix;
    SplitFilePath(name, extension, head, suffix);

    const FileContext &files = FileContext::Get();
    path.Clear();
    if (!files.extraSearchPath.IsEmpty() && !dataPathOnly)
    {
        path.Assign(files.extraSearchPath);
        path.Append(head);
        path.Append(suffix);
        FilePlace place;
        // An empty path is the signal for the data path fallback below.
        if (!files.ReachContent(path.GetBuffer(), place) || !FileUtils::FileExists(place))
            path.Clear();
    }
    if (path.IsEmpty())
    {
        path.Assign(files.dataPath);
        path.Append(head);
        path.Append(suffix);
    }
    return true;
}

bool Resource::OpenFileForLoad(File &file, bool binary, const char *extension, bool dataPathOnly)
{
    String candidate;
    if (!GetLoadPath(candidate, extension, dataPathOnly))
        return false;
    const bool streamed = ResourceFactory::IsStreamedType(type);
    if (!file.OpenForRead(candidate.GetBuffer(), binary, "", false, 0, streamed))
    {
        // The file layer refuses an empty host file; an empty file fails without a word.
        FilePlace place;
        u32 size;
        // The size is compared only after GetFileSize has succeeded, since it has no value before
        // that.
        if (FileContext::Get().ReachContent(candidate.GetBuffer(), place) &&
            FileUtils::GetFileSize(place, size) && size == 0)
            return false;
        Log::WarningF(kLogLoadSave, "Cannot open resource file '%s' for load", candidate.GetBuffer());
        return false;
    }
    // A file that opens but holds nothing counts as a failure too, and is closed so that the
    // caller is not left with it.
    if (file.GetSize() == 0)
    {
        file.Close();
        return false;
    }
    return true;
}

// Leaves the file open just after the version byte, ready for the caller to write the content that
// follows.
bool Resource::WriteHeader(File &file, u8 version)
{
    if (!OpenFileForSave(file, true))
        return false;
    WriteSignature(file, headerKind);
    file.WriteByte(version);
    return true;
}

bool Resource::ReadHeader(File &file, u8 &version, u8 highestVersion)
{
    if (!OpenFileForLoad(file, true, nullptr, false))
        return false;
    const u8 kind = ReadSignature(file);
    if (kind == kSignatureUnknown)
    {
        Log::WarningF(kLogLoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
        return false;
    }
    // Remembered so that a later WriteHeader writes the same signature the file came with.
    headerKind = kind;
    u8 read = 0;
    file.ReadByte(&read);
    version = read;
    // A newer version only warns and still succeeds; the caller receives the version and decides
    // what to do with it.
    if (version > highestVersion)
        Log::WarningF(kLogLoadSave,
                      "Trying to load resource file '%s' which has been saved in a more recent format",
                      name.GetBuffer());
    return true;
}

u8 Resource::ReadSignature(File &file)
{
    String text;
    file.ReadString(text);
    // The length must be exactly 3, because the memcmp below reads three bytes whatever the text
    // holds.
    if (text.GetCharCount() != 3)
        return kSignatureUnknown;
    // Tested from "NcX" down, the order the kinds are met most.
    for (u8 kind = kSignatureNcX; kind >= kSignatureNcP; --kind)
    {
        if (std::memcmp(text.GetBuffer(), kSignatures[kind - 1], 3) == 0)
            return kind;
    }
    return kSignatureUnknown;
}

bool Resource::WriteSignature(File &file, u8 kind)
{
    // Every kind other than NcP and NcI, the unknown one included, is written as "NcX", which also
    // keeps the index inside kSignatures.
    const u8 written = (kind == kSignatureNcP || kind == kSignatureNcI) ? kind : u8(kSignatureNcX);
    return file.WriteString(String(kSignatures[written - 1]));
}

// Fills the edition data already attached and never creates it, so SetEditionData has to come
// first. The type's extension arrives together with the folder but plays no part, as the path
// always ends in ".edf".
bool Resource::LoadEditionData()
{
    if (!editionData)
        return false;
    if (!IsSafeName(name))
        return false;
    String folder, extension;
    GetTypeFolderAndExtension(type, folder, extension);
    String path(FileContext::Get().dataPath);
    path.AppendText("Resources/");
    path.Append(folder);
    path.Append(name);
    path.AppendText(".edf");
    return editionData->Load(path);
}

bool Resource::SaveEditionData()
{
    if (!editionData)
        return false;
    String path;
    if (!BuildSavePath(path, "edf"))
        return false;
    // With entries the file is written. Without any, an existing file is deleted, so that old
    // entries do not return on the next load, and the result is true even when there was no file.
    if (editionData->GetEntryCount() > 0)
        return editionData->Save(path);
    // A file the table could not read stays: it may belong to another version of the tool.
    if (editionData->HoldsUnreadFile())
    {
        Log::WarningF(kLogLoadSave, "Kept unread edition file '%s'", path.GetBuffer());
        return false;
    }
    FilePlace place;
    if (FileContext::Get().ReachContent(path.GetBuffer(), place) && FileUtils::FileExists(place))
        FileUtils::DeleteFile(place);
    return true;
}

bool Resource::LoadInOwnFolder()
{
    ResourceContext &context = ResourceContext::Get();
    // The folder stays on the context's stack just for the length of Load. It is popped whether
    // Load succeeds or not, but only if the push took place, which keeps pushes and pops balanced.
    const bool pushed = context.PushFolder(name.GetDirectoryPart(false, true));
    const bool loaded = Load();
    if (pushed)
        context.PopFolder();
    return loaded;
}

bool Resource::LoadHeaderOnly(u8 highestVersion)
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, highestVersion))
        return false;
    file.Close();
    // Setting up from a file is not an edit, so the resource ends unmodified.
    SetModified(false);
    return true;
}

// Succeeds when the file can be opened and is not empty. No content is read, not even the
// signature, so a corrupted file passes here while LoadHeaderOnly would reject it.
bool Resource::LoadFileOnly(bool binary)
{
    File file;
    if (!OpenFileForLoad(file, binary, nullptr, false))
        return false;
    file.Close();
    SetModified(false);
    return true;
}
