// EditionData: the editor's typed key and value table attached to a resource (".edf" files).
#pragma once

#include "EngineCore/HighLevel/Rendering/EditionValue.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class File;

// Named values an editing tool keeps with an asset. Keys are unique and sorted by stored
// length, then bytes (so the empty key, then b, then aa). Only an editing tool attaches a
// table to a resource; the player never does. Main thread only: no lock.
//
// The ".edf" file: u32 3 and the signature ("NcP", "NcI" or "NcX"), a version byte, a u32
// entry count, then each entry as a u32 length of what follows it, the key (u32 count and
// bytes), the kind byte and the payload of the kind. Little-endian throughout.
class EditionData
{
  public:
    enum Flags : u32
    {
        kFlagModified = 1,
    };

    // No entries, the header kind of the resources' new files.
    EditionData();
    virtual ~EditionData();
    EditionData(const EditionData &) = delete;
    EditionData &operator=(const EditionData &) = delete;

    // Removes every entry; sets the modified flag only when there was one.
    void Clear();
    u32 GetEntryCount() const { return entries.keys.count; }
    // False, changing nothing, when the key is present (or memory runs out); otherwise adds
    // it at its sorted place with a kind-0 value and sets the modified flag.
    bool AddEntry(const String &key);
    // Removes the key and its value when present; sets the modified flag in every case.
    void RemoveEntry(const String &key);

    // False for a key that was never added (nothing is added then); otherwise stores the
    // value with its kind and sets the modified flag. An array is copied into the stored
    // block grown once: false when it cannot grow, the value then an empty array.
    bool SetValue(const String &key, const String &value);
    bool SetValue(const String &key, u8 value);
    bool SetValue(const String &key, u16 value);
    bool SetValue(const String &key, u32 value);
    bool SetValue(const String &key, s8 value);
    bool SetValue(const String &key, s16 value);
    bool SetValue(const String &key, s32 value);
    bool SetValue(const String &key, f32 value);
    bool SetValue(const String &key, const EditionArray<String> &value);
    bool SetValue(const String &key, const EditionArray<u8> &value);
    bool SetValue(const String &key, const EditionArray<u16> &value);
    bool SetValue(const String &key, const EditionArray<u32> &value);
    bool SetValue(const String &key, const EditionArray<s8> &value);
    bool SetValue(const String &key, const EditionArray<s16> &value);
    bool SetValue(const String &key, const EditionArray<s32> &value);
    bool SetValue(const String &key, const EditionArray<f32> &value);

    // False, `out` unchanged, for an absent key, for a string or array asked of a value of
    // another kind, and for a scalar asked of a value that holds none (no value yet, a string
    // or an array). Scalars read the stored scalar's low-order bytes whatever its width.
    bool GetValue(const String &key, String &out) const;
    bool GetValue(const String &key, u8 &out) const;
    bool GetValue(const String &key, u16 &out) const;
    bool GetValue(const String &key, u32 &out) const;
    bool GetValue(const String &key, s8 &out) const;
    bool GetValue(const String &key, s16 &out) const;
    bool GetValue(const String &key, s32 &out) const;
    bool GetValue(const String &key, f32 &out) const;
    bool GetValue(const String &key, EditionArray<String> &out) const;
    bool GetValue(const String &key, EditionArray<u8> &out) const;
    bool GetValue(const String &key, EditionArray<u16> &out) const;
    bool GetValue(const String &key, EditionArray<u32> &out) const;
    bool GetValue(const String &key, EditionArray<s8> &out) const;
    bool GetValue(const String &key, EditionArray<s16> &out) const;
    bool GetValue(const String &key, EditionArray<s32> &out) const;
    bool GetValue(const String &key, EditionArray<f32> &out) const;

    // The entries in key order, for a tool that walks them.
    const String &GetKeyAt(u32 index) const { return entries.keys.items[index]; }
    const EditionValue &GetValueAt(u32 index) const { return entries.values.items[index]; }
    // The value of a key, null when absent.
    const EditionValue *FindValue(const String &key) const;

    // Writes the table to `path`: false for an empty path, a path that cannot be created or
    // a file that could not be written out (the modified flag then stays set).
    bool Save(const String &path);
    // Replaces the entries with the file's: false (the table empty) for an empty path, a
    // missing or empty file and a signature other than the three. Entries are checked
    // against the bytes present: the first that does not fit ends the load, and the
    // entries before it stay. The first of two entries with one key wins; an unknown kind
    // gives its key a kind-0 value.
    bool Load(const String &path);

    bool IsModified() const { return (flags & kFlagModified) != 0; }
    // The signature kind (ResourceSignatureKind) Save writes: the kernel's default for a new
    // table, the file's after a load.
    u8 GetHeaderKind() const { return headerKind; }
    void SetHeaderKind(u8 kind) { headerKind = kind; }
    // True after a load that found a file it could not read whole (a refused header or a
    // damaged entry), until the next load or a successful save: the owning resource then
    // does not delete that file for an empty table.
    bool HoldsUnreadFile() const { return unreadFile; }

  private:
    typedef SortedHashTable<String, EditionValue, kMemResources> EntryTable;

    template <typename T> bool SetTyped(const String &key, const T &value);
    template <typename T> bool GetTyped(const String &key, T &out) const;
    EditionValue *FindEditable(const String &key);
    // Grows full entry arrays by doubling, as their own rule does only below 1,024.
    void ReserveForOneMore();

    bool OpenFileForSave(const String &path, File &file, bool binary);
    bool OpenFileForLoad(const String &path, File &file, bool binary);
    bool WriteHeader(const String &path, File &file, u8 version);
    bool ReadHeader(const String &path, File &file, u8 &version);
    void WriteEntry(File &file, u32 index);
    // Reads one entry; false when it does not fit the bytes present (nothing is kept of it).
    bool ReadEntry(File &file);

    u32 flags;
    u8 headerKind;
    bool unreadFile;
    EntryTable entries;
};
