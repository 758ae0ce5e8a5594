// Associative tables over two parallel Arrays (keys, values): linear HashTable and the
// ordered SortedHashTable that every owner constructs. No hashing happens despite the name.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/Array.h"

class String;

// Order and equality of keys: Compare returns <0, 0 or >0. Integers and pointers compare
// as unsigned values; other key types bring their own HashTableKey.
template <typename K> struct HashTableKey
{
    static int Compare(const K &a, const K &b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

// Whether a key may go into a table. Every key may, except where its type says otherwise by
// an overload beside it (a text key that could not hold its text).
template <typename K> bool IsStorableKey(const K &)
{
    return true;
}

// String keys order by stored length (which counts the terminating NUL) first, then by
// bytes as unsigned; Abc and abc are different keys.
template <> struct HashTableKey<String>
{
    static int Compare(const String &a, const String &b);
    // The same order for a text whose length counts its NUL as a String's does (0 empty).
    static int CompareText(const char *text, u32 length, const String &b);
    // A text looked up by FindText, prepared once per search.
    struct Probe
    {
        const char *text;
        u32 length;
    };
    static void MakeProbe(Probe &probe, const char *text, u32 length)
    {
        probe.text = text;
        probe.length = length;
    }
    static int CompareProbe(const Probe &probe, const String &b)
    {
        return CompareText(probe.text, probe.length, b);
    }
};

// Keys made of two or four u32 words: read as one little-endian integer, so the last word
// is the most significant.
template <u32 N> struct HashTableWordKey
{
    u32 words[N];
};

template <u32 N> struct HashTableKey<HashTableWordKey<N>>
{
    static int Compare(const HashTableWordKey<N> &a, const HashTableWordKey<N> &b)
    {
        for (u32 i = N; i-- > 0;)
        {
            if (a.words[i] != b.words[i])
                return a.words[i] < b.words[i] ? -1 : 1;
        }
        return 0;
    }
};

// The two arrays and a virtual destructor: what the HUD keeps for its raw id maps.
// Entry i is keys.items[i] with values.items[i]; both counts are always equal.
template <typename K, typename V, u32 category = kMemGeneral> class HashTableBase
{
  public:
    Array<K, category> keys;
    Array<V, category> values;

    HashTableBase() = default;
    virtual ~HashTableBase()
    {
        values.Clear(true);
        keys.Clear(true);
    }
    HashTableBase(const HashTableBase &) = delete;
    HashTableBase &operator=(const HashTableBase &) = delete;

    // Exchanges the entries with `other`'s, keys and values together.
    void Swap(HashTableBase &other)
    {
        keys.Swap(other.keys);
        values.Swap(other.values);
    }
};

// Linear search and appending insertion. Insertion refuses a key that is present and
// leaves its stored value alone. Every operation keeps keys and values in step, also
// when memory runs out (the operation then reports false and changes nothing).
template <typename K, typename V, u32 category = kMemGeneral>
class HashTable : public HashTableBase<K, V, category>
{
  public:
    using HashTableBase<K, V, category>::keys;
    using HashTableBase<K, V, category>::values;

    HashTable() = default;
    // Nested tables held as values are filled through this, i.e. through Copy.
    HashTable &operator=(const HashTable &other)
    {
        Copy(other);
        return *this;
    }

    // False when the key is present or memory runs out; otherwise stores copies of both.
    virtual bool Add(const K &key, const V &value);
    // As Add, with an empty value (zero for plain values) the caller fills afterwards.
    virtual bool AddKey(const K &key);
    // Removes the entry of `key`, found through Find; an absent key changes nothing.
    virtual void Remove(const K &key);
    // Removes entry `index`, keeping the order of the others; past the end does nothing.
    virtual void RemoveAt(u32 index);
    // Empties both arrays; `freeMemory` also gives their blocks back.
    virtual void Clear(bool freeMemory);
    // Becomes an entry-by-entry copy of `other`, in its order. False, with the table
    // unchanged, when the arrays cannot be made large enough.
    virtual bool Copy(const HashTable &other);
    // True with `index` set when the key is present; `index` is untouched otherwise.
    virtual bool Find(const K &key, u32 &index) const;

    // Address of the value of `key`, null when absent.
    V *FindValue(const K &key);
    // Overwrites the value of a present key; false (and nothing added) when absent.
    bool SetValue(const K &key, const V &value);

  protected:
    // Stores key and value at `index` (at most the count) in both arrays, or neither.
    bool InsertEntry(u32 index, const K &key, const V &value);
};

// Keys kept strictly ascending: ordered insertion, binary search. A key above every
// stored key is appended without a search.
template <typename K, typename V, u32 category = kMemGeneral>
class SortedHashTable : public HashTable<K, V, category>
{
  public:
    using HashTableBase<K, V, category>::keys;
    using HashTableBase<K, V, category>::values;

    SortedHashTable() = default;
    SortedHashTable &operator=(const SortedHashTable &other)
    {
        this->Copy(other);
        return *this;
    }

    bool Add(const K &key, const V &value) override;
    bool AddKey(const K &key) override;
    bool Find(const K &key, u32 &index) const override;
    // Find for text keys by a text, without building a key (null finds the empty key).
    bool FindText(const char *text, u32 &index) const;

    // False when the key is present; otherwise true with `index` set to the position that
    // keeps the keys ascending.
    bool FindInsertIndex(const K &key, u32 &index) const;

  private:
    // Binary search with `compare(stored key)` giving the probe's order against it.
    template <typename Compare> bool Search(Compare compare, u32 &index) const;
};

// The string-keyed table; owners construct the sorted form.
template <typename V, u32 category = kMemGeneral>
using StringHashTable = SortedHashTable<String, V, category>;

#include "EngineCore/LowLevel/Core/HashTable.inl"
