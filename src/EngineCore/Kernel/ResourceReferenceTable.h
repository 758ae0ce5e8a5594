// ResourceReferenceTable: the resources a game's object models reference, as their model
// files list them, and a list of names with a small file block of its own.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class File;
class Game;

// Nothing in the player creates one; a host that wants to know whether a resource is
// referenced through a model, rather than by the game itself, gives the game a table and
// rebuilds it when it sees fit. Main thread only.
class ResourceReferenceTable
{
  public:
    // The most names a name block can carry: its count is one byte.
    static constexpr u32 kMaxSavedNames = 255;

    ResourceReferenceTable();
    ~ResourceReferenceTable();
    ResourceReferenceTable(const ResourceReferenceTable &) = delete;
    ResourceReferenceTable &operator=(const ResourceReferenceTable &) = delete;

    // "%#.8x##%s" of the type and the name: "0x0000000c##Hit", or "00000000##" for type 0.
    static String MakeKey(u32 type, const String &name);

    void SetGame(Game *game) { owner = game; }
    bool IsReferenced(u32 type, const String &name) const;
    u32 GetReferenceCount() const { return references.keys.count; }
    // Empties the table, then reads every model the owner references from its model file;
    // a model file that is missing or unreadable adds nothing. Without an owner the table
    // stays empty.
    void Rebuild();

    // The name list. AddName and InsertNameAt answer true also when the list could not grow;
    // InsertNameAt refuses an index above the count.
    bool AddName(const String &name);
    bool InsertNameAt(u32 index, const String &name);
    void RemoveNameAt(u32 index);
    void ClearNames();
    u32 GetNameCount() const { return names.count; }
    const String &GetNameAt(u32 index) const { return names.items[index]; }
    // The block: version byte 1, name count byte, then the names. SaveNames refuses more than
    // kMaxSavedNames names, writing nothing. LoadNames appends what it reads and refuses a
    // count that the bytes left cannot hold.
    bool SaveNames(File &file) const;
    bool LoadNames(File &file);

  private:
    Game *owner;
    Array<String> names;
    StringHashTable<ResourceReference, kMemResources> references;
};
