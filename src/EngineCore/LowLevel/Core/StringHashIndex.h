// StringHashIndex: a hashed index of the positions of an ordered array of String keys, so that
// a table kept in key order finds a key in constant time. The owner reports each insertion
// and removal; the index holds positions only, never the keys.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

class StringHashIndex
{
  public:
    explicit StringHashIndex(u32 category) : category(category) {}
    ~StringHashIndex() { Clear(true); }
    StringHashIndex(const StringHashIndex &) = delete;
    StringHashIndex &operator=(const StringHashIndex &) = delete;

    // The hash of a key as the tables compare keys: its stored length (NUL included, 0 for
    // the empty key) and its bytes before the first NUL, so keys that compare equal hash
    // alike.
    static u32 Hash(const char *text, u32 length);

    // True when memory ran out while the index grew: it then answers nothing and the owner
    // searches its keys itself, until a later insertion or rebuild finds the memory.
    bool IsStale() const { return stale; }

    // The position among `keys` of the key with this text and stored length.
    bool Find(const String *keys, const char *text, u32 length, u32 &position) const;
    // `keys` (now `count` of them) gained a key at `position`; the keys after it moved up.
    void Inserted(const String *keys, u32 count, u32 position);
    // `key`, at `position` of `count` keys, is about to be removed; the keys after it will
    // move down.
    void Removed(const String &key, u32 position, u32 count);
    // Indexes the `count` keys anew, after their owner changed them in place.
    void Rebuild(const String *keys, u32 count);
    // Indexes nothing; `freeMemory` also gives the slots back.
    void Clear(bool freeMemory);

  private:
    static constexpr u32 kEmpty = 0xFFFFFFFFu;
    struct Slot
    {
        u32 hash;
        u32 position;
    };

    // Makes an empty block of `newCapacity` slots (a power of two); false, with the index
    // stale and empty, when the block cannot be had.
    bool Allocate(u32 newCapacity);
    void Free();
    void Place(u32 hash, u32 position);
    // Adds `delta` to every position at or above `from`.
    void Shift(u32 from, s32 delta);

    Slot *slots = nullptr;
    u32 capacity = 0;
    u32 category;
    bool stale = false;
};
