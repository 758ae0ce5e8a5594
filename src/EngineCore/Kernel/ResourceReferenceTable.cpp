// ResourceReferenceTable: keys of references, the rebuild from model files and the name block.
#include "EngineCore/Kernel/ResourceReferenceTable.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// SaveNames writes this as the first byte of a name block, ahead of the count.
constexpr u8 kNameBlockVersion = 1;
// The smallest name in a block: its character count.
constexpr u32 kMinNameBytes = 4;
} // namespace

ResourceReferenceTable::ResourceReferenceTable() : owner(nullptr) {}

ResourceReferenceTable::~ResourceReferenceTable()
{
    references.Clear(true);
    names.Clear(true);
}

String ResourceReferenceTable::MakeKey(u32 type, const String &name)
{
    // The name is appended rather than formatted, so no length of name is cut short.
    String key;
    // The type part has a fixed width for nonzero types and a different second character for type
    // 0, so even a name that contains "##" cannot make two type and name pairs share a key.
    key.Format("%#.8x##", type);
    key.Append(name);
    return key;
}

bool ResourceReferenceTable::IsReferenced(u32 type, const String &name) const
{
    // Find requires an index to fill, but only its yes or no matters here. The answer reflects the
    // last Rebuild.
    u32 index;
    return references.Find(MakeKey(type, name), index);
}

void ResourceReferenceTable::Rebuild()
{
    // Emptied before the owner is checked, so a table whose game was taken away reports nothing
    // rather than the keys of the former game.
    references.Clear(false);
    if (!owner)
        return;
    const Array<String> &models = owner->GetReferencedModelList();
    // One list serves every model; it is cleared before each read so that no model inherits the
    // references of the one before.
    ResourceReferenceList found;
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    for (u32 i = 0; i < models.count; ++i)
    {
        String path;
        File file;
        // Without a factory, a path or an open file only this model is skipped, and the loop goes
        // on with the next.
        if (!factory || !factory->BuildModelFilePath(models.items[i], path) ||
            !file.OpenForRead(path.GetBuffer(), true, " ", true, 0, false))
            continue;
        found.Clear(false);
        if (ObjectModelFactory::ReadFileReferences(file, found))
        {
            // Add keeps the keys sorted and refuses a key that is there.
            for (u32 j = 0; j < found.count; ++j)
                references.Add(MakeKey(found.items[j].type, found.items[j].name), found.items[j]);
        }
        // Reached for files whose references could not be read as well; only the skip above
        // bypasses it, when there is nothing to read.
        file.Close();
    }
    // The number counts distinct keys: a resource listed by two models counts once.
    Log::MessageF(kLogGame, "Rebuilt implicit resources references (%d)", (int)references.keys.count);
}

bool ResourceReferenceTable::AddName(const String &name)
{
    names.Add(name);
    return true;
}

bool ResourceReferenceTable::InsertNameAt(u32 index, const String &name)
{
    // An index equal to the count passes and appends; the array's InsertAt requires that it never
    // be larger.
    if (index > names.count)
        return false;
    names.InsertAt(index, name);
    return true;
}

void ResourceReferenceTable::RemoveNameAt(u32 index)
{
    names.RemoveAt(index);
}

void ResourceReferenceTable::ClearNames()
{
    names.Clear(true);
}

bool ResourceReferenceTable::SaveNames(File &file) const
{
    // Checked before the first byte is written, because the count is stored in one byte: 300 names
    // would be recorded as 44.
    if (names.count > kMaxSavedNames)
    {
        Log::WarningF(kLogLoadSave, "Cannot save %u names: a name list holds at most %u", names.count,
                      kMaxSavedNames);
        return false;
    }
    // The first failed write ends the block, and what was written up to then stays in the file.
    bool written = file.WriteByte(kNameBlockVersion) && file.WriteByte((u8)names.count);
    for (u32 i = 0; written && i < names.count; ++i)
        written = file.WriteString(names.items[i]);
    return written;
}

bool ResourceReferenceTable::LoadNames(File &file)
{
    u8 version = 0, count = 0;
    if (!file.ReadByte(&version) || !file.ReadByte(&count))
        return false;
    // What remains after the two header bytes. A count of 10 needs at least 40 bytes, so with 39
    // left the block is refused before any name is added.
    const u32 left = file.GetSize() - file.GetCursor();
    if ((u32)count * kMinNameBytes > left)
    {
        Log::WarningF(kLogLoadSave, "Name list of %u names in %u bytes: not read", (u32)count, left);
        return false;
    }
    for (u32 i = 0; i < count; ++i)
    {
        String name;
        // A failure here leaves the names read so far in the list.
        if (!file.ReadString(name))
            return false;
        // A name the list has no room for is dropped; reading goes on.
        names.Add(name);
    }
    return true;
}
