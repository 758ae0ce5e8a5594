// EditionData: the ".edf" file writer and reader, field by field and little-endian.
#include <type_traits>

#include "EngineCore/HighLevel/Rendering/EditionData.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The version this writer writes; the reader takes every version.
const u8 kEditionFileVersion = 1;
// The writer builds the whole file in memory.
const u32 kEditionFileReserve = 1048576;

// One overload per element type, so that the array template and the payload switch can write any
// element by the same name. The width on disk follows from the overload chosen, so each one must
// stay paired with its ReadElement.
bool WriteElement(File &file, const String &value)
{
    return file.WriteString(value);
}
bool WriteElement(File &file, u8 value)
{
    return file.WriteByte(value);
}
bool WriteElement(File &file, u16 value)
{
    return file.WriteUInt16(value);
}
bool WriteElement(File &file, u32 value)
{
    return file.WriteUInt32(value);
}
bool WriteElement(File &file, s8 value)
{
    // The cast changes the type and keeps the byte, so -1 is stored as 0xFF and comes back as -1
    // through the s8 reader.
    return file.WriteChar(char(value));
}
bool WriteElement(File &file, s16 value)
{
    return file.WriteInt16(value);
}
bool WriteElement(File &file, s32 value)
{
    return file.WriteInt32(value);
}
bool WriteElement(File &file, f32 value)
{
    return file.WriteFloat(value);
}

// The reading half of the pairs above. Callers must test the result before they use the value.
bool ReadElement(File &file, String &value)
{
    return file.ReadString(value);
}
bool ReadElement(File &file, u8 &value)
{
    return file.ReadByte(&value);
}
bool ReadElement(File &file, u16 &value)
{
    return file.ReadUInt16(&value);
}
bool ReadElement(File &file, u32 &value)
{
    return file.ReadUInt32(&value);
}
bool ReadElement(File &file, s8 &value)
{
    // char and signed char are distinct types, so their pointers do not convert; the byte goes
    // through a char and is cast afterwards.
    char read = 0;
    const bool ok = file.ReadChar(&read);
    value = s8(read);
    return ok;
}
bool ReadElement(File &file, s16 &value)
{
    return file.ReadInt16(&value);
}
bool ReadElement(File &file, s32 &value)
{
    return file.ReadInt32(&value);
}
bool ReadElement(File &file, f32 &value)
{
    return file.ReadFloat(&value);
}

// The fewest bytes one stored element takes: a string's count word, a scalar's width.
template <typename T> constexpr u64 kStoredElementSize = std::is_same<T, String>::value ? 4 : sizeof(T);

template <typename T> bool WriteArray(File &file, const EditionArray<T> &values)
{
    bool written = file.WriteUInt32(values.count);
    // The write stands left of the &&, so one failed element does not skip the rest; the failure
    // is still remembered in the result.
    for (u32 i = 0; i < values.count; ++i)
        written = WriteElement(file, values.items[i]) && written;
    return written;
}

// Writes the payload alone, as WriteEntry has written the kind byte already. The cases must match
// those of ReadPayload, or an entry would be read back with another layout.
bool WritePayload(File &file, const EditionValue &value)
{
    switch (value.GetKind())
    {
    case kEditionString:
        return WriteElement(file, value.GetString());
    case kEditionUInt8:
        return WriteElement(file, value.GetUInt8());
    case kEditionUInt16:
        return WriteElement(file, value.GetUInt16());
    case kEditionUInt32:
        return WriteElement(file, value.GetUInt32());
    case kEditionInt8:
        return WriteElement(file, value.GetInt8());
    case kEditionInt16:
        return WriteElement(file, value.GetInt16());
    case kEditionInt32:
        return WriteElement(file, value.GetInt32());
    case kEditionFloat:
        return WriteElement(file, value.GetFloat());
    case kEditionStringArray:
        return WriteArray(file, value.GetStringArray());
    case kEditionUInt8Array:
        return WriteArray(file, value.GetUInt8Array());
    case kEditionUInt16Array:
        return WriteArray(file, value.GetUInt16Array());
    case kEditionUInt32Array:
        return WriteArray(file, value.GetUInt32Array());
    case kEditionInt8Array:
        return WriteArray(file, value.GetInt8Array());
    case kEditionInt16Array:
        return WriteArray(file, value.GetInt16Array());
    case kEditionInt32Array:
        return WriteArray(file, value.GetInt32Array());
    case kEditionFloatArray:
        return WriteArray(file, value.GetFloatArray());
    default:
        // A key that was added but never given a value has no payload: its entry ends with the
        // kind byte.
        return true;
    }
}

template <typename T> bool ReadScalarPayload(File &file, EditionValue &value)
{
    T read;
    // The local has no initial value, so it may reach SetScalar only after a successful read.
    if (!ReadElement(file, read))
        return false;
    value.SetScalar(read);
    return true;
}

// The count is checked against the bytes left in the entry before the block is reserved,
// so a damaged count can neither reserve a huge block nor loop long.
template <typename T> bool ReadArrayPayload(File &file, EditionValue &value)
{
    u32 count;
    // The >> is split by the compiler: its first half closes the template argument and its second
    // is the greater-than test. Three u32 elements need 12 bytes, so they are refused with 10
    // left. The product is taken in 64 bits because 0x40000000 elements of four bytes would wrap
    // to 0 in 32.
    if (!file.ReadUInt32(&count) || u64(count) * kStoredElementSize < T >> file.GetRemaining())
        return false;
    EditionArray<T> &values = *value.EditArray<T>();
    // Grow is given the missing slots, not the new total, so the whole array is reserved in one
    // step.
    if (count > values.capacity && !values.Grow(count - values.capacity))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        T element{};
        // Elements already added stay in the value on failure; ReadEntry then removes the whole
        // entry, so no half-read array remains in the table.
        if (!ReadElement(file, element))
            return false;
        values.Add(element);
    }
    return true;
}

// `value` already holds the kind read.
bool ReadPayload(File &file, EditionValue &value)
{
    switch (value.GetKind())
    {
    case kEditionString:
        // Strings and arrays are filled in place inside the value, while scalars go through a
        // local first.
        return ReadElement(file, *value.EditString());
    case kEditionUInt8:
        return ReadScalarPayload<u8>(file, value);
    case kEditionUInt16:
        return ReadScalarPayload<u16>(file, value);
    case kEditionUInt32:
        return ReadScalarPayload<u32>(file, value);
    case kEditionInt8:
        return ReadScalarPayload<s8>(file, value);
    case kEditionInt16:
        return ReadScalarPayload<s16>(file, value);
    case kEditionInt32:
        return ReadScalarPayload<s32>(file, value);
    case kEditionFloat:
        return ReadScalarPayload<f32>(file, value);
    case kEditionStringArray:
        return ReadArrayPayload<String>(file, value);
    case kEditionUInt8Array:
        return ReadArrayPayload<u8>(file, value);
    case kEditionUInt16Array:
        return ReadArrayPayload<u16>(file, value);
    case kEditionUInt32Array:
        return ReadArrayPayload<u32>(file, value);
    case kEditionInt8Array:
        return ReadArrayPayload<s8>(file, value);
    case kEditionInt16Array:
        return ReadArrayPayload<s16>(file, value);
    case kEditionInt32Array:
        return ReadArrayPayload<s32>(file, value);
    case kEditionFloatArray:
        return ReadArrayPayload<f32>(file, value);
    default:
        return true;
    }
}
} // namespace

bool EditionData::OpenFileForSave(const String &path, File &file, bool binary)
{
    // Lengths 0 and 1 are both refused before any file is opened.
    if (path.GetLength() < 2)
    {
        Log::Warning(kLogLoadSave, "Trying to save an edition file with no file name");
        return false;
    }
    return file.OpenForWrite(path.GetBuffer(), binary, kEditionFileReserve);
}

bool EditionData::OpenFileForLoad(const String &path, File &file, bool binary)
{
    if (path.GetLength() < 2)
    {
        Log::Warning(kLogLoadSave, "Trying to load a edition file with an empty name");
        return false;
    }
    if (!file.OpenForRead(path.GetBuffer(), binary, " ", true, 0, false))
        return false;
    // An empty file counts as no file: ReadHeader returns before it can set unreadFile, so such a
    // file is not marked as one to keep.
    if (file.GetSize() == 0)
    {
        file.Close();
        return false;
    }
    return true;
}

bool EditionData::WriteHeader(const String &path, File &file, u8 version)
{
    if (!OpenFileForSave(path, file, true))
        return false;
    // The result is held back so that the version byte is written either way; the header counts as
    // written when both succeeded.
    const bool signature = Resource::WriteSignature(file, headerKind);
    return file.WriteByte(version) && signature;
}

bool EditionData::ReadHeader(const String &path, File &file, u8 &version)
{
    if (!OpenFileForLoad(path, file, true))
        return false;
    const u8 kind = Resource::ReadSignature(file);
    u8 read = 0;
    if (kind == kSignatureUnknown || !file.ReadByte(&read))
    {
        // A file is there that this reader cannot take: it must not be replaced by nothing.
        unreadFile = true;
        file.Close();
        return false;
    }
    // Set only after the version byte was read too, so a refused file leaves the table's header
    // kind as it was.
    headerKind = kind;
    version = read;
    return true;
}

void EditionData::WriteEntry(File &file, u32 index)
{
    const EditionValue &value = entries.values.items[index];
    // The chunk puts a length in front of the entry, which lets a reader step over one it cannot
    // use. Three stored key bytes and a u32 value give 4 + 3 + 1 + 4 = 12.
    file.BeginWriteChunk();
    file.WriteString(entries.keys.items[index]);
    file.WriteByte(value.GetKind());
    WritePayload(file, value);
    file.EndWriteChunk();
}

// Returns early, with both marks unchanged, if the header cannot be written. The results of the
// entry writes are not gathered here; Close decides whether the save succeeded.
bool EditionData::Save(const String &path)
{
    File file;
    if (!WriteHeader(path, file, kEditionFileVersion))
        return false;
    file.WriteUInt32(entries.keys.count);
    for (u32 i = 0; i < entries.keys.count; ++i)
        WriteEntry(file, i);
    // The flag stays set when the bytes did not reach the disk: they are still to write.
    if (!file.Close())
        return false;
    flags &= ~kFlagModified;
    unreadFile = false;
    return true;
}

// Adds straight to the sorted table, not through AddEntry, so loading does not set the modified
// flag. Returns false for an entry that does not fit or cannot be stored; a duplicate key or an
// unknown kind still returns true, and the load goes on.
bool EditionData::ReadEntry(File &file)
{
    // A length beyond the data fails here; reads inside stop at the entry's own end.
    bool read = file.BeginReadChunk();
    String key;
    u8 kind = 0;
    // Key and kind are read only while all before them succeeded, which keeps a failed chunk from
    // yielding an entry.
    read = read && file.ReadString(key) && file.ReadByte(&kind);
    u32 index;
    // The first entry of a key wins; later ones are stepped over.
    if (read && entries.FindInsertIndex(key, index))
    {
        // AddKey places the key at the index just found, so that index is also the new value's
        // place below.
        if (!entries.AddKey(key))
            read = false;
        else if (EditionValue::IsKnownKind(kind))
        {
            EditionValue &value = entries.values.items[index];
            // Must come before ReadPayload, which chooses what to read by the value's kind.
            value.SetKind(kind);
            if (!ReadPayload(file, value))
            {
                // Takes out key and value together, so the two arrays stay in step and the damaged
                // entry leaves no trace.
                entries.RemoveAt(index);
                read = false;
            }
        }
    }
    // Runs on each path, so a payload left unread, by a duplicate or an unknown kind, is passed
    // over and the next entry starts in place.
    file.EndReadChunk();
    return read;
}

bool EditionData::Load(const String &path)
{
    // Clearing a table with entries sets the modified flag, and the early returns below leave it
    // set; a load that gets as far as the entries resets it at the end.
    Clear();
    // The mark tells of the file this load finds; without one there is nothing to keep.
    unreadFile = false;
    File file;
    u8 version = 0;
    // ReadHeader has by then set unreadFile itself if it met a file it had to refuse.
    if (!ReadHeader(path, file, version))
        return false;
    u32 count = 0;
    if (!file.ReadUInt32(&count))
    {
        // The header was good but the file ends before its count, so it too is marked as not read
        // whole.
        unreadFile = true;
        file.Close();
        return false;
    }
    // Every entry takes at least its length word, so a huge count ends with the data.
    bool whole = true;
    for (u32 i = 0; whole && i < count; ++i)
        whole = ReadEntry(file);
    file.Close();
    // A damaged entry does not make the load fail. With five entries and the third damaged, two
    // stay, Load returns true and this mark tells the caller that the file holds more.
    unreadFile = !whole;
    flags &= ~kFlagModified;
    return true;
}
