// ResourceFactory: creates, loads, finds and indexes resources by type id and name.
#include "EngineCore/Kernel/ResourceFactory.h"

#include <cctype>
#include <cstring>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Turns a type id and a name into a shared, reference-counted resource. A request first looks in
// the indexes of its type; on a miss, a registered creator makes the object, its folder is pushed
// on the context, the file is loaded, and only a successful load is indexed by name. The indexes
// hold plain pointers without references, so a resource must leave them before it is destroyed,
// whereas the pending list holds one reference per entry. Creators must be set before anything of
// their type can be made. A static table supplies folders, extensions and ranks by type id.
struct TypeRow
{
    const char *folder;
    // Unused slots are null, which ends the list for the constructor. The first extension is the
    // one CopyResourceFile uses.
    const char *extensions[ResourceFactory::kMaxExtensions];
    u8 loadRank;
};

// Indexed by type id 0 to 24.
const TypeRow kTypeRows[ResourceFactory::kTypeCount] = {
    {"", {}, 255},
    {"Textures/", {"tga", "jpg", "dds", "ddz", "pvr", "etc", "tpl"}, 22},
    {"Meshes/", {"msh"}, 4},
    {"Materials/", {"mat"}, 1},
    {"Fonts/", {"fnt"}, 5},
    {"Scripts/", {"lua", "lub"}, 11},
    {"XML/", {"xml"}, 12},
    {"", {}, 255},
    {"AIModels/", {"aim"}, 8},
    {"AnimClips/", {"ani"}, 13},
    {"AnimBanks/", {"anb"}, 9},
    {"Skeletons/", {"ske"}, 14},
    {"Sounds/", {"snd"}, 20},
    {"Musics/", {"mus"}, 21},
    {"Particles/", {"par"}, 6},
    {"Cursors/", {"cur"}, 15},
    {"Movies/", {"ogg"}, 16},
    {"TextureClips/", {"txc"}, 7},
    {"SoundBanks/", {"snb"}, 10},
    {"HUD/", {"hud"}, 0},
    {"Trails/", {"tra"}, 2},
    {"TextureCubes/", {"tcm"}, 3},
    {"RenderMaps/", {"rmp"}, 17},
    {"HeightMaps/", {"hmp"}, 18},
    {"PixelMaps/", {"pmp"}, 19},
};

const char *const kSeparator = "========================================================";
const char *const kTemporaryName = "Temporary resource";

// Compares bytes, so case matters. The lengths are compared first, which keeps memcmp within both
// buffers.
bool SameName(const String &a, const String &b)
{
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetCharCount()) == 0;
}

// The folder part of a name, up to and including its last '/'; empty without one.
String GetFolderPart(const String &name)
{
    // "UI/Menu/main" gives "UI/Menu/", ready to have a stored name appended.
    String head, tail;
    if (!name.SplitAtLastSlash(head, tail, false))
        head.Clear();
    return head;
}
} // namespace

// Copies the static rows into Strings, so that lookups can hand out String references. No type can
// be instantiated until SetCreator gives it a creator.
ResourceFactory::ResourceFactory()
    : rootFolder("Resources/"), unknownFolder("Unknown/"), unknownExtension("xxx")
{
    for (u32 type = 0; type < kTypeCount; ++type)
    {
        creators[type] = nullptr;
        const TypeRow &row = kTypeRows[type];
        typeFolders[type] = row.folder;
        extensionCounts[type] = 0;
        // Stops at the first null or at a full row: textures count 7 extensions, scripts 2, and
        // types 0 and 7 none.
        for (u32 i = 0; i < kMaxExtensions && row.extensions[i]; ++i)
        {
            extensions[type][i] = row.extensions[i];
            ++extensionCounts[type];
        }
    }
}

ResourceFactory::~ResourceFactory()
{
    // Whatever is still alive stays alive: the indexes never held references.
    pending.Clear(true);
    for (u32 type = 0; type < kTypeCount; ++type)
    {
        nameTables[type].Clear(true);
        temporaryLists[type].Clear(true);
    }
}

Resource *ResourceFactory::InstantiateResource(u32 type)
{
    Resource *resource = nullptr;
    // The creator's answer is ignored; the pointer it stores decides. A type out of range or
    // without a creator leaves it null and ends in the same warning as a failed allocation.
    if (type < kTypeCount && creators[type])
        creators[type](&resource);
    if (!resource)
        Log::Warning(kLogNone, "Cannot allocate memory for a resource");
    return resource;
}

// The caller owns the reference the new resource starts with. Without registerName the resource
// stays out of the index, which lets LoadResource register it only once its file has been read.
Resource *ResourceFactory::CreateNamedResource(u32 type, const String &name, bool registerName)
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Bad resource file name");
        return nullptr;
    }
    Resource *resource = InstantiateResource(type);
    if (!resource)
        return nullptr;
    // The name must be set before registering, because the index takes its key from GetName.
    resource->SetName(name);
    resource->SetFlag(Resource::kFlagNamed, true);
    // The result is not checked: when a namesake is already indexed, the new resource is still
    // returned, but FindResource keeps answering the first one.
    if (registerName)
        RegisterNamedResource(resource);
    return resource;
}

// Creates a new object without looking for an indexed one; GetResource does that lookup first. The
// result carries one reference for the caller, or is null when stopping, for type 0, or when
// creation or loading fails.
Resource *ResourceFactory::LoadResource(u32 type, const String &name)
{
    ResourceContext &context = ResourceContext::Get();
    if (context.stopping)
    {
        Log::Warning(kLogLoadSave, "Cancelled resource loading because engine will shutdown");
        return nullptr;
    }
    if (type == 0)
    {
        Log::Warning(kLogLoadSave, "Could not load resource : unknown file extension");
        return nullptr;
    }
    Resource *resource = CreateNamedResource(type, name, false);
    if (!resource)
        return nullptr;
    // The names the file references are resolved relative to its folder while it loads.
    const bool pushed = context.PushFolder(GetFolderPart(name));
    if (resource->Load())
    {
        resource->SetFlag(Resource::kFlagLoaded, true);
        // Registered before the callback runs, so a listener can already find the resource by the
        // type and name it receives.
        RegisterNamedResource(resource);
        if (loadedCallback.function)
            loadedCallback.function(type, name, loadedCallback.user);
    }
    else
    {
        // Never indexed, so its destructor leaves a namesake's entry alone.
        resource->Release();
        resource = nullptr;
    }
    // Popping after a failed push would remove the folder of an enclosing load, and the names that
    // load still has to resolve would go to the wrong place.
    if (pushed)
        context.PopFolder();
    return resource;
}

// A non-null result holds one reference the caller must release, whichever way it came: a found
// resource gets an extra one here, a loaded one passes on the reference it was created with.
Resource *ResourceFactory::GetResource(u32 type, const String &name)
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Bad resource file name");
        return nullptr;
    }
    if (Resource *found = FindResource(type, name))
    {
        found->AddRef();
        return found;
    }
    if (Resource *loaded = LoadResource(type, name))
        return loaded;
    Log::WarningF(kLogLoadSave, "Could not load resource '%s'", name.GetBuffer());
    return nullptr;
}

// Resolves a name as a resource file holds it. While "UI/Menu/main" loads, the current folder is
// "UI/Menu/", so a stored "icon" is requested as "UI/Menu/icon". With no folder pushed the name is
// used as it stands.
Resource *ResourceFactory::GetStoredResource(u32 type, const String &storedName)
{
    const ResourceContext &context = ResourceContext::Get();
    ResourceFactory *factory = context.factory;
    if (storedName.IsEmpty() || !factory)
        return nullptr;
    String fullName(context.GetFolder());
    fullName.Append(storedName);
    return factory->GetResource(type, fullName);
}

// The pointer is borrowed: no reference is added, so a caller that keeps it must call AddRef, as
// GetResource does.
Resource *ResourceFactory::FindResource(u32 type, const String &name) const
{
    // Scripts and native plug-ins pass their own numbers.
    if (type >= kTypeCount)
        return nullptr;
    u32 index;
    // The table is searched by the name under which the resource was indexed, while the temporary
    // list below is compared with each resource's current name.
    if (nameTables[type].Find(name, index))
        return nameTables[type].values.items[index];
    // Only this type's list: callers use the result as the type they asked for.
    const Array<Resource *, kMemResources> &list = temporaryLists[type];
    for (u32 i = 0; i < list.count; ++i)
    {
        if (SameName(list.items[i]->GetName(), name))
            return list.items[i];
    }
    return nullptr;
}

Resource *ResourceFactory::CreateTemporaryResource(u32 type)
{
    Resource *resource = InstantiateResource(type);
    if (!resource)
        return nullptr;
    // Temporary resources share this name until they are renamed, so a search for it finds the
    // first one listed.
    resource->SetName(String(kTemporaryName));
    RegisterTemporaryResource(resource);
    return resource;
}

Resource *ResourceFactory::CopyResourceFile(u32 type, const String &from, const String &to)
{
    // Source and destination would be the same file.
    if (SameName(from, to))
        return nullptr;
    // An AI model gets the chance to copy itself through CopyAs. If it cannot be loaded, copied or
    // read back, control falls through to the plain file copy.
    if (type == kResourceAIModel)
    {
        if (Resource *model = GetResource(type, from))
        {
            const bool copied = model->CopyAs(to);
            // Gives back the reference GetResource added; the model is not needed after CopyAs.
            model->Release();
            if (copied)
            {
                if (Resource *copy = GetResource(type, to))
                    return copy;
            }
        }
    }
    // The type is checked before it indexes the folder and extension arrays, and both names before
    // they become part of a path, so that neither leads out of the type's folder.
    if (type >= kTypeCount || !FileUtils::IsSafeRelativePath(from.GetBuffer()) ||
        !FileUtils::IsSafeRelativePath(to.GetBuffer()))
        return nullptr;
    const String &dataPath = FileContext::Get().dataPath;
    String source(dataPath), destination(dataPath);
    for (String *path : {&source, &destination})
    {
        // For type 3 and the name "stone" the path grows to the data path followed by
        // "Resources/Materials/stone.mat".
        path->Append(rootFolder);
        path->Append(typeFolders[type]);
    }
    source.Append(from);
    destination.Append(to);
    for (String *path : {&source, &destination})
    {
        path->AppendChar('.');
        // Just the first extension is tried, so for textures the copy concerns the "tga" file.
        path->Append(extensions[type][0]);
    }
    if (!FileUtils::CopyFile(source, destination, false))
        return nullptr;
    return GetResource(type, to);
}

void ResourceFactory::SetCreator(u32 type, Creator creator)
{
    // Ids outside the range, type 0 included, are ignored. A later call replaces the earlier
    // creator, and null makes the type impossible to create again.
    if (type >= 1 && type <= kLastType)
        creators[type] = creator;
}

// The list works as a set: adding a listed resource again answers true without a second reference,
// so one removal balances any number of adds.
bool ResourceFactory::AddPendingResource(Resource *resource)
{
    for (u32 i = 0; i < pending.count; ++i)
    {
        if (pending.items[i] == resource)
            return true;
    }
    if (pending.Add(resource) == kNoIndex)
        return false;
    // The reference is taken only after the list has grown; a failed add leaves the count as it
    // was.
    resource->AddRef();
    return true;
}

void ResourceFactory::RemovePendingResource(Resource *resource)
{
    for (u32 i = 0; i < pending.count; ++i)
    {
        if (pending.items[i] == resource)
        {
            // The entry goes before the reference does, since Release may destroy the resource and
            // the list must not keep a pointer to it.
            pending.RemoveAt(i);
            resource->Release();
            return;
        }
    }
}

// Polls every pending resource once and answers how many are still loading, so it can be called
// repeatedly until it returns 0.
u32 ResourceFactory::ReleasePendingResources()
{
    u32 i = 0;
    while (i < pending.count)
    {
        Resource *resource = pending.items[i];
        // After a removal i stays, because another entry now occupies that slot. With three
        // entries and the first one finished, the count drops to 2 and i is still 0.
        if (resource->FinishBackgroundLoad())
            RemovePendingResource(resource);
        else
            ++i;
    }
    return pending.count;
}

// Adds no reference: the index alone does not keep a resource alive. False means a type out of
// range or a name the table did not accept.
bool ResourceFactory::RegisterNamedResource(Resource *resource)
{
    const u32 type = resource->GetType();
    if (type >= kTypeCount)
        return false;
    // A name already present keeps its first resource.
    return nameTables[type].Add(resource->GetName(), resource);
}

// Named entries leave the index through here, both when unregistered singly and in
// ReleaseAllResources, so the callback hears of either.
void ResourceFactory::RemoveNamedEntry(u32 type, u32 index)
{
    SortedHashTable<String, Resource *, kMemResources> &table = nameTables[type];
    if (!unregisteredCallback.function)
    {
        table.RemoveAt(index);
        return;
    }
    // The key disappears with its entry, so the name is copied for the callback, which then runs
    // with the entry already gone. Without a callback the copy is spared.
    String name(table.keys.items[index]);
    table.RemoveAt(index);
    unregisteredCallback.function(type, name, unregisteredCallback.user);
}

void ResourceFactory::UnregisterNamedResource(Resource *resource)
{
    const u32 type = resource->GetType();
    if (type >= kTypeCount)
        return;
    // Only the resource's own entry goes: a namesake created beside an indexed resource
    // must not take the indexed one's entry with it.
    SortedHashTable<String, Resource *, kMemResources> &table = nameTables[type];
    u32 index;
    // The quick lookup by current name comes first; the walk over the values is needed only when
    // no entry has that name.
    if (table.Find(resource->GetName(), index))
    {
        if (table.values.items[index] == resource)
            RemoveNamedEntry(type, index);
        return;
    }
    // Renamed after it was indexed: its entry still carries the old name.
    for (u32 i = 0; i < table.values.count; ++i)
    {
        if (table.values.items[i] == resource)
        {
            RemoveNamedEntry(type, i);
            return;
        }
    }
}

// Like the name index, the list takes no reference.
bool ResourceFactory::RegisterTemporaryResource(Resource *resource)
{
    const u32 type = resource->GetType();
    return type < kTypeCount && temporaryLists[type].Add(resource) != kNoIndex;
}

void ResourceFactory::UnregisterTemporaryResource(Resource *resource)
{
    const u32 type = resource->GetType();
    if (type < kTypeCount)
        temporaryLists[type].Remove(resource);
}

void ResourceFactory::NotifyResourceModified(u32 type, const String &name)
{
    if (modifiedCallback.function)
        modifiedCallback.function(type, name, modifiedCallback.user);
}

// There is one slot per event: a new callback replaces the old one, and null switches the notice
// off.
void ResourceFactory::SetResourceLoadedCallback(Callback function, void *user)
{
    loadedCallback.function = function;
    loadedCallback.user = user;
}

// Concerns named resources only; temporary ones leave their list without a notice.
void ResourceFactory::SetResourceUnregisteredCallback(Callback function, void *user)
{
    unregisteredCallback.function = function;
    unregisteredCallback.user = user;
}

void ResourceFactory::SetResourceFreedHook(FreedHook function, void *user)
{
    freedHook = function;
    freedHookUser = user;
}

void ResourceFactory::NotifyResourceFreed(const Resource *resource)
{
    if (freedHook)
        freedHook(resource, freedHookUser);
}

void ResourceFactory::SetResourceModifiedCallback(Callback function, void *user)
{
    modifiedCallback.function = function;
    modifiedCallback.user = user;
}

// Matches lower-case extensions exactly: "lub" gives 5, "LUB" gives 0. An unknown three-letter
// extension returns 0 without a warning, and LoadResource then refuses type 0.
u32 ResourceFactory::GetTypeFromExtension(const String &extension)
{
    if (extension.GetCharCount() != 3)
    {
        Log::WarningF(kLogLoadSave, "Invalid file extension ( '%s' )", extension.GetBuffer());
        return 0;
    }
    for (u32 type = 1; type < kTypeCount; ++type)
    {
        for (u32 i = 0; i < extensionCounts[type]; ++i)
        {
            if (std::memcmp(extensions[type][i].GetBuffer(), extension.GetBuffer(), 3) == 0)
                return type;
        }
    }
    return 0;
}

u32 ResourceFactory::GetTypeFromFileName(const String &fileName)
{
    const u32 length = fileName.GetCharCount();
    // At least one character must stand before the dot: "a.tga" has length 5 and its dot at index
    // 1, while ".tga" is refused. The length test also keeps the index from wrapping below zero.
    if (length <= 4 || fileName.GetBuffer()[length - 4] != '.')
    {
        Log::WarningF(kLogLoadSave, "Invalid file name ( '%s' ) : format must be 'filename.ext'",
                      fileName.GetBuffer());
        return 0;
    }
    char lower[4];
    // For "Hero.TGA" the length is 8, so characters 5 to 7 become "tga" and the type is 1. The
    // cast matters because tolower is undefined for negative char values.
    for (u32 i = 0; i < 3; ++i)
        lower[i] = (char)std::tolower((unsigned char)fileName.GetBuffer()[length - 3 + i]);
    lower[3] = 0;
    return GetTypeFromExtension(String(lower));
}

// Types with a folder have distinct ranks from 0 (HUD) to 22 (textures); 255 stands for types 0
// and 7 and for ids out of range.
u8 ResourceFactory::GetLoadRank(u32 type)
{
    return type < kTypeCount ? kTypeRows[type].loadRank : 255;
}

// Counts named resources; temporary ones are left out.
u32 ResourceFactory::GetResourceCount(u32 type) const
{
    return type < kTypeCount ? nameTables[type].keys.count : 0;
}

u32 ResourceFactory::GetPersistentResourceCount() const
{
    u32 total = 0;
    // Starts at 1, so anything held under type 0 is not counted; the temporary count does the
    // same.
    for (u32 type = 1; type < kTypeCount; ++type)
        total += nameTables[type].keys.count;
    return total;
}

u32 ResourceFactory::GetTemporaryResourceCount() const
{
    u32 total = 0;
    for (u32 type = 1; type < kTypeCount; ++type)
        total += temporaryLists[type].count;
    return total;
}

void ResourceFactory::Dump()
{
    Log::Message(kLogDebug, kSeparator);
    Log::Message(kLogDebug, "Dumping Resource Factory :");
    Log::Message(kLogDebug, kSeparator);
    // Filled in the first loop and used again for the totals at the end.
    String labels[kTypeCount];
    u32 number = 0;
    for (u32 type = 1; type < kTypeCount; ++type)
    {
        String &label = labels[type];
        GetTypeLabel(type, label);
        const Array<Resource *, kMemResources> &list = temporaryLists[type];
        const SortedHashTable<String, Resource *, kMemResources> &table = nameTables[type];
        // Pass 0 lists the temporary resources of the type, pass 1 the named ones. The number runs
        // on across passes and types.
        for (u32 pass = 0; pass < 2; ++pass)
        {
            const u32 count = pass == 0 ? list.count : table.values.count;
            for (u32 i = 0; i < count; ++i)
            {
                Resource *resource = pass == 0 ? list.items[i] : table.values.items[i];
                const String &name = resource->GetName();
                Log::MessageF(kLogDebug, "    [%.3d] %s'%s' (ref:%d)", (int)number++, label.GetBuffer(),
                              name.IsEmpty() ? "Unknown" : name.GetBuffer(), (int)resource->GetRefCount());
            }
        }
    }
    Log::Message(kLogDebug, kSeparator);
    for (u32 type = 1; type < kTypeCount; ++type)
    {
        const u32 count = temporaryLists[type].count + nameTables[type].keys.count;
        // Types without any resource get no total line.
        if (count)
            Log::MessageF(kLogDebug, "Total %s%d", labels[type].GetBuffer(), (int)count);
    }
    Log::Message(kLogDebug, kSeparator);
}

void ResourceFactory::ReleaseAllResources()
{
    // Each resource leaves its index before it is released, so a destructor that releases
    // other resources (and removes them from these very lists) never makes the walk visit
    // a freed resource or release one twice.
    for (u32 type = 0; type < kTypeCount; ++type)
    {
        Array<Resource *, kMemResources> &list = temporaryLists[type];
        // Takes the first entry and reads the count afresh each time, because a release can
        // shorten the list by more than one.
        while (list.count)
        {
            Resource *resource = list.items[0];
            list.RemoveAt(0);
            resource->Release();
        }
        list.Clear(true);
        SortedHashTable<String, Resource *, kMemResources> &table = nameTables[type];
        while (table.keys.count)
        {
            // The pointer must be read before the entry is removed, as the slot is no longer its
            // own afterwards.
            Resource *resource = table.values.items[0];
            RemoveNamedEntry(type, 0);
            // Drops a single reference, so a resource that others still hold lives on outside the
            // index.
            resource->Release();
        }
        table.Clear(true);
    }
}

// Type 0 and ids past the last give "Unknown/"; type 7 is in range and gives its empty folder. The
// reference stays valid as long as the factory.
const String &ResourceFactory::GetTypeFolder(u32 type) const
{
    return (type >= 1 && type <= kLastType) ? typeFolders[type] : unknownFolder;
}

void ResourceFactory::GetTypeLabel(u32 type, String &label) const
{
    label.Assign(GetTypeFolder(type));
    label.ReplaceChar('/', ':');
    // Pads to a fixed column for Dump: "Meshes:" has 7 characters and gets 9 spaces.
    while (label.GetCharCount() < 16)
        label.AppendChar(' ');
}

u32 ResourceFactory::GetTypeExtensionCount(u32 type) const
{
    return type < kTypeCount ? extensionCounts[type] : 0;
}

// There are two fallbacks: "xxx" for a type out of range, and an empty String for an index past
// the type's extensions, such as index 2 for scripts, which have two.
const String &ResourceFactory::GetTypeExtension(u32 type, u32 index) const
{
    if (type < 1 || type > kLastType)
        return unknownExtension;
    return index < extensionCounts[type] ? extensions[type][index] : noExtension;
}
